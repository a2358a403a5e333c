/*
 * Turns captured samples into figures for two purposes: how CH2 compares with CH1 in amplitude and
 * phase, and channel samples as volts. For the comparison, KernelCalRateAndDelay takes a spectrum
 * peak from each channel's displayed window and Kernel_BodeFromSpectra stores the results in
 * statics, which GetBodeRatioAndDelay hands out later. For volts, Kernel_GetCSVFrame describes the
 * held frame without copying it, and Kernel_ReadCSVVolts checks that description again before
 * converting a range; GetCSVData runs both over the whole frame.
 */
#include "opt/kernel_physical.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/key_event.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/fft_peak_analysis.h"
#include "opt/store_depth.h"

namespace {

// The start values agree with each other: a ratio of 1 is 0 dB, with no phase difference.
double bode_amp_ratio = 1.0;
double bode_amp_ratio_db = 0.0;
double bode_phase_delta_degree = 0.0;
double bode_phase_delta = 0.0;

// Filled by both Cal_CSVData and GetCSVData. The pointer GetCSVData returns leads into it, so a
// later call of either can invalidate that pointer.
std::vector<float> g_CSVData;
int CsvDataLen = 0;

// The spectrum peak of one channel's displayed window; false when the channel
// has no window to analyse (stopped, off, nothing displayed).
bool analyse(int ch, SpectrumPeakResult* result)
{
    TryPauseSysAcq();
    bool done = false;
    WaveWinParam win;
    if (!CheckSysStateIsStop() && CheckChWaveShow(ch) && GetWindowWaveParamFromDisp(&win, ch) != 0 && win.count > 0) {
        int first = 0, used = 0;
        Kernel_BodeWindow(win.count, &first, &used);
        SpectrumPeakResult r{};
        // A negative amplitude marks "no result": if it is still negative after the call, the
        // channel counts as not analysed. Zero is accepted.
        r.peak.amplitude = -1.0;
        GetWaveSpectrumExtremeVal(win.first + first, used, &r);
        if (r.peak.amplitude >= 0.0) {
            *result = r;
            done = true;
        }
    }
    TryContinueSysAcq();
    return done;
}

}  // namespace

std::int64_t SyncPhyChVoltBase(int ch)
{
    const int c = ch == 1 ? 1 : 0;
    const std::int64_t value = Dso_GetChVbVal(c, nullptr);
    // Kernel_GetCSVFrame reads this same entry as the frame's scale, so the scale is as recent as
    // the last store here.
    get_dso_group_address()->physical.entry[static_cast<std::size_t>(39 + c)].value = value;
    return value;
}

void Kernel_BodeWindow(int count, int* first, int* used)
{
    // The surplus is split between both ends: 5000 points give first 1476 and used 2048. A
    // negative count gives an empty window.
    if (count > SPECTRUM_POINTS_MAX) {
        *first = (count - SPECTRUM_POINTS_MAX) / 2;
        *used = SPECTRUM_POINTS_MAX;
    } else {
        *first = 0;
        *used = std::max(count, 0);
    }
}

int KernelCalRateAndDelay()
{
    if (!CheckChWaveShow(0) || !CheckChWaveShow(1)) return -1;
    SpectrumPeakResult r1{}, r2{};
    const bool got1 = analyse(0, &r1);
    const bool got2 = analyse(1, &r2);
    // A channel without a spectrum leaves the last results as they were.
    if (!got1 || !got2) return -1;
    Kernel_BodeFromSpectra(r1, r2, Dso_GetChVbVal(0, nullptr), Dso_GetChVbVal(1, nullptr));
    return 0;
}

void Kernel_BodeFromSpectra(const SpectrumPeakResult& ch1, const SpectrumPeakResult& ch2, std::int64_t vb1, std::int64_t vb2)
{
    double a1 = ch1.peak.amplitude, a2 = ch2.peak.amplitude;
    // A silent CH1 would mean a division by zero; these values make the ratio 0 whatever CH2
    // holds.
    if (a1 == 0.0) {
        a1 = 1.0;
        a2 = 0.0;
    }
    // Peaks are in sample counts, so the volts/div ratio brings them to a common scale. With equal
    // peaks and levels, CH1 at 1000000 and CH2 at 500000 give r = 0.5, a ratio of 0.5 and about
    // -6.02 dB. The logarithm is taken for a positive r only.
    const double r = vb1 != 0 ? static_cast<double>(vb2) / static_cast<double>(vb1) : 1.0;
    bode_amp_ratio = (a2 / a1) * r;
    bode_amp_ratio_db = (ch2.peak.levelDb - ch1.peak.levelDb) + (r > 0.0 ? 20.0 * std::log10(r) : 0.0);
    // CH2 at 170 and CH1 at -100 differ by 270, which is stored as -90 degrees and -0.5 half
    // turns.
    double deg = ch2.peak.phaseDeg - ch1.peak.phaseDeg;
    // Only a lead past 180 is folded; a lag past -180 is reported as it is.
    if (deg > 180.0) deg -= 360.0;
    bode_phase_delta_degree = deg;
    bode_phase_delta = deg / 180.0;
}

