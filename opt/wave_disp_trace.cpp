// Trace drawing by format (YT, XY, FFT), acquisition situation (running,
// stopped or fine time base, roll) and style (dots, vectors, peak envelope).
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/kernel_pause_disp.h"
#include "opt/horiz_position.h"
#include "opt/wave_color.h"
#include "opt/wave_disp_column.h"
#include "opt/wave_disp_event.h"

// The integer map shared with window_pass, which fills it for the pass/fail drawing before the
// traces are drawn.
DispColumnStep g_dispWavePosD{};
DataItem xy_dis_color{0, 2, 0};

namespace {

// Scratch map shared by stopped traces and references; each works it out anew, so nothing may rely
// on it across calls.
DispColumnMap s_dispWavePosF{};
ScanColumnMap s_ScanWavePos{};

int rdv(const DataItem* item)
{
    return item ? Dso_LoadWord(item->value) : 0;
}

// The clamp keeps the count within the frame arrays, whatever the stack says; a missing stack
// counts as empty.
int frames_used(const DispFrames* f)
{
    return f && f->stack ? std::clamp(f->stack->used, 0, MULT_FRAMES_MAX) : 0;
}

// Frames beyond the last colour row repeat its colour.
std::uint8_t color_of(const std::uint8_t* colors, int j) { return colors[std::min(j, WAVE_COLOR_ROWS - 1)]; }

// The source of the spectrum is drawn in the double-window FFT view even when its own trace is
// switched off.
bool trace_selected(const WaveDispParam* param, int t)
{
    if (param->chEnable[static_cast<std::size_t>(t)] == 1) return true;
    return Dso_CheckIsDoubleWinFFTMode() && t == Dso_GetFFTSrc();
}

// One past the last trace to draw. Window A leaves out trace 2 in XY and FFT format, where it
// shows the source traces in YT form.
int trace_end(const WaveDispParam* param, int kind)
{
    const int format = rdv(param->dispFormat);
    return (kind == WIN_KIND_A && (format == 1 || format == 2)) ? 2 : 3;
}

// Keeps a map inside the samples a buffer holds after its start index: a frame or
// a reference read from a file never makes the drawers read past its buffer.
void clip_map(DispColumnMap* m, long samplesAfterStart)
{
    // A negative count means the buffer length is unknown, and the map is then left as it is.
    if (!m->valid || samplesAfterStart < 0) return;
    const long maxIdx = samplesAfterStart - 1;
    if (m->lastSample > maxIdx) m->lastSample = static_cast<int>(maxIdx);
    // Nothing is left when the first sample lies beyond the shortened end. With 0 samples left the
    // last index becomes -1, so every start fails this test.
    if (m->firstPos < 0.0f || static_cast<long>(m->firstPos) > m->lastSample) m->valid = 0;
}

// The integer map has no valid field: only its last index is lowered, to -1 for a frame without
// samples.
void clip_step(DispColumnStep* m, long samplesAfterStart)
{
    if (samplesAfterStart < 0) return;
    m->last = static_cast<int>(std::min<long>(m->last, samplesAfterStart - 1));
}

// Samples a live frame holds after its start (the pool's buffer length), or -1 when unknown.
long live_samples(const ChWave& w, int poolLen)
{
    // Counted from the frame's start, because the maps index from there and not from the head of
    // the buffer.
    return poolLen > 0 ? static_cast<long>(poolLen) - w.start : -1;
}

// Style 0 is dots, 2 the envelope and anything else vectors; fill matters to the envelope alone.
void draw_fractional(int style, int t, const ChWave* w, const DispColumnMap* m, std::uint8_t c, std::uint8_t fill,
                     int target, int kind)
{
    switch (style) {
    case 0: WDisp_ChDotF(t, w, m, c, target, kind); break;
    case 2: WDisp_ChPPLF(t, w, m, c, fill, target, kind); break;
    default: WDisp_ChLineF(t, w, m, c, target, kind); break;
    }
}

// The fastest time bases: at every index of the buffers, the two lowest
// frame values are pulled up to the third lowest and the two highest down to
// the third highest (for six or more frames those are distinct frames, so
// this is a clamp of every value to the third lowest and third highest).
void outlier_clamp(MultFrames* stack, int t, int used, int poolLen)
{
    auto& frames = stack->frames[static_cast<std::size_t>(t)];
    constexpr std::int16_t kHighest = INT16_MAX, kLowest = INT16_MIN;
    for (int i = 0; i < poolLen; ++i) {
        // The three lowest and three highest values at i, in order.
        std::array<std::int16_t, 3> low{kHighest, kHighest, kHighest}, high{kLowest, kLowest, kLowest};
        for (int j = 0; j < used; ++j) {
            std::int16_t v = frames[static_cast<std::size_t>(j)].samples[i];
            std::int16_t w = v;
            // Each swap hands the displaced value on to the next slot, which keeps the three in
            // order. Putting 4 into 3, 5, 9 gives 3, 4, 5, and 9 drops out.
            for (std::int16_t& l : low)
                if (v < l) std::swap(v, l);
            for (std::int16_t& h : high)
                if (w > h) std::swap(w, h);
        }
        for (int j = 0; j < used; ++j) {
            std::int16_t& v = frames[static_cast<std::size_t>(j)].samples[i];
            // The clamp needs low[2] not above high[2], which holds from five frames on; the
            // caller asks for more than five. The samples are changed in place, but clamping the
            // same set again alters nothing, so redrawing it is harmless.
            v = std::clamp(v, low[2], high[2]);
        }
    }
}

const DispWinPos* kind_disp(const WaveDispParam* p, int kind) { return kind == WIN_KIND_B ? p->winBDisp : p->mainDisp; }

}  // namespace

