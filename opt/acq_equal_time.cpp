/*
 * Builds one fine trace out of repeated frames whose triggers fell at different places between two
 * sample clocks. Acq_LoginEqualAcq sizes the queue and spreads its reference values,
 * PushEqualAcqQueue stores frames with their TDC values, and DoEqualAcqQueue turns each TDC value
 * into a time shift, merges the samples channel by channel and gives the queued buffers back. The
 * queue, the login marks and the merge sums are file-level state without a lock, so calls on them
 * must not overlap. A separate ring of recent TDC values, emptied at login, supplies minimum,
 * maximum and average.
 */
#include "opt/acq_equal_time.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "init/dso.h"
#include "opt/fpga_event.h"
#include "opt/interpolate.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"

namespace {

EqualAcqQueue m_equalAcqQueue{};
// What the collection was set up for; -1: nothing.
int m_loginTb = -1;
int m_loginFdat = -1;

struct RecycleTdc {
    std::array<std::int32_t, RECYCLE_TDC_LEN> values{};
    int write = 0;
    int read = 0;
    int count = 0;
};
// After wrapping, write equals read both when the ring is empty and when it is full, so count
// alone tells the two apart.
RecycleTdc m_recycleTdc{};

// Frames by window time base: {two channels, one channel}; 0 none.
constexpr std::array<std::array<int, 2>, 8> kFramesByTb{{
    {0, 0}, {0, 50}, {50, 25}, {50, 10}, {20, 5}, {10, 0}, {4, 0}, {2, 0},
}};

MemoryManage& mem() { return *get_memory_manage_address(); }

// Sums and counts of one merge, kept between merges (acquisition thread).
std::vector<std::int32_t> s_sum;
std::vector<std::int32_t> s_hits;

}  // namespace

// Time bases outside the table give 0. The table may ask for more than the cap: time base 2 with
// two channels lists 50 and yields 30, with one channel it yields 25.
int Acq_EqualAcqFramesFor(int windowTb, int singleChannel)
{
    if (windowTb < 0 || windowTb >= static_cast<int>(kFramesByTb.size())) return 0;
    const int n = kFramesByTb[static_cast<std::size_t>(windowTb)][singleChannel ? 1 : 0];
    return std::min(n, EQUAL_ACQ_FRAMES_MAX);
}

// Overwrites the queued buffer pointers without returning them to the pool, so queued frames must
// be given back first, as Acq_LogoutEqualAcq does.
void InitEqualAcqQueue()
{
    m_equalAcqQueue = EqualAcqQueue{};
}

void Acq_LoginEqualAcq()
{
    const int fdat = GetAcqFDAT();
    const int W = Dso_GetWindowTBID();
    const int n = Acq_EqualAcqFramesFor(W, CheckInputIsSingleCh(fdat));
    if (n <= 0) return;
    m_equalAcqQueue.kind = 0;
    const float step = static_cast<float>(37 - 6) / static_cast<float>(n);
    InitEqualAcqQueue();
    // The references are truncated steps from 6 towards 37, which is not reached: 10 frames give a
    // step of 3.1 and the values 6, 9, 12, 15 and so on up to 33.
    for (int i = 0; i < n; ++i) PushEqualAcqQueueRef(static_cast<int>(6.0f + static_cast<float>(i) * step));
    // Storing references advances the same count that indexes frames, so it must go back to 0 here
    // or the first frame would land behind the references.
    PushEqualAcqQueueRefComplete();
    SetEqualAcqQueueSize(n);
    EqualAcqQueue& q = m_equalAcqQueue;
    q.refMin = *std::min_element(q.ref.begin(), q.ref.begin() + n);
    q.refMax = *std::max_element(q.ref.begin(), q.ref.begin() + n);
    q.refStep = step;
    Acq_InitRecycleTdc();
    m_loginTb = W;
    m_loginFdat = fdat;
}

void Acq_LogoutEqualAcq()
{
    if (!CheckEqualAcqQueueIsEmpty()) ReturnEqualAcqQueueBuf();
    // The queue size and references survive a logout; these marks are what stop the old setup from
    // matching a real time base and format.
    m_loginTb = -1;
    m_loginFdat = -1;
}

int Acq_CheckEqualAcqLoggedFor(int windowTb, int fdat)
{
    return m_equalAcqQueue.size > 0 && m_loginTb == windowTb && m_loginFdat == fdat ? 1 : 0;
}

