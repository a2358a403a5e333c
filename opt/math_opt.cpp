/*
 * Combines CH1 and CH2 point by point into the math buffer, or hands one channel to the FFT, and
 * keeps the math scale index. WData_Math picks the path from setup words reached through the bound
 * MathEvent, so link_math_event must run first and InitMathEvent next. The window forms and the
 * roll forms both take their settings from prepare, turn samples into microvolts with volts, and
 * let point compute the result. The recorded channel settings are file-level state that prepare
 * refreshes while running and keeps while stopped.
 */
#include "opt/math_opt.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "init/dso.h"
#include "opt/horiz_position.h"
#include "opt/math_fft.h"
#include "opt/mem_manage.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_soft_event.h"

namespace {

__extension__ typedef __int128 Wide;

// Microvolts per division for add, subtract and divide.
constexpr std::array<std::int64_t, 21> m_aiMathAddScale{
    2000,      5000,      10000,      20000,      50000,      100000,     200000,
    500000,    1000000,   2000000,    5000000,    10000000,   20000000,   50000000,
    100000000, 200000000, 500000000,  1000000000, 2000000000, 5000000000, 10000000000,
};
// Square millivolts per division for multiply: the 1-2-5 series from 2 on.
constexpr std::array<std::int64_t, 40> m_aiMathMulScale = [] {
    // Each group of three entries is 2, 5 and 10 times the decade, so i = 17 gives 10 * 100000 =
    // 1000000.
    constexpr std::array<std::int64_t, 3> steps{2, 5, 10};
    std::array<std::int64_t, 40> t{};
    std::int64_t decade = 1;
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = decade * steps[i % 3];
        if (i % 3 == 2) decade *= 10;
    }
    return t;
}();
static_assert(m_aiMathMulScale[0] == 2 && m_aiMathMulScale[17] == 1000000 &&
              m_aiMathMulScale[39] == 20000000000000);

// Id 8 in m_aiMathAddScale is 1000000 microvolts.
constexpr int kDivisionScaleId = 8;  // the quotients are shown at 1 V per division
constexpr int kKnobReach = 6;        // knob steps stay this close to the automatic scale
// Up to this scale the product is worked in square microvolts; above it the operands are cut to
// millivolts first. The roll forms switch later.
constexpr std::int64_t kMultThresholdNormal = 2000000000;
constexpr std::int64_t kMultThresholdRoll = 200000000000;

MathEvent* s_pMathEvt = nullptr;

// Key thread (scale) and acquisition thread (operands, scale read): whole words.
std::atomic<int> m_iMathScaleId{1};
std::atomic<int> m_iCenterMathScaleId{1};
// Microvolts per division from the last Math_RecordFrameSettings; they must survive between calls,
// because a stopped frame is computed with them again.
std::int64_t iCh1Vb = 2000, iCh2Vb = 2000;
int iVPosCh1 = 0, iVPosCh2 = 0, iVposMath = 0;

int read(const std::int32_t* p)
{
    // A null pointer reads as 0, so before InitMathEvent the trace counts as hidden and the format
    // and math type read as 0.
    return p != nullptr ? Dso_LoadWord(*p) : 0;
}

// The operands one computation uses; while stopped the channel settings the
// held frame was taken with stay in force, the math position follows the setup.
struct Operands {
    std::int64_t vb1, vb2;  // microvolts per division / 25: microvolts per point
    int pos1, pos2, posMath;
    std::int64_t scale;
};

Operands prepare(bool withScale)
{
    Operands o{};
    o.scale = 1;
    if (withScale) Math_GetWaveScale(&o.scale);
    // The scale is a divisor in point, so 0 must not get through.
    if (o.scale == 0) o.scale = 1;
    // Must come before the copies below: while running they have to see the present settings,
    // while stopped the recorded ones.
    if (!CheckSysStateIsStop()) Math_RecordFrameSettings();
    iVposMath = Dso_GetChVerPos(DSO_CH_MATH);
    // 25 points make one division, so 2000 microvolts per division gives 80 per point.
    o.vb1 = iCh1Vb / 25;
    o.vb2 = iCh2Vb / 25;
    o.pos1 = iVPosCh1;
    o.pos2 = iVPosCh2;
    o.posMath = iVposMath;
    return o;
}

