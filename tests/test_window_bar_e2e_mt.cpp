// From outside the running firmware: the status line's window bar (which part
// of the record the screen shows) follows the settings, before any record is
// taken too. The firmware starts from a run setup saved while stopped with a
// 40K record at a time base that shows a part of it, so no frame comes until
// RUN; the bar it draws then is the one the frames give, and a time/div turn
// while still stopped moves it. With a frame held, a recall (setup slot, setup
// file, PC settings write) moves it as a time/div turn to those settings does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/pc_client.h"
#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "support/built_icons.h"
#include "support/logged_firmware.h"
#include "support/panel_firmware.h"
#include "support/settings_layout.h"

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
    ASSERT_TRUE(eventually([&] { return lamps_show(Lamps::Stopped); }, 60s)) << "the start did not come up stopped";
    const long long reads = fifo_reads();
    const auto started = steady_bar();
    ASSERT_FALSE(started.empty());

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

// The same settings, the record taken while running: a recall while the
// picture is held (stopped, or a single waiting for its trigger) moves the bar
// to where the held frame's window lies under the recalled settings, as a
// time/div turn to those settings does.
enum class Hold { Stopped, SingleArmed };

class HeldWindowBar : public WindowBar {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            testsupport::settings_layout_up(root);
            root.write_file("/kvx2718r", "");
            testsupport::built_icons_up(root);
            static DsoSetup img{};
            set_dso_address(&img);
            link_data_event(&e_data);
            RecallDefaultSetup_1();
            img.acqStoreDepth.value = STORE_DEPTH_40K;
            img.horizTb.value -= 4;
            img.horizWinTb.value -= 4;
            root.write_file(SAVE_RUN_SETUP_FILE, std::string(reinterpret_cast<const char*>(&img), sizeof img));
        });
        s_pc = new host::PcClient;
    }
    static void TearDownTestSuite()
    {
        delete s_pc;
        s_pc = nullptr;
        WindowBar::TearDownTestSuite();
    }
    void SetUp() override
    {
        WindowBar::SetUp();
        ASSERT_NO_FATAL_FAILURE(testsupport::connect_panel_and_pc(*s_root, client, *s_pc, std::chrono::seconds(120)));
    }
    void signal(const std::string& settings) { ASSERT_EQ(ask("signal " + settings).rfind("ok", 0), 0U) << settings; }
    // Frames taken, then the picture held as asked; the source is made a flat
    // level below the trigger level, so an armed single never fires.
    void hold(Hold how)
    {
        signal("1 shape=square freq=1000 amp=0.1 offset=0");
        const long long reads = fifo_reads();
        ASSERT_TRUE(eventually([&] { return fifo_reads() > reads + 2; }, 60s)) << "no frames";
        press("RUN_STOP");
        fifo_reads_once(Lamps::Stopped);
        signal("1 shape=dc offset=-0.3");
        if (how == Hold::SingleArmed) {
            press("SINGLE");
            fifo_reads_once(Lamps::Running);  // armed
        }
    }
    std::vector<std::uint8_t> read_settings()
    {
        const auto settings = s_pc->read_setup();
        EXPECT_TRUE(settings.has_value()) << s_pc->last_error();
        return settings.value_or(std::vector<std::uint8_t>{});
    }
    void write_settings(const std::vector<std::uint8_t>& settings)
    {
        ASSERT_EQ(s_pc->write_setup(settings), 0) << "the write was refused";
        ASSERT_TRUE(s_pc->ping());
    }
    void recall_moves_the_bar(Hold how)
    {
        ASSERT_NO_FATAL_FAILURE(hold(how));
        const long long reads = fifo_reads();
        const auto held = steady_bar();
        const auto before = read_settings();
        turn("TIMEBASE", 2);
        EXPECT_TRUE(eventually([&] { return screen_pixels(kWindowBar) != held; }, 60s))
            << "a time/div turn while held leaves the window bar as it was";
        const auto turned = steady_bar();
        // Setup slot 1 and the PC side hold the turned settings.
        for (const char* key : {"SAVE_RECALL", "F2", "F4"}) press(key);
        const auto after = read_settings();
        turn("TIMEBASE", -2);
        EXPECT_TRUE(eventually([&] { return screen_pixels(kWindowBar) == held; }, 60s))
            << "the time/div turned back does not give the held bar again";

        press("F5");
        EXPECT_TRUE(eventually([&] { return screen_pixels(kWindowBar) == turned; }, 60s))
            << "a slot recall of the turned settings does not draw the bar the turn drew";
        ASSERT_NO_FATAL_FAILURE(write_settings(before));
        EXPECT_TRUE(eventually([&] { return screen_pixels(kWindowBar) == held; }, 60s))
            << "a PC write of the held settings does not draw the held bar";
        ASSERT_NO_FATAL_FAILURE(write_settings(after));
        EXPECT_TRUE(eventually([&] { return screen_pixels(kWindowBar) == turned; }, 60s))
            << "a PC write of the turned settings does not draw the bar the turn drew";

        // A setup file on the USB disk: saved with the turned settings, recalled after a turn back.
        ASSERT_EQ(ask("media usb in").rfind("ok usb=in", 0), 0U);
        for (const char* key : {"SAVE_RECALL", "F2", "F1"}) press(key);
        EXPECT_TRUE(eventually([&] {
            press("F4");  // refused until the key thread has noticed the disk
            return !disk_files(".set").empty();
        }, 60s)) << "no setup file on the disk";
        press("F6");  // the file list closed: it holds the knobs
        turn("TIMEBASE", -2);
        EXPECT_TRUE(eventually([&] { return screen_pixels(kWindowBar) == held; }, 60s))
            << "the time/div turned back does not give the held bar again";
        for (const char* key : {"SAVE_RECALL", "F2", "F5"}) press(key);
        EXPECT_TRUE(eventually([&] { return screen_pixels(kWindowBar) == turned; }, 60s))
            << "a file recall of the turned settings does not draw the bar the turn drew";
        EXPECT_EQ(fifo_reads(), reads) << "a frame was taken while held";
    }

    static inline host::PcClient* s_pc = nullptr;
};

class HeldWindowBarStopped : public HeldWindowBar {};
class HeldWindowBarSingleArmed : public HeldWindowBar {};

TEST_F(HeldWindowBarStopped, ARecallMovesTheBarAsATimeBaseTurnDoes) { recall_moves_the_bar(Hold::Stopped); }
TEST_F(HeldWindowBarSingleArmed, ARecallMovesTheBarAsATimeBaseTurnDoes) { recall_moves_the_bar(Hold::SingleArmed); }

}  // namespace