void GetBodeRatioAndDelay(double* ratio, double* ratioDb, double* phase, double* phaseDeg)
{
    if (ratio != nullptr) *ratio = bode_amp_ratio;
    if (ratioDb != nullptr) *ratioDb = bode_amp_ratio_db;
    if (phase != nullptr) *phase = bode_phase_delta;
    if (phaseDeg != nullptr) *phaseDeg = bode_phase_delta_degree;
}

void Kernel_ResetBodeResults()
{
    bode_amp_ratio = 1.0;
    bode_amp_ratio_db = bode_phase_delta_degree = bode_phase_delta = 0.0;
}

float Cal_CSVVolts(std::int16_t sample, int pos, std::int64_t vb)
{
    // Sample 75 at position 25 with 1000000 microvolts/div is 50 x 1000000 / 25000000 = 2 V, so 25
    // counts make one division.
    return static_cast<float>(sample - pos) * static_cast<float>(vb) / 25000000.0f;
}

void Cal_CSVData(const std::int16_t* samples, int count)
{
    const int src = Dso_CheckedIndex(get_dso_address()->csvSrc.value, 2, 0);
    std::int64_t vb = Dso_GetChVbVal(src, nullptr);
    // With a volts/div of zero every sample would convert to 0 V.
    if (vb == 0) vb = 2000;
    const int pos = get_dso_address()->ch[src].pos.value;
    CsvDataLen = std::max(count, 0);
    g_CSVData.assign(static_cast<std::size_t>(CsvDataLen), 0.0f);
    // Without samples the result stays at count zeros.
    if (samples == nullptr) return;
    for (int i = 0; i < CsvDataLen; ++i) g_CSVData[static_cast<std::size_t>(i)] = Cal_CSVVolts(samples[i], pos, vb);
}

bool Kernel_GetCSVFrame(CsvFrame* frame)
{
    if (frame == nullptr) return false;
    *frame = CsvFrame{};
    const int src = Dso_CheckedIndex(get_dso_address()->csvSrc.value, 2, 0);
    TryPauseSysAcq();
    WaveWinParam held;
    std::int32_t start = 0;
    const bool found = GetWindowWaveParamFromAcqBak2(&held, src, &start) != 0 && CheckChWaveShow(src) &&
                       held.first != nullptr && held.count > 0;
    // With 5000 held points, start 1200 and a depth of 4000, the frame gets min(4000, 3800) = 3800
    // points. A start at or past 5000 leaves none, and the call returns false.
    if (found) {
        // Exactly the frame's points: from the start index (from 0 while a
        // recording plays back), never past the buffer.
        const int from = Rec_CheckIsPlaying() ? 0 : std::clamp(start, 0, held.count);
        std::int64_t vb = Dso_GetChVbVal(src, nullptr);
        if (vb == 0) vb = 2000;
        *frame = CsvFrame{
            .ch = src,
            .buffer = held.first,
            .bufferPoints = held.count,
            .from = from,
            .points = std::max(std::min(Store_GetAcqDepthLib(), held.count - from), 0),
            .pos = get_dso_address()->ch[src].pos.value,
            .vb = vb,
            .scale = get_dso_group_address()->physical.entry[static_cast<std::size_t>(39 + src)].value,
        };
    }
    TryContinueSysAcq();
    return frame->points > 0;
}

bool Kernel_ReadCSVVolts(const CsvFrame& frame, int at, std::span<float> out)
{
    // Subtracting, rather than adding at to the size, cannot overflow, and the earlier tests keep
    // the difference from going negative before the cast. An empty span at the very end is
    // accepted.
    if (at < 0 || at > frame.points || out.size() > static_cast<std::size_t>(frame.points - at)) return false;
    LockMultRamMutex();
    const ChWave& pair = WChs_GetPauseDispChsAddr()->ch[static_cast<std::size_t>(frame.ch)];
    // The frame holds a bare pointer, so the buffer's address and length are compared under the
    // same lock that covers the reading. On a mismatch out is left untouched.
    const bool same = frame.buffer != nullptr && pair.samples == frame.buffer && GetSingleMemSize() == frame.bufferPoints;
    if (same) {
        // Index into the whole buffer: from 1200 and at 100 make out[0] point 1300.
        const std::int32_t first = frame.from + at;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::int16_t sample = WaveWin_ExportSample(frame.buffer, frame.bufferPoints, frame.buffer,
                                                             first + static_cast<std::int32_t>(i));
            out[i] = Cal_CSVVolts(sample, frame.pos, frame.vb);
        }
    }
    UnlockMultRamMutex();
    return same;
}

const float* GetCSVData(int* count, std::int64_t* scale)
{
    // This outer pause spans finding and reading the frame, so both returns must continue the
    // acquisition.
    TryPauseSysAcq();
    CsvFrame frame;
    if (!Kernel_GetCSVFrame(&frame)) {
        TryContinueSysAcq();
        return nullptr;
    }
    // Read as the export reads it, the TDC value's stand-in included.
    g_CSVData.assign(static_cast<std::size_t>(frame.points), 0.0f);
    // A failed read empties the vector, which makes the count 0 and the result null.
    if (!Kernel_ReadCSVVolts(frame, 0, g_CSVData)) g_CSVData.clear();
    CsvDataLen = static_cast<int>(g_CSVData.size());
    TryContinueSysAcq();
    if (count != nullptr) *count = CsvDataLen;
    if (scale != nullptr) *scale = frame.scale;
    return CsvDataLen > 0 ? g_CSVData.data() : nullptr;
}