// A point's voltage in microvolts.
std::int64_t volts(std::int16_t x, int pos, std::int64_t uvPerPoint)
{
    // The position is the channel's zero line: x = 75 with pos = 25 at 80 microvolts per point is
    // 50 * 80 = 4000 microvolts.
    const auto d = static_cast<std::int16_t>(x - pos);
    return std::int64_t{d} * uvPerPoint;
}

// q counts points from the math trace's own zero line; the position moves it to where the trace
// lies.
std::int16_t place(std::int64_t q, int posMath)
{
    return static_cast<std::int16_t>(static_cast<std::int32_t>(q) + posMath);
}

enum class Op { Add, Dec12, Dec21, Mult, Div12, Div21 };

// One point; `prev` is the point before it in the math buffer (a zero divisor repeats it).
std::int16_t point(Op op, std::int64_t t1, std::int64_t t2, const Operands& o, std::int64_t multThreshold,
                   std::int16_t prev)
{
    switch (op) {
    // Multiplying by 25 before dividing keeps fractions of a division: 4000 + 1000 microvolts at
    // 10000 per division is 125000 / 10000 = 12 points, truncated toward zero.
    case Op::Add: return place((t1 + t2) * 25 / o.scale, o.posMath);
    case Op::Dec12: return place((t1 - t2) * 25 / o.scale, o.posMath);
    case Op::Dec21: return place((t2 - t1) * 25 / o.scale, o.posMath);
    case Op::Mult: {
        // 128-bit products: the full-scale product of two channels at their
        // largest volts/div leaves 64 bits.
        Wide u1 = t1, u2 = t2, s = o.scale;
        // Both branches bring operands and scale to one unit: either the scale goes from square
        // millivolts to square microvolts, or each operand goes from microvolts to millivolts. 1 V
        // times 2 V at 1000000 square millivolts per division is 2*10^12 * 25 / 10^12 = 50 points,
        // two divisions.
        if (o.scale <= multThreshold) s = Wide{o.scale} * 1000000;
        else u1 /= 1000, u2 /= 1000;
        return place(static_cast<std::int64_t>(u1 * u2 * 25 / s), o.posMath);
    }
    // The quotient is a bare ratio placed as points without the scale: 6000 / 2000 lands 3 points
    // above the position.
    case Op::Div12: return t2 == 0 ? prev : place(t1 / t2, o.posMath);
    case Op::Div21: return t1 == 0 ? prev : place(t2 / t1, o.posMath);
    }
    return prev;
}

bool divides(Op op) { return op == Op::Div12 || op == Op::Div21; }

// Sources are read from their own start index plus the window offset, while the result goes in at
// the bare offset, which fits the math start of 0 that WData_Math sets.
int normal_form(Op op, ChWave* math, ChsWave* chs, const HorizDispWin* win)
{
    if (math == nullptr || chs == nullptr || win == nullptr) return -1;
    ChWave& a = chs->ch[CHS_CH1];
    ChWave& b = chs->ch[CHS_CH2];
    if (math->samples == nullptr || a.samples == nullptr || b.samples == nullptr) return -1;
    const Operands o = prepare(!divides(op));
    // The valid part of the window only, and never past any of the three buffers.
    const int len = GetSingleMemSize();
    const int first = std::max(win->validHead, 0);
    int count = win->validLength;
    // Each limit is what remains of one buffer behind its first index: with len 4000, first 100
    // and a.start 500, CH1 allows 3400 points.
    count = std::min(count, len - first);
    count = std::min(count, len - (a.start + first));
    count = std::min(count, len - (b.start + first));
    // An empty overlap or a negative source index is no error: the math buffer is left alone.
    if (count <= 0 || a.start + first < 0 || b.start + first < 0) return 0;
    const std::int16_t* x1 = a.samples + a.start + first;
    const std::int16_t* x2 = b.samples + b.start + first;
    std::int16_t* out = math->samples + first;
    // The first point has no predecessor, so a zero divisor there gives the trace's zero line.
    std::int16_t prev = static_cast<std::int16_t>(o.posMath);
    for (int i = 0; i < count; ++i) {
        out[i] = point(op, volts(x1[i], o.pos1, o.vb1), volts(x2[i], o.pos2, o.vb2), o, kMultThresholdNormal, prev);
        prev = out[i];
    }
    return 0;
}