void PushEqualAcqQueue(const ChsWave* chs, int tdc)
{
    EqualAcqQueue& q = m_equalAcqQueue;
    // The bound is the array length, not the collection size. A refused frame is dropped silently,
    // so its buffers remain the caller's to return.
    if (chs == nullptr || q.count < 0 || q.count >= EQUAL_ACQ_QUEUE_LEN) return;
    const auto i = static_cast<std::size_t>(q.count);
    q.chs[i] = *chs;
    q.tdc[i] = tdc;
    ++q.count;
}

int CheckEqualAcqQueueIsFull() { return m_equalAcqQueue.count >= m_equalAcqQueue.size ? 1 : 0; }
int CheckEqualAcqQueueIsEmpty() { return m_equalAcqQueue.count <= 0 ? 1 : 0; }

// Takes the newest frame first and returns a pointer into the queue's own slot, which the next
// push overwrites.
ChsWave* PopEqualAcqQueue()
{
    EqualAcqQueue& q = m_equalAcqQueue;
    if (q.count <= 0) return nullptr;
    --q.count;
    return &q.chs[static_cast<std::size_t>(std::min(q.count, EQUAL_ACQ_QUEUE_LEN - 1))];
}

void ReturnEqualAcqQueueBuf()
{
    while (ChsWave* c = PopEqualAcqQueue()) {
        // The slot is cleared once its buffers are back in the pool, so that no stale pointer to
        // them stays in the queue.
        mem().ReturnChannelCNTBuffToMem(c);
        *c = ChsWave{};
    }
}

void PushEqualAcqQueueRef(int value)
{
    EqualAcqQueue& q = m_equalAcqQueue;
    if (q.count < 0 || q.count >= EQUAL_ACQ_QUEUE_LEN) return;
    q.ref[static_cast<std::size_t>(q.count)] = value;
    ++q.count;
}

void PushEqualAcqQueueRefComplete() { m_equalAcqQueue.count = 0; }

// The count of queued frames selects the reference, so this is the one for the next frame: with 10
// frames wanted and 3 queued it is 15. Once all 10 are queued it reads an unused entry, 0.
int GetEqualAcqQueueRef()
{
    const int i = m_equalAcqQueue.count;
    return i >= 0 && i < EQUAL_ACQ_QUEUE_LEN ? m_equalAcqQueue.ref[static_cast<std::size_t>(i)] : 0;
}

int GetEqualAcqQueueRefMin() { return m_equalAcqQueue.refMin; }
int GetEqualAcqQueueRefMax() { return m_equalAcqQueue.refMax; }
float GetEqualAcqQueueRefStep() { return m_equalAcqQueue.refStep; }
void SetEqualAcqQueueSize(int n) { m_equalAcqQueue.size = std::clamp(n, 0, EQUAL_ACQ_QUEUE_LEN); }
int GetEqualAcqQueueSize() { return m_equalAcqQueue.size; }

// A frame with a TDC value already queued would get the same shift and add no new positions
// between the samples.
int Check_TdcIsValid(int tdc)
{
    const EqualAcqQueue& q = m_equalAcqQueue;
    for (int i = 0; i < q.count && i < EQUAL_ACQ_QUEUE_LEN; ++i)
        if (q.tdc[static_cast<std::size_t>(i)] == tdc) return 0;
    return 1;
}

int Acq_CheckEqualTypeIsTdc() { return m_equalAcqQueue.kind == 0 ? 1 : 0; }
const EqualAcqQueue& Acq_GetEqualAcqQueue() { return m_equalAcqQueue; }

double Acq_EqualFrameShift(int tdc, std::int64_t samplePeriodPs, int clockPeriodPs, std::optional<int> tablePlacePs)
{
    if (samplePeriodPs <= 0) return 0.0;
    const int t = std::clamp(tdc, 0, TDC_STEPS - 1);
    const double ps = tablePlacePs ? static_cast<double>(*tablePlacePs)
                                   : (static_cast<double>(t) + 0.5) * clockPeriodPs / TDC_STEPS;
    return ps / static_cast<double>(samplePeriodPs);
}

