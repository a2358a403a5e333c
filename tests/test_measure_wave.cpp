// Measurements of a channel's displayed window on synthetic frames: values
// checked against what the frame was generated with, texts with their units,
// the CH1-to-CH2 delays and the key thread's refresh.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/sim_fpga.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/kernel_measure_sync.h"
#include "opt/measure_wave.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/wave_icon_ctrl.h"
#include "disp/menu_disp.h"
#include "support/test_support.h"

namespace {

using Wave = std::vector<int16_t>;

// Square of period p, high (+amp) for `high` samples starting at each rising edge edge0 + k p.
Wave square(int n, int p, int high, int amp, int edge0)
{
    Wave s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int phase = ((i - edge0) % p + p) % p;
        s[static_cast<std::size_t>(i)] = static_cast<int16_t>(phase < high ? amp : -amp);
    }
    return s;
}

Wave sine(int n, double p, int amp)
{
    Wave s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * i / p)));
    return s;
}

// Symmetric triangle of period p between -amp and +amp, lowest at 0.
Wave triangle(int n, int p, int amp)
{
    Wave s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int ph = i % p;
        const int up = ph < p / 2 ? ph : p - ph;
        s[static_cast<std::size_t>(i)] = static_cast<int16_t>(-amp + 2 * amp * up / (p / 2));
    }
    return s;
}

struct Stats {
    double mean, rms;
};
Stats stats(const Wave& w, int ref = 0)
{
    double sum = 0, sq = 0;
    for (int16_t v : w) {
        sum += v - ref;
        sq += double(v - ref) * (v - ref);
    }
    return {sum / double(w.size()), std::sqrt(sq / double(w.size()))};
}

constexpr int kN = 6400;  // with the menu shown: 10 points per column

class Measure : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&dso_group.setup, 0, sizeof dso_group.setup);
        set_dso_address(&dso_group.setup);
        init_dso_group(&dso_group);
        init_show_physicalparam(&dso_group.physical);
        Init_MeasureWave();
        DsoSetup& s = dso_group.setup;
        for (int ch = 0; ch < 2; ++ch) {
            s.ch[ch].disp.value = 1;
            s.ch[ch].vb.value = 8;  // 1 V/div
            s.ch[ch].probe.value = 0;
        }
        s.horizWinTb.value = 9;  // 2 us/div
        s.dispMenu.value = 1;
        s.runState.value = RUN_STATE_AUTO;
    }

    static void slot(int i, int kind, int src)
    {
        dso_group.setup.measureItem[i].item.value = kind;
        dso_group.setup.measureItem[i].src.value = src;
    }
    static std::string text(int kind, int ch)
    {
        char t[MEASURE_TEXT_SIZE] = {};
        Get_MenuMeasureWave(kind, t, ch);
        return t;
    }
    static void all(const Wave& w, int ch) { Cal_AllMeasureData(w.data(), static_cast<int>(w.size()), ch); }
    static const MsrPara& rec(int ch) { return *MeasureWave_ViewRecord(ch); }
};

