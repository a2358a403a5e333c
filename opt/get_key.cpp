#include "opt/get_key.h"

#include <cstdint>

#include "opt/device_event.h"

namespace {

// Read register 14 holds the next key word.
constexpr int kKeyWordReg = 14;
constexpr int kDrainReads = 300;

}  // namespace

int KeyScan_Init()
{
    return 0;
}

int KeyScan_ClearFpgaBuf()
{
    std::uint16_t word = 0;
    for (int i = 0; i < kDrainReads; ++i) Dev_FpgaRd(&word, kKeyWordReg);
    return 0;
}

int KeyScan_GetCode()
{
    return 0;
}
