#include "opt/average_opt.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/register_run_queue.h"
#include "opt/wave_soft_event.h"

namespace {

AverageEvent* m_avg = nullptr;
std::mutex m_mutexPthAvgOpt;

std::array<std::array<ChWave, MULT_FRAMES_MAX>, CHS_COUNT> s_aCh{};
AvgArray s_averageArray{};
AvgArray s_interpolateAvgArray{};

// The running sums of CH1 and CH2, one per sample of a pool buffer.
std::array<std::vector<std::int32_t>, 2> s_AvgArraySum;
// The sum positions each held frame of the averaging ring added, per channel
// and slot, so that dropping it takes back exactly what it gave.
struct Added {
    std::int32_t from = 0;
    std::int32_t to = 0;
};
std::array<std::array<Added, MULT_FRAMES_MAX>, 2> s_added{};

AverageEvent& ev() { return m_avg != nullptr ? *m_avg : e_wav_soft.average; }

void set_on(int v) { Dso_StoreWord(ev().on, v); }

int next(int i) { return i >= MULT_FRAMES_MAX - 1 ? 0 : i + 1; }

// The window the sums and outputs cover: the displayed window's valid part.
void window(int* w, int* L)
{
    const HorizDispWin& win = ev().pWindow != nullptr ? *ev().pWindow : e_wav_soft.horiz.win;
    *w = win.validHead;
    *L = win.validLength;
}

// The window positions [from, to) a frame with start index `start` can give:
// inside the sums and inside the frame's buffer.
Added clip(int w, int L, std::int32_t start, int len)
{
    const std::int64_t lo = std::max<std::int64_t>({std::int64_t{w}, 0, -std::int64_t{start}});
    const std::int64_t hi = std::min<std::int64_t>({std::int64_t{w} + L, len, std::int64_t{len} - start});
    if (hi <= lo) return {};
    return {static_cast<std::int32_t>(lo), static_cast<std::int32_t>(hi)};
}

bool sums_ready(int len)
{
    return len > 0 && static_cast<int>(s_AvgArraySum[0].size()) == len && static_cast<int>(s_AvgArraySum[1].size()) == len;
}

void zero_sums()
{
    for (auto& s : s_AvgArraySum) std::fill(s.begin(), s.end(), 0);
}

void size_sums()
{
    const auto len = static_cast<std::size_t>(std::max(GetSingleMemSize(), 0));
    for (auto& s : s_AvgArraySum) s.assign(len, 0);
}

void release_sums()
{
    for (auto& s : s_AvgArraySum) std::vector<std::int32_t>().swap(s);
}

// Adds (sign +1) or takes back (-1) one frame's channel over its recorded range.
void apply(int c, const ChWave& frame, const Added& r, int sign)
{
    if (frame.samples == nullptr || r.to <= r.from) return;
    std::int32_t* sum = s_AvgArraySum[static_cast<std::size_t>(c)].data() + r.from;
    const std::int16_t* in = frame.samples + frame.start + r.from;
    const int n = r.to - r.from;
    if (sign > 0) Avg_ChDataAdd(sum, in, n);
    else Avg_ChDataDec(sum, in, n);
}

// The averages of the window into buf (start index 0).
void write_average(int c, std::int16_t* buf, int w, int L, int len, int n)
{
    const Added r = clip(w, L, 0, len);
    if (r.to > r.from) Avg_ChDataAvg(buf + r.from, s_AvgArraySum[static_cast<std::size_t>(c)].data() + r.from, r.to - r.from, n);
}

// One channel of a frame coming in while the oldest frame leaves: its sums
// take the new samples over `add` and give back the oldest's over `drop`, and
// buf gets the averages of the window over `count` frames. Where both ranges
// meet one pass does all three; the rest of each range goes on its own first.
// buf is not one of the frames' buffers.
void replace_and_average(int c, const ChWave& frame, const Added& add, const ChWave& oldest, const Added& drop,
                         std::int16_t* buf, int w, int L, int len, int count)
{
    const std::int32_t from = std::max(add.from, drop.from), to = std::min(add.to, drop.to);
    if (frame.samples == nullptr || oldest.samples == nullptr || to <= from) {
        apply(c, frame, add, +1);
        apply(c, oldest, drop, -1);
        write_average(c, buf, w, L, len, count);
        return;
    }
    apply(c, frame, {add.from, from}, +1);
    apply(c, frame, {to, add.to}, +1);
    apply(c, oldest, {drop.from, from}, -1);
    apply(c, oldest, {to, drop.to}, -1);
    std::int32_t* sum = s_AvgArraySum[static_cast<std::size_t>(c)].data();
    Avg_ChDataReplaceAvg(sum + from, buf + from, frame.samples + frame.start + from, oldest.samples + oldest.start + from,
                         to - from, count);
    const Added r = clip(w, L, 0, len);
    std::int32_t* sums = s_AvgArraySum[static_cast<std::size_t>(c)].data();
    if (from > r.from) Avg_ChDataAvg(buf + r.from, sums + r.from, from - r.from, count);
    if (r.to > to) Avg_ChDataAvg(buf + to, sums + to, r.to - to, count);
}

// Pushes the pair on the averaging ring, recording its added ranges.
int push_with_ranges(ChsWave* pair, const std::array<Added, 2>& ranges)
{
    const int slot = s_averageArray.writeIdx;
    if (!Avg_ArrayPush(&s_averageArray, pair)) return 0;
    for (int c = 0; c < 2; ++c) s_added[static_cast<std::size_t>(c)][static_cast<std::size_t>(slot)] = ranges[static_cast<std::size_t>(c)];
    return 1;
}

}  // namespace

