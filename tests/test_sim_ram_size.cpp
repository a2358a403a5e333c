// The simulated board fits the sample RAM its EEPROM image names: the
// hardware-version block's "[buf]" item "3" is the larger RAM; any other
// value, a blank or short image, the smaller one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/sim_acquisition.h"
#include "host/sim_eeprom_image.h"

namespace {

TEST(SimRamSize, TheEepromsBufItemPicksTheRam)
{
    struct Case { const char* buf; std::size_t loops; };
    const Case cases[] = {{"3", board::kLargeRamLoops}, {"2", board::kSmallRamLoops}, {"1", board::kSmallRamLoops},
                          {"33", board::kSmallRamLoops}, {"", board::kSmallRamLoops}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buf);
        host::SimEepromIdentity id;
        ASSERT_TRUE(host::sim_eeprom_set_item(id, "buf", c.buf));
        const std::vector<std::uint8_t> image = host::sim_eeprom_image(id);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(board::sim_external_ram_loops(image), c.loops);
    }
    const std::vector<std::uint8_t> blank(8192, 0xFF), shortImage(0x1D10, 0);
    EXPECT_EQ(board::sim_external_ram_loops(blank), board::kSmallRamLoops);
    EXPECT_EQ(board::sim_external_ram_loops(shortImage), board::kSmallRamLoops);
    EXPECT_EQ(board::sim_external_ram_loops({}), board::kSmallRamLoops);
}

}  // namespace
