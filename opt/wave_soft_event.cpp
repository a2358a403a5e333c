/*
 * Applies the software corrections to acquired samples in place: sign inversion, the ground
 * position offset and the zoom gain. One table holds the entry points and pointers to the live
 * setup words. It must be linked first, which empties it, and then initialised, which binds the
 * pointers; the channel functions read the setup through them at each call. In a roll, inversion
 * and offset touch only the newly read part of the buffer.
 */
#include "opt/wave_soft_event.h"

#include <atomic>

#include "init/dso.h"
#include "opt/autocheck_param.h"
#include "opt/key_vertical_knob.h"
#include "opt/lagrange.h"
#include "opt/mem_manage.h"
#include "opt/signal_analysis.h"
#include "opt/store_depth.h"
#include "opt/wave_acq_event.h"

WaveSoftEvent e_wav_soft;

namespace {

WaveSoftEvent* pt_wave_soft_event = nullptr;
// The state must not be 0: the feedback of noi_gen() would then stay 0 for good.
std::uint16_t n_noise = 5;

constexpr int COUP_GND = 2;

// Rows: the three bits below the integer part of a zoomed sample; columns:
// the top three bits of the noise state.
constexpr std::array<std::array<int, 16>, 10> s_16dotGen{{
    {0, 0, 0, 0, 0, -1, -1, 1},
    {0, 1, 0, 0, 0, -1, -1, 1},
    {0, 1, 1, 0, 0, 0, -1, 0},
    {0, 1, 1, 1, 0, 0, 0, 0},
    {0, 1, 1, 1, 0, 0, 0, 0},
    {0, 1, 1, 1, 1, 0, 0, 0},
    {0, 1, 1, 1, 1, 1, 0, 0},
    {0, 1, 1, 1, 1, 1, 1, 2},
}};

WaveSoftEvent& table() { return pt_wave_soft_event != nullptr ? *pt_wave_soft_event : e_wav_soft; }

// The setup words behind the table's pointers are read whole: the PC link
// writes them from its own thread.
int value(const std::int32_t* p)
{
    // A pointer not yet bound reads as 0, which means neither inverted nor coupled to ground.
    return p != nullptr ? Dso_LoadWord(*p) : 0;
}

// The span of the last roll read in a buffer: from the previous to the
// current write index, in two pieces when the ring wrapped.
template <typename F>
void for_roll_span(const ScanRingParam* ring, int len, F&& piece)
{
    if (ring == nullptr) return;
    const int start = std::max(ring->ringStart, 0);
    const int end = std::min(ring->ringStart + ring->ringLength, len);
    const int from = ring->prevWriteIndex, to = ring->writeIndex;
    // Limits a piece to both the ring and the buffer, and drops it when nothing is left.
    auto run = [&](int a, int b) {
        a = std::max(a, start);
        b = std::min(b, end);
        if (b > a) piece(a, b - a);
    };
    // Equal indices give no piece at all. In a ring of 1000 starting at 0, going from 990 to 10
    // gives 10 samples at 990 and then 10 at 0.
    if (to >= from) {
        run(from, to);
    } else {
        run(from, end);
        run(start, to);
    }
}

// Applies op to channel ch over its whole buffer, or the roll span, keeping sample 0.
template <typename Op>
void per_channel(ChWave& w, bool roll, const ScanRingParam* ring, Op&& op)
{
    if (w.samples == nullptr) return;
    const int len = GetSingleMemSize();
    if (len <= 0) return;
    const std::int16_t tdc = w.samples[0];
    if (roll)
        for_roll_span(ring, len, [&](int at, int n) { op(w.samples + at, n); });
    else
        op(w.samples, len);
    w.samples[0] = tdc;
}

}  // namespace

int link_wave_soft_event(WaveSoftEvent* t)
{
    // Only the address is kept, so the table must outlive its use, and t must not be null. The
    // reset has to come before the entries are set, or it would wipe what the link functions
    // wrote.
    pt_wave_soft_event = t;
    *t = WaveSoftEvent{};
    t->ReversedPhase = DoAllChsWaveReversedPhase;
    t->CoupleGnd = DoAllChsWaveToCoupleGnd;
    link_horiz_position_event(&t->horiz);
    link_interpolate_event(&t->interp);
    link_wave_average_event(&t->average);
    link_math_event(&t->math);
    link_fft_horiz_event(&t->fftHoriz);
    link_filter_event(&t->filter);
    link_yt_vertic_event(&t->ytVertic);
    link_fft_vertic_event(&t->fftVertic);
    return 0;
}