bool Acq_MergeFramesByOffset(std::span<const EqualFrame> frames, const InterpParam& p, int bufLen, std::int16_t* out)
{
    const int Q = p.step;
    if (out == nullptr || Q <= 0 || p.lead < 0 || p.lead >= bufLen || p.outCount <= 0) return false;
    const int N = std::min(p.outCount, bufLen - p.lead);
    // Points of a sample's spacing beyond both ends, so that the end points
    // are drawn between samples too.
    const int M = std::min((INTERP_PHASES + Q - 1) / Q + 1, bufLen);
    const int total = N + 2 * M;
    s_sum.assign(static_cast<std::size_t>(total), 0);
    s_hits.assign(static_cast<std::size_t>(total), 0);
    // Output j sits at window position origin + j * pitch (in samples).
    const double pitch = static_cast<double>(Q) / INTERP_PHASES;
    const double perPitch = 1.0 / pitch;
    const double origin = p.startSample + static_cast<double>(p.startPhase) / INTERP_PHASES;
    std::int32_t* const sums = s_sum.data();
    std::int32_t* const counts = s_hits.data();
    for (const EqualFrame& f : frames) {
        if (f.samples == nullptr) continue;
        // Buffer index b is window position b - start - shift.
        const double at0 = static_cast<double>(f.start) + f.shift + origin;
        // The range reaches half a point past the margins, as samples round to the nearest point.
        // Clamping before the cast keeps far-off positions from overflowing int, and a frame
        // wholly outside the window leaves the loop empty.
        const double first = std::ceil(at0 - (M + 0.5) * pitch);
        const double last = std::floor(at0 + (N + M - 0.5) * pitch);
        const int b0 = static_cast<int>(std::clamp(first, 1.0, static_cast<double>(bufLen)));
        const int b1 = static_cast<int>(std::clamp(last, 0.0, static_cast<double>(bufLen - 1)));
        for (int b = b0; b <= b1; ++b) {
            // With start 100, shift 1.68 and origin 20, at0 is 121.68; at a pitch of 0.1 sample,
            // index 122 lies 3.2 points on and counts for point 3, stored M places further along.
            const std::int64_t j = Acq_EqualPointOf(b - at0, pitch, perPitch) + M;
            // Still needed after the range limits: a sample exactly half a point beyond a margin
            // rounds away from zero and lands one place outside the arrays.
            if (j < 0 || j >= total) continue;
            sums[j] += f.samples[b];
            ++counts[j];
        }
    }
    // Whether a sample fell in the window is read from the counts: a flag set
    // in the loop chains each sample to the one before.
    if (std::all_of(counts + M, counts + M + N, [](std::int32_t c) { return c == 0; })) return false;
    Acq_FillEqualPoints(s_sum, s_hits, M, std::span<std::int16_t>(out + p.lead, static_cast<std::size_t>(N)));
    return true;
}

void Acq_FillEqualPoints(std::span<const std::int32_t> sums, std::span<const std::int32_t> counts, int margin,
                         std::span<std::int16_t> out)
{
    const int total = static_cast<int>(std::min(sums.size(), counts.size()));
    const int M = std::clamp(margin, 0, total);
    const int N = std::min(static_cast<int>(out.size()), total - M);
    // Rounds halves away from zero for both signs, so a trace and its mirror image match: 7 over 2
    // hits gives 4, -7 gives -4.
    auto mean = [](int sum, int hits) {
        const int h = hits / 2;
        return sum >= 0 ? (sum + h) / hits : -((h - sum) / hits);
    };
    // Margin points are never written; they only serve as line ends, so that the slope at the
    // edges of the output is right.
    auto put = [&](int j, int v) {
        if (j >= M && j < M + N) out[static_cast<std::size_t>(j - M)] = static_cast<std::int16_t>(v);
    };
    int prev = -1, prevValue = 0;
    for (int j = 0; j < total; ++j) {
        const auto i = static_cast<std::size_t>(j);
        if (counts[i] == 0) continue;
        const int v = mean(sums[i], counts[i]);
        if (prev < 0) {
            for (int k = M; k < j; ++k) put(k, v);  // before the first point: its value
        } else {
            const int d = v - prevValue, span = j - prev;
            // Adding or subtracting half the span rounds to nearest in either direction. From 10
            // to 13 over a span of 4, the points between become 11, 12 and 12.
            for (int k = 1; k < span; ++k) put(prev + k, prevValue + (d * k + (d >= 0 ? span / 2 : -span / 2)) / span);
        }
        put(j, v);
        prev = j;
        prevValue = v;
    }
    for (int k = prev + 1; k < M + N; ++k) put(k, prevValue);
}

