// Entering YT again, through the keys of a firmware started once in this
// process: the trigger sweep decides roll at a roll time base, and leaving FFT
// through a channel key gives both channels back their information cells and
// marker arrows and redraws the status bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/kernel_key.h"
#include "opt/kernel_run_param.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "support/started_firmware.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new testsupport::StartedFirmware());

constexpr int kTb80ms = 23;  // past the roll boundary at the shortest record
constexpr int kTb1ms = 17;
constexpr int kSweepAuto = 0, kSweepNormal = 1;
constexpr int kFormatYT = 0, kFormatFFT = 2;

std::vector<std::string> g_calls;
void note_ch1() { g_calls.emplace_back("cell CH1"); }
void note_ch2() { g_calls.emplace_back("cell CH2"); }
void note_arrow1() { g_calls.emplace_back("arrow CH1"); }
void note_arrow2() { g_calls.emplace_back("arrow CH2"); }
void note_format() { g_calls.emplace_back("format cell"); }

bool called(const std::string& what)
{
    for (const std::string& c : g_calls)
        if (c == what) return true;
    return false;
}

class YtEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(testsupport::StartedFirmware::s_exit, 0);
        m_setup = dso();
        m_show = e_show;
        g_calls.clear();
        DsoSetup& d = dso();
        d.runState.value = RUN_STATE_AUTO;
        d.dispMenu.value = 1;
        d.mulWin.value = 0;
        d.acqStoreDepth.value = 0;
        d.ch[0].disp.value = 1;
        InitKeyIDQueue();
    }
    void TearDown() override
    {
        e_show = m_show;
        if (CheckIsScanAcq()) EnterYTUnscanMode();
        dso() = m_setup;
        UpdateSysRunParam();
    }
    static void key(int k) { Kernel_DoInputKey(k); }
    DsoSetup m_setup{};
    ShowUnwaveAreaEvent m_show{};
};

TEST_F(YtEntry, TheSweepDecidesRollAtARollTimeBase)
{
    DsoSetup& d = dso();
    d.dispFormat.value = kFormatYT;
    d.trigMode.value = kSweepAuto;
    d.trig.type.value = 0;
    d.horizTb.value = d.horizWinTb.value = kTb80ms;
    UpdateSysRunParam();
    SyncScanModeAuto();
    ASSERT_EQ(CheckIsScanAcq(), 1) << "80 ms/div with the auto sweep rolls";

    d.menuId.value = MENU_ID_TRIG_EDGE;
    key(KEY_F4);  // sweep: auto -> normal
    ASSERT_EQ(d.trigMode.value, kSweepNormal);
    EXPECT_EQ(CheckIsScanAcq(), 0) << "the normal sweep waits for a trigger: no roll";

    key(KEY_F4);  // normal -> auto
    ASSERT_EQ(d.trigMode.value, kSweepAuto);
    EXPECT_EQ(CheckIsScanAcq(), 1) << "back to the auto sweep at 80 ms/div: roll again";

    // Below the boundary the sweep never enters roll.
    d.horizTb.value = d.horizWinTb.value = kTb1ms;
    key(KEY_F4);
    key(KEY_F4);
    EXPECT_EQ(CheckIsScanAcq(), 0);
    EXPECT_EQ(d.dispFormat.value, kFormatYT);
}

TEST_F(YtEntry, LeavingFftThroughAChannelKeyGivesBothChannelsTheirCellsAndArrows)
{
    DsoSetup& d = dso();
    d.ch[1].disp.value = 0;
    d.menuId.value = MENU_ID_CH1;
    EnterFFTMode(1);
    ASSERT_EQ(d.dispFormat.value, kFormatFFT);
    d.ch[1].disp.value = 0;
    e_show.measure.showCh1 = note_ch1;
    e_show.measure.showCh2 = note_ch2;
    e_show.arrow.ch1Show = note_arrow1;
    e_show.arrow.ch2Show = note_arrow2;
    e_show.status.showWaveDispFormat = note_format;

    key(KEY_CH2);  // CH2 on: FFT is left
    ASSERT_EQ(d.dispFormat.value, kFormatYT);
    ASSERT_EQ(d.ch[1].disp.value, 1);
    for (const char* what : {"cell CH1", "cell CH2", "arrow CH1", "arrow CH2", "format cell"})
        EXPECT_TRUE(called(what)) << what << " not redrawn on leaving FFT";
}

}  // namespace
