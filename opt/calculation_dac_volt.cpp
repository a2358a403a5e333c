// DAC and trigger conversions.
#include "opt/calculation_dac_volt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "init/dso.h"
#include "opt/key_vertical_knob.h"

// Each probe step adds 20 dB to the row's first value, because ten times the amplitude is 20 dB.
// Volt base 3 with probe 2 gives -55 + 20 * 2 = -15.
const std::array<std::array<int, CALC_PROBES>, CALC_VOLT_BASES> FFT_M_CENTER_DB = [] {
    constexpr std::array<int, CALC_VOLT_BASES> first = {-75, -67, -61, -55, -47, -41, -35, -27, -21, -15, -7};
    std::array<std::array<int, CALC_PROBES>, CALC_VOLT_BASES> t{};
    for (int vb = 0; vb < CALC_VOLT_BASES; ++vb)
        for (int p = 0; p < CALC_PROBES; ++p) t[vb][p] = first[vb] + 20 * p;
    return t;
}();

namespace {

// Null until link_calculation_manage runs. The table belongs to the caller, so it must outlive
// every conversion made through it.
CalculationManage* p_calc = nullptr;

// Setup trigger codes the conversions test.
constexpr int kCoupDc = 0, kCoupAc = 1, kCoupNoise = 2, kCoupHf = 3, kCoupLf = 4;
// The two channel codes double as indices into the per-channel arrays, so they must stay 0 and 1.
constexpr int kSrcCh1 = 0, kSrcCh2 = 1, kSrcExt = 2, kSrcExt5 = 3, kSrcLine = 4;
constexpr int kTypeVideo = 1, kTypeSlope = 3;

CalculationManage& calc()
{
    return *get_calculation_manage_address();
}

int value_of(const DataItem* item)
{
    // A word the start-up wiring never bound is an internal fault.
    DSO_CHECK(item != nullptr);
    return item->value;
}

// Guards every use of a source code as a channel index; the external and line codes would run past
// the two-entry arrays.
bool is_channel(int source)
{
    return source == kSrcCh1 || source == kSrcCh2;
}

// Truncation toward zero of a float, kept inside int (the conversion of an
// out-of-range float is undefined).
int trunc_to_int(float v)
{
    // NaN has to go first: std::clamp compares false against both bounds and would hand it on to
    // the cast.
    if (std::isnan(v)) return 0;
    constexpr float lo = -2147483648.0f;
    constexpr float hi = 2147483520.0f;  // the largest float below 2^31
    return static_cast<int>(std::clamp(v, lo, hi));
}

// Saturates at the int limits instead of wrapping, so an extreme level or time keeps its sign.
int clamp_to_int(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

int checked_vb(const DataItem* vb)
{
    return Dso_CheckedVoltBaseId(value_of(vb));
}

// The ratio starts at 1.0, which leaves the gain unscaled if the call does not write it. Callers
// divide by the result.
float fine_ratio(int ch)
{
    float f = 1.0f;
    GetFineDivCtrlRatio(ch, f);
    return f;
}

// The window time per division over 40 (the trigger arrow's unit), 0 when the
// window time base is unknown.
std::int64_t arrow_unit_ps()
{
    // Integer division drops the remainder, so 1000000 per division gives a unit of 25000. Callers
    // that divide by the unit must test it for 0 first.
    return GetTimeBaseVal(Dso_GetWindowTBID(), 0) / 40;
}

}  // namespace

CalculationManage e_calculate;

int link_calculation_dac_volt(CalculationDacVolt* table)
{
    DSO_CHECK(table != nullptr);
    *table = CalculationDacVolt{
        .CalculateCh1ZoomVoltDACOut = CalculateCh1ZoomVoltDACOut,
        .CalculateCh2ZoomVoltDACOut = CalculateCh2ZoomVoltDACOut,
        .CalculateCh1VerticVoltDACOut = CalculateCh1VerticVoltDACOut,
        .CalculateCh2VerticVoltDACOut = CalculateCh2VerticVoltDACOut,
        .Calc_TrigVoltDACOut = Calc_TrigVoltDACOut,
        .CalculateTrigSensorDacOut = CalculateTrigSensorDacOut,
    };
    return 0;
}

// Assigns the whole table, so pointers bound earlier are reset. InitCalculationManageParam and
// Calc_BindAcqDataFormat therefore have to run after this call, not before it.
int link_calculation_manage(CalculationManage* table)
{
    DSO_CHECK(table != nullptr);
    *table = CalculationManage{
        .dac = CalculationDacVolt{},
        .Calc_Trigtime = Calc_Trigtime,
        .CalculateTrigtimeDispArrow = CalculateTrigtimeDispArrow,
        .CalculateTrigVolt = CalculateTrigVolt,
        .CalculateTrigVoltDispArrow = CalculateTrigVoltDispArrow,
    };
    link_calculation_dac_volt(&table->dac);
    p_calc = table;
    return 0;
}

// Ends the process rather than returning null, which is why calc() can dereference the result
// without a test.
CalculationManage* get_calculation_manage_address()
{
    if (p_calc == nullptr) {
        std::fputs("the calculation table was never linked\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    return p_calc;
}

// Binds the addresses of the setup and calibration items, not their values. Later changes to
// either are seen by the next conversion without another call, and both objects must outlive the
// table.
int InitCalculationManageParam(DsoSetup* setup, AutoCheckParam* calibration)
{
    DSO_CHECK(setup != nullptr && calibration != nullptr);
    CalculationManage& t = calc();
    CalculationDacVolt& d = t.dac;
    const DataItem* trigType = &setup->trig.type;
    const DataItem* trigCoupling = &setup->trig.coupling;
    const DataItem* trigSrc = &setup->trigSrc;
    const DataItem* levelPos = &setup->waveArea.trigLevelPos;
    t.acqStoreDepth = &setup->acqStoreDepth;
    for (int c = 0; c < 2; ++c) {
        // The vertical, trigger comparator and sensitivity conversions each have their own slots,
        // but all of them point at the same channel items, so they cannot disagree about position,
        // phase or volt base.
        const ChannelSetup& ch = setup->ch[c];
        d.rphase[c] = d.trigRphase[c] = t.rphase[c] = &ch.rphase;
        d.pos[c] = d.trigPos[c] = t.pos[c] = &ch.pos;
        d.vb[c] = d.trigVb[c] = d.sensVb[c] = t.vb[c] = &ch.vb;
        d.cntFine[c] = d.trigCntFine[c] = t.cntFine[c] = &ch.cntFine;
    }
    d.vertDac = &calibration->vertDac;
    d.vgaGain = d.trigVgaGain = &calibration->vgaGain;
    for (int e = 0; e < CHK_TRIG_ENTRIES; ++e) d.trigDac[e] = &calibration->trigDac[static_cast<std::size_t>(e)];
    d.invertVgaDac = &calibration->invertVgaDac;
    d.trigType = d.sensType = trigType;
    d.trigCoupling = d.sensCoupling = trigCoupling;
    d.trigSrc = d.sensSrc = t.trigSrc = trigSrc;
    d.trigLevelPos = t.trigLevelPos = levelPos;
    t.trigLevel = &setup->trig.level;
    // Derives the arrow position again from the stored trigger time, so that the two agree under
    // the current window time base.
    Dso_SetTrigHorizDispPos(CalculateTrigtimeDispArrow());
    return 0;
}

void Calc_BindAcqDataFormat(const std::int32_t* dataFormat)
{
    calc().acqDataFormat = dataFormat;
}

// --- channel DACs ---

int CalculateChVerticVoltDACOut(int ch)
{
    DSO_CHECK(ch == 0 || ch == 1);
    const CalculationDacVolt& d = calc().dac;
    DSO_CHECK(d.vertDac != nullptr);
    const int r = checked_vb(d.vb[ch]);
    const VertDacCal& cal = (*d.vertDac)[static_cast<std::size_t>(ch)][static_cast<std::size_t>(r)];
    const float z = static_cast<float>(cal.zeroDac);
    const float g = cal.posGain;
    const float s = static_cast<float>(CHANNEL_VERTICAL_VOLT_MOVE_STEP[static_cast<std::size_t>(r)]);
    // Widened to 64 bits before the sign change, since negating the smallest int would overflow.
    std::int64_t p = value_of(d.pos[ch]);
    if (value_of(d.rphase[ch]) != 0) p = -p;
    const float f = fine_ratio(ch);
    // The trace position moves the output away from the calibrated zero. With zeroDac 30000, a
    // step of 8, posGain 1.5, a fine ratio of 1 and position 25 the result is 30000 + 12 * 25 =
    // 30300; with the phase inverted it is 29700.
    return trunc_to_int(z + (s * (g / f)) * static_cast<float>(p));
}

int CalculateCh1VerticVoltDACOut() { return CalculateChVerticVoltDACOut(0); }
int CalculateCh2VerticVoltDACOut() { return CalculateChVerticVoltDACOut(1); }

// A plain lookup by channel and volt base. The fine ratio is not applied here; it enters through
// the position and trigger conversions.
int CalculateChZoomVoltDACOut(int ch)
{
    DSO_CHECK(ch == 0 || ch == 1);
    const CalculationDacVolt& d = calc().dac;
    DSO_CHECK(d.vgaGain != nullptr);
    const int r = checked_vb(d.vb[ch]);
    return (*d.vgaGain)[static_cast<std::size_t>(ch)][static_cast<std::size_t>(r)];
}

int CalculateCh1ZoomVoltDACOut() { return CalculateChZoomVoltDACOut(0); }
int CalculateCh2ZoomVoltDACOut() { return CalculateChZoomVoltDACOut(1); }

// --- trigger comparator DACs ---

int CalculateTrigVoltDACOut(int coupling, int level, int source)
{
    const CalculationDacVolt& d = calc().dac;
    // These defaults stay in force when no calibration entry is taken, as for a coupling code
    // outside the five known ones.
    float c = 0.0f;
    float m = 1.0f;
    bool dcPath = true;
    auto take = [&](int entry) {
        DSO_CHECK(d.trigDac[entry] != nullptr);
        c = static_cast<float>(d.trigDac[entry]->centre);
        m = d.trigDac[entry]->scale;
    };
    // DC, noise and HF coupling share one calibration entry per channel. AC and LF share the other
    // and also leave the DC path, which changes how the level is measured below.
    if (coupling == kCoupDc || coupling == kCoupNoise || coupling == kCoupHf) {
        if (source == kSrcCh1) take(CHK_TRIG_CH1_HF);
        else if (source == kSrcCh2) take(CHK_TRIG_CH2_HF);
    } else if (coupling == kCoupAc || coupling == kCoupLf) {
        if (source == kSrcCh1) take(CHK_TRIG_CH1_AC);
        else if (source == kSrcCh2) take(CHK_TRIG_CH2_AC);
        dcPath = false;
    }
    float v = 0.0f;
    if (is_channel(source)) {
        m = m / fine_ratio(source);
        // The difference in 64 bits: a foreign record may hold any level.
        const std::int64_t position = value_of(d.trigPos[source]);
        // On the DC path the trace position does not enter, only the negated level. On the AC path
        // the distance from the level to the trace position counts. With position 10 and level 30
        // the points are -30 for DC and -20 for AC.
        const std::int64_t points = dcPath ? -std::int64_t{level} : position - level;
        v = static_cast<float>(points) * m * static_cast<float>(CALC_TRIG_CH_COUNTS_PER_POINT);
        if (value_of(d.trigRphase[source]) != 0) v = -v;
    } else if (source == kSrcExt || source == kSrcExt5) {
        // External sources use fixed centres and a fixed step, without calibration, fine ratio or
        // phase. The level keeps its sign here, unlike the channel's DC path.
        c = static_cast<float>(dcPath ? CALC_TRIG_EXT_CENTRE_DC : CALC_TRIG_EXT_CENTRE_AC);
        v = static_cast<float>(std::int64_t{level} * CALC_TRIG_EXT_COUNTS_PER_POINT);
    } else if (source == kSrcLine) {
        // The level is ignored for the line source: v stays 0 and the output is the centre itself.
        c = static_cast<float>(CALC_TRIG_LINE_CENTRE);
    } else {
        c = 0.0f;
    }
    // Video triggering mirrors the offset around the centre; the centre itself is not negated.
    if (value_of(d.trigType) == kTypeVideo) v = -v;
    return trunc_to_int(c + v);
}

// For a slope trigger this gives the first of the two levels; Calc_VideoTrigVoltDACOut gives the
// second.
int Calc_TrigVoltDACOut()
{
    const CalculationDacVolt& d = calc().dac;
    const int level = value_of(d.trigType) == kTypeSlope ? Dso_GetSlopeTrigPos1() : value_of(d.trigLevelPos);
    return CalculateTrigVoltDACOut(value_of(d.trigCoupling), level, value_of(d.trigSrc));
}

// Coupling and source come from the caller instead of the setup. While the setup's type is slope,
// the level passed in is replaced by the first slope position.
int Calc_TrigVoltDACOutForSwapTrig(int coupling, int level, int source)
{
    const CalculationDacVolt& d = calc().dac;
    if (value_of(d.trigType) == kTypeSlope) level = Dso_GetSlopeTrigPos1();
    return CalculateTrigVoltDACOut(coupling, level, source);
}

// Video always converts as AC coupled, whatever coupling is set, and slope uses its second
// position. Any other type gives the same value as Calc_TrigVoltDACOut.
int Calc_VideoTrigVoltDACOut()
{
    const CalculationDacVolt& d = calc().dac;
    const int type = value_of(d.trigType);
    const int source = value_of(d.trigSrc);
    if (type == kTypeVideo) return CalculateTrigVoltDACOut(kCoupAc, value_of(d.trigLevelPos), source);
    if (type == kTypeSlope) return CalculateTrigVoltDACOut(value_of(d.trigCoupling), Dso_GetSlopeTrigPos2(), source);
    return CalculateTrigVoltDACOut(value_of(d.trigCoupling), value_of(d.trigLevelPos), source);
}

int Calc_VideoTrigVoltDACOutForSwapTrig(int coupling, int level, int trigType, int source)
{
    return CalculateTrigVoltDACOut(trigType == kTypeVideo ? kCoupAc : coupling, level, source);
}

int CalculateTrigSensorDacOut()
{
    const CalculationDacVolt& d = calc().dac;
    int coupling = value_of(d.sensCoupling);
    // Comes before the plain and noise tests, so a noise coupling left in the setup has no effect
    // while the type is video.
    if (value_of(d.sensType) == kTypeVideo) coupling = kCoupAc;
    const int source = value_of(d.sensSrc);
    const bool plain = coupling == kCoupDc || coupling == kCoupAc || coupling == kCoupHf || coupling == kCoupLf;
    const bool noise = coupling == kCoupNoise;
    // Answered before the coupling check, so the line source gets this value even with an unknown
    // coupling code.
    if (source == kSrcLine) return 0xA000;
    if (!plain && !noise) return 0;
    if (is_channel(source)) {
        // Volt bases 0 to 2 have their own values and all higher ones share the last pair. CH1 at
        // volt base 1 gives 0x5500 with DC coupling and 0xA000 with noise coupling.
        const int r = checked_vb(d.sensVb[source == kSrcCh2 ? 1 : 0]);
        if (r == 0) return plain ? 0x6000 : 0xB000;
        if (r == 1) return plain ? 0x5500 : 0xA000;
        if (r == 2) return plain ? 0x4500 : 0x9000;
        return plain ? 0x4000 : 0x8000;
    }
    if (source == kSrcExt || source == kSrcExt5) return plain ? 0x4500 : 0xA000;
    return 0;
}

// --- trigger level in microvolts and back ---

int CalculateTrigVoltForSwapTrig(int source, int level)
{
    const CalculationManage& t = calc();
    DSO_CHECK(t.trigLevel != nullptr);
    // Other sources have no volts per division to scale by, so the stored level is returned and
    // the level argument is ignored.
    if (!is_channel(source)) return t.trigLevel->value;
    const std::int64_t v = GetVoltBasePhyValue(value_of(t.vb[source]), value_of(t.cntFine[source]));
    const std::int64_t p = value_of(t.pos[source]);
    // A division is 25 points. At 500000 microvolts per division, position 10 and level 35 are 25
    // points apart, giving 500000; with the phase inverted, -500000.
    const std::int64_t points = value_of(t.rphase[source]) != 0 ? p - level : level - p;
    // 64 bits: microvolts per division times points leaves 32 bits.
    return clamp_to_int(v * points / 25);
}

int CalculateTrigVolt()
{
    const CalculationManage& t = calc();
    return CalculateTrigVoltForSwapTrig(value_of(t.trigSrc), value_of(t.trigLevelPos));
}

// The inverse of CalculateTrigVoltForSwapTrig for the channels: 500000 microvolts at 500000 per
// division and position 10 give 25 + 10 = 35. Both directions truncate, so a round trip can lose a
// point. Other sources get the current arrow position back.
int CalculateTrigVoltDispArrow(int source, int microvolts)
{
    const CalculationManage& t = calc();
    if (!is_channel(source)) return value_of(t.trigLevelPos);
    const std::int64_t v = GetVoltBasePhyValue(value_of(t.vb[source]), value_of(t.cntFine[source]));
    const std::int64_t p = value_of(t.pos[source]);
    std::int64_t u = microvolts;
    if (value_of(t.rphase[source]) != 0) u = -u;
    // Avoids dividing by zero; the arrow then sits on the trace position.
    if (v == 0) return clamp_to_int(p);
    return clamp_to_int(u * 25 / v + p);
}

// --- horizontal trigger time and arrow ---

std::int64_t Calc_Trigtime()
{
    const std::int64_t unit = arrow_unit_ps();
    std::int64_t time = 0;
    // Saturates instead of wrapping on a foreign display position.
    if (__builtin_mul_overflow(unit, std::int64_t{Dso_GetTrigHorizDispPos()}, &time))
        time = (unit < 0) != (Dso_GetTrigHorizDispPos() < 0) ? std::numeric_limits<std::int64_t>::min()
                                                            : std::numeric_limits<std::int64_t>::max();
    return time;
}

// The reverse of Calc_Trigtime, truncated to whole units: with a unit of 25000 a time of 60000
// gives position 2, which converts back to 50000.
int CalculateTrigtimeDispArrow()
{
    const std::int64_t unit = arrow_unit_ps();
    if (unit == 0) return 0;
    std::int64_t p = Dso_GetHorizTrigtime() / unit;
    // The position stays inside its item's bounds whatever time a PC or a
    // file set.
    const DataItem& pos = get_dso_address()->waveArea.trigHorizPos;
    const std::int64_t lo = pos.min, hi = pos.max;
    // Clamps only when the bounds form a real range, because std::clamp is undefined with its
    // limits reversed. Otherwise just the int limits apply.
    if (hi > lo) p = std::clamp(p, lo, hi);
    return clamp_to_int(p);
}

int GetFFTMCenterDB()
{
    const DsoSetup* dso = get_dso_address();
    // Any FFT source other than CH2 is read as CH1, so the index stays within the two channels.
    const int src = dso->mathFftSrc.value == DSO_CH2 ? DSO_CH2 : DSO_CH1;
    const int vb = Dso_CheckedVoltBaseId(dso->ch[src].vb.value);
    const int probe = Dso_CheckedProbeId(dso->ch[src].probe.value);
    return FFT_M_CENTER_DB[static_cast<std::size_t>(vb)][static_cast<std::size_t>(probe)];
}
