// The FFT page's window options driven through the dispatcher of a firmware
// started once in this process: F4 steps the window list on with the window's
// message, and only on the FFT display with the shortest record; F5 beside it
// does nothing.
#include <gtest/gtest.h>

#include <vector>

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/kernel_key.h"
#include "opt/key_event.h"
#include "opt/math_fft.h"
#include "opt/math_opt.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new StartedFirmware());

std::vector<int> g_messages;
void record_message(int id, int mode)
{
    if (mode != 0) g_messages.push_back(id);
}

class FftPageKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        m_setup = *get_dso_address();
        m_msg = e_show.msg.createMsgShowArea;
        e_show.msg.createMsgShowArea = record_message;
        g_messages.clear();
        DsoSetup& d = *get_dso_address();
        d.dispMenu.value = 1;
        d.textWinOn = 0;
        d.busyReason.value = 0;
        d.acqStoreDepth.value = 0;
        d.mathMode.value = MATH_TYPE_FFT;
        d.menuId.value = MENU_ID_MATH;
    }
    void TearDown() override
    {
        *get_dso_address() = m_setup;
        e_show.msg.createMsgShowArea = m_msg;
    }
    DsoSetup m_setup{};
    void (*m_msg)(int, int) = nullptr;
};

TEST_F(FftPageKeys, F4StepsTheWindowListOnWithItsMessageAndF5LeavesIt)
{
    constexpr int kNoMessage = -1;
    struct Case {
        int from;
        int key;
        int to;
        int message;
    };
    const Case cases[] = {
        {FFT_WIN_HANNING, KEY_F4, FFT_WIN_FLATTOP, 31},
        {FFT_WIN_FLATTOP, KEY_F4, FFT_WIN_RECT, 32},
        {FFT_WIN_RECT, KEY_F4, FFT_WIN_BARTLETT, kNoMessage},
        {FFT_WIN_BLACKMAN, KEY_F4, FFT_WIN_HANNING, 33},  // wraps
        {FFT_WIN_HANNING, KEY_F5, FFT_WIN_HANNING, kNoMessage},
        {FFT_WIN_RECT, KEY_F5, FFT_WIN_RECT, kNoMessage},
        {FFT_WIN_BLACKMAN, KEY_F5, FFT_WIN_BLACKMAN, kNoMessage},
    };
    DsoSetup& d = *get_dso_address();
    for (const Case& c : cases) {
        d.mathFftWin.value = c.from;
        g_messages.clear();
        Kernel_DoInputKey(c.key);
        EXPECT_EQ(d.mathFftWin.value, c.to) << "from " << c.from << " key " << c.key;
        const std::vector<int> expected = c.message == kNoMessage ? std::vector<int>{} : std::vector<int>{c.message};
        EXPECT_EQ(g_messages, expected) << "from " << c.from << " key " << c.key;
    }
}

TEST_F(FftPageKeys, WindowKeysDoNothingOutsideTheFftWithTheShortestRecord)
{
    DsoSetup& d = *get_dso_address();
    struct Case {
        int mathMode;
        int storeDepth;
    };
    for (const Case& c : {Case{MATH_TYPE_FFT, 1}, Case{0, 0}}) {
        d.mathMode.value = c.mathMode;
        d.acqStoreDepth.value = c.storeDepth;
        d.mathFftWin.value = FFT_WIN_RECT;
        for (int key : {KEY_F4, KEY_F5}) Kernel_DoInputKey(key);
        EXPECT_EQ(d.mathFftWin.value, FFT_WIN_RECT) << "type " << c.mathMode << " record " << c.storeDepth;
    }
    EXPECT_TRUE(g_messages.empty());
}

}  // namespace