int DoEqualAcqQueue(ChsWave* out)
{
    EqualAcqQueue& q = m_equalAcqQueue;
    const int n = std::min(q.count, EQUAL_ACQ_QUEUE_LEN);
    // After a logout there is no stored format, so the present one decides which buffers are
    // borrowed.
    const int fdat = m_loginFdat >= 0 ? m_loginFdat : GetAcqFDAT();
    *out = ChsWave{};
    bool built = false;
    if (Mem_BorrowChsBufs(out, fdat) && n > 0) {
        const HorizPositionEvent& h = *get_horiz_position_event_address();
        const std::int64_t ts = Sync_GetFpgaTs();
        const int clock = FPGA_CheckOneChipIs125MSpsPrev() ? 8000 : 10000;
        // The window was placed for the newest frame with its own table
        // offset; every frame is placed against that one.
        const int lastOffset = Horiz_GetTdcOffsetPs(h.tdc);
        const bool table = Horiz_TdcTableInUse() != 0;
        const int bufLen = GetSingleMemSize();
        std::array<EqualFrame, EQUAL_ACQ_QUEUE_LEN> frames{};
        for (int ch = CHS_CH1; ch <= CHS_CH2; ++ch) {
            if (out->ch[static_cast<std::size_t>(ch)].samples == nullptr) continue;
            for (int k = 0; k < n; ++k) {
                const auto i = static_cast<std::size_t>(k);
                const ChWave& w = q.chs[i].ch[static_cast<std::size_t>(ch)];
                const int tdc = q.tdc[i];
                frames[i] = {w.samples, w.start, Acq_EqualFrameShift(tdc, ts, clock,
                                                                           table ? std::optional<int>(lastOffset - Horiz_GetTdcOffsetPs(tdc))
                                                                                 : std::nullopt)};
            }
            // The merge stands before the || so that it runs for the second channel even when the
            // first has succeeded. One merged channel is enough for success.
            built = Acq_MergeFramesByOffset(std::span(frames.data(), static_cast<std::size_t>(n)), h.win.interp, bufLen,
                                            out->ch[static_cast<std::size_t>(ch)].samples) ||
                    built;
        }
    }
    out->ch[CHS_CH1].start = 0;
    out->ch[CHS_CH2].start = 0;
    // Must follow both merges, because the frame list points straight into the queued buffers.
    ReturnEqualAcqQueueBuf();
    if (built) return 1;
    // Reached also when no sample fell in the window or the queue was empty; the borrowed buffers
    // go back and the caller is left holding none.
    mem().ReturnChannelCNTBuffToMem(out);
    *out = ChsWave{};
    return 0;
}

void Acq_InitRecycleTdc() { m_recycleTdc = RecycleTdc{}; }

void Acq_PushRecycleTdc(int tdc)
{
    RecycleTdc& r = m_recycleTdc;
    r.values[static_cast<std::size_t>(r.write)] = tdc;
    r.write = (r.write + 1) % RECYCLE_TDC_LEN;
    if (r.count == RECYCLE_TDC_LEN) r.read = (r.read + 1) % RECYCLE_TDC_LEN;  // the oldest is overwritten
    else ++r.count;
}

// A stored value of 0 looks the same as an empty ring, so check for empty first where that
// matters.
int Acq_PopRecycleTdc()
{
    RecycleTdc& r = m_recycleTdc;
    if (r.count == 0) return 0;
    const int v = r.values[static_cast<std::size_t>(r.read)];
    r.read = (r.read + 1) % RECYCLE_TDC_LEN;
    --r.count;
    return v;
}

int Acq_CheckRecycleTdcIsFull() { return m_recycleTdc.count == RECYCLE_TDC_LEN ? 1 : 0; }
int Acq_CheckRecycleTdcIsEmpty() { return m_recycleTdc.count == 0 ? 1 : 0; }

namespace {
// Visits the values from oldest to newest without removing them; the index wraps at the end of the
// array.
template <class F>
void each_recycled(F f)
{
    const RecycleTdc& r = m_recycleTdc;
    for (int k = 0; k < r.count; ++k) f(r.values[static_cast<std::size_t>((r.read + k) % RECYCLE_TDC_LEN)]);
}
}  // namespace

int Acq_GetRecycleTdcMin()
{
    int m = 0;
    bool first = true;
    // The first value replaces the starting 0, which would otherwise win over every positive
    // value. An empty ring gives 0.
    each_recycled([&](int v) { m = first ? v : std::min(m, v); first = false; });
    return m;
}

int Acq_GetRecycleTdcMax()
{
    int m = 0;
    bool first = true;
    each_recycled([&](int v) { m = first ? v : std::max(m, v); first = false; });
    return m;
}

int Acq_GetRecycleTdcAvg()
{
    long sum = 0;
    each_recycled([&](int v) { sum += v; });
    // The division drops the fraction, so 10 and 11 average to 10; the count check avoids dividing
    // by zero on an empty ring.
    return m_recycleTdc.count > 0 ? static_cast<int>(sum / m_recycleTdc.count) : 0;
}
