#include "opt/interpolate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "init/dso.h"
#include "opt/mem_manage.h"
#include "opt/wave_soft_event.h"

namespace {

InterpolateEvent* m_interp = nullptr;

// The work buffer holds the window from 16 samples before its first sample.
constexpr int kLeadIn = 16;
// One kernel row in sample order: x[-16] .. x[15].
constexpr int kRow = 32;
constexpr int kRowFirst = -16;

std::array<std::int16_t, INTERP_WORK_LEN> tmpInBuf{};
std::array<std::int16_t, INTERP_WORK_LEN> tmpOutBuf{};

struct Kernels {
    InterpKernelTable left{};
    InterpKernelTable right{};
    // The same weights in sample order for one contiguous dot product: entry j
    // weighs x[j - 16] (entries 0 and 1 are 0). Each weight w = 2 hi + lo with
    // hi and lo 16-bit, so the products are 16 x 16 bits and vectorise as such.
    alignas(64) std::array<std::array<std::int16_t, kRow>, INTERP_PHASES> hi{};
    alignas(64) std::array<std::array<std::int16_t, kRow>, INTERP_PHASES> lo{};
};

double sinc(double x)
{
    if (x == 0.0) return 1.0;
    const double a = std::numbers::pi * x;
    return std::sin(a) / a;
}

std::int32_t q16(double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); }

const Kernels& kernels()
{
    static const Kernels k = [] {
        Kernels t;
        for (int p = 1; p < INTERP_PHASES; ++p) {
            const double f = static_cast<double>(p) / INTERP_PHASES;
            auto& l = t.left[static_cast<std::size_t>(p)];
            auto& r = t.right[static_cast<std::size_t>(p)];
            for (int k = 0; k < 30; ++k) {
                l[static_cast<std::size_t>(k)] = q16(sinc(k + f));
                r[static_cast<std::size_t>(k)] = q16(sinc(k + 1 - f));
            }
            std::array<std::int32_t, kRow> row{};
            for (int k = 0; k < INTERP_HALF_TAPS; ++k) {
                row[static_cast<std::size_t>(-kRowFirst - k)] = l[static_cast<std::size_t>(k)];
                row[static_cast<std::size_t>(-kRowFirst + 1 + k)] = r[static_cast<std::size_t>(k)];
            }
            for (int j = 0; j < kRow; ++j) {
                const std::int32_t w = row[static_cast<std::size_t>(j)];
                const std::int32_t h = w >> 1;  // floor: w = 2h + (0 or 1)
                DSO_CHECK(h >= -32768 && h <= 32767);
                t.hi[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)] = static_cast<std::int16_t>(h);
                t.lo[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)] = static_cast<std::int16_t>(w - 2 * h);
            }
        }
        return t;
    }();
    return k;
}

// Q16 to a sample, halves away from zero. The sum is taken modulo 2^32 as the
// 32-bit accumulator of the kernel defines it; real windows stay far inside.
std::int16_t round_q16(std::uint32_t acc)
{
    const auto a = static_cast<std::int32_t>(acc);
    const std::int32_t r = a >= 0 ? (a + 0x8000) >> 16 : -((0x8000 - static_cast<std::int64_t>(a)) >> 16);
    return static_cast<std::int16_t>(r);
}

// sum over j of w[j] x[j - 16], modulo 2^32 as the kernel's 32-bit accumulator.
std::int16_t dot(const Kernels& k, int p, const std::int16_t* x)
{
    const std::int16_t* h = k.hi[static_cast<std::size_t>(p)].data();
    const std::int16_t* l = k.lo[static_cast<std::size_t>(p)].data();
    const std::int16_t* v = x + kRowFirst;
    // Each product fits 32 bits; the sums wrap as the 32-bit accumulator does.
    std::uint32_t a = 0, b = 0;
    for (int j = 0; j < kRow; ++j) {
        a += static_cast<std::uint32_t>(static_cast<std::int32_t>(h[j]) * v[j]);
        b += static_cast<std::uint32_t>(static_cast<std::int32_t>(l[j]) * v[j]);
    }
    return round_q16(2u * a + b);
}

const InterpParam& params()
{
    if (m_interp != nullptr && m_interp->pParam != nullptr) return *m_interp->pParam;
    return e_wav_soft.horiz.win.interp;
}