WaveSoftEvent* get_wave_soft_event_address()
{
    // Used before its link: a fatal internal check.
    DSO_CHECK(pt_wave_soft_event != nullptr);
    return pt_wave_soft_event;
}

void InitWaveSoftEvent()
{
    WaveSoftEvent& t = *get_wave_soft_event_address();
    DsoSetup& d = *get_dso_address();
    AcqWaveEvent& acq = *get_acq_wave_event_address();

    AverageEvent& a = t.average;
    Avg_Init();
    a.pCh1Disp = a.pCh1Disp2 = &d.ch[0].disp.value;
    a.pCh2Disp = a.pCh2Disp2 = &d.ch[1].disp.value;
    a.pAvgCnt = &d.acqAvgCnt.value;
    a.pWindow = a.pWindow2 = &t.horiz.win;
    a.pMem = get_memory_manage_address();
    a.zero3 = a.zero11 = a.zero15 = 0;
    // Comes after the pointers of the average are bound, so that logging in finds them in place.
    if (d.acqMode.value == 2)
        a.AverageLogin();
    else
        CancelAvgOpt();

    FilterEvent& f = t.filter;
    Filter_Init();
    f.on = 0;
    f.pFdat = &acq.prevFdat;
    f.pDispLen = &t.horiz.win.dispLength;
    f.pInterpStart = &t.horiz.win.interp;
    f.pSpsId = &d.spsId;

    InterpolateEvent& i = t.interp;
    Dso_StoreWord(i.on, 0);  // the display thread reads it unlocked
    i.pFdat = &acq.fdat;
    i.pParam = &t.horiz.win.interp;
    i.pSpsId = &d.spsId;
    i.pWinTb = &d.horizWinTb.value;
    i.zero = 0;

    // These point at the setup itself, so a changed setting acts on the next call without binding
    // again.
    t.pCh1Invert = &d.ch[0].rphase.value;
    t.pCh2Invert = &d.ch[1].rphase.value;
    t.pRing = &acq.ring;
    t.pCh1Coup = &d.ch[0].coup.value;
    t.pCh2Coup = &d.ch[1].coup.value;
    t.pCh1Pos = &d.ch[0].pos.value;
    t.pCh2Pos = &d.ch[1].pos.value;
    t.pRing2 = &acq.ring;

    WZoom_BindSettings();
    InitMathEvent();
    InitFFTHorizEvent(&t.fftHoriz);

    Lagr_Init();
    SoftHorizDitheringInit();
}

