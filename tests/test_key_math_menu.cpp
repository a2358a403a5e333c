// The FFT page's window options and the MATH key, driven through the
// dispatcher of a firmware started once in this process: F4 steps the window
// list on with the window's message, and only on the FFT display with the
// shortest record; F5 beside it does nothing. MATH switching an arithmetic
// trace on gives the multi-purpose knob to the math scale.
#include <gtest/gtest.h>

#include <vector>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/kernel_key.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/math_fft.h"
#include "opt/math_opt.h"
#include "support/key_page_fixture.h"

namespace {

using testsupport::StartedFirmware;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new StartedFirmware());

// The FFT page with the shortest record.
class FftPageKeys : public testsupport::KeyPageTest {
protected:
    void SetUp() override
    {
        KeyPageTest::SetUp();
        DsoSetup& d = *get_dso_address();
        d.acqStoreDepth.value = 0;
        d.mathMode.value = MATH_TYPE_FFT;
        d.menuId.value = MENU_ID_MATH;
    }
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
        {FFT_WIN_HANNING, KEY_F4, FFT_WIN_FLATTOP, MSG_FFT_WINDOW_FLAT_TOP},
        {FFT_WIN_FLATTOP, KEY_F4, FFT_WIN_RECT, MSG_FFT_WINDOW_RECTANGLE},
        {FFT_WIN_RECT, KEY_F4, FFT_WIN_BARTLETT, kNoMessage},
        {FFT_WIN_BLACKMAN, KEY_F4, FFT_WIN_HANNING, MSG_FFT_WINDOW_HANNING},  // wraps
        {FFT_WIN_HANNING, KEY_F5, FFT_WIN_HANNING, kNoMessage},
        {FFT_WIN_RECT, KEY_F5, FFT_WIN_RECT, kNoMessage},
        {FFT_WIN_BLACKMAN, KEY_F5, FFT_WIN_BLACKMAN, kNoMessage},
    };
    DsoSetup& d = *get_dso_address();
    for (const Case& c : cases) {
        d.mathFftWin.value = c.from;
        m_messages.clear();
        Kernel_DoInputKey(c.key);
        EXPECT_EQ(d.mathFftWin.value, c.to) << "from " << c.from << " key " << c.key;
        const std::vector<int> expected = c.message == kNoMessage ? std::vector<int>{} : std::vector<int>{c.message};
        EXPECT_EQ(m_messages.ids(), expected) << "from " << c.from << " key " << c.key;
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
    EXPECT_TRUE(m_messages.ids().empty());
}

// The same record, with the math trace off on the CH1 page.
class MathKey : public FftPageKeys {
protected:
    void SetUp() override
    {
        FftPageKeys::SetUp();
        DsoSetup& d = *get_dso_address();
        d.mathMode.value = MATH_TYPE_ADD;
        d.ch[DSO_CH_MATH].disp.value = 0;
        d.menuId.value = MENU_ID_CH1;
        d.multKnobFunc.value = MULT_KNOB_NONE;
    }
};

TEST_F(MathKey, SwitchingAnArithmeticTraceOnGivesTheKnobToTheMathScale)
{
    struct Case {
        const char* name;
        int mathMode;
        int storeDepth;
        int page;
    };
    // FFT with a longer record falls back to CH1+CH2 while the FFT page is the one shown.
    const Case cases[] = {
        {"CH1+CH2", MATH_TYPE_ADD, 0, MENU_ID_MATH_PAGE2},
        {"CH1xCH2", MATH_TYPE_MULT, 0, MENU_ID_MATH_PAGE2},
        {"FFT with a longer record", MATH_TYPE_FFT, 1, MENU_ID_MATH},
    };
    DsoSetup& d = *get_dso_address();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.mathMode.value = c.mathMode;
        d.acqStoreDepth.value = c.storeDepth;
        d.ch[DSO_CH_MATH].disp.value = 0;
        d.menuId.value = MENU_ID_CH1;
        d.multKnobFunc.value = MULT_KNOB_NONE;
        m_messages.clear();
        Kernel_DoInputKey(KEY_MATH);
        ASSERT_EQ(d.ch[DSO_CH_MATH].disp.value, 1);
        EXPECT_EQ(d.menuId.value, c.page);
        EXPECT_EQ(d.multKnobFunc.value, MULT_KNOB_MATH_SCALE);
        ASSERT_FALSE(m_messages.ids().empty());
        EXPECT_EQ(m_messages.ids().back(), MSG_KNOB_SETS_MATH_SCALE);
    }
}

TEST_F(MathKey, TheKnobThenMovesTheMathScaleAndSwitchingOffTakesItBack)
{
    DsoSetup& d = *get_dso_address();
    Kernel_DoInputKey(KEY_MATH);
    ASSERT_EQ(d.menuId.value, MENU_ID_MATH_PAGE2);
    const int scale = Math_GetScaleId();
    Kernel_DoInputKey(KEY_MULTI_RIGHT);
    EXPECT_NE(Math_GetScaleId(), scale) << "the first turn after MATH moves the scale";
    Kernel_DoInputKey(KEY_MULTI_LEFT);
    EXPECT_EQ(Math_GetScaleId(), scale);
    Kernel_DoInputKey(KEY_MATH);
    ASSERT_EQ(d.ch[DSO_CH_MATH].disp.value, 0);
    EXPECT_EQ(d.multKnobFunc.value, MULT_KNOB_NONE) << "the trace is off: the knob has no math scale to move";
    Kernel_DoInputKey(KEY_MULTI_RIGHT);
    EXPECT_EQ(Math_GetScaleId(), scale);
}

}  // namespace