int CheckWaveDispType(int peak, int dots)
{
    // Dots win over peak detect, so a peak frame is drawn as an envelope only while dots are off.
    if (dots != 0) return 0;
    return peak == 1 ? 2 : 1;
}

int CheckIsDispDot() { return Dso_LoadWord(get_dso_address()->dispMode.value); }

void WDispCalMaxMin(const DispFrames*, const WaveDispParam* param, int kind)
{
    // The frames are not looked at; only the integer map is brought up to date.
    if (kind >= 0 && kind <= 2 && param->mainDisp) WDisp_GetYtDotDispPos(&g_dispWavePosD, param->mainDisp);
}

void WDisp_DispCurrWave(const DispFrames* frames, const WaveDispParam* param, int kind)
{
    // A missing format item reads as 0 and so ends up in the YT branch.
    switch (rdv(param->dispFormat)) {
    case 1: WDisp_XYWave(frames, param, kind); break;
    case 2: WDisp_FFTWave(frames, param, kind); break;
    default: WDisp_YTWave(frames, param, kind); break;
    }
}

void WDisp_YTWave(const DispFrames* frames, const WaveDispParam* param, int kind)
{
    // This call and the one at the end have to bracket all trace drawing, since window_pass sizes
    // its copy band from the width left afterwards.
    WBuf_InitDispWaveWidth(kind);
    // Roll mode is tested first and so wins over a pause. Window B always takes the fractional map
    // outside roll mode, because the integer map is built from the main window alone.
    if (rdv(param->acqScan) == 1) WDisp_DispCurrWaveYTScan(frames, param, kind);
    else if (Dso_CheckIsTbFine() || CheckDispWaveIsPauseMode() || kind == WIN_KIND_B)
        WDisp_DispCurrWaveYTStop(frames, param, 0, kind);
    else WDisp_DispCurrWaveYTRun(frames, param, kind);
    WBuf_UpdataDispWaveWidth();
}

void WDisp_XYWave(const DispFrames* frames, const WaveDispParam* param, int kind)
{
    // Window A keeps showing the traces against time; only the other window plots one trace
    // against the other.
    if (kind == WIN_KIND_A) WDisp_YTWave(frames, param, kind);
    else if (kind == WIN_KIND_B || kind == WIN_KIND_SINGLE) WDisp_DispCurrWaveXY(frames, param, kind);
}

void WDisp_FFTWave(const DispFrames* frames, const WaveDispParam* param, int kind)
{
    // Mode 2 makes the stopped-trace drawer use the FFT windows and draw trace 2 alone.
    if (kind == WIN_KIND_A) WDisp_YTWave(frames, param, kind);
    else if (kind == WIN_KIND_B || kind == WIN_KIND_SINGLE) WDisp_DispCurrWaveYTStop(frames, param, 2, kind);
}