// Covers prevWriteIndex up to but not including writeIndex, indexing the buffers directly without
// their start. Equal indices mean nothing new, and nothing is written.
int roll_form(Op op, ChWave* math, ChsWave* chs, const ScanRingParam* ring)
{
    if (math == nullptr || chs == nullptr || ring == nullptr) return -1;
    const std::int16_t* x1 = chs->ch[CHS_CH1].samples;
    const std::int16_t* x2 = chs->ch[CHS_CH2].samples;
    std::int16_t* out = math->samples;
    if (out == nullptr || x1 == nullptr || x2 == nullptr) return -1;
    const Operands o = prepare(!divides(op));
    const int len = GetSingleMemSize();
    auto run = [&](int from, int to) {
        from = std::max(from, 0);
        to = std::min(to, len);
        for (int i = from; i < to; ++i) {
            // Reading the stored neighbour lets a run of zero divisors carry on from the previous
            // call's last point.
            const std::int16_t prev = i > 0 ? out[i - 1] : static_cast<std::int16_t>(o.posMath);
            out[i] = point(op, volts(x1[i], o.pos1, o.vb1), volts(x2[i], o.pos2, o.vb2), o, kMultThresholdRoll, prev);
        }
    };
    const int w = ring->writeIndex, p = ring->prevWriteIndex;
    if (w > p) {
        run(p, w);
    } else if (w < p) {
        // The write index has wrapped, so the span is in two pieces: ringStart 0, ringLength 1000,
        // p = 990 and w = 10 give 990 to 999, then 0 to 9.
        run(p, ring->ringStart + ring->ringLength);
        run(ring->ringStart, w);
    }
    return 0;
}

void set_auto_scale()
{
    const std::int64_t v1 = Dso_GetChVbVal(DSO_CH1, nullptr);
    const std::int64_t v2 = Dso_GetChVbVal(DSO_CH2, nullptr);
    // Walks the ascending table from its top to the largest entry not above the value: 1000000 +
    // 500000 microvolts picks 1000000, id 8. A value below the whole table gives id 0.
    auto search = [](const auto& table, std::int64_t value) {
        for (std::size_t i = table.size(); i-- > 0;)
            if (table[i] <= value) return static_cast<int>(i);
        return 0;
    };
    switch (Dso_GetMathType()) {
    case MATH_TYPE_ADD:
    case MATH_TYPE_DEC12:
    case MATH_TYPE_DEC21: {
        const int id = search(m_aiMathAddScale, v1 + v2);
        m_iCenterMathScaleId = id;
        m_iMathScaleId = id;
        break;
    }
    case MATH_TYPE_MULT: {
        // The table is in square millivolts, so both factors are converted first: 1000 * 500 =
        // 500000, id 16.
        const int id = search(m_aiMathMulScale, (v1 / 1000) * (v2 / 1000));
        m_iCenterMathScaleId = id;
        m_iMathScaleId = id;
        break;
    }
    case MATH_TYPE_DIV12:
    case MATH_TYPE_DIV21:
        m_iMathScaleId = kDivisionScaleId;
        m_iCenterMathScaleId = 0;
        break;
    // FFT falls back to the last centre; load() is needed because one atomic cannot be assigned
    // from another.
    default: m_iMathScaleId = m_iCenterMathScaleId.load(); break;
    }
}

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its use here.
int link_math_event(MathEvent* table)
{
    s_pMathEvt = table;
    table->calc = WData_Math;
    return 0;
}

MathEvent* get_math_event_address()
{
    DSO_CHECK(s_pMathEvt != nullptr);
    return s_pMathEvt;
}