TEST_F(Measure, SquareWaveValuesAndTexts)
{
    // Period 200 samples, 50 % duty, +-50 points, first rising edge at 50.
    const Wave w = square(kN, 200, 100, 50, 50);
    all(w, 0);
    const MsrPara& p = rec(0);
    const Stats st = stats(w);
    EXPECT_EQ(p.pkPk, 100);
    EXPECT_EQ(p.max, 50);
    EXPECT_EQ(p.min, -50);
    EXPECT_EQ(p.top, 50);
    EXPECT_EQ(p.base, -50);
    EXPECT_EQ(p.amplitude, 100);
    EXPECT_EQ(p.middle, 0);
    EXPECT_EQ(p.mean, std::lround(st.mean));
    EXPECT_EQ(p.rms, static_cast<int64_t>(st.rms));
    EXPECT_EQ(p.period, 200);
    EXPECT_EQ(p.freq, 1'000'000'000'000'000 / 200);
    EXPECT_EQ(p.posWidth, 100);
    EXPECT_EQ(p.negWidth, 100);
    EXPECT_DOUBLE_EQ(p.posDuty, 0.5);
    EXPECT_DOUBLE_EQ(p.negDuty, 0.5);
    EXPECT_EQ(p.riseTime, 1) << "an ideal edge: last low sample to first high sample";
    EXPECT_EQ(p.fallTime, 1);
    EXPECT_EQ(p.cycleMean, 0);
    EXPECT_EQ(p.cycleRms, 50);
    EXPECT_DOUBLE_EQ(p.riseOvershoot, 0.0);
    const CrossPointList& f = *MeasureWave_ForwardCross(0);
    EXPECT_EQ(f.crossCount, 3);
    EXPECT_EQ(f.crossPos[0], 50);
    EXPECT_EQ(f.crossRising[0], 1);
    EXPECT_EQ(f.crossPos[2], 250);
    // Backward: the samples before the last two edges (falling at 6350, rising at 6250).
    const CrossPointList& b = *MeasureWave_BackwardCross(0);
    EXPECT_EQ(b.crossPos[0], 6349);
    EXPECT_EQ(b.crossRising[0], 0);
    EXPECT_EQ(b.crossPos[1], 6249);
    EXPECT_EQ(p.burstWidth, 6349 - 50);

    // 2 us/div over 400 samples: 5 ns a sample.
    EXPECT_EQ(Get_DotNumPerVerticLine(), 10);
    const struct {
        int kind;
        const char* text;
    } texts[] = {
        {MEAS_KIND_PERIOD, "1.000us"}, {MEAS_KIND_FREQ, "1.000MHz"}, {MEAS_KIND_PK_PK, "4.00V"},
        {MEAS_KIND_MAX, "2.00V"},      {MEAS_KIND_MIN, "-2.00V"},    {MEAS_KIND_RMS, "2.00V"},
        {MEAS_KIND_MEAN, "0.00V"},     {MEAS_KIND_PDUTY, "50.0%"},   {MEAS_KIND_NDUTY, "50.0%"},
        {MEAS_KIND_PWIDTH, "500.0ns"}, {MEAS_KIND_RISE, "5.000ns"},  {MEAS_KIND_AMPLITUDE, "4.00V"},
        {MEAS_KIND_TOP, "2.00V"},      {MEAS_KIND_BASE, "-2.00V"},   {MEAS_KIND_RISE_OVERSHOOT, "0.05%"},
    };
    for (const auto& t : texts) EXPECT_EQ(text(t.kind, 0), t.text) << "kind " << t.kind;
    EXPECT_EQ(dso_group.physical.entry[23].value, 1'000'000) << "period in ps";
    EXPECT_EQ(dso_group.physical.entry[75].value, 1'000'000'000) << "frequency in mHz";
    EXPECT_EQ(dso_group.physical.entry[58].value, 4'000'000) << "pk-pk in uV";
}

TEST_F(Measure, PulseStartingHighGivesItsDuty)
{
    // 25 % duty, period 400: high at 0..99, falling first.
    const Wave w = square(kN, 400, 100, 40, 0);
    all(w, 0);
    const MsrPara& p = rec(0);
    EXPECT_EQ(p.period, 400);
    EXPECT_EQ(p.posWidth, 100);
    EXPECT_EQ(p.negWidth, 300);
    EXPECT_DOUBLE_EQ(p.posDuty, 0.25);
    EXPECT_DOUBLE_EQ(p.negDuty, 0.75);
    EXPECT_EQ(p.mean, std::lround(stats(w).mean));
    EXPECT_EQ(text(MEAS_KIND_PDUTY, 0), "25.0%");
    EXPECT_EQ(text(MEAS_KIND_NDUTY, 0), "75.0%");
    EXPECT_EQ(text(MEAS_KIND_NWIDTH, 0), "1.500us");

    // One period summed end to end (11 samples) over a divisor of 10.
    all(square(kN, 10, 5, 50, 2), 0);
    EXPECT_EQ(rec(0).cycleRms, static_cast<int64_t>(std::sqrt(11.0 * 2500 / 10)));

    // The same pulse starting low, rising first.
    all(square(kN, 400, 100, 40, 150), 0);
    EXPECT_EQ(MeasureWave_ForwardCross(0)->crossRising[0], 1);
    EXPECT_EQ(rec(0).posWidth, 100);
    EXPECT_EQ(rec(0).negWidth, 300);
    EXPECT_DOUBLE_EQ(rec(0).posDuty, 0.25);
    EXPECT_DOUBLE_EQ(rec(0).negDuty, 0.75);
}

TEST_F(Measure, SineAndTriangleEdgeTimes)
{
    // Sine: 10 % to 90 % of a full swing takes 2 asin(0.8) / 2 pi of a period.
    const double period = 1000;
    const Wave s = sine(kN, period, 100);
    all(s, 0);
    const double riseRef = 2 * std::asin(0.8) / (2 * M_PI) * period;
    EXPECT_NEAR(static_cast<double>(rec(0).riseTime), riseRef, 2.0);
    EXPECT_NEAR(static_cast<double>(rec(0).fallTime), riseRef, 2.0);
    EXPECT_NEAR(static_cast<double>(rec(0).period), period, 1.0);
    EXPECT_NEAR(static_cast<double>(rec(0).rms), stats(s).rms, 1.0);
    EXPECT_EQ(rec(0).pkPk, 200);

    // Triangle: a linear ramp of 200 samples; 80 % of it.
    const Wave t = triangle(kN, 400, 100);
    all(t, 1);
    EXPECT_NEAR(static_cast<double>(rec(1).riseTime), 0.8 * 200, 1.0);
    EXPECT_NEAR(static_cast<double>(rec(1).fallTime), 0.8 * 200, 1.0);
    EXPECT_EQ(rec(1).period, 400);
}

TEST_F(Measure, ReferenceLevelIsTheChannelPosition)
{
    dso_group.setup.ch[0].pos.value = 20;
    const Wave w = square(kN, 200, 100, 50, 50);
    all(w, 0);
    const Stats st = stats(w, 20);
    EXPECT_EQ(rec(0).max, 30);
    EXPECT_EQ(rec(0).min, -70);
    EXPECT_EQ(rec(0).mean, std::lround(st.mean));
    EXPECT_EQ(rec(0).rms, static_cast<int64_t>(st.rms));
    EXPECT_EQ(rec(0).pkPk, 100) << "pk-pk does not depend on the reference";
}

TEST_F(Measure, CascadeKeepsSeedsOnASteadyRamp)
{
    Wave ramp(100);
    for (int i = 0; i < 100; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<int16_t>(i);
    MsrPara p{};
    p.needEdges = 1;
    p.needRise = 1;
    MeasureWave_SetCurCalCh(0);
    ASSERT_EQ(Measure_CalcMsrParaValue(ramp.data(), 100, &p, 0), 1);
    EXPECT_EQ(p.max, 99);
    EXPECT_EQ(p.min, 0);
    EXPECT_EQ(p.top, 4);
    EXPECT_EQ(p.base, 4);
    EXPECT_EQ(p.amplitude, 0);
    // The overshoot window after the only edge is a ramp too: top equals base there.
    EXPECT_EQ(p.riseOvershoot, -1.0);
    EXPECT_EQ(p.risePreshoot, -1.0);
    // Levels 89 and 9: the first sample at 90 % minus the last one at 10 %.
    EXPECT_EQ(p.riseTime, 89 - 9);
}

TEST_F(Measure, FlatWindowAfterASingleEdgeHasNoOvershoot)
{
    // Mend: overshoot and preshoot divide by top - base, zero here.
    Wave step(kN, -50);
    for (int i = 3000; i < kN; ++i) step[static_cast<std::size_t>(i)] = 50;
    slot(0, MEAS_KIND_RISE_OVERSHOOT, 0);
    slot(1, MEAS_KIND_RISE_PRESHOOT, 0);
    slot(2, MEAS_KIND_FALL_OVERSHOOT, 0);
    slot(3, MEAS_KIND_PERIOD, 0);
    Cal_MeasureViewData(step.data(), kN, 0);
    const MsrPara& p = rec(0);
    EXPECT_EQ(p.riseOvershoot, -1.0);
    EXPECT_EQ(p.risePreshoot, -1.0);
    EXPECT_FALSE(std::isnan(p.riseOvershoot));
    for (int kind : {MEAS_KIND_RISE_OVERSHOOT, MEAS_KIND_RISE_PRESHOOT, MEAS_KIND_FALL_OVERSHOOT,
                     MEAS_KIND_PERIOD, MEAS_KIND_PDUTY})
        EXPECT_EQ(text(kind, 0), "?") << kind;
    EXPECT_EQ(p.burstWidth, 0) << "one crossing: first backward = first forward";
}

TEST_F(Measure, TwoEdgesGiveAWidthButNoPeriod)
{
    Wave w(kN, -50);
    for (int i = 1000; i < 2000; ++i) w[static_cast<std::size_t>(i)] = 50;
    all(w, 0);
    EXPECT_EQ(rec(0).posWidth, 1000);
    EXPECT_EQ(rec(0).negWidth, -1);
    EXPECT_EQ(rec(0).period, -1);
    EXPECT_EQ(rec(0).freq, -1);
    EXPECT_EQ(rec(0).posDuty, -1.0);
    EXPECT_EQ(text(MEAS_KIND_FREQ, 0), "?");
    EXPECT_EQ(text(MEAS_KIND_PWIDTH, 0), "5.000us");
    EXPECT_EQ(rec(0).burstWidth, 1000);
}

TEST_F(Measure, NoCrossingInTheDeadBand)
{
    // Earlier crossings stay in the backward list.
    all(square(kN, 200, 100, 50, 50), 0);
    const CrossPointList before = *MeasureWave_BackwardCross(0);
    Wave w(kN);
    // Mid level 25; every sample within 3 of it.
    for (int i = 0; i < kN; ++i) w[static_cast<std::size_t>(i)] = static_cast<int16_t>(i % 3 == 0 ? 25 : (i % 2 ? 22 : 28));
    all(w, 0);
    const MsrPara& p = rec(0);
    EXPECT_EQ(MeasureWave_ForwardCross(0)->crossCount, 0);
    for (int64_t v : {p.riseTime, p.fallTime, p.posWidth, p.negWidth, p.period, p.freq, p.burstWidth}) EXPECT_EQ(v, -1);
    for (double r : {p.posDuty, p.negDuty, p.riseOvershoot, p.risePreshoot, p.fallOvershoot, p.fallPreshoot})
        EXPECT_EQ(r, -1.0);
    EXPECT_EQ(MeasureWave_BackwardCross(0)->crossPos[0], before.crossPos[0]);
}

TEST_F(Measure, FlatTraceLevelsAndRoundedMeans)
{
    const Wave flat(kN, 25);
    all(flat, 0);
    EXPECT_EQ(text(MEAS_KIND_PK_PK, 0), "?");
    EXPECT_EQ(text(MEAS_KIND_MEAN, 0), "1.00V");
    EXPECT_EQ(dso_group.physical.entry[60].value, 1'000'000);
    EXPECT_EQ(text(MEAS_KIND_MAX, 0), "1.00V");
    EXPECT_EQ(text(MEAS_KIND_MIN, 0), "1.00V");
    EXPECT_EQ(text(MEAS_KIND_TOP, 0), "1.00V");

    // Means round half away from zero: -5 over 4 points is -1, +5 is 1, +-6 is +-2.
    for (auto [sum, mean] : {std::pair{-5, -1}, std::pair{5, 1}, std::pair{6, 2}, std::pair{-6, -2}}) {
        Wave w{static_cast<int16_t>(sum), 0, 0, 0, 0};
        MsrPara p{};
        p.needMean = 1;
        Measure_CalcMsrParaValue(w.data(), 4, &p, 0);  // the fifth sample only seeds nothing outside
        EXPECT_EQ(p.mean, mean) << sum;
    }
}

TEST_F(Measure, HiddenChannelAndXYShowQuestionMarks)
{
    all(square(kN, 200, 100, 50, 50), 0);
    all(square(kN, 200, 100, 50, 50), 1);
    dso_group.setup.ch[1].disp.value = 0;
    EXPECT_EQ(text(MEAS_KIND_PERIOD, 1), "?");
    EXPECT_EQ(text(MEAS_KIND_PERIOD, 0), "1.000us");
    SetModeToXY();
    EXPECT_EQ(text(MEAS_KIND_PERIOD, 0), "?");
    SetModeToYT();
    EXPECT_EQ(text(99, 0), "?") << "a kind from a foreign record";
    char t[MEASURE_TEXT_SIZE] = "kept";
    Get_MenuMeasureWave(MEAS_KIND_NONE, t, 0);
    EXPECT_STREQ(t, "kept");
}

TEST_F(Measure, SelectionSetsNeedFlagsBySlot)
{
    for (int i = 0; i < 8; ++i) slot(i, MEAS_KIND_NONE, 0);
    slot(0, MEAS_KIND_RMS, 0);
    slot(1, MEAS_KIND_FALL, 1);
    slot(2, MEAS_KIND_PWIDTH, 0);
    const Wave w = square(kN, 200, 100, 50, 50);
    Cal_MeasureViewData(w.data(), kN, 0);
    EXPECT_EQ(rec(0).needRms, 1);
    EXPECT_EQ(rec(0).needFall, 0);
    EXPECT_EQ(rec(0).rms, 50);
    EXPECT_EQ(rec(0).posWidth, 100);
    EXPECT_EQ(rec(0).negWidth, 0) << "written only when needed";
    EXPECT_EQ(rec(0).fallTime, 0);
    EXPECT_EQ(MeasureWave_CurCalCh(), 0);
    Cal_MeasureViewData(w.data(), kN, 1);
    EXPECT_EQ(rec(1).fallTime, 1);
    EXPECT_EQ(rec(1).needRms, 0);
    EXPECT_EQ(MeasureWave_CurCalCh(), 1);
    EXPECT_EQ(CheckNeedCalTwoCh(), 0);
    slot(5, MEAS_KIND_LFF, 0);
    EXPECT_EQ(CheckNeedCalTwoCh(), 1);

    // The automatic-setup box by its kind; curCalCh stays.
    dso_group.setup.autoSetKind = 5;
    Cal_MeasureAutosetData(w.data(), kN, 0);
    const MsrPara& a = *MeasureWave_AutosetRecord(0);
    EXPECT_EQ(a.needMean, 1);
    EXPECT_EQ(a.posWidth, 100);
    EXPECT_EQ(MeasureWave_CurCalCh(), 1);
    char t[MEASURE_TEXT_SIZE] = {};
    Get_AutoMeasureWave(MEAS_KIND_PWIDTH, t, 0);
    EXPECT_STREQ(t, "500.0ns");
}

TEST_F(Measure, DelaysOfADelayedCopyOnCH2)
{
    const int d = 30;
    const Wave a = square(kN, 200, 100, 50, 50);
    const Wave b = square(kN, 200, 100, 50, 50 + d);
    Cal_MeasureViewData(a.data(), kN, 0);
    Cal_MeasureViewData(b.data(), kN, 1);
    Measure_CalcMsrParaDelay();
    // CH1 rises at 50 and falls at 150; CH2's last edges are at 6280 (rising) and
    // 6380 (falling), recorded at the sample before each.
    const int aR = 50, aF = 150, bR = 50 + d, bF = 150 + d, bLR = 6280 - 1, bLF = 6380 - 1;
    for (int ch = 0; ch < 2; ++ch) {
        const MsrPara& p = rec(ch);
        EXPECT_EQ(p.frr, bR - aR);
        EXPECT_EQ(p.fff, bF - aF);
        EXPECT_EQ(p.frf, bF - aR);
        EXPECT_EQ(p.ffr, bR - aF);
        EXPECT_EQ(p.lrr, bLR - aR);
        EXPECT_EQ(p.lrf, bLF - aR);
        EXPECT_EQ(p.lfr, bLR - aF);
        EXPECT_EQ(p.lff, bLF - aF);
    }
    EXPECT_EQ(text(MEAS_KIND_FRR, 0), "150.0ns");
    EXPECT_EQ(text(MEAS_KIND_FRR, 1), "150.0ns") << "either source shows the same delay";
    EXPECT_EQ(text(MEAS_KIND_FFR, 0), "-350.0ns");
}

TEST_F(Measure, DelaysNeedingAMissingCH2EdgeShowQuestionMarks)
{
    const Wave a = square(kN, 200, 100, 50, 50);
    Wave b(kN, 50);
    for (int i = 3000; i < kN; ++i) b[static_cast<std::size_t>(i)] = -50;  // one falling edge
    Cal_MeasureViewData(a.data(), kN, 0);
    Cal_MeasureViewData(b.data(), kN, 1);
    Measure_CalcMsrParaDelay();
    for (int kind : {MEAS_KIND_FRF, MEAS_KIND_FFF, MEAS_KIND_LRF, MEAS_KIND_LFF})
        EXPECT_NE(text(kind, 0), "?") << kind;
    EXPECT_EQ(rec(0).frf, 3000 - 50);
    EXPECT_EQ(rec(0).lff, 3000 - 150);
    for (int kind : {MEAS_KIND_FRR, MEAS_KIND_FFR, MEAS_KIND_LRR, MEAS_KIND_LFR}) EXPECT_EQ(text(kind, 0), "?") << kind;

    // CH2 without any crossing: every delay kind is "?".
    const Wave flat(kN, 0);
    Cal_MeasureViewData(flat.data(), kN, 1);
    Cal_MeasureViewData(a.data(), kN, 0);
    Measure_CalcMsrParaDelay();
    for (int kind = MEAS_KIND_FRR; kind <= MEAS_KIND_LFF; ++kind) EXPECT_EQ(text(kind, 0), "?") << kind;
}

TEST_F(Measure, ServicesGiveSamplesAndPhysicalUnits)
{
    const Wave w = triangle(kN, 400, 100);
    MeasureWave_SetCurCalCh(0);
    const int rise = Measure_WaveRiseTimeDot(w.data(), kN);
    EXPECT_NEAR(rise, 160, 1);
    EXPECT_NEAR(Measure_WaveFallTimeDot(w.data(), kN), 160, 1);

    int64_t r = 0, f = 0, q = 0;
    Measure_CalWaveRiseFallTimeAndFreq(w.data(), kN, &r, &f, &q);
    // 2 us/div, 10 points per column: 5000 ps a sample; period 400 samples = 2 us.
    EXPECT_EQ(r, int64_t{rise} * 5000);
    EXPECT_EQ(q, 500'000);
    Wave flat(kN, 0);
    Measure_CalWaveRiseFallTimeAndFreq(flat.data(), kN, &r, &f, &q);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(f, -1);
    EXPECT_EQ(q, -1);
}

TEST_F(Measure, DeepWindowsConvertWithoutOverflow)
{
    // 2M points in the window: 3125 points a column. 40 x 3125 x freq overflows
    // 64 bits for a period of 2 samples; the text still reads the true value.
    Cal_DotNumPerVerticLine(2'000'000);
    ASSERT_EQ(Get_DotNumPerVerticLine(), 3125);
    MsrPara p{};
    p.freq = 1'000'000'000'000'000 / 2;
    char t[MEASURE_TEXT_SIZE] = {};
    Get_MeasureDataAfterCal(MEAS_KIND_FREQ, &p, t, 0);
    EXPECT_STREQ(t, "31.25GHz");  // 40 x 3125 x 5e14 / 2e6 ps = 3.125e13 mHz

    // At 2 ns/div a period of 40 samples is under a picosecond of screen time
    // per the truncating conversion: no frequency rather than a division by zero.
    dso_group.setup.horizWinTb.value = 0;
    const Wave w = square(2'000'000, 40, 20, 50, 10);
    int64_t r = 0, f = 0, q = 0;
    Measure_CalWaveRiseFallTimeAndFreq(w.data(), static_cast<int>(w.size()), &r, &f, &q);
    EXPECT_EQ(MeasureWave_ServiceRecord()->period, 40);
    EXPECT_EQ(q, -1);
}

TEST_F(Measure, FullScaleSamplesKeepExactSums)
{
    // Levels at both ends of the 16-bit range: a block's squares pass 32 bits.
    Wave w = square(kN, 200, 100, 32767, 50);
    for (int16_t& v : w)
        if (v < 0) v = -32768;
    for (int ref : {0, 300}) {
        SCOPED_TRACE(ref);
        MsrPara p{};
        p.needMean = p.needRms = p.needCycleRms = p.needCycleMean = p.needEdges = 1;
        MeasureWave_SetCurCalCh(0);
        ASSERT_EQ(Measure_CalcMsrParaValue(w.data(), kN, &p, ref), 1);
        int64_t sq = 0, cycSq = 0, cycSum = 0;
        for (int i = 0; i < kN; ++i) {
            const int64_t d = w[static_cast<std::size_t>(i)] - ref;
            sq += d * d;
            if (i >= 50 && i <= 250) cycSq += d * d, cycSum += w[static_cast<std::size_t>(i)];
        }
        EXPECT_EQ(p.pkPk, 65535);
        EXPECT_EQ(p.max, 32767 - ref);
        EXPECT_EQ(p.period, 200);
        EXPECT_EQ(p.rms, static_cast<int64_t>(std::sqrt(static_cast<double>(sq) / kN)));
        EXPECT_EQ(p.mean, -1 - ref) << "-3200 over 6400 samples rounds away from zero";
        EXPECT_EQ(p.cycleRms, static_cast<int64_t>(std::sqrt(static_cast<double>(cycSq) / 200)));
        EXPECT_EQ(p.cycleMean, std::lround(static_cast<double>(cycSum) / 201) - ref);
    }
}

TEST_F(Measure, EndSamplesAtTheMidLevelGiveASideNotACrossing)
{
    Wave w = square(kN, 200, 100, 50, 50);
    w.front() = 0;  // the mid level: the next sample past the band sets the side
    w.back() = 0;
    all(w, 0);
    const CrossPointList& f = *MeasureWave_ForwardCross(0);
    ASSERT_EQ(f.crossCount, 3);
    EXPECT_EQ((std::array{f.crossPos[0], f.crossPos[1], f.crossPos[2]}), (std::array{50, 150, 250}));
    EXPECT_EQ((std::array{f.crossRising[0], f.crossRising[1], f.crossRising[2]}), (std::array{1, 0, 1}));
    const CrossPointList& b = *MeasureWave_BackwardCross(0);
    ASSERT_EQ(b.crossCount, 2);
    EXPECT_EQ((std::array{b.crossPos[0], b.crossPos[1]}), (std::array{6349, 6249}));
    EXPECT_EQ((std::array{b.crossRising[0], b.crossRising[1]}), (std::array{0, 1}));
}

TEST(MeasureSearches, RangeSearchesFindTheFirstSampleInSearchOrder)
{
    // Ramps of 200 samples: up[i] = i, down[i] = 199 - i. The searches test
    // 32 samples at a time, so the levels sit on both sides of block edges.
    Wave up(200), down(200);
    for (int i = 0; i < 200; ++i) {
        up[static_cast<std::size_t>(i)] = static_cast<int16_t>(i);
        down[static_cast<std::size_t>(i)] = static_cast<int16_t>(199 - i);
    }
    struct Case {
        int from, to, level, want;
    };
    // Right: first i in [from, to) at or above (up) / at or below (down) the level.
    for (const Case& c : {Case{0, 200, 0, 0}, Case{0, 200, 31, 31}, Case{0, 200, 32, 32}, Case{0, 200, 33, 33},
                          Case{5, 200, 100, 100}, Case{0, 200, 199, 199}, Case{0, 200, 250, 200},
                          Case{150, 120, 0, 120}, Case{-7, 200, 3, 3}, Case{64, 96, 80, 80}, Case{64, 96, 96, 96}}) {
        SCOPED_TRACE(testing::Message() << "right " << c.from << ".." << c.to << " level " << c.level);
        EXPECT_EQ(RightSearchUpperRangePos(up.data(), c.from, c.to, static_cast<int16_t>(c.level)), c.want);
        EXPECT_EQ(RightSearchLowerRangePos(down.data(), c.from, c.to, static_cast<int16_t>(199 - c.level)), c.want);
    }
    // Left: first i going down from `from` while i > to, at or below (up) / at or above (down) the level.
    for (const Case& c : {Case{199, -1, 150, 150}, Case{199, -1, 168, 168}, Case{199, -1, 167, 167},
                          Case{199, 100, 150, 150}, Case{199, 160, 150, 160}, Case{199, -5, -1, -5},
                          Case{40, 0, 8, 8}, Case{40, 0, 0, 0}, Case{199, -1, 0, 0}, Case{10, 20, 5, 20}}) {
        SCOPED_TRACE(testing::Message() << "left " << c.from << ".." << c.to << " level " << c.level);
        EXPECT_EQ(LeftSearchLowerRangePos(up.data(), c.from, c.to, static_cast<int16_t>(c.level)), c.want);
        EXPECT_EQ(LeftSearchUpperRangePos(down.data(), c.from, c.to, static_cast<int16_t>(199 - c.level)), c.want);
    }
}

TEST_F(Measure, TextsFollowTheirValuesAndUnits)
{
    // A text is made again when its value or its entry's unit changes, and
    // only then; the entry always holds the value shown.
    const Wave small = square(kN, 200, 100, 50, 50);
    const Wave large = square(kN, 200, 100, 75, 50);
    for (int round = 0; round < 2; ++round) {
        all(small, 0);
        EXPECT_EQ(text(MEAS_KIND_PK_PK, 0), "4.00V");
        EXPECT_EQ(dso_group.physical.entry[58].value, 4'000'000);
        all(large, 0);
        EXPECT_EQ(text(MEAS_KIND_PK_PK, 0), "6.00V");
        EXPECT_EQ(dso_group.physical.entry[58].value, 6'000'000);
    }
    EXPECT_EQ(text(MEAS_KIND_PK_PK, 1), "?") << "CH2 measured nothing";
    dso_group.physical.entry[58].digits = 4;
    EXPECT_EQ(text(MEAS_KIND_PK_PK, 0), "6.000V");
    EXPECT_EQ(text(MEAS_KIND_PDUTY, 0), "50.0%");
    all(square(kN, 200, 50, 75, 50), 0);
    EXPECT_EQ(text(MEAS_KIND_PDUTY, 0), "25.0%");
}

TEST(MeasureTexts, PhysicalValueFormatting)
{
    struct Case {
        int kind, zero, digits;
        int64_t value;
        const char* text;
    } cases[] = {
        {1, 2, 3, 2'000'000, "2.00V"}, {1, 2, 3, 500'000, "500mV"}, {1, 2, 3, 10'000, "10.0mV"},
        {1, 2, 3, -2'500, "-2.50mV"},  {1, 2, 3, 0, "0.00V"},       {2, 1, 6, 1'000'000, "1.00000KHz"},
        {0, 4, 4, 123'456, "123.4ns"}, {2, 1, 3, 1234, "1.23Hz"},   {1, 2, 3, 5, "5.00uV"},
    };
    for (const Case& c : cases) {
        PhysicalParam e{c.kind, c.zero, 0, c.digits, c.value};
        char t[MEASURE_TEXT_SIZE] = {};
        show_physicalparam2(&e, t);
        EXPECT_STREQ(t, c.text) << c.value;
    }
    char t[MEASURE_TEXT_SIZE] = {};
    show_physicalparam3(50.05, t, "%", 3);
    EXPECT_STREQ(t, "50.0%");
    show_physicalparam3(12.3456, t, nullptr, 3);
    EXPECT_STREQ(t, "12.3");
    show_physicalparam3(0.0012, t, nullptr, 3);
    EXPECT_STREQ(t, "0.00");
}

// The key thread's refresh on a frame of the display stack: a 1 kHz square
// from the board's signal model at 200 us/div.
// The measurement page's builder stands in the page's slot: it fetches every
// slot's text as the page does and keeps them.
using MeasurePageTexts = std::array<std::string, 8>;
MeasurePageTexts m_pageTexts;
int m_pageRedraws = 0;

void measure_page_builder()
{
    const DsoSetup& setup = dso_group.setup;
    for (std::size_t slot = 0; slot < m_pageTexts.size(); ++slot) {
        char text[MEASURE_TEXT_SIZE] = {};
        Get_MenuMeasureWave(setup.measureItem[slot].item.value, text, setup.measureItem[slot].src.value);
        m_pageTexts[slot] = text;
    }
    ++m_pageRedraws;
}

class MeasureRefresh : public Measure {
protected:
    void SetUp() override
    {
        Measure::SetUp();
        m_pageBuilder = e_show.menu.entry[MENU_ID_MEASURE_VIEW].build;
        e_show.menu.entry[MENU_ID_MEASURE_VIEW].build = measure_page_builder;
        link_memory_manage(&e_mem);
        link_mult_frames_ram_manage(&e_multram);
        init_wave_cable(&dso_group.cable);
        dso_group.setup.acqStoreDepth.value = 1;
        InitMem(Dso_GetFrameLen(1));
        dso_group.setup.horizWinTb.value = 15;  // 200 us/div
        dso_group.setup.menuId.value = MENU_ID_MEASURE_VIEW;
        RefWaveDispParam win;
        win.validHead = 0;
        win.validLength = kN;
        RefWave_SetDispParam(win);
    }
    void TearDown() override
    {
        PopAndReturnAllBuf(&dso_group.cable.stackA);
        PopAndReturnAllBuf(&dso_group.cable.stackB);
        RefWave_SetDispParam(RefWaveDispParam{});
        e_show.menu.entry[MENU_ID_MEASURE_VIEW].build = m_pageBuilder;
        Measure::TearDown();
    }
    void (*m_pageBuilder)() = nullptr;
    void push_square()
    {
        board::SignalSource src;
        src.shape = board::SignalShape::square;
        src.frequency_hz = 1000.0;
        src.amplitude_v = 1.0;
        const double dt = 200e-6 / 400;  // 400 samples a division
        std::int16_t* b = RequestBuffFromMem();
        ASSERT_NE(b, nullptr);
        for (int i = 0; i < GetSingleMemSize(); ++i)
            b[i] = static_cast<int16_t>(std::lround(board::signal_value(src, (i + 0.5) * dt) * 25.0));  // 1 V/div
        ChsWave frame;
        frame.ch[CHS_CH1] = {b, 0};
        ASSERT_EQ(PushMultFrames(dso_group.cable.dispStack, &frame), 1);
    }
};

TEST_F(MeasureRefresh, PeriodicRefreshShowsTheSquaresReadings)
{
    slot(0, MEAS_KIND_PERIOD, 0);
    slot(1, MEAS_KIND_FREQ, 0);
    slot(2, MEAS_KIND_PK_PK, 0);
    slot(3, MEAS_KIND_PDUTY, 0);
    slot(4, MEAS_KIND_PERIOD, 1);
    dso_group.setup.ch[1].disp.value = 0;
    for (int i = 5; i < 8; ++i) slot(i, MEAS_KIND_NONE, 0);
    push_square();
    const int redraws = m_pageRedraws;
    Kernel_SyncMeasureDisp();
    ASSERT_EQ(m_pageRedraws, redraws + 1);
    const MeasurePageTexts t = m_pageTexts;
    EXPECT_EQ(t[0], "1.000ms");
    EXPECT_EQ(t[1], "1.000KHz");
    EXPECT_EQ(t[2], "2.00V");
    EXPECT_EQ(t[3], "50.0%");
    EXPECT_EQ(t[4], "?") << "CH2 hidden";
    EXPECT_EQ(MultRam_GetUsed(dso_group.cable.dispStack), 1) << "the frame goes back on its stack";

    // Another page shown: nothing is computed or redrawn.
    dso_group.setup.menuId.value = 1;
    Kernel_SyncMeasureDisp();
    EXPECT_EQ(m_pageRedraws, redraws + 1);
}

TEST_F(MeasureRefresh, StopModeRecomputesEverything)
{
    for (int i = 0; i < 8; ++i) slot(i, MEAS_KIND_NONE, 0);
    slot(0, MEAS_KIND_FREQ, 0);
    all(square(kN, 200, 100, 50, 50), 0);
    dso_group.setup.runState.value = RUN_STATE_STOP;
    push_square();
    Kernel_SyncMeasureDisp();
    EXPECT_EQ(rec(0).period, 200) << "the periodic refresh measures only while running";
    ForceSyncMeasureDispInStopMode();
    EXPECT_EQ(rec(0).period, 2000);
    EXPECT_EQ(rec(0).needRms, 1);
    EXPECT_EQ(m_pageTexts[0], "1.000KHz");
}

}  // namespace

namespace {

// With the automatic-setup result on show instead of the measurement page,
// the refresh measures the trigger source for it; while stopped it only shows
// the result's text item.
TEST_F(MeasureRefresh, AutosetResultTakesTheRefreshWhenNoMeasurementPageIsShown)
{
    slot(0, MEAS_KIND_FREQ, 0);
    push_square();
    dso_group.setup.trigSrc.value = 0;
    dso_group.setup.menuId.value = MENU_ID_AUTOSET_UNKNOWN;
    dso_group.setup.autoSetKind = 5;  // mean and positive width
    CloseWaveAreaIconItem(WAVE_ICON_AUTOSET_TEXT);
    const int redraws = m_pageRedraws;
    Kernel_SyncMeasureDisp();
    EXPECT_EQ(m_pageRedraws, redraws) << "the measurement page is not on show";
    EXPECT_EQ(MeasureWave_AutosetRecord(0)->posWidth, 1000) << "half of the 2000-sample period";
    EXPECT_EQ(GetWaveAreaIconItem(WAVE_ICON_AUTOSET_TEXT), 1);

    CloseWaveAreaIconItem(WAVE_ICON_AUTOSET_TEXT);
    dso_group.setup.runState.value = RUN_STATE_STOP;
    dso_group.setup.autoSetKind = 2;
    Kernel_SyncMeasureDisp();
    EXPECT_EQ(GetWaveAreaIconItem(WAVE_ICON_AUTOSET_TEXT), 1);
    EXPECT_EQ(MeasureWave_AutosetRecord(0)->needRms, 0) << "stopped: nothing measured";
}

}  // namespace

// Every value of the whole-window computation on frames that reach each of
// its branches (noise on both levels, ringing after the edges, a ramp, one
// and two crossings, windows of five and seven samples, values beating a max
// slot while below a min slot, spikes at every 64th sample). The figures are
// those the computation gave when it was first written; a faster computation
// must give the same ones.
namespace {
struct PinnedCase {
    const char* name;
    int ref;
    Wave (*make)();
    // pkPk max min mean rms top base amplitude period posWidth negWidth rise fall burst cycleMean cycleRms
    std::array<int64_t, 16> ints;
    // rise overshoot, rise preshoot, fall overshoot, fall preshoot, positive duty, negative duty
    std::array<double, 6> ratios;
};

uint32_t pin_rng(uint32_t& s)
{
    s = s * 1103515245u + 12345u;
    return s >> 16;
}

Wave pin_noisy_square()
{
    Wave s(4000);
    uint32_t r = 7;
    for (int i = 0; i < 4000; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<int16_t>((i % 1000 < 500 ? 60 : -60) + static_cast<int>(pin_rng(r) % 5) - 2);
    return s;
}
Wave pin_ringing_pulse()
{
    Wave s(6000);
    for (int i = 0; i < 6000; ++i) {
        const int ph = i % 1500;
        const bool high = ph >= 200 && ph < 650;
        const int since = high ? ph - 200 : (ph >= 650 ? ph - 650 : ph + 850);
        const double ring = 25.0 * std::exp(-since / 12.0) * std::cos(since * 0.6);
        s[static_cast<std::size_t>(i)] = static_cast<int16_t>(std::lround((high ? 80 : -40) + (high ? ring : -ring)));
    }
    return s;
}
Wave pin_sine() { return sine(5000, 777.0, 90); }
Wave pin_ramp()
{
    Wave s(3000);
    for (int i = 0; i < 3000; ++i) s[static_cast<std::size_t>(i)] = static_cast<int16_t>(i / 10 - 150);
    return s;
}
Wave pin_one_pulse() { return square(4096, 8192, 1000, 70, 1500); }
Wave pin_five() { return Wave{-30, 40, 41, -35, 39}; }
Wave pin_seven() { return Wave{5, -5, 90, -90, 3, 88, -2}; }
Wave pin_wild()
{
    // Uniform noise: many values beat one max slot while lying below a min slot.
    Wave s(1000);
    uint32_t r = 99;
    for (auto& v : s) v = static_cast<int16_t>(static_cast<int>(pin_rng(r) % 401) - 200);
    return s;
}
Wave pin_spiky_triangle()
{
    Wave s = triangle(50021, 9000, 100);
    uint32_t r = 3;
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<int16_t>(s[i] + static_cast<int>(pin_rng(r) % 3) - 1);
        if (i % 64 == 63) s[i] = static_cast<int16_t>(s[i] + (i % 128 == 127 ? 9 : -9));
    }
    return s;
}
Wave pin_dead_band()
{
    Wave s(2000);
    for (int i = 0; i < 2000; ++i) s[static_cast<std::size_t>(i)] = static_cast<int16_t>(i % 7 == 0 ? 3 : (i % 5 == 0 ? -3 : 0));
    return s;
}
}  // namespace

TEST_F(Measure, WholeWindowValuesStayAsPinned)
{
    const std::array<PinnedCase, 10> cases{{
        {"noisy square", 0, pin_noisy_square, {124, 62, -62, 0, 60, 62, -62, 124, 1000, 500, 500, 1, 1, 2999, 0, 60}, {0, 0, 0, -29.5, 0.5, 0.5}},
        {"ringing pulse", -5, pin_ringing_pulse, {170, 110, -60, 1, 55, 104, -54, 158, 1500, 450, 1050, 1039, 439, 4949, 1, 55}, {0.040268456375838924, -0.10067114093959731, 3.6000000000000001, -28.199999999999999, 0.29999999999999999, 0.69999999999999996}},
        {"sine", 10, pin_sine, {180, 80, -100, -6, 64, 80, -100, 180, 777, 389, 388, 228, 229, 4263, -10, 64}, {0, -0.081395348837209308, 0, -0.032967032967032968, 0.50064350064350061, 0.49935649935649934}},
        {"ramp", 0, pin_ramp, {299, 149, -150, -1, 86, 149, -150, 299, -1, -1, -1, 2391, -1, 0, 0, 0}, {0, 0, -1, -1, -1, -1}},
        {"one pulse", 3, pin_one_pulse, {140, 67, -73, -39, 71, 67, -73, 140, -1, 1000, -1, 1, 1, 1000, 0, 0}, {-1, -1, -1, -1, -1, -1}},
        {"five samples", 0, pin_five, {76, 41, -35, 11, 37, 39, 39, 0, 3, 2, 1, 1, 1, 2, 21, 44}, {-1, -1, -1, -1, 0.66666666666666663, 0.33333333333333331}},
        {"seven samples", -1, pin_seven, {180, 91, -89, 14, 58, 4, 4, 0, 2, 1, 1, 1, 1, 4, -1, 90}, {-1, -1, -1, -1, 0.5, 0.5}},
        {"wild noise", 0, pin_wild, {400, 200, -200, -2, 113, 199, -194, 393, 8, 7, 1, 12, 7, 997, 58, 114}, {0.0025445292620865142, -0.015267175572519083, -1, -1, 0.875, 0.125}},
        {"spiky triangle", 20, pin_spiky_triangle, {216, 88, -128, -20, 61, 86, -125, 211, 128, 1, 127, 1791, 128, 45120, -21, 20}, {0.0095693779904306216, -0.023923444976076555, -1, -1, 0.0078125, 0.9921875}},
        {"dead band", 0, pin_dead_band, {6, 3, -3, 0, 1, 3, -3, 6, -1, -1, -1, -1, -1, -1, 0, 0}, {-1, -1, -1, -1, -1, -1}},
    }};
    for (const PinnedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Wave w = c.make();
        MsrPara p{};
        p.needMean = p.needRms = p.needPosWidth = p.needNegWidth = p.needRise = p.needFall = 1;
        p.needNegDuty = p.needPosDuty = p.needOvershoot = p.needPreshoot = 1;
        p.needCycleRms = p.needAmplitude = p.needCycleMean = p.needEdges = 1;
        MeasureWave_SetCurCalCh(0);
        ASSERT_EQ(Measure_CalcMsrParaValue(w.data(), static_cast<int>(w.size()), &p, c.ref), 1);
        const std::array<int64_t, 16> ints{p.pkPk,     p.max,      p.min,       p.mean,     p.rms,      p.top,
                                           p.base,     p.amplitude, p.period,   p.posWidth, p.negWidth, p.riseTime,
                                           p.fallTime, p.burstWidth, p.cycleMean, p.cycleRms};
        const std::array<double, 6> ratios{p.riseOvershoot, p.risePreshoot, p.fallOvershoot,
                                           p.fallPreshoot,  p.posDuty,      p.negDuty};
        EXPECT_EQ(ints, c.ints);
        EXPECT_EQ(ratios, c.ratios);
    }
}