void ReversedPhase(std::int16_t* samples, int count)
{
    if (samples == nullptr) return;
    // 32768 does not fit in 16 bits, so -32768 is kept as it is.
    for (int i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(samples[i] == -32768 ? -32768 : -samples[i]);
}

void MemOffset(std::int16_t* samples, int value, int count)
{
    if (samples == nullptr) return;
    // The sum is cut to 16 bits without clamping: the caller keeps sample plus value in range.
    for (int i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(samples[i] + value);
}

void ZoomWav(std::int16_t* samples, int count, int factor)
{
    if (samples == nullptr || factor == 1024) return;
    for (int i = 0; i < count; ++i) {
        const int x = samples[i];
        // A factor of 1024 is a gain of 1. The magnitude is scaled and the sign put back, so both
        // signs round towards zero: -3 at 1536 gives 4608 >> 10 = 4, hence -4, where shifting the
        // negative product would give -5.
        const std::int64_t m = std::int64_t{x < 0 ? -x : x} * factor;
        const auto y = static_cast<std::int32_t>(m >> 10);
        samples[i] = static_cast<std::int16_t>(x < 0 ? -y : y);
    }
}

void DoAllChsWaveReversedPhase(ChsWave* chs)
{
    const WaveSoftEvent& t = table();
    // A roll covers just the new span, because inverting a sample twice would restore its sign.
    const bool roll = CheckIsScanAcq() != 0;
    const std::array<int, 2> inv{value(t.pCh1Invert), value(t.pCh2Invert)};
    for (int c = 0; c < 2; ++c)
        if (inv[static_cast<std::size_t>(c)] != 0)
            per_channel(chs->ch[static_cast<std::size_t>(c)], roll, t.pRing,
                        [](std::int16_t* s, int n) { ReversedPhase(s, n); });
}

void DoAllChsWaveToCoupleGnd(ChsWave* chs)
{
    const WaveSoftEvent& t = table();
    const bool roll = CheckIsScanAcq() != 0;
    const std::array<int, 2> coup{value(t.pCh1Coup), value(t.pCh2Coup)};
    const std::array<int, 2> pos{value(t.pCh1Pos), value(t.pCh2Pos)};
    for (int c = 0; c < 2; ++c)
        if (coup[static_cast<std::size_t>(c)] == COUP_GND) {
            // The position is added to the samples rather than written over them, so the roll span
            // matters here too: a second pass would add it twice.
            const int p = pos[static_cast<std::size_t>(c)];
            per_channel(chs->ch[static_cast<std::size_t>(c)], roll, t.pRing2,
                        [p](std::int16_t* s, int n) { MemOffset(s, p, n); });
        }
}

namespace {

// The fine volts/div ratio of a channel: coarse step over the fine step's
// volts/div (1.0 on a coarse step). The words are read whole: the PC link
// writes them from its own thread.
float fine_ratio(int ch)
{
    if (ch != 0 && ch != 1) return 1.0f;
    ChannelSetup& c = get_dso_address()->ch[ch];
    const int vb = Dso_CheckedVoltBaseId(Dso_LoadWord(c.vb.value));
    const int fine = Dso_LoadWord(c.cntFine.value);
    // The lowest coarse step has no step below it to take the fine steps from, so its ratio is 1.
    if (vb == 0 || fine == iFineCountStep[static_cast<std::size_t>(vb - 1)]) return 1.0f;
    // Each fine step takes off a fiftieth of the next lower coarse step. If the two steps were 100
    // and 50, a fine count of 10 would give 90 and a ratio of about 1.11.
    const std::int64_t v = std::int64_t{volt_base[vb]} - std::int64_t{fine} * volt_base[vb - 1] / 50;
    // A result of 0 or less would divide by zero or turn the sign of the gain, so it falls back to
    // 1.
    return v > 0 ? static_cast<float>(volt_base[vb]) / static_cast<float>(v) : 1.0f;
}

}  // namespace

int WaveSoft_GetZoomFactor(int ch, int vb)
{
    const int z = SysChk_GetZoomFactor(ch, vb);
    // The product is truncated: 1024 at a ratio of 100/90 gives 1137.
    return static_cast<int>(static_cast<float>(z) * fine_ratio(ch));
}

void WavSoft_AutoChkZoom(ChsWave* chs)
{
    // Unlike per_channel(), this scales the full length with sample 0 included, in a roll as well.
    const int len = GetSingleMemSize();
    for (int c = 0; c < 2; ++c) {
        ChWave& w = chs->ch[static_cast<std::size_t>(c)];
        if (w.samples == nullptr || len <= 0) continue;
        const int f = WaveSoft_GetZoomFactor(c, Dso_GetChVB(c));
        ZoomWav(w.samples, len, f);
    }
}

std::int16_t Soft_AcqWavZoom(std::int16_t x, int f)
{
    // Returns before noi_gen() is called, so unit gain does not advance the noise sequence.
    if (f == 1024) return x;
    const int ax = x < 0 ? -x : x;
    const std::int64_t m = std::int64_t{ax} * f;
    std::int64_t y = m >> 10;
    // For x = 3 and f = 1152 the product is 3456: the integer part is 3 and the three bits below
    // it are 3, standing for 3.375. Row 3 with noise column 1 adds 1, giving 4.
    const auto frac = static_cast<std::size_t>((m >> 7) & 7);
    const auto k = static_cast<std::size_t>(noi_gen() >> 13);
    y += s_16dotGen[frac][k];
    return static_cast<std::int16_t>(x < 0 ? -y : y);
}

int noi_gen()
{
    const unsigned s = n_noise;
    // A 16-bit shift register whose new low bit is the XOR of bits 10, 12, 13 and 15. From the
    // starting state 5 none of them is set, so the first call returns 10.
    const unsigned b = ((s >> 10) ^ (s >> 12) ^ (s >> 13) ^ (s >> 15)) & 1u;
    n_noise = static_cast<std::uint16_t>(((s << 1) & 0xFFFEu) | b);
    return n_noise;
}

// Setting the same state again repeats the same sequence. Only the low 16 bits count, and they
// must not all be 0.
void WaveSoft_SetNoiseState(int state) { n_noise = static_cast<std::uint16_t>(state); }