// ---- rings -----------------------------------------------------------------------------

void Avg_InitArray(AvgArray* a)
{
    const int n = Dso_GetAvgTimes();
    a->size = a->size2 = n;
    a->count = a->writeIdx = a->readIdx = 0;
}

void Avg_ClearArray(AvgArray* a)
{
    if (a->slots == nullptr) return;
    for (int c = 0; c < 2; ++c)
        for (auto& e : (*a->slots)[static_cast<std::size_t>(c)]) e.samples = nullptr;
}

int Avg_ArrayPush(AvgArray* a, ChsWave* pair)
{
    if (a->slots == nullptr || a->count >= MULT_FRAMES_MAX) return 0;
    for (int c = 0; c < 2; ++c) {
        auto& slot = (*a->slots)[static_cast<std::size_t>(c)][static_cast<std::size_t>(a->writeIdx)];
        slot = pair->ch[static_cast<std::size_t>(c)];
        pair->ch[static_cast<std::size_t>(c)].samples = nullptr;
    }
    a->writeIdx = next(a->writeIdx);
    ++a->count;
    return 1;
}

int Avg_ArrayPop(AvgArray* a, ChsWave* pair)
{
    if (a->slots == nullptr || a->count <= 0) {
        pair->ch[CHS_CH1].samples = nullptr;
        pair->ch[CHS_CH2].samples = nullptr;
        return 0;
    }
    for (int c = 0; c < 2; ++c) {
        auto& slot = (*a->slots)[static_cast<std::size_t>(c)][static_cast<std::size_t>(a->readIdx)];
        pair->ch[static_cast<std::size_t>(c)] = slot;
        slot.samples = nullptr;
    }
    a->readIdx = next(a->readIdx);
    --a->count;
    return 1;
}

int Avg_ArrayPopAndReturnMem(AvgArray* a)
{
    ChsWave pair{};
    const int popped = Avg_ArrayPop(a, &pair);
    Avg_ReturnChsBuf(&pair);
    return popped;
}

void Avg_ResetArray(AvgArray* a)
{
    while (Avg_ArrayPopAndReturnMem(a)) {
    }
    Avg_ClearArray(a);
}

