#include "opt/math_opt.h"

#include <array>
#include <cstddef>

#include "init/dso.h"

namespace {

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
    for (std::size_t i = N; i-- > 0;)
        if (table[i] <= value) return table[i];
    return table[0];
}

}  // namespace

int Math_GetWaveScale(std::int64_t* scale)
{
    const int function = Dso_GetMathType();
    if (scale == nullptr) return function;
    const std::int64_t v1 = Dso_GetChVbVal(DSO_CH1, nullptr);
    const std::int64_t v2 = Dso_GetChVbVal(DSO_CH2, nullptr);
    switch (function) {
    case 0:
    case 1:
    case 2: *scale = scale_at_most(m_aiMathAddScale, v1 + v2); break;
    case kMathMultiply: *scale = scale_at_most(m_aiMathMulScale, (v1 / 1000) * (v2 / 1000)); break;
    case 4:
    case 5: *scale = m_aiMathAddScale[8]; break;  // the divisions show 1 V
    case kMathFft:
    default: break;
    }
    return function;
}
void Math_AdjustWaveScale(int) {}
