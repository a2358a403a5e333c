/*
 * Brings stored samples to the present vertical scale, limiting results to the 16-bit range. The
 * state sits in two linked sub-tables: WZoom_BindSettings points them at the live setting words,
 * while WZoom_RecordFrameSettings or WZoom_SetFrameSettings stores what the held samples were
 * taken with, and the YT rescale works from the difference between the two. Link both tables
 * before binding, recording or converting. The FFT conversions record nothing and apply the
 * present scale to their input each time.
 */
#include "opt/wave_zoom_mov_operate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "init/dso.h"
#include "opt/horiz_position.h"

namespace {

YtVerticEvent* s_pYtVerticEvt = nullptr;
FFTVerticEvent* s_pFFTVerticEvt = nullptr;

// Setting words are written by the key and PC-link threads: read them whole.
int word(const std::int32_t* p)
{
    return p ? Dso_LoadWord(*p) : 0;
}

// Limits instead of wrapping, so an overflowing trace stays at its edge: 40000 becomes 32767,
// where a plain cast would give -25536.
std::int16_t saturate16(std::int64_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

[[noreturn]] void unbound(const char* what)
{
    std::fprintf(stderr, "%s was never linked\n", what);
    std::exit(EXIT_FAILURE);
}

// The span [first, first + count) of a pair, cut to its pool buffer.
struct Span {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

Span clip_to_buffer(std::int64_t first, std::int64_t count)
{
    const std::int64_t len = GetSingleMemSize();
    // The end is taken before first is raised to 0, so a negative start shortens the span: first
    // -10 with count 100 gives 0 and 90. A span wholly outside gets count 0.
    const std::int64_t end = std::min(first + count, len);
    first = std::max<std::int64_t>(first, 0);
    return {first, std::max<std::int64_t>(end - first, 0)};
}

// The ratio of the old to the new volts per division in 1/10000, computed in
// single precision as the scale's own arithmetic does, cut to a safe range.
std::int64_t ratio_1e4(std::int64_t oldUv, std::int64_t newUv)
{
    const float r = static_cast<float>(oldUv) / static_cast<float>(newUv) * 10000.0f;
    // 10000 means unchanged size, the answer when the division gives infinity or NaN. Otherwise
    // 50000 to 100000 microvolts gives 5000, half the height.
    if (!std::isfinite(r)) return 10000;
    return static_cast<std::int64_t>(std::clamp(r, -1.0e9f, 1.0e9f));
}

void fft_convert(ChWave* out, const ChWave* in, float zoom, int pos)
{
    if (out == nullptr || in == nullptr) Dso_FatalStop("(pt_out != ((void *)0)) && (pt_in != ((void *)0))",
                                                       "opt/wave_zoom_mov_operate", __LINE__, __func__);
    // A missing pair is a fatal stop, but a pair without a buffer is skipped quietly.
    if (out->samples == nullptr || in->samples == nullptr) return;
    const Span s = clip_to_buffer(in->start, FFT_VERTIC_POINTS);
    for (std::int64_t i = s.first; i < s.first + s.count; ++i) {
        // Scale first, then shift: magnitude 250 at zoom 0.1 and position -20 gives 5. The float
        // is clamped before the cast because converting an out-of-range float to an integer is
        // undefined.
        const float v = static_cast<float>(in->samples[i]) * zoom + static_cast<float>(pos);
        out->samples[i] = saturate16(static_cast<std::int64_t>(std::clamp(v, -1.0e9f, 1.0e9f)));
    }
    out->start = in->start;
}

}  // namespace

int link_yt_vertic_event(YtVerticEvent* table)
{
    // The pointer is kept, so the table must outlive its use. Linking also clears bindings and
    // recorded settings, so WZoom_BindSettings has to follow it.
    s_pYtVerticEvt = table;
    *table = YtVerticEvent{};
    return 0;
}

int link_fft_vertic_event(FFTVerticEvent* table)
{
    s_pFFTVerticEvt = table;
    *table = FFTVerticEvent{};
    return 0;
}

YtVerticEvent* get_yt_vertic_event_address()
{
    if (s_pYtVerticEvt == nullptr) unbound("YT vertical sub-table");
    return s_pYtVerticEvt;
}

FFTVerticEvent* get_fft_vertic_event_address()
{
    if (s_pFFTVerticEvt == nullptr) unbound("FFT vertical sub-table");
    return s_pFFTVerticEvt;
}

void WZoom_BindSettings()
{
    // Only addresses are stored, so later setting changes are seen without binding again.
    DsoSetup& d = *get_dso_address();
    YtVerticEvent& yt = *get_yt_vertic_event_address();
    for (std::size_t ch = 0; ch < 2; ++ch) {
        yt.pVb[ch] = &d.ch[ch].vb.value;
        yt.pPos[ch] = &d.ch[ch].pos.value;
        yt.pFine[ch] = &d.ch[ch].cntFine.value;
    }
    yt.pWin = &get_horiz_position_event_address()->win;
    FFTVerticEvent& fft = *get_fft_vertic_event_address();
    fft.pDb = &d.mathFftDb.value;
    fft.pPos = &d.mathFftPos.value;
}

void WZoom_RecordFrameSettings()
{
    YtVerticEvent& yt = *get_yt_vertic_event_address();
    for (std::size_t ch = 0; ch < 2; ++ch) {
        // Before binding the pointers are null and word gives 0, so zeros are recorded.
        yt.recVb[ch] = word(yt.pVb[ch]);
        yt.recPos[ch] = word(yt.pPos[ch]);
        yt.recFine[ch] = word(yt.pFine[ch]);
    }
}

void WZoom_SetFrameSettings(int ch, int vb, int fine, int pos)
{
    if (ch != 0 && ch != 1) return;
    YtVerticEvent& yt = *get_yt_vertic_event_address();
    const auto c = static_cast<std::size_t>(ch);
    // The id is checked here because it later selects a table entry; fine and pos are stored as
    // given.
    yt.recVb[c] = Dso_CheckedVoltBaseId(vb);
    yt.recFine[c] = fine;
    yt.recPos[c] = pos;
}

std::int64_t WZoom_VoltsPerDiv(int vb, int fine)
{
    const int id = Dso_CheckedVoltBaseId(vb);
    if (id == 0) return VOLT_BASE_LIB[0];
    // Fine steps lower the coarse value, and their table starts at id 1, hence the index id - 1.
    // With a coarse value of 100000 and a step of 2000, fine 3 gives 94000.
    return std::int64_t{VOLT_BASE_LIB[id]} - std::int64_t{VOLT_BASE_LIB_FINE[id - 1]} * fine;
}

void yt_unscan_wave_vertic_operate(ChWave* out, const ChWave* in, int ch)
{
    if (out == nullptr || in == nullptr || out->samples == nullptr || in->samples == nullptr) return;
    if (ch != 0 && ch != 1) return;
    const YtVerticEvent& yt = *get_yt_vertic_event_address();
    const auto c = static_cast<std::size_t>(ch);
    const int o = yt.recVb[c], fo = yt.recFine[c], po = yt.recPos[c];
    // Each live word is read once, so one call uses the same settings for all samples even if a
    // key changes them meanwhile.
    const int n = word(yt.pVb[c]), fn = word(yt.pFine[c]), pn = word(yt.pPos[c]);
    std::int64_t head = 0, length = 0;
    if (yt.pWin != nullptr) {
        head = Dso_LoadWord(yt.pWin->head);
        length = Dso_LoadWord(yt.pWin->length);
    }
    const std::int64_t first = std::int64_t{in->start} + head;
    // Above time base id 8 the span grows by one sample on each side, provided one exists on the
    // left: first 100 and length 500 cover samples 99 to 600.
    const std::int64_t e = (Dso_GetWindowTBID() > 8 && first > 0) ? 1 : 0;
    // Only samples of the buffer are touched, whatever the window says.
    const Span s = clip_to_buffer(first - e, length + 2 * e);
    out->start = in->start;
    std::int16_t* dst = out->samples + s.first;
    const std::int16_t* src = in->samples + s.first;
    if (n == o && fn == fo && pn == po) {
        if (dst != src) std::copy(src, src + s.count, dst);
        return;
    }
    const std::int64_t oldUv = WZoom_VoltsPerDiv(o, fo), newUv = WZoom_VoltsPerDiv(n, fn);
    // With equal scales, or one that is not positive, only the position moves: sample 30 taken at
    // position 10 and shown at 25 becomes 45.
    if ((n == o && fn == fo) || oldUv <= 0 || newUv <= 0) {
        for (std::int64_t i = 0; i < s.count; ++i) dst[i] = saturate16(std::int64_t{src[i]} - po + pn);
        return;
    }
    // The old position is removed before scaling so that the trace grows about its own zero level:
    // sample 60, old position 10, ratio 5000 and new position 20 give 45. After an in-place call
    // the samples no longer match the recorded settings, so a repeat would rescale them again
    // unless new ones are recorded.
    const std::int64_t ratio = ratio_1e4(oldUv, newUv);
    for (std::int64_t i = 0; i < s.count; ++i)
        dst[i] = saturate16((std::int64_t{src[i]} - po) * ratio / 10000 + pn);
}

void yt_scan_wave_vertic_operate(ChWave* out, const ChWave* in, int ch) { yt_unscan_wave_vertic_operate(out, in, ch); }

float calculate_db_zoom(int dbScaleId)
{
    // An id outside the table takes the nearest end. Id 3 gives 1/10, so the trace is a tenth of
    // its height at id 0.
    const std::size_t id = static_cast<std::size_t>(std::clamp(dbScaleId, 0, static_cast<int>(mdb_per_pixel.size()) - 1));
    return static_cast<float>(mdb_per_pixel[0]) / static_cast<float>(mdb_per_pixel[id]);
}

void fft_wave_vertic_operate(ChWave* out, const ChWave* in)
{
    const FFTVerticEvent& fft = *get_fft_vertic_event_address();
    fft_convert(out, in, calculate_db_zoom(word(fft.pDb)), word(fft.pPos));
}

void fft_wave_vertic_operate2(ChWave* out, const ChWave* in, int)
{
    const FFTVerticEvent& fft = *get_fft_vertic_event_address();
    const DsoSetup& d = *get_dso_address();
    const int src = Dso_GetFFTSrc() == 1 ? 1 : 0;
    const int srcVb = Dso_CheckedVoltBaseId(word(&d.ch[static_cast<std::size_t>(src)].vb.value));
    const int fftVb = Dso_CheckedVoltBaseId(Dso_GetFFTVoltBaseId());
    // Coarse values only; the source's fine step plays no part. The source comes from
    // Dso_GetFFTSrc, not from the third argument.
    const float zoom = static_cast<float>(VOLT_BASE_LIB[srcVb]) / static_cast<float>(VOLT_BASE_LIB[fftVb]);
    fft_convert(out, in, zoom, word(fft.pPos));
}

void get_fft_db_zoom(float* zoom)
{
    // Outside the dB scale the caller's value is left as it was, so it must be set beforehand.
    if (zoom == nullptr || !Dso_CheckFFTBaseIsDb()) return;
    const DsoSetup& d = *get_dso_address();
    const int src = Dso_GetFFTSrc() == 1 ? 1 : 0;
    const int srcVb = Dso_CheckedVoltBaseId(word(&d.ch[static_cast<std::size_t>(src)].vb.value));
    *zoom = static_cast<float>(VOLT_BASE_LIB[8]) / static_cast<float>(VOLT_BASE_LIB[srcVb]);
}