int Avg_GetArrayNData(const AvgArray* a) { return a->count; }
int Avg_GetArraySize(const AvgArray* a) { return a->size; }
int Avg_CheckArrayEmpty(const AvgArray* a) { return a->count <= 0 ? 1 : 0; }
int Avg_CheckArrayFull(const AvgArray* a) { return a->count >= a->size ? 1 : 0; }
AvgArray* GetInterpolateAvgArray() { return &s_interpolateAvgArray; }

void Avg_ReturnChsBuf(ChsWave* pair)
{
    for (int c = 0; c < 2; ++c) {
        ChWave& w = pair->ch[static_cast<std::size_t>(c)];
        if (w.samples != nullptr) ReturnBufToMem(w.samples);
        w.samples = nullptr;
    }
}

// ---- kernels ---------------------------------------------------------------------------

void Avg_ChDataAdd(std::int32_t* sum, const std::int16_t* in, int n)
{
    if (in == nullptr) Dso_FatalStop("((void *)0) != pt_in", "opt/average_opt", 312, __func__);
    if (sum == nullptr) Dso_FatalStop("((void *)0) != pt_sum", "opt/average_opt", 313, __func__);
    for (int k = 0; k < n; ++k) sum[k] += in[k];
}

void Avg_ChDataDec(std::int32_t* sum, const std::int16_t* in, int n)
{
    if (in == nullptr) Dso_FatalStop("((void *)0) != pt_in", "opt/average_opt", 321, __func__);
    if (sum == nullptr) Dso_FatalStop("((void *)0) != pt_sum", "opt/average_opt", 322, __func__);
    for (int k = 0; k < n; ++k) sum[k] -= in[k];
}

void Avg_ChDataReplaceAvg(std::int32_t* sum, std::int16_t* out, const std::int16_t* in, const std::int16_t* old, int n,
                          int count)
{
    if (in == nullptr || old == nullptr) Dso_FatalStop("((void *)0) != pt_in", "opt/average_opt", 312, __func__);
    if (sum == nullptr) Dso_FatalStop("((void *)0) != pt_sum", "opt/average_opt", 313, __func__);
    if (out == nullptr) Dso_FatalStop("((void *)0) != pt_average", "opt/average_opt", 333, __func__);
    if (count <= 0) return;
    const int r = Dso_CheckAvgsScale(count);
    if (r > 0) {
        // Half away from zero as the magnitude rounded up and the sign put
        // back: fewer steps a lane than choosing between the two roundings.
        const std::int32_t h = 1 << (r - 1);
        for (int k = 0; k < n; ++k) {
            const std::int32_t s = sum[k] += in[k] - old[k];
            const std::int32_t sign = s >> 31, q = (std::abs(s) + h) >> r;
            out[k] = static_cast<std::int16_t>((q ^ sign) - sign);
        }
    } else {
        const std::int32_t h = count / 2;
        for (int k = 0; k < n; ++k) {
            const std::int32_t s = sum[k] += in[k] - old[k];
            out[k] = static_cast<std::int16_t>(s >= 0 ? (s + h) / count : (s - h) / count);
        }
    }
}

void Avg_ChDataAvg(std::int16_t* out, const std::int32_t* sum, int n, int count)
{
    if (out == nullptr) Dso_FatalStop("((void *)0) != pt_average", "opt/average_opt", 333, __func__);
    if (sum == nullptr) Dso_FatalStop("((void *)0) != pt_sum", "opt/average_opt", 334, __func__);
    if (count <= 0) return;
    const int r = Dso_CheckAvgsScale(count);
    if (r > 0) {
        const std::int32_t h = 1 << (r - 1);
        for (int k = 0; k < n; ++k) {
            const std::int32_t s = sum[k];
            out[k] = static_cast<std::int16_t>(s >= 0 ? (s + h) >> r : -((h - s) >> r));
        }
    } else {
        const std::int32_t h = count / 2;
        for (int k = 0; k < n; ++k) {
            const std::int32_t s = sum[k];
            out[k] = static_cast<std::int16_t>(s >= 0 ? (s + h) / count : (s - h) / count);
        }
    }
}