// Stores the addresses of the live setup words, so later setting changes are seen without wiring
// again.
void InitMathEvent()
{
    MathEvent& m = *get_math_event_address();
    DsoSetup& d = *get_dso_address();
    m.spare1 = {0, 0};
    m.mathDisp = &d.ch[DSO_CH_MATH].disp.value;
    m.mathMode = &d.mathMode.value;
    m.acqScan = &d.acqScan.value;
    m.dispFormat = &d.dispFormat.value;
    m.fftSrc = &d.mathFftSrc.value;
    m.fftWin = &d.mathFftWin.value;
    m.scanRing = &get_acq_wave_event_address()->ring;
    m.window = &get_horiz_position_event_address()->win;
    // Has to follow the wiring of mathDisp, since the flag is read through it.
    Math_CheckShown();
}

int Math_CheckShown()
{
    MathEvent& m = *get_math_event_address();
    const int shown = read(m.mathDisp) != 0 ? 1 : 0;
    Dso_StoreWord(m.shown, shown);
    return shown;
}

// An unknown format or math type leaves the samples as they were, but the start index is still
// reset.
void WData_Math(ChWave* math, ChsWave* chs)
{
    const MathEvent& m = *get_math_event_address();
    switch (read(m.dispFormat)) {
    case 0:
        if (read(m.acqScan) == 1) {
            switch (read(m.mathMode)) {
            case MATH_TYPE_ADD: math_add_scan_mode(math, chs, m.scanRing); break;
            case MATH_TYPE_DEC12: math_dec12_scan_mode(math, chs, m.scanRing); break;
            case MATH_TYPE_DEC21: math_dec21_scan_mode(math, chs, m.scanRing); break;
            case MATH_TYPE_MULT: math_mult_scan_mode(math, chs, m.scanRing); break;
            case MATH_TYPE_DIV12: math_div12_scan_mode(math, chs, m.scanRing); break;
            case MATH_TYPE_DIV21: math_div21_scan_mode(math, chs, m.scanRing); break;
            default: break;
            }
        } else {
            switch (read(m.mathMode)) {
            case MATH_TYPE_ADD: math_add(math, chs, m.window); break;
            case MATH_TYPE_DEC12: math_dec12(math, chs, m.window); break;
            case MATH_TYPE_DEC21: math_dec21(math, chs, m.window); break;
            case MATH_TYPE_MULT: math_mult(math, chs, m.window); break;
            case MATH_TYPE_DIV12: math_div12(math, chs, m.window); break;
            case MATH_TYPE_DIV21: math_div21(math, chs, m.window); break;
            default: break;
            }
        }
        break;
    case 2: math_fft(math, chs, read(m.fftSrc), read(m.fftWin), m.window); break;
    default: break;
    }
    if (math != nullptr) math->start = 0;
}

// These wrappers only fix the operation; normal and roll forms differ in how the span is found and
// in the multiply threshold.
int math_add(ChWave* m, ChsWave* c, const HorizDispWin* w) { return normal_form(Op::Add, m, c, w); }
int math_dec12(ChWave* m, ChsWave* c, const HorizDispWin* w) { return normal_form(Op::Dec12, m, c, w); }
int math_dec21(ChWave* m, ChsWave* c, const HorizDispWin* w) { return normal_form(Op::Dec21, m, c, w); }
int math_mult(ChWave* m, ChsWave* c, const HorizDispWin* w) { return normal_form(Op::Mult, m, c, w); }
int math_div12(ChWave* m, ChsWave* c, const HorizDispWin* w) { return normal_form(Op::Div12, m, c, w); }
int math_div21(ChWave* m, ChsWave* c, const HorizDispWin* w) { return normal_form(Op::Div21, m, c, w); }
int math_add_scan_mode(ChWave* m, ChsWave* c, const ScanRingParam* r) { return roll_form(Op::Add, m, c, r); }
int math_dec12_scan_mode(ChWave* m, ChsWave* c, const ScanRingParam* r) { return roll_form(Op::Dec12, m, c, r); }
int math_dec21_scan_mode(ChWave* m, ChsWave* c, const ScanRingParam* r) { return roll_form(Op::Dec21, m, c, r); }
int math_mult_scan_mode(ChWave* m, ChsWave* c, const ScanRingParam* r) { return roll_form(Op::Mult, m, c, r); }
int math_div12_scan_mode(ChWave* m, ChsWave* c, const ScanRingParam* r) { return roll_form(Op::Div12, m, c, r); }
int math_div21_scan_mode(ChWave* m, ChsWave* c, const ScanRingParam* r) { return roll_form(Op::Div21, m, c, r); }