// One channel of the set: the window's samples less their mean into the work
// buffer (samples outside the acquired buffer read as the mean), the outputs
// into out from index lead, the mean added back.
void interpolate_channel(std::int16_t* out, const ChWave& in, const InterpParam& p, int bufLen)
{
    const int Q = p.step;
    int N = p.outCount;
    if (Q <= 0 || N <= 0 || p.lead < 0 || p.startPhase < 0 || p.lead >= bufLen) return;
    // Inside the output buffer and the work buffers.
    N = std::min({N, bufLen - p.lead, INTERP_WORK_LEN});
    // The last output's sample must leave its 15 right-hand samples in the work buffer.
    const std::int64_t maxReach = INTERP_WORK_LEN - kLeadIn - INTERP_HALF_TAPS - 1;
    const std::int64_t fit = (maxReach * INTERP_PHASES - p.startPhase) / Q + 1;
    if (fit <= 0) return;
    N = static_cast<int>(std::min<std::int64_t>(N, fit));
    const std::int64_t reach = (static_cast<std::int64_t>(p.startPhase) + std::int64_t{N - 1} * Q) / INTERP_PHASES;
    const int span = static_cast<int>(reach) + kLeadIn + INTERP_HALF_TAPS + 1;

    const std::int64_t first = std::int64_t{in.start} + p.startSample;  // window's first sample in the buffer
    const std::int64_t lo = std::clamp<std::int64_t>(first, 0, bufLen);
    const std::int64_t hi = std::clamp<std::int64_t>(first + std::max(p.winSamples, 1), 0, bufLen);
    const int m = hi > lo ? CalculateAvg(in.samples + lo, static_cast<int>(hi - lo)) : 0;

    const std::int64_t from = first - kLeadIn;
    for (int j = 0; j < span; ++j) {
        const std::int64_t at = from + j;
        tmpInBuf[static_cast<std::size_t>(j)] =
            (at >= 0 && at < bufLen) ? static_cast<std::int16_t>(in.samples[at] - m) : std::int16_t{0};
    }
    WData_Interpolate(tmpOutBuf.data(), tmpInBuf.data() + kLeadIn, Q, N, p.startPhase);
    VerticMovWave(out + p.lead, tmpOutBuf.data(), m, N);
}

}  // namespace

int link_interpolate_event(InterpolateEvent* table)
{
    m_interp = table;
    table->ChsInterpolate = WData_ChsInterpolate;
    (void)kernels();
    return 0;
}

InterpolateEvent* get_insert_event_address()
{
    // Used before its link: a fatal internal check.
    DSO_CHECK(m_interp != nullptr);
    return m_interp;
}

const InterpKernelTable& Interp_SaL() { return kernels().left; }
const InterpKernelTable& Interp_SaR() { return kernels().right; }

int CheckInterpolateOn()
{
    // Written per frame by the acquisition thread, read by the display thread.
    return m_interp != nullptr ? Dso_LoadWord(m_interp->on) : 0;
}

std::int16_t Interpolate(const std::int16_t* x, int p)
{
    return dot(kernels(), p, x);
}

void WData_Interpolate(std::int16_t* out, const std::int16_t* in, int Q, int N, int P0)
{
    DSO_CHECK(((void*)0) != out);
    DSO_CHECK(((void*)0) != in);
    const Kernels& k = kernels();
    int i = 0;
    int p = P0;
    for (int j = 0; j < N; ++j) {
        while (p >= INTERP_PHASES) {
            ++i;
            p -= INTERP_PHASES;
        }
        out[j] = p == 0 ? in[i] : dot(k, p, in + i);
        p += Q;
    }
}

int CalculateAvg(const std::int16_t* samples, int n)
{
    if (samples == nullptr || n <= 0) return 0;
    std::int64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += samples[i];
    const std::int64_t h = n / 2;
    return static_cast<int>(sum >= 0 ? (h + sum) / n : -((h - sum) / n));
}

void VerticMovWave(std::int16_t* dst, const std::int16_t* src, int add, int n)
{
    for (int j = 0; j < n; ++j) dst[j] = static_cast<std::int16_t>(src[j] + add);
}

void WData_ChsInterpolate(ChsWave* out, const ChsWave* in)
{
    const InterpParam p = params();
    const int bufLen = GetSingleMemSize();
    if (p.outCount > 0 && bufLen > 0) {
        for (int ch = CHS_CH1; ch <= CHS_CH2; ++ch) {
            const ChWave& src = in->ch[static_cast<std::size_t>(ch)];
            if (src.samples == nullptr) continue;
            std::int16_t* dst = out->ch[static_cast<std::size_t>(ch)].samples;
            DSO_CHECK(((void*)0) != dst);
            interpolate_channel(dst, src, p, bufLen);
        }
    }
    out->ch[CHS_CH1].start = 0;
    out->ch[CHS_CH2].start = 0;
}