// ---- control ---------------------------------------------------------------------------

int link_wave_average_event(AverageEvent* table)
{
    m_avg = table;
    table->AverageLogin = Avg_AverageLogin;
    table->AverageLogout = Avg_AverageLogout;
    table->AvgArrayAddAndAvg = Avg_AvgArrayAddAndAvg;
    Avg_Init();
    return 0;
}

AverageEvent* get_average_event_address()
{
    // Used before its link: a fatal internal check.
    DSO_CHECK(m_avg != nullptr);
    return m_avg;
}

void Avg_Init()
{
    release_sums();
    s_averageArray = AvgArray{};
    s_averageArray.slots = &s_aCh;
    s_interpolateAvgArray = AvgArray{};
    s_interpolateAvgArray.slots = &dso_group.cable.historyStack.frames;
    // Empty rings; their depth is taken from the setup at login.
}

int Avg_AverageLogin()
{
    std::lock_guard lock(m_mutexPthAvgOpt);
    Mem_SetSingleFrameWaveCnt(1);
    set_on(1);
    // A ring that still holds frames gives them back rather than losing them.
    Avg_ResetArray(&s_averageArray);
    Avg_ResetArray(&s_interpolateAvgArray);
    Avg_InitArray(&s_averageArray);
    Avg_InitArray(&s_interpolateAvgArray);
    size_sums();
    return 0;
}

int Avg_AverageLogout()
{
    std::lock_guard lock(m_mutexPthAvgOpt);
    set_on(0);
    Mem_CalcSingleFrameWaveCnt();
    Avg_ResetArray(&s_averageArray);
    release_sums();
    Avg_ResetArray(&s_interpolateAvgArray);
    return 0;
}

int Sync_FlushAvgOpt()
{
    if (CheckAvgOptOn() != 1) return 0;
    TryPauseSysAcq();
    Avg_AverageLogout();
    Avg_AverageLogin();
    TryContinueSysAcq();
    return 1;
}

namespace {
int flush_job(int a)
{
    Sync_FlushAvgOpt();
    return a;
}
}  // namespace

void Avg_PostFlush()
{
    if (CheckAvgOptOn() == 1) LoginAvgLoginQueue(flush_job);
}

int CheckAvgOptOn() { return Dso_LoadWord(ev().on); }
void EnableAvgOpt() { set_on(1); }
void CancelAvgOpt() { set_on(0); }
void LockAvgOptMutex() { m_mutexPthAvgOpt.lock(); }
void UnlockAvgOptMutex() { m_mutexPthAvgOpt.unlock(); }

