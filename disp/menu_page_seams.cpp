// Stand-ins the menu pages read until the acquire menu, the math module and
// the digital filter exist (see the header for each default).
#include "disp/menu_page_seams.h"

#include <array>
#include <atomic>

#include "init/dso.h"

namespace {

// Loads and stores are atomic, so the setter and the getter may run on different threads without a
// data race.
std::atomic<int> m_acqSpsTypeDisp{0};

constexpr int kAverageMode = 2;
constexpr int kMathMultiply = 3;
constexpr int kMathFft = 6;

// Microvolts per division for add, subtract and divide.
constexpr std::array<std::int64_t, 21> m_aiMathAddScale{
    2000,      5000,      10000,      20000,      50000,      100000,     200000,
    500000,    1000000,   2000000,    5000000,    10000000,   20000000,   50000000,
    100000000, 200000000, 500000000,  1000000000, 2000000000, 5000000000, 10000000000,
};
// Square millivolts per division for multiply: the 1-2-5 series from 2 on.
constexpr std::array<std::int64_t, 40> m_aiMathMulScale = [] {
    // Entry i is steps[i % 3] times the decade: 2, 5, 10, then 20, 50, 100. Entry 17 is 10 * 10^5
    // and entry 39 is 2 * 10^13, well inside 64 bits.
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

// The largest entry not above value, or entry 0 when none is.
template <std::size_t N>
std::int64_t scale_at_most(const std::array<std::int64_t, N>& table, std::int64_t value)
{
    // Walks down from the top, so the table must ascend. The test reads the index before the
    // decrement, which keeps the unsigned index from wrapping inside the body. In the add table
    // 700000 gives 500000, while 1500 gives entry 0, 2000, which is above the value.
    for (std::size_t i = N; i-- > 0;)
        if (table[i] <= value) return table[i];
    return table[0];
}

bool long_record_blocked_by_traces()
{
    return CheckChWaveShow(DSO_CH_MATH) != 0 || (CheckChWaveShow(DSO_CH1) != 0 && CheckChWaveShow(DSO_CH2) != 0) ||
           CheckIsModeXY() != 0;
}

// The undivided sample clock: 100 MS/s.
constexpr std::int64_t kSamplePeriodPs = 10000;

double corner_frequency(int id)
{
    if (id < 0) return -1.0;
    // 10^12 ps over 10000 ps is 10^8 samples per second, so one step is 500000 Hz: id 0 gives 500
    // kHz and id 9 gives 5 MHz.
    const std::int64_t rate = 1000000000000LL / kSamplePeriodPs;
    return (static_cast<double>(id) + 1.0) * (static_cast<double>(rate) / 200.0);
}

}  // namespace

int MenuSeam_GetAcqSpsTypeDisp() { return m_acqSpsTypeDisp.load(); }
void MenuSeam_SetAcqSpsTypeDisp(int type) { m_acqSpsTypeDisp.store(type); }

int MenuSeam_CheckAvgTimesValidByDepth(int depthId, int avgId)
{
    // Depth ids outside 0 to 2, negative ones included, refuse averaging whatever the average id.
    switch (depthId) {
    case 0: return 1;
    case 1: return avgId <= 3 ? 1 : 0;
    case 2: return avgId <= 2 ? 1 : 0;
    default: return 0;
    }
}

int MenuSeam_CheckStoreDepth512KValid() { return Dso_GetAcqMode() == kAverageMode ? 0 : 1; }

int MenuSeam_CheckStoreDepth1MValid()
{
    if (long_record_blocked_by_traces() || Dso_GetWindowTBID() == 15) return 0;
    return Dso_GetAcqMode() == kAverageMode ? 0 : 1;
}

int MenuSeam_CheckStoreDepth2MValid()
{
    if (long_record_blocked_by_traces() || Dso_GetWindowTBID() == 16) return 0;
    if (get_dso_address()->acqStoreDepth.max <= 4) return 0;
    return Dso_GetAcqMode() == kAverageMode ? 0 : 1;
}

int MenuSeam_MathGetWaveScale(std::int64_t* scale)
{
    const int function = Dso_GetMathType();
    // A null pointer is a valid way to ask for the function alone.
    if (scale == nullptr) return function;
    const std::int64_t v1 = Dso_GetChVbVal(DSO_CH1, nullptr);
    const std::int64_t v2 = Dso_GetChVbVal(DSO_CH2, nullptr);
    switch (function) {
    case 0:
    case 1:
    case 2: *scale = scale_at_most(m_aiMathAddScale, v1 + v2); break;
    // Each factor is cut to whole millivolts before the product: 500000 and 500000 give 500 * 500
    // = 250000, shown as 200000. A factor from 0 to 999 counts as 0, and the result is then entry
    // 0, 2.
    case kMathMultiply: *scale = scale_at_most(m_aiMathMulScale, (v1 / 1000) * (v2 / 1000)); break;
    case 4:
    case 5: *scale = m_aiMathAddScale[8]; break;  // the divisions show 1 V
    // Nothing is written here, so a caller that reads *scale whatever the function must set it
    // beforehand.
    case kMathFft:
    default: break;
    }
    return function;
}

int MenuSeam_GetCurFilterType() { return get_dso_address()->filterType.value; }

double MenuSeam_GetFilterUpFreq()
{
    const DsoSetup* d = get_dso_address();
    switch (d->filterType.value) {
    case 1: return corner_frequency(d->filter1UpFreqId.value);
    case 2: return -1.0;  // a high pass has no upper corner
    case 3: return corner_frequency(d->filter3UpFreqId.value);
    case 4: return corner_frequency(d->filter4UpFreqId.value);
    // A type outside 1 to 4 answers as id 0, 500 kHz, here and in the lower corner, not as -1.0.
    default: return corner_frequency(0);
    }
}

double MenuSeam_GetFilterDownFreq()
{
    const DsoSetup* d = get_dso_address();
    switch (d->filterType.value) {
    case 1: return -1.0;  // a low pass has no lower corner
    case 2: return corner_frequency(d->filter2DownFreqId.value);
    case 3: return corner_frequency(d->filter3DownFreqId.value);
    case 4: return corner_frequency(d->filter4DownFreqId.value);
    default: return corner_frequency(0);
    }
}
