// From outside the running firmware: the status line's window bar (which part
// of the record the screen shows) follows the settings, before any record is
// taken too. The firmware starts from a run setup saved while stopped with a
// 40K record at a time base that shows a part of it, so no frame comes until
// RUN; the bar it draws then is the one the frames give, and a time/div turn
// while still stopped moves it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "support/built_icons.h"
#include "support/panel_firmware.h"

namespace {

using namespace std::chrono_literals;

// The bar's cell in the single view's status line.
constexpr testsupport::Region kWindowBar{15 + 388, 0, 15 + 506, 28};

class WindowBar : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            root.write_file("/kvx2718r", "");
            testsupport::built_icons_up(root);
            static DsoSetup img{};
            set_dso_address(&img);
            link_data_event(&e_data);
            RecallDefaultSetup_1();
            img.runState.value = RUN_STATE_STOP;
            img.acqStoreDepth.value = STORE_DEPTH_40K;
            // Four steps faster than the factory's: the screen shows a part of the record.
            img.horizTb.value -= 4;
            img.horizWinTb.value -= 4;
            root.write_file(SAVE_RUN_SETUP_FILE, std::string(reinterpret_cast<const char*>(&img), sizeof img));
        });
    }
    long long fifo_reads()
    {
        const auto v = values_of(ask("fifo"));
        return v.empty() ? -1 : v[0];
    }
    // The bar once it holds still for a while.
    std::vector<std::uint8_t> steady_bar()
    {
        std::vector<std::uint8_t> bar;
        EXPECT_TRUE(eventually([&] {
            const auto a = screen_pixels(kWindowBar);
            std::this_thread::sleep_for(300ms);
            bar = screen_pixels(kWindowBar);
            return !bar.empty() && a == bar;
        }, 60s)) << "the window bar never held still";
        return bar;
    }
};

TEST_F(WindowBar, AStoppedStartDrawsTheBarARecordOfItsSettingsGives)
{
    const long long reads = fifo_reads();
    const auto started = steady_bar();
    ASSERT_FALSE(started.empty());
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(fifo_reads(), reads) << "the start did not come up stopped";

    // Stopped, still without a record: the time base moves the bar, and back.
    turn("TIMEBASE", 2);
    EXPECT_TRUE(eventually([&] { return screen_pixels(kWindowBar) != started; }, 60s))
        << "a time/div turn while stopped leaves the window bar as it was";
    turn("TIMEBASE", -2);
    EXPECT_TRUE(eventually([&] { return screen_pixels(kWindowBar) == started; }, 60s))
        << "the time/div turned back does not give the started bar again";
    EXPECT_EQ(fifo_reads(), reads) << "a frame was taken while stopped";

    // The records of these settings give the same bar.
    press("RUN_STOP");
    ASSERT_TRUE(eventually([&] { return fifo_reads() > reads + 2; }, 60s)) << "no frames after RUN";
    EXPECT_EQ(steady_bar(), started) << "the bar drawn before the first record is not the one the records give";
    press("RUN_STOP");
}

}  // namespace