void Avg_AvgArrayAddAndAvg(ChsWave* out, ChsWave* in)
{
    std::lock_guard lock(m_mutexPthAvgOpt);
    const int len = GetSingleMemSize();
    if (!sums_ready(len)) return;  // not logged in for this pool: the frame passes as it is
    int w = 0, L = 0;
    window(&w, &L);
    const int N = s_averageArray.size;
    const ChsWave frame = *in;  // the ring takes in's buffers
    std::array<bool, 2> take{};
    std::array<Added, 2> ranges{};
    for (int c = 0; c < 2; ++c) {
        const ChWave& f = frame.ch[static_cast<std::size_t>(c)];
        take[static_cast<std::size_t>(c)] = f.samples != nullptr;
        if (take[static_cast<std::size_t>(c)]) ranges[static_cast<std::size_t>(c)] = clip(w, L, f.start, len);
    }
    if (!take[0] && !take[1]) return;
    // When N are held the oldest leaves; its buffers take the new averages.
    ChsWave oldest{};
    std::array<Added, 2> dropped{};
    if (s_averageArray.count >= N) {
        const auto slot = static_cast<std::size_t>(s_averageArray.readIdx);
        for (int c = 0; c < 2; ++c) dropped[static_cast<std::size_t>(c)] = s_added[static_cast<std::size_t>(c)][slot];
        Avg_ArrayPop(&s_averageArray, &oldest);
    }
    push_with_ranges(in, ranges);
    const int n = s_averageArray.count;
    for (int c = 0; c < 2; ++c) {
        const auto u = static_cast<std::size_t>(c);
        ChWave& old = oldest.ch[u];
        if (!take[u]) {
            apply(c, old, dropped[u], -1);
            if (old.samples != nullptr) ReturnBufToMem(old.samples);
            continue;
        }
        // A fresh buffer lets one pass read the oldest samples while it writes
        // the averages; without a spare one the oldest frame's buffer takes
        // them after its samples left the sums.
        std::int16_t* buf = RequestBuffFromMem();
        if (buf != nullptr) {
            replace_and_average(c, frame.ch[u], ranges[u], old, dropped[u], buf, w, L, len, n);
            if (old.samples != nullptr) ReturnBufToMem(old.samples);
        } else {
            buf = old.samples;
            if (buf == nullptr) Dso_FatalStop("((void *)0) != pt_average", "opt/average_opt", 469, __func__);
            apply(c, frame.ch[u], ranges[u], +1);
            apply(c, old, dropped[u], -1);
            write_average(c, buf, w, L, len, n);
        }
        buf[0] = frame.ch[u].samples[0];  // the frame's TDC word
        out->ch[u] = {buf, 0};
    }
}

void Avg_AvgArraySumAndAvg(ChsWave* set)
{
    std::lock_guard lock(m_mutexPthAvgOpt);
    const int len = GetSingleMemSize();
    const int n = s_averageArray.count;
    if (n <= 0 || !sums_ready(len)) return;
    int w = 0, L = 0;
    window(&w, &L);
    zero_sums();
    for (int i = 0; i < n; ++i) {
        ChsWave pair{};
        Avg_ArrayPop(&s_averageArray, &pair);
        std::array<Added, 2> ranges{};
        for (int c = 0; c < 2; ++c) {
            const ChWave& f = pair.ch[static_cast<std::size_t>(c)];
            if (f.samples == nullptr || set->ch[static_cast<std::size_t>(c)].samples == nullptr) continue;
            ranges[static_cast<std::size_t>(c)] = clip(w, L, f.start, len);
            apply(c, f, ranges[static_cast<std::size_t>(c)], +1);
        }
        push_with_ranges(&pair, ranges);
    }
    for (int c = 0; c < 2; ++c) {
        ChWave& d = set->ch[static_cast<std::size_t>(c)];
        if (d.samples == nullptr) continue;
        write_average(c, d.samples, w, L, len, n);
        d.start = 0;
    }
}

int Avg_AvgArrayAdd(ChsWave* pair)
{
    std::lock_guard lock(m_mutexPthAvgOpt);
    return push_with_ranges(pair, {});
}

void Avg_InitAvgArray()
{
    std::lock_guard lock(m_mutexPthAvgOpt);
    Avg_ResetArray(&s_averageArray);
    Avg_InitArray(&s_averageArray);
    zero_sums();
}

void Avg_ClrAllBuf()
{
    std::lock_guard lock(m_mutexPthAvgOpt);
    for (AvgArray* a : {&s_averageArray, &s_interpolateAvgArray}) {
        Avg_ClearArray(a);
        a->count = a->writeIdx = a->readIdx = 0;
    }
    // Sums for the new buffer length while averaging runs.
    if (CheckAvgOptOn() == 1) size_sums();
    else release_sums();
}

void Avg_CleanUpParam() { Avg_ClrAllBuf(); }
