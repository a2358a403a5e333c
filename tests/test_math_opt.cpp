// The math trace: the six operations at their automatic scale, the quotient's
// zero divisor, the roll span, the settings a held frame keeps while stopped,
// the knob's reach, and the window never read past the record.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "init/dso.h"
#include "opt/horiz_position.h"
#include "opt/math_opt.h"
#include "opt/mem_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_soft_event.h"
#include "support/frame_pool.h"

namespace {

constexpr int kVb1V = 8, kVb500mV = 7;

class MathTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::frame_pool_up(setup, kLen));
        link_wave_soft_event(&e_wav_soft);
        MathEvent& m = *get_math_event_address();
        m.mathDisp = &setup.ch[DSO_CH_MATH].disp.value;
        m.mathMode = &setup.mathMode.value;
        m.acqScan = &setup.acqScan.value;
        m.dispFormat = &setup.dispFormat.value;
        m.fftSrc = &setup.mathFftSrc.value;
        m.fftWin = &setup.mathFftWin.value;
        m.scanRing = &ring;
        m.window = &win;
        setup.dispFormat.value = 0;
        setup.acqScan.value = 0;
        setup.runState.value = RUN_STATE_AUTO;
        for (int c = 0; c < 3; ++c) {
            setup.ch[c].vb.value = kVb1V;
            setup.ch[c].cntFine.value = 0;
            setup.ch[c].probe.value = 0;
            setup.ch[c].pos.value = 0;
        }
        Math_ResetState();
        for (std::size_t c = 0; c < 3; ++c) chs.ch[c] = {RequestBuffFromMem(), c < 2 ? 32 : 0};
        win = HorizDispWin{};
        win.validHead = 100;
        win.validLength = 50;
    }
    void TearDown() override { ReturnChannelCNTBuffToMem(&chs); }

    void fill(int c, std::int16_t v)
    {
        for (int i = 0; i < kLen; ++i) chs.ch[static_cast<std::size_t>(c)].samples[i] = v;
    }
    std::int16_t math_at(int i) const { return chs.ch[CHS_MATH].samples[i]; }
    void run(int type)
    {
        setup.mathMode.value = type;
        Math_SetWaveScale();
        WData_Math(&chs.ch[CHS_MATH], &chs);
    }

    static constexpr int kLen = 4100;
    DsoSetup setup{};
    ScanRingParam ring{};
    HorizDispWin win{};
    ChsWave chs{};
};

TEST_F(MathTrace, EveryOperationAtItsAutomaticScale)
{
    struct Case {
        const char* name;
        int type;
        int vb1, vb2;
        std::int16_t x1, x2;  // samples (positions 0): 25 points a division
        int scaleId;
        std::int16_t out;
    };
    const std::array<Case, 8> cases{{
        // 1 V + 1 V: 2 V/div (index 9); one division over 2 V/div is 12 points.
        {"add", MATH_TYPE_ADD, kVb1V, kVb1V, 25, 0, 9, 12},
        {"CH1-CH2", MATH_TYPE_DEC12, kVb1V, kVb1V, 25, -25, 9, 25},
        {"CH2-CH1", MATH_TYPE_DEC21, kVb1V, kVb1V, 25, -25, 9, -25},
        // 1000 mV x 1000 mV: 1 V^2 a division (index 17); a division each gives 25.
        {"multiply", MATH_TYPE_MULT, kVb1V, kVb1V, 25, 25, 17, 25},
        {"multiply negative", MATH_TYPE_MULT, kVb1V, kVb1V, -50, 25, 17, -50},
        // 2 V over 1 V is 2, drawn at 1 per point above the math position.
        {"CH1/CH2", MATH_TYPE_DIV12, kVb1V, kVb1V, 50, 25, 8, 2},
        {"CH2/CH1", MATH_TYPE_DIV21, kVb1V, kVb500mV, 25, 100, 8, 2},
        // 1 V + 0.5 V = 1.5 V: the largest entry not above is 1 V (index 8).
        {"add mixed", MATH_TYPE_ADD, kVb1V, kVb500mV, 25, 50, 8, 50},
    }};
    for (const Case& c : cases) {
        setup.ch[0].vb.value = c.vb1;
        setup.ch[1].vb.value = c.vb2;
        fill(0, c.x1);
        fill(1, c.x2);
        fill(2, 999);
        run(c.type);
        EXPECT_EQ(Math_GetScaleId(), c.scaleId) << c.name;
        EXPECT_EQ(math_at(100), c.out) << c.name;
        EXPECT_EQ(math_at(149), c.out) << c.name;
        EXPECT_EQ(math_at(99), 999) << c.name << ": outside the window";
        EXPECT_EQ(math_at(150), 999) << c.name << ": outside the window";
        EXPECT_EQ(chs.ch[CHS_MATH].start, 0) << c.name;
    }
}

TEST_F(MathTrace, PositionsAreTakenOffAndTheMathPositionAdded)
{
    setup.ch[0].pos.value = 40;
    setup.ch[1].pos.value = -30;
    setup.ch[DSO_CH_MATH].pos.value = 7;
    fill(0, 40 + 25);   // one division above CH1's position
    fill(1, -30);       // at CH2's position
    run(MATH_TYPE_ADD);
    EXPECT_EQ(math_at(120), 7 + 12);
}

