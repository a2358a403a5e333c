// From outside the running firmware: a settings write from the PC while the
// instrument is stopped, of the settings as they are, leaves the held trace
// and its overlays on the screen as they were; a start from the run setup
// saved while stopped draws the same overlays.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/pc_client.h"
#include "host/sim_eeprom_image.h"
#include "init/dso.h"
#include "opt/save_recall.h"
#include "support/built_icons.h"
#include "support/logged_firmware.h"
#include "support/panel_firmware.h"
#include "support/pc_panel_firmware.h"
#include "support/settings_layout.h"
#include "support/trace_edges.h"

namespace {

using testsupport::Region;
using namespace std::chrono_literals;

constexpr Region kWaveArea{15, 28, 656, 449};
// The trigger-time box over the trigger column and the trigger-level marker
// at the right edge, where an edge of the held square may pass under it.
constexpr Region kTrigTimeBox{280, 28, 390, 54};
constexpr Region kTrigLevelMarker{636, 220, 656, 256};
constexpr std::uint8_t kCh1TraceColour = 35;

class PcSetupScreen : public testsupport::PcPanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            testsupport::settings_layout_up(root);
            // A new instrument as it comes: its model and the larger sample RAM.
            root.write_file("/kvx2718r", "");
            // The overlays are drawn only with their icons.
            testsupport::built_icons_up(root);
            host::SimEepromIdentity id;
            host::sim_eeprom_set_item(id, "buf", "3");
            const std::vector<std::uint8_t> eeprom = host::sim_eeprom_image(id);
            root.write_file("/sim/eeprom.bin", std::string(eeprom.begin(), eeprom.end()));
        });
    }
    static std::optional<testsupport::TraceRows> ch1(const std::vector<std::uint8_t>& s)
    {
        return testsupport::trace_rows(s, kCh1TraceColour, {kWaveArea.left, kWaveArea.right, kWaveArea.top, kWaveArea.bottom});
    }
    // Where the trigger-time pointer and the CH1 level arrow stand.
    struct Overlays {
        std::optional<testsupport::ScreenPoint> pointer, arrow;
        bool operator==(const Overlays&) const = default;
    };
    static Overlays overlays(const std::vector<std::uint8_t>& s)
    {
        static const testsupport::BuiltIcon pointer = testsupport::read_built_icon("SmoothBlockShow.ico");
        static const testsupport::BuiltIcon arrow = testsupport::read_built_icon("CH1_VertTrg.ico");
        return {testsupport::find_icon(s, pointer, kTrigTimeBox), testsupport::find_icon(s, arrow, kTrigLevelMarker)};
    }
    static std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& s, const Region& r)
    {
        std::vector<std::uint8_t> out;
        for (int y = r.top; y < r.bottom && !s.empty(); ++y)
            for (int x = r.left; x < r.right; ++x) out.push_back(s[static_cast<std::size_t>(y) * kScreenWidth + x]);
        return out;
    }
    // The screen once two reads 200 ms apart agree.
    std::vector<std::uint8_t> steady()
    {
        std::vector<std::uint8_t> s;
        EXPECT_TRUE(eventually([&] {
            const auto a = screen();
            std::this_thread::sleep_for(200ms);
            s = screen();
            return !s.empty() && a == s;
        })) << "the screen never held still";
        return s;
    }
    void write_back()
    {
        const auto settings = s_pc->read_setup();
        ASSERT_TRUE(settings.has_value()) << s_pc->last_error();
        ASSERT_EQ(s_pc->write_setup(*settings), 0) << "the write was refused";
        // The answer comes before the settings are applied; the link takes
        // the next request once they are.
        ASSERT_TRUE(s_pc->ping());
    }

};

