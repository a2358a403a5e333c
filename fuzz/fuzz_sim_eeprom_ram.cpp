// Fuzzes the simulated board's reading of its EEPROM image at start: any
// image (short, blank, a hardware-version block without line ends) gives
// one of the two sample-RAM sizes.
#include <cstdint>
#include <span>

#include "board/sim_acquisition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::size_t loops = board::sim_external_ram_loops(std::span<const std::uint8_t>(data, size));
    if (loops != board::kSmallRamLoops && loops != board::kLargeRamLoops) __builtin_trap();
    return 0;
}