void WDisp_DispCurrWaveYTRun(const DispFrames* frames, const WaveDispParam* param, int kind)
{
    const int style = CheckWaveDispType(static_cast<int>(param->acqModeFrames), rdv(param->dispMode));
    if (kind >= 0 && kind <= 2) WDisp_GetYtDotDispPos(&g_dispWavePosD, param->mainDisp);
    // With less than one sample per column the integer map cannot advance, so the fractional
    // drawer takes over.
    if (g_dispWavePosD.perColumn <= 0) {
        WDisp_DispCurrWaveYTStop(frames, param, 0, kind);
        return;
    }
    const int used = frames_used(frames);
    if (used == 0) return;
    const int poolLen = GetSingleMemSize();
    const bool swap = Dso_CheckIsSwapTrig() != 0;
    for (int t = 0; t < trace_end(param, kind); ++t) {
        if (!trace_selected(param, t)) continue;
        const std::uint8_t* colors = Color_GetChColor(t, used);
        auto& chFrames = frames->stack->frames[static_cast<std::size_t>(t)];
        // With swapped triggering only the trigger source's trace is clamped; otherwise all drawn
        // traces are, unless the trigger type is 3.
        const bool clampWanted = (swap && t == GetTrigSrc()) || (!swap && Dso_GetTrigType() != 3);
        if (clampWanted && Dso_GetDispTB() <= 2 && used > 5 && chFrames[0].samples) {
            // Over the whole of every buffer, the pool's buffer length.
            bool all = true;
            // outlier_clamp reads every frame without a null test, so one missing buffer rules the
            // clamp out for the whole trace.
            for (int j = 0; j < used; ++j) all = all && chFrames[static_cast<std::size_t>(j)].samples != nullptr;
            if (all) outlier_clamp(frames->stack, t, used, poolLen);
        }
        for (int j = 0; j < used; ++j) {
            const ChWave& w = chFrames[static_cast<std::size_t>(j)];
            if (!w.samples) continue;
            // Copied for each frame because the cut depends on that frame's start; the shared map
            // has to stay whole for the next one.
            DispColumnStep map = g_dispWavePosD;
            clip_step(&map, live_samples(w, poolLen));
            const std::uint8_t c = color_of(colors, j);
            switch (style) {
            case 0: WDisp_ChDotD(t, &w, &map, c, 0, kind); break;
            case 2: WDisp_ChPPLD(t, &w, &map, c, chColor2[static_cast<std::size_t>(t)][4], 0, kind); break;
            default: WDisp_ChLineD(t, &w, &map, c, 0, kind); break;
            }
        }
    }
}

void WDisp_DispCurrWaveYTStop(const DispFrames* frames, const WaveDispParam* param, int mode, int kind)
{
    const bool fftWin = mode == 2 && (kind == WIN_KIND_B || kind == WIN_KIND_SINGLE);
    // The FFT windows have their own index range, separate from the time windows the other
    // branches use.
    if (fftWin) WDisp_CalcFFTWaveDispParam(&s_dispWavePosF, param->fftDisp, param->fftData);
    else if (kind == WIN_KIND_A || kind == WIN_KIND_SINGLE) WDisp_CalcYtDotDispPos(&s_dispWavePosF, param->mainDisp, param->mainData);
    else if (kind == WIN_KIND_B) WDisp_CalcYtDotDispPos(&s_dispWavePosF, param->winBDisp, param->winBData);
    const int used = frames_used(frames);
    const int style = CheckWaveDispType(static_cast<int>(param->acqModeFrames), rdv(param->dispMode));
    const int poolLen = GetSingleMemSize();
    for (int t = 0; t < trace_end(param, kind); ++t) {
        if (!trace_selected(param, t)) continue;
        if (fftWin && t != 2) continue;  // the spectrum only
        const std::uint8_t* colors = Color_GetChColor(t, used);
        // An invalid map skips all frames at once, while a map that turns invalid through clipping
        // below skips only its own frame.
        for (int j = 0; j < used && s_dispWavePosF.valid; ++j) {
            const ChWave& w = frames->stack->frames[static_cast<std::size_t>(t)][static_cast<std::size_t>(j)];
            if (!w.samples) continue;
            DispColumnMap map = s_dispWavePosF;
            clip_map(&map, live_samples(w, poolLen));
            if (!map.valid) continue;
            const std::uint8_t c = color_of(colors, j);
            if (fftWin) {
                // The spectrum has no envelope style: peak detect is ignored and only dots or
                // vectors are drawn.
                if (rdv(param->dispMode)) WDisp_ChDotF(t, &w, &map, c, 0, kind);
                else WDisp_ChLineF(t, &w, &map, c, 0, kind);
            } else {
                draw_fractional(style, t, &w, &map, c, chColor2[static_cast<std::size_t>(t)][3], 0, kind);
            }
        }
    }
}

