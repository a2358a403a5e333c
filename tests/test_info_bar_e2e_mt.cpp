// From outside the running firmware: the CH1 scale text of the information
// bar is on the screen after start-up and is redrawn after a CH1 volts/div
// detent from the panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/panel_firmware.h"

namespace {

// Inside the scale button of the CH1 cell (bar from row 449, cell from
// column 15, button from 72 to 154 within the cell).
constexpr int kCellLeft = 15 + 72;
constexpr int kCellRight = 15 + 154;
constexpr int kCellTop = 453;
constexpr int kCellBottom = 476;
constexpr std::uint8_t kCh1TextColour = 35;

class InfoBar : public testsupport::PanelFirmwareTest {
protected:
    // The CH1 scale button's pixels, row by row, from the frame buffer.
    std::vector<std::uint8_t> ch1_scale_cell()
    {
        const std::vector<std::uint8_t> pixels = screen();
        std::vector<std::uint8_t> cell;
        if (pixels.empty()) return cell;
        for (int y = kCellTop; y < kCellBottom; ++y)
            for (int x = kCellLeft; x < kCellRight; ++x)
                cell.push_back(pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)]);
        return cell;
    }
    static long text_pixels(const std::vector<std::uint8_t>& cell)
    {
        return std::count(cell.begin(), cell.end(), kCh1TextColour);
    }
};

// Start-up draws the scale text in the CH1 colour; one detent changes the
// scale and the cell is drawn again with another text, still in that colour.
TEST_F(InfoBar, Ch1ScaleTextAtStartAndAfterAVoltsPerDivDetent)
{
    // Two reads that agree: start-up may still be drawing the cell.
    std::vector<std::uint8_t> before;
    ASSERT_TRUE(eventually([&] {
        before = ch1_scale_cell();
        return text_pixels(before) > 0 && ch1_scale_cell() == before;
    })) << "the CH1 scale text is not on the screen after start-up";

    ASSERT_EQ(ask("knob CH1_VOLT -1"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    std::vector<std::uint8_t> after;
    EXPECT_TRUE(eventually([&] {
        after = ch1_scale_cell();
        return !after.empty() && after != before;
    })) << "the CH1 scale cell was not redrawn after the detent";
    EXPECT_GT(text_pixels(after), 0) << "the redrawn CH1 scale cell holds no text";

    // Back to the start scale: the same text as at start-up.
    ASSERT_EQ(ask("knob CH1_VOLT +1"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    EXPECT_TRUE(eventually([&] { return ch1_scale_cell() == before; }))
        << "the start scale did not bring back the start text";
}

}  // namespace
