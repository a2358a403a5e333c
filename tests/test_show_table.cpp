// The screen-drawing table and the copy of an area to the frame buffer.
#include <gtest/gtest.h>

#include <vector>

#include "disp/show_unwavearea_lcd_event.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"

namespace {

// The tests drive the panel's orientation through this hardware version item alone.
constexpr int kLcdItem = 1;

struct Frame {
    std::vector<std::uint8_t> fb = std::vector<std::uint8_t>(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    std::uint8_t at(int x, int y) const { return fb[static_cast<std::size_t>(y * SCREEN_WIDTH + x)]; }
    // Counts nonzero bytes, so it catches stray writes but needs source pixels that are never 0.
    int painted() const
    {
        int n = 0;
        for (std::uint8_t v : fb) n += v != 0;
        return n;
    }
};

// An area whose pixel (c, r) holds 1 + c + r * width (never 0).
struct NumberedArea {
    std::vector<std::uint8_t> buf;
    DispArea area;
    NumberedArea(int x, int y, int w, int h) : buf(static_cast<std::size_t>(w * h))
    {
        // The modulo keeps values in 1..250, so no byte wraps to 0 and escapes painted(). Pixel
        // 250 holds 1 again, so large areas repeat values.
        for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<std::uint8_t>(1 + i % 250);
        // The area points into buf, so a copy of this struct would still refer to the buffer of
        // the object it was copied from.
        area = DispArea{buf.data(), w, h, x, y, buf.size()};
    }
    std::uint8_t pixel(int c, int r) const { return buf[static_cast<std::size_t>(r * area.width + c)]; }
};

class AreaCopy : public ::testing::Test {
protected:
    // The item outlives a test; without this a "1" would turn the picture in the next one.
    void TearDown() override { I2c_ClearHardwareVersionItems(); }
};

TEST_F(AreaCopy, NormalPanelKeepsRowsInPlace)
{
    // "11" and " 1" would pass for "1" if the item were matched by prefix or parsed as a number;
    // neither may rotate.
    for (const char* item : {"", "0", "11", " 1"}) {
        I2c_SetHardwareVersionItem(kLcdItem, item);
        Frame f;
        NumberedArea a(10, 20, 3, 2);
        DispOneArea2LCD(&a.area, f.fb.data());
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(f.at(10 + c, 20 + r), a.pixel(c, r)) << "[lcd] \"" << item << "\"";
        EXPECT_EQ(f.painted(), 6);
    }
}

TEST_F(AreaCopy, RotatedPanelTurnsTheAreaBy180Degrees)
{
    I2c_SetHardwareVersionItem(kLcdItem, "1");
    Frame f;
    NumberedArea a(0, 0, 15, 21);  // the trace marker strip's top cap
    DispOneArea2LCD(&a.area, f.fb.data());
    // Screen point (x, y) lands at (799 - x, 479 - y), so area pixel (14, 20) goes to (785, 459).
    EXPECT_EQ(f.at(799, 479), a.pixel(0, 0));
    EXPECT_EQ(f.at(785, 479), a.pixel(14, 0));
    EXPECT_EQ(f.at(799, 459), a.pixel(0, 20));
    EXPECT_EQ(f.at(785, 459), a.pixel(14, 20));
    EXPECT_EQ(f.painted(), 15 * 21);

    Frame g;
    NumberedArea b(656, 28, 144, 452);  // the menu items: lands at the left edge
    DispOneArea2LCD(&b.area, g.fb.data());
    EXPECT_EQ(g.at(799 - 656, 479 - 28), b.pixel(0, 0));
    // The area ends exactly at the screen's corner, 656 + 144 = 800 and 28 + 452 = 480, so its
    // last pixel lands at the origin.
    EXPECT_EQ(g.at(0, 0), b.pixel(143, 451));
}

TEST_F(AreaCopy, PartOffTheScreenIsNotCopied)
{
    for (const char* item : {"0", "1"}) {
        I2c_SetHardwareVersionItem(kLcdItem, item);
        Frame f;
        NumberedArea right(790, 470, 20, 20);  // 10 x 10 of it on the screen
        DispOneArea2LCD(&right.area, f.fb.data());
        EXPECT_EQ(f.painted(), 100) << item;
        Frame g;
        // Columns 5..7 and rows 3..4 remain, so pixel (5, 3) is the first one visible. It belongs
        // at screen (0, 0), or at (799, 479) when rotated.
        NumberedArea left(-5, -3, 8, 5);  // 3 x 2 on the screen
        DispOneArea2LCD(&left.area, g.fb.data());
        EXPECT_EQ(g.painted(), 6) << item;
        const int x = item[0] == '1' ? 799 : 0, y = item[0] == '1' ? 479 : 0;
        EXPECT_EQ(g.at(x, y), left.pixel(5, 3)) << item;
    }
}

TEST_F(AreaCopy, NothingToCopyFromAnEmptyArea)
{
    Frame f;
    DispArea none{};
    DispOneArea2LCD(&none, f.fb.data());
    NumberedArea a(0, 0, 4, 4);
    // A null frame buffer must simply be tolerated; f is not its target.
    DispOneArea2LCD(&a.area, nullptr);
    EXPECT_EQ(f.painted(), 0);
}

TEST(ShowTable, LinkStoresTheInitsAndEverySlotCanBeCalled)
{
    ShowUnwaveAreaEvent table;
    ASSERT_EQ(link_show_unwavearea_lcd_event(&table), 0);
    EXPECT_EQ(get_show_unwavearea_lcd_event_address(), &table);
    EXPECT_EQ(table.initMeasure, &Init_MeasureShowEventParam);
    EXPECT_EQ(table.initArrow, &Init_ArrowShowEventParam);
    EXPECT_EQ(table.initMsgOther, &Init_MsgOtherShowEventParm);
    // Unassigned slots of the sub-tables do nothing.
    table.msg.createMsgShowArea(3, 1);
    table.measure.empty5();
    table.status.empty24();
    table.other.showWaveAreaText(4);
    // There is nothing to compare here: a slot left null would crash the call.
    for (const MenuShowEntry& e : table.menu.entry) {
        e.build();
        for (auto* item : e.item) item();
    }
    // The table is local and its address was stored by the link, so the global one goes back
    // before it leaves scope.
    link_show_unwavearea_lcd_event(&e_show);
}

}  // namespace