void WDisp_DispCurrWaveYTScan(const DispFrames* frames, const WaveDispParam* param, int kind)
{
    const int style = CheckWaveDispType(static_cast<int>(param->acqModeFrames), rdv(param->dispMode));
    if (kind >= 0 && kind <= 2) {
        std::array<std::int32_t, 7> ring{};
        // The parameter block holds the ring state in pointer-sized words, while the map takes
        // 32-bit ones.
        for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<std::int32_t>(param->scanRing[i]);
        WDisp_CalcScanDotDispPos(&s_ScanWavePos, kind_disp(param, kind), ring);
    }
    if (frames_used(frames) == 0) return;
    const int poolLen = GetSingleMemSize();
    for (int t = 0; t < 3; ++t) {
        // Unlike trace_selected, this test makes no exception for the source of the spectrum.
        if (param->chEnable[static_cast<std::size_t>(t)] != 1) continue;
        // Roll frames keep buffers for every trace: a trace switched off is not drawn.
        if (!CheckChWaveShow(t)) continue;
        // Roll mode draws only the first frame of each trace, whatever the number of frames in the
        // stack.
        ChWave& w = frames->stack->frames[static_cast<std::size_t>(t)][0];
        if (!w.samples) continue;
        // The ring positions count from the head of the buffer, so the start is zeroed in the
        // stack's own frame before the lengths are taken.
        w.start = 0;
        const std::uint8_t c = Color_GetChColor(t, 1)[0];
        const std::uint8_t fill = chColor2[static_cast<std::size_t>(t)][3];
        DispColumnMap first = s_ScanWavePos.first, second = s_ScanWavePos.second;
        clip_map(&first, live_samples(w, poolLen));
        clip_map(&second, live_samples(w, poolLen));
        if (first.valid) draw_fractional(style, t, &w, &first, c, fill, 0, kind);
        // The samples between the two pieces belong to neither map, which leaves a gap between the
        // newest and the oldest part of the trace.
        if (s_ScanWavePos.segments == 2 && second.valid) draw_fractional(style, t, &w, &second, c, fill, 0, kind);
    }
}

// Draws a stored reference into the background buffer (target 1) as trace 2, with one colour for
// line and fill. Its style follows the acquisition mode saved with it but the current dots
// setting.
void WDisp_DispRef(const RefWaveRecord* ref, int kind)
{
    if (!ref || ref->samples.empty()) return;
    const RefWaveHeader& h = ref->head;
    const int style = CheckWaveDispType(h.acqMode, CheckIsDispDot());
    const DispWinPos window = WDisp_RefDispWindow({h.dispWin[0], h.dispWin[1]}, Dso_CheckIsMenuOn() != 0);
    // The header comes from a file: its start index must lie inside the samples.
    if (h.start < 0 || static_cast<std::size_t>(h.start) >= ref->samples.size()) return;
    // Taken only after the start has been checked, so it is at least 1 and never mistaken for the
    // unknown length -1.
    const long after = static_cast<long>(ref->samples.size()) - h.start;
    // The cast drops const because ChWave holds a plain pointer; a drawer that wrote through it
    // would alter the stored reference.
    ChWave w{const_cast<std::int16_t*>(ref->samples.data()), h.start};
    if (h.scan == 0) {
        const DispWinPos data{h.validWin[0], h.validWin[1]};
        WDisp_CalcYtDotDispPos(&s_dispWavePosF, &window, &data);
        DispColumnMap map = s_dispWavePosF;
        clip_map(&map, after);
        if (map.valid) draw_fractional(style, 2, &w, &map, ref_color, ref_color, 1, kind);
        return;
    }
    std::array<std::int32_t, 7> ring{};
    std::copy(h.scanRing.begin(), h.scanRing.end(), ring.begin());
    // A local map, so drawing a reference leaves the live roll map in s_ScanWavePos alone.
    ScanColumnMap scan{};
    WDisp_CalcScanDotDispPos(&scan, &window, ring);
    clip_map(&scan.first, after);
    clip_map(&scan.second, after);
    if (scan.first.valid) draw_fractional(style, 2, &w, &scan.first, ref_color, ref_color, 1, kind);
    if (scan.segments == 2 && scan.second.valid) draw_fractional(style, 2, &w, &scan.second, ref_color, ref_color, 1, kind);
}

