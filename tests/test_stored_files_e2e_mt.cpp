// From outside the running firmware: stored files it reads at start-up that
// hold values out of range, or that are not files at all, let start-up
// finish and the instrument work.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "board/sim_control.h"
#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "init/dso.h"
#include "opt/help_database.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"
#include "opt/save_recall.h"
#include "opt/sys_info.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"

namespace {

// The CH1 scale button of the information bar, down to the screen's edge.
constexpr testsupport::Region kCh1Scale{15 + 72, 453, 15 + 154, 480};
constexpr AreaFont kBarFont{2, 6};

// The factory setup as this instrument writes it, with changes.
std::string factory_image_with(void (*change)(DsoSetup&))
{
    static DsoSetup d{};
    set_dso_address(&d);
    Kvx_SetTypeStr(nullptr);
    I2c_ClearHardwareVersionItems();
    SaveRecall_ResetModelClass();
    RecallDefaultSetup();
    change(d);
    return std::string(reinterpret_cast<const char*>(&d), sizeof d);
}

// A run setup with ids and levels far outside their ranges: CH1 and CH2
// shown at volts/div ids no table holds, the display page open with levels
// no slider has.
class OutOfRangeRunSetup : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            root.write_file(SAVE_RUN_SETUP_FILE, factory_image_with([](DsoSetup& d) {
                                d.ch[0].vb = DataItem{32767, 40000, -3};
                                d.ch[1].disp.value = 1;
                                d.ch[1].vb.value = -1234567;
                                d.contrast.value = 1500000000;
                                d.waveArea.gridBright.value = -1500000000;
                                d.waveArea.chColor.value = 1500000000;
                                d.waveArea.trigHorizPos.value = INT32_MIN;
                                d.menuId.value = MENU_ID_DISPLAY;
                                d.dispMenu.value = 1;
                            }));
        });
        Init_Fonts();  // to draw the texts looked for
    }

    // The text's glyphs in the cell in one colour. Without icon files in this
    // root the text sits low in the bar: rows below the screen are not compared.
    bool ch1_scale_shows(const std::string& text)
    {
        const std::vector<std::uint8_t> fb = screen();
        const testsupport::Glyphs g = testsupport::render_text(text, kBarFont);
        if (fb.empty() || g.width <= 0) return false;
        const auto first = std::find(g.ink.begin(), g.ink.end(), 1);
        if (first == g.ink.end()) return false;
        const int fx = static_cast<int>(first - g.ink.begin()) % g.width;
        const int fy = static_cast<int>(first - g.ink.begin()) / g.width;
        auto at = [&](int x, int y) { return fb[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)]; };
        const int minRows = g.height / 2;  // at least the upper half on the screen
        for (int y = kCh1Scale.top; y + minRows <= kCh1Scale.bottom; ++y)
            for (int x = kCh1Scale.left; x + g.width <= kCh1Scale.right; ++x) {
                if (y + fy >= kCh1Scale.bottom) continue;
                const std::uint8_t colour = at(x + fx, y + fy);
                bool match = true;
                for (int r = 0; r < g.height && y + r < kCh1Scale.bottom && match; ++r)
                    for (int c = 0; c < g.width && match; ++c)
                        match = (at(x + c, y + r) == colour) == (g.ink[static_cast<std::size_t>(r * g.width + c)] != 0);
                if (match) return true;
            }
        return false;
    }
};

// The factory volts/div (100 mV at the x10 probe) is shown for CH1, and the
// knob steps from there as from any valid scale.
TEST_F(OutOfRangeRunSetup, StartsWithTheFactoryVoltsPerDivAndItsKnobWorks)
{
    EXPECT_TRUE(eventually([&] { return ch1_scale_shows("1.00V"); }))
        << "the CH1 scale cell does not show the factory 1.00V";
    turn("CH1_VOLT", -1);
    EXPECT_TRUE(eventually([&] { return ch1_scale_shows("2.00V"); })) << "one detent left did not give 2.00V";
    turn("CH1_VOLT", +1);
    EXPECT_TRUE(eventually([&] { return ch1_scale_shows("1.00V"); })) << "the detent back did not give 1.00V";
    // Frames were taken and drawn at these scales all along.
    ASSERT_EQ(ask("wait"), "ok");
    EXPECT_TRUE(s_firmware->running()) << "the firmware stopped";
}

// Each start-up file replaced by a named pipe that no one writes.
struct PipeCase {
    const char* name;
    const char* path;
};

class PipeAtStartUp : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeAtStartUp, StartUpCompletes)
{
    testsupport::TempRoot root;
    board::set_root(root.dir());
    const std::string pipe = root.host(GetParam().path);
    std::filesystem::create_directories(std::filesystem::path(pipe).parent_path());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << pipe << ": " << std::strerror(errno);
    testsupport::FirmwareProcess firmware(root.dir());
    ASSERT_TRUE(firmware.started());
    board::SimControlClient client;
    constexpr auto kStartUp = std::chrono::seconds(120);
    ASSERT_TRUE(testsupport::eventually(
        [&] { return client.connected() || client.connect(board::sim_control_socket_path()).empty(); }, kStartUp))
        << "the simulated board's control socket never came up";
    std::string reply;
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            reply = client.request("lock", 15000);
            return reply.rfind("ok", 0) == 0;
        },
        kStartUp))
        << "start-up never reached its threads with a pipe at " << GetParam().path << " (last reply: " << reply
        << ")";
    EXPECT_TRUE(firmware.running());
}

INSTANTIATE_TEST_SUITE_P(StartUpFiles, PipeAtStartUp,
                         ::testing::Values(PipeCase{"ClockOffset", "/sim/clock_offset"},
                                           PipeCase{"AcqType", CUR_ACQ_TYPE_PATH},
                                           PipeCase{"HelpDatabase", HELP_DB_PATH}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
