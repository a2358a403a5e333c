// The start-up step of the screen-drawing table's shared words, on a firmware
// started once in this process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso_group.h"
#include "opt/device_event.h"
#include "opt/kernel_wiring.h"
#include "support/started_firmware.h"

namespace {

// Starts the firmware once through a test environment, which the test framework owns and deletes,
// then runs the screen table's start-up step again by itself. The two init hooks are replaced by
// functions that append to a shared list, which shows that both ran and in which order.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new testsupport::StartedFirmware());

std::vector<std::string> g_inits;
void note_msg_other() { g_inits.emplace_back("message/other"); }
void note_other() { g_inits.emplace_back("overlays"); }

TEST(KernelLcdParam, SharedWordsThenTheMessageAndOverlayInits)
{
    ASSERT_EQ(testsupport::StartedFirmware::s_exit, 0);
    const ShowUnwaveAreaEvent saved = e_show;
    // Cleared first, so that the values found later can only come from the call.
    e_show.fbAddr = nullptr;
    e_show.dso = nullptr;
    e_show.physical = nullptr;
    e_show.refA = e_show.refB = nullptr;
    e_show.initMsgOther = note_msg_other;
    e_show.initOther = note_other;
    g_inits.clear();
    init_lcd_param();
    DsoGroup* group = get_dso_group_address();
    EXPECT_EQ(e_show.fbAddr, get_fb_addr());
    EXPECT_NE(e_show.fbAddr, nullptr);
    EXPECT_EQ(e_show.dso, &group->setup);
    EXPECT_EQ(e_show.physical, &group->physical);
    EXPECT_EQ(e_show.refA, &group->refWave[REF_A]);
    EXPECT_EQ(e_show.refB, &group->refWave[REF_B]);
    EXPECT_EQ(g_inits, (std::vector<std::string>{"message/other", "overlays"}));
    // The checks above do not abort the test, so the real hooks are put back even when one fails.
    e_show = saved;
}

}  // namespace