int get_xy_data(const std::int16_t* p, const std::int16_t* begin, const std::int16_t* end)
{
    // The 18 neighbours of the sample in its buffer, also where they lie
    // beyond the drawn window; at the buffer's own ends the end sample stands
    // in for those beyond it.
    std::array<std::int16_t, 18> a{};
    for (int i = 0; i < 18; ++i) {
        // For the first sample of a buffer the eight places before it all repeat that sample.
        // Needs at least one sample between begin and end.
        const std::int16_t* q = p + (i - 8);
        if (q < begin) q = begin;
        if (q >= end) q = end - 1;
        a[static_cast<std::size_t>(i)] = *q;
    }
    // A single pass of swaps carries the largest value to the last place, and the first place
    // keeps the smaller of the first two. The sum below leaves both out.
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
        if (a[i] > a[i + 1]) std::swap(a[i], a[i + 1]);
    // Held in 16 bits, so the sixteen samples may average no more than about 2047 either way
    // before the sum wraps.
    std::int16_t sum = 0;
    for (std::size_t i = 1; i <= 16; ++i) sum = static_cast<std::int16_t>(sum + a[i]);
    // The shift divides by 16 and rounds down: a sum of 1000 gives 62, and -1000 gives -63.
    return sum >> 4;
}

void WDisp_DispCurrWaveXY(const DispFrames* frames, const WaveDispParam* param, int kind)
{
    WAVE_ASSERT(frames && frames->stack != nullptr, "pMult != ((void *)0)");
    if (kind != WIN_KIND_B && kind != WIN_KIND_SINGLE) return;
    const bool winB = kind == WIN_KIND_B;
    // The single view plots in half columns: its origin is the XY
    // graticule's centre, which moves with the wave area's width as the menu
    // strip is shown or hidden.
    const int cx = winB ? 320 : WINC_AREA_XCENTER / 2, cy = winB ? 135 : 110;
    const int xLo = winB ? 196 : cx - 99, xHi = winB ? 444 : cx + 99;
    const int yLo = winB ? 6 : 11, yHi = winB ? 254 : 209;
    const int used = frames_used(frames);
    if (used == 0) return;
    // All frames are plotted in one colour, that of the newest index for trace 2, unless
    // xy_dis_color overrides it.
    std::uint8_t c = color_of(Color_GetChColor(2, used), used - 1);
    const int xyColor = Dso_LoadWord(xy_dis_color.value);
    if (xyColor == 1) c = 135;
    else if (xyColor == 2) c = 30;
    const DispWinPos data = param->mainData ? *param->mainData : DispWinPos{0, 0};
    // A missing data window was turned into an empty one above and ends here.
    if (data.start < 0 || data.length <= 0) return;
    const int poolLen = GetSingleMemSize();
    for (int f = 0; f < used; ++f) {
        const ChWave& a = frames->stack->frames[0][static_cast<std::size_t>(f)];
        const ChWave& b = frames->stack->frames[1][static_cast<std::size_t>(f)];
        // A frame read with one channel (alternate trigger, a channel switched
        // off) has no pair of points to plot.
        if (a.samples == nullptr || b.samples == nullptr) continue;
        int len = data.length;
        // Cut to what both buffers still hold, so each x has its y. With buffers of 4000, window
        // {0, 4000} and starts 100 and 0, 3900 points are plotted.
        if (poolLen > 0) len = std::min({len, poolLen - a.start - data.start, poolLen - b.start - data.start});
        if (len <= 0) continue;
        const std::int16_t* x0 = a.samples + a.start + data.start;
        const std::int16_t* y0 = b.samples + b.start + data.start;
        // The smoothing reads neighbours across the window's edges, within the buffer.
        const std::int16_t* xEnd = poolLen > 0 ? a.samples + poolLen : x0 + len;
        // With an unknown buffer length the window itself is the limit, and its end samples stand
        // in for the neighbours outside it.
        const std::int16_t* yEnd = poolLen > 0 ? b.samples + poolLen : y0 + len;
        const std::int16_t* xBegin = poolLen > 0 ? a.samples : x0;
        const std::int16_t* yBegin = poolLen > 0 ? b.samples : y0;
        for (int i = 0; i < len; ++i) {
            const int x = cx + get_xy_data(x0 + i, xBegin, xEnd);
            // Points outside the plot are dropped, not moved to its edge; testing x first saves
            // smoothing y for them.
            if (x < xLo || x > xHi) continue;
            // Subtracted because rows grow downwards while sample values grow upwards.
            const int y = cy - get_xy_data(y0 + i, yBegin, yEnd);
            if (y < yLo || y > yHi) continue;
            // The single view works in half rows as well: the centre 110 lands on row 219, and the
            // limits 11 and 209 on rows 21 and 417.
            if (winB) WBuff_PutDotDispBuf_XY_WINB(x, y, c);
            else WBuff_PutDotDispBuf_XY(x, 2 * y - 1, c);
        }
    }
}