int math_fft(ChWave* math, ChsWave* chs, int source, int window, const HorizDispWin*)
{
    if (math == nullptr || math->samples == nullptr || chs == nullptr) return -1;
    if (source != 0 && source != 1) return 0;
    const ChWave& src = chs->ch[static_cast<std::size_t>(source)];
    if (src.samples == nullptr) return -1;
    constexpr int kFirst = 976;
    // The 2048 samples and the 1024 outputs stay inside their buffers.
    const int len = GetSingleMemSize();
    // With start 0 the source needs 976 + 2048 = 3024 samples.
    if (src.start < 0 || src.start + kFirst + FFT_POINTS > len || FFT_BINS > len) return -1;
    do_fft(math->samples, src.samples + src.start + kFirst, window);
    return 0;
}

// Does not check the run state itself: a call while stopped replaces the settings the held frame
// is computed with.
void Math_RecordFrameSettings()
{
    iVPosCh1 = std::clamp(Dso_GetChVerPos(DSO_CH1), -127, 127);
    iVPosCh2 = std::clamp(Dso_GetChVerPos(DSO_CH2), -127, 127);
    iCh1Vb = Dso_GetChVbVal(DSO_CH1, nullptr);
    iCh2Vb = Dso_GetChVbVal(DSO_CH2, nullptr);
}

void Math_SetWaveScale() { set_auto_scale(); }

int Math_GetWaveScale(std::int64_t* scale)
{
    const int type = Dso_GetMathType();
    if (scale == nullptr) return type;
    const int id = m_iMathScaleId;
    switch (type) {
    case MATH_TYPE_ADD:
    case MATH_TYPE_DEC12:
    case MATH_TYPE_DEC21:
    case MATH_TYPE_DIV12:
    // The id may stem from another math type: multiply reaches 39 but this table ends at 20, so id
    // 30 reads the last entry.
    case MATH_TYPE_DIV21: *scale = m_aiMathAddScale[static_cast<std::size_t>(std::clamp(id, 0, 20))]; break;
    case MATH_TYPE_MULT: *scale = m_aiMathMulScale[static_cast<std::size_t>(std::clamp(id, 0, 39))]; break;
    default: break;
    }
    return type;
}

// Acts on sum, differences and product only; the quotients and FFT ignore the knob.
void Math_AdjustWaveScale(int direction)
{
    const int type = Dso_GetMathType();
    if (type < MATH_TYPE_ADD || type > MATH_TYPE_MULT) return;
    if (direction == 2) {
        set_auto_scale();
        return;
    }
    const int centre = m_iCenterMathScaleId;
    const int top = type == MATH_TYPE_MULT ? 39 : 20;
    const int candidate = m_iMathScaleId + (direction == 0 ? -1 : direction == 1 ? 1 : 0);
    if (candidate == m_iMathScaleId) return;
    if (candidate < 1 || candidate > top) return;
    // A step out of reach is dropped, not clamped. Centre 8 allows 2 to 14; centre 18 allows 12 to
    // 20, where the add table ends. Id 0 comes only from the automatic choice.
    if (candidate < centre - kKnobReach || candidate > centre + kKnobReach) return;
    m_iMathScaleId = candidate;
}

int Math_GetScaleId() { return m_iMathScaleId; }
int Math_GetCenterScaleId() { return m_iCenterMathScaleId; }

// Restores the values the variables start with; the bound sub-table stays linked.
void Math_ResetState()
{
    m_iMathScaleId = 1;
    m_iCenterMathScaleId = 1;
    iCh1Vb = iCh2Vb = 2000;
    iVPosCh1 = iVPosCh2 = iVposMath = 0;
}