TEST_F(PcSetupScreen, WriteWhileStoppedKeepsTheHeldTraceAndItsOverlays)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    ASSERT_TRUE(eventually([] {
        const auto h = ch1(screen());
        return h && h->height() > 70;
    })) << "no CH1 square";
    press("RUN_STOP");
    const long long reads = fifo_reads_once(Lamps::Stopped);
    const auto stopped = steady();
    const auto held = ch1(stopped);
    ASSERT_TRUE(held.has_value());
    ASSERT_TRUE(overlays(stopped).pointer && overlays(stopped).arrow) << "the stopped screen lacks the trigger-time box or level marker";

    ASSERT_NO_FATAL_FAILURE(write_back());
    std::optional<testsupport::TraceRows> after;
    EXPECT_TRUE(eventually([&] {
        after = ch1(screen());
        return after && std::abs(after->top - held->top) <= 2 && std::abs(after->bottom - held->bottom) <= 2;
    })) << "the held trace is not drawn after the write";
    const auto first = steady();
    EXPECT_EQ(fifo_reads(), reads) << "a new frame was taken: the trace seen is not the held one";
    EXPECT_EQ(cut(first, kTrigTimeBox), cut(stopped, kTrigTimeBox)) << "the trigger-time box changed or went";
    EXPECT_EQ(cut(first, kTrigLevelMarker), cut(stopped, kTrigLevelMarker)) << "the trigger-level marker changed or went";

    // Once more: the same held picture again, pixel for pixel.
    ASSERT_NO_FATAL_FAILURE(write_back());
    EXPECT_TRUE(eventually([&] { return cut(screen(), kWaveArea) == cut(first, kWaveArea); }))
        << "a second write does not give the same held picture";
    press("RUN_STOP");
}

// Last in the suite: it starts the firmware again on the same root. Stopped,
// the run setup is written as the firmware ends; the next start comes up
// stopped with the trigger-time box and the trigger-level marker drawn.
TEST_F(PcSetupScreen, AStartFromARunSetupSavedWhileStoppedDrawsItsOverlays)
{
    namespace fs = std::filesystem;
    const std::string runSetup = s_root->host(SAVE_RUN_SETUP_FILE);
    std::error_code ec;
    const auto written = fs::last_write_time(runSetup, ec);
    press("RUN_STOP");
    fifo_reads_once(Lamps::Stopped);
    const auto stopped = steady();
    const auto box = cut(stopped, kTrigTimeBox);
    // The held trace is not there after the start: the marker is looked for by its icon.
    const Overlays drawn = overlays(stopped);
    ASSERT_TRUE(drawn.pointer && drawn.arrow) << "the stopped screen lacks the trigger-time box or level marker";
    // The run setup is written a few seconds after the last key; on a loaded
    // machine a write of an earlier key can come first: the one waited for
    // holds the stopped state.
    ASSERT_TRUE(eventually([&] {
        std::error_code e;
        const auto now = fs::last_write_time(runSetup, e);
        if (e || (!ec && now == written)) return false;
        const std::string image = s_root->read_file(SAVE_RUN_SETUP_FILE);
        DsoSetup saved{};
        if (image.size() != sizeof saved) return false;
        std::memcpy(&saved, image.data(), sizeof saved);
        return saved.runState.value == RUN_STATE_STOP;
    }, std::chrono::seconds(60))) << "no run setup of the stopped instrument was written after the stop";
    s_firmware->signal(SIGTERM);
    // It ends by the signal once its threads are down.
    ASSERT_EQ(s_firmware->wait_exit(std::chrono::seconds(60)), 128 + SIGTERM) << "the firmware did not end on SIGTERM";
    delete s_firmware;
    s_firmware = new testsupport::FirmwareProcess(s_root->dir());
    ASSERT_TRUE(s_firmware->started());
    // A sanitized start-up beside a full parallel run can take a minute.
    ASSERT_TRUE(eventually([&] { return client.connect(board::sim_control_socket_path()).empty() && ask("lock").rfind("ok", 0) == 0; },
                           std::chrono::seconds(120)))
        << "the second start never reached its threads";
    EXPECT_TRUE(eventually([&] {
        const auto s = screen();
        return cut(s, kTrigTimeBox) == box && overlays(s) == drawn;
    }, std::chrono::seconds(60))) << "the start from the stopped run setup lacks the trigger-time box or level marker";
    EXPECT_TRUE(lamps_show(Lamps::Stopped)) << "the start did not come up stopped";
    press("RUN_STOP");
}

}  // namespace