TEST_F(MathTrace, AZeroDivisorRepeatsThePointBefore)
{
    fill(0, 50);
    fill(1, 25);
    chs.ch[1].samples[32 + 110] = 0;  // CH2 at its position at window point 110
    chs.ch[1].samples[32 + 100] = 0;  // and at the window's first point
    setup.ch[DSO_CH_MATH].pos.value = 3;
    run(MATH_TYPE_DIV12);
    EXPECT_EQ(math_at(100), 3) << "the first point has no point before it: the math position";
    EXPECT_EQ(math_at(101), 3 + 2);
    EXPECT_EQ(math_at(110), 3 + 2) << "repeats point 109";
    EXPECT_EQ(math_at(111), 3 + 2);
}

TEST_F(MathTrace, RollFormsComputeOnlyTheNewSpanAndWrapAroundTheRing)
{
    setup.acqScan.value = 1;
    fill(0, 25);
    fill(1, 0);
    fill(2, 999);
    ring.ringStart = 400;
    ring.ringLength = 1000;
    ring.prevWriteIndex = 1300;
    ring.writeIndex = 450;  // wrapped: 1300..1399, then 400..449
    run(MATH_TYPE_ADD);
    EXPECT_EQ(math_at(1300), 12);
    EXPECT_EQ(math_at(1399), 12);
    EXPECT_EQ(math_at(400), 12);
    EXPECT_EQ(math_at(449), 12);
    EXPECT_EQ(math_at(1299), 999);
    EXPECT_EQ(math_at(450), 999);
    EXPECT_EQ(math_at(1400), 999);
    ring.prevWriteIndex = ring.writeIndex = 600;
    fill(2, 999);
    run(MATH_TYPE_ADD);
    EXPECT_EQ(math_at(600), 999) << "nothing new, nothing computed";
}

TEST_F(MathTrace, StoppedKeepsTheChannelSettingsOfTheHeldFrameButFollowsTheMathPosition)
{
    fill(0, 25);
    fill(1, 0);
    run(MATH_TYPE_ADD);
    ASSERT_EQ(math_at(120), 12);
    setup.runState.value = RUN_STATE_STOP;
    setup.ch[0].pos.value = 25;   // CH1 moved while stopped: the held samples keep the old zero
    setup.ch[DSO_CH_MATH].pos.value = 10;
    WData_Math(&chs.ch[CHS_MATH], &chs);
    EXPECT_EQ(math_at(120), 10 + 12);
}

TEST_F(MathTrace, TheKnobStaysWithinSixStepsOfTheAutomaticScaleAndNeverReachesIndexZero)
{
    setup.mathMode.value = MATH_TYPE_ADD;
    Math_SetWaveScale();
    ASSERT_EQ(Math_GetScaleId(), 9);
    for (int i = 0; i < 10; ++i) Math_AdjustWaveScale(1);
    EXPECT_EQ(Math_GetScaleId(), 15);
    for (int i = 0; i < 20; ++i) Math_AdjustWaveScale(0);
    EXPECT_EQ(Math_GetScaleId(), 3);
    Math_AdjustWaveScale(2);
    EXPECT_EQ(Math_GetScaleId(), 9);
    std::int64_t s = 0;
    Math_GetWaveScale(&s);
    EXPECT_EQ(s, 2000000);

    setup.ch[0].vb.value = setup.ch[1].vb.value = 0;  // 2 mV + 2 mV: index 0 by the automatic scale
    Math_SetWaveScale();
    ASSERT_EQ(Math_GetScaleId(), 0);
    Math_AdjustWaveScale(1);
    EXPECT_EQ(Math_GetScaleId(), 1);
    Math_AdjustWaveScale(0);
    EXPECT_EQ(Math_GetScaleId(), 1) << "1 is the knob's floor";
}

TEST_F(MathTrace, TheWindowIsClippedToTheRecord)
{
    // A window reaching past the buffers: only the points inside them are written.
    fill(0, 25);
    fill(1, 0);
    fill(2, 999);
    win.validHead = kLen - 60;
    win.validLength = 500;
    run(MATH_TYPE_ADD);
    EXPECT_EQ(math_at(kLen - 60), 12);
    EXPECT_EQ(math_at(kLen - 33), 12) << "the last point CH1 (start 32) holds";
    EXPECT_EQ(math_at(kLen - 32), 999);
    win.validHead = -20;
    win.validLength = 40;
    fill(2, 999);
    run(MATH_TYPE_ADD);
    EXPECT_EQ(math_at(0), 12);
    EXPECT_EQ(math_at(19), 12);
    EXPECT_EQ(math_at(40), 999);
}

TEST_F(MathTrace, TheLargestProductsStayExact)
{
    // 5 V/div with a 1000x probe on both channels and full-scale samples: the
    // product in square microvolts leaves 64 bits.
    for (int c = 0; c < 2; ++c) {
        setup.ch[c].vb.value = 10;
        setup.ch[c].probe.value = 3;
    }
    fill(0, 125);
    fill(1, 125);
    run(MATH_TYPE_MULT);
    // 5000 V x 5000 V x 25 = 6.25e8 V^2 over the automatic scale.
    std::int64_t s = 0;
    Math_GetWaveScale(&s);
    ASSERT_GT(s, 0);
    const std::int64_t expected = 625000000000000LL * 25 / s;  // mV^2 over mV^2
    EXPECT_EQ(math_at(120), static_cast<std::int16_t>(expected));
}

TEST_F(MathTrace, XyComputesNothingAndTheStartBecomesZero)
{
    setup.dispFormat.value = 1;
    fill(2, 999);
    chs.ch[CHS_MATH].start = 5;
    run(MATH_TYPE_ADD);
    EXPECT_EQ(math_at(120), 999);
    EXPECT_EQ(chs.ch[CHS_MATH].start, 0);
}

}  // namespace
