#include "opt/analysis_seams.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/measure_wave.h"

namespace {

uint16_t n_noise = 5;

// Unit texts by kind (0 time, 1 voltage, 2 frequency) and prefix column.
constexpr const char* kUnits[3][6] = {
    {"ps", "ns", "us", "ms", "s", ""},
    {"uV", "mV", "V", "KV", "", ""},
    {"mHz", "Hz", "KHz", "MHz", "GHz", ""},
};

const char* unit_text(int kind, int column)
{
    if (kind < 0 || kind >= 3 || column < 0 || column >= 6) return "";
    return kUnits[kind][column];
}

// Keeps at most size - 1 characters and a terminator.
void put_text(char* text, const std::string& s)
{
    constexpr std::size_t kTextMax = 49;
    const std::size_t len = std::min(s.size(), kTextMax);
    std::memcpy(text, s.data(), len);
    text[len] = '\0';
}

std::string float_to_string(double v, int decimals)
{
    if (v == 0.0) return decimals == 0 ? "0" : "0.0";
    decimals = std::clamp(decimals, 0, 8);
    const bool negative = v < 0;
    if (negative) v = -v;
    for (int i = 0; i < decimals; ++i) v *= 10.0;
    // At most 15 digits: larger magnitudes are cut to the largest such number.
    const double capped = std::min(v, 999999999999999.0);
    char digits[32];
    const int len = std::snprintf(digits, sizeof digits, "%0*lld", decimals + 1, static_cast<long long>(capped));
    std::string out = negative ? "-" : "";
    for (int i = 0; i < len; ++i) {
        if (decimals > 0 && i == len - decimals) out += '.';
        out += digits[i];
    }
    return out;
}

std::mutex m_pageMutex;
MeasurePageTexts m_pageTexts;
std::atomic<int> m_pageRedraws{0};

}  // namespace

int Seam_noi_gen()
{
    const unsigned s = n_noise;
    const unsigned b = ((s >> 10) ^ (s >> 12) ^ (s >> 13) ^ (s >> 15)) & 1u;
    n_noise = static_cast<uint16_t>(((s << 1) & 0xFFFEu) | b);
    return n_noise;
}

void Seam_noi_gen_SetState(int state) { n_noise = static_cast<uint16_t>(state); }

void SeamGetFineTbCtrlRatio(float* ratio)
{
    if (ratio == nullptr) return;
    const int fine = Dso_GetFineTbId();
    if (fine == 0) {
        *ratio = 1.0f;
        return;
    }
    const int tb = Dso_GetWindowTBID();
    const int64_t coarse = GetTimeBaseVal(tb, 0);
    const int64_t current = GetTimeBaseVal(tb, fine);
    *ratio = current > 0 ? static_cast<float>(coarse) / static_cast<float>(current) : 1.0f;
}

int64_t SeamSyncPhyChVoltBase(int ch)
{
    const int c = ch == 1 ? 1 : 0;
    const int64_t value = Dso_GetChVbVal(c, nullptr);
    get_dso_group_address()->physical.entry[static_cast<std::size_t>(39 + c)].value = value;
    return value;
}

void SeamInitMeasurePhysicalEntries(ShowPhysicalParam* table)
{
    if (table == nullptr) return;
    auto set = [table](int from, int to, int kind, int zero, int digits) {
        for (int i = from; i <= to; ++i) {
            PhysicalParam& e = table->entry[static_cast<std::size_t>(i)];
            if (e.digits != 0) continue;
            e.unitKind = kind;
            e.zeroPrefix = zero;
            e.basePrefix = 0;
            e.digits = digits;
        }
    };
    set(23, 29, 0, 4, 4);
    set(32, 38, 0, 4, 4);
    set(39, 40, 1, 2, 3);
    set(56, 60, 1, 2, 3);
    set(62, 67, 1, 2, 3);
    set(75, 75, 2, 1, 4);
}

int Seam_show_physicalparam2(const PhysicalParam* entry, char* text)
{
    if (entry == nullptr || text == nullptr) return 0;
    const int64_t value = entry->value;
    const int n = std::max(entry->digits, 1);
    std::string s = std::to_string(value);
    if (value == 0) {
        put_text(text, s + "." + std::string(static_cast<std::size_t>(n - 1), '0') +
                           unit_text(entry->unitKind, entry->zeroPrefix));
        return 0;
    }
    const std::string sign = value < 0 ? "-" : "";
    std::string digits = value < 0 ? s.substr(1) : s;
    const int L = static_cast<int>(digits.size());
    const int g = (L - 1) / 3;
    const int h = L - 3 * g;
    std::string body;
    int column = entry->basePrefix;
    if (L <= 2) {
        body = digits + "." + std::string(static_cast<std::size_t>(std::max(n - L, 0)), '0');
    } else if (h == 3 && n == 3) {
        body = digits.substr(0, 3);
        column += g;
    } else {
        body = digits.substr(0, static_cast<std::size_t>(h)) + "." + digits.substr(static_cast<std::size_t>(h));
        if (L < n) body += std::string(static_cast<std::size_t>(n - L), '0');
        body = body.substr(0, static_cast<std::size_t>(n + 1));
        column += g;
    }
    put_text(text, sign + body + unit_text(entry->unitKind, column));
    return 0;
}

int Seam_show_physicalparam3(double value, char* text, const char* unit, int digits)
{
    if (text == nullptr) return 0;
    const std::string full = float_to_string(value, 4);
    std::string cut;
    int counted = 0;
    for (char ch : full) {
        if (counted >= digits) break;
        cut += ch;
        if (ch != '.' && ch != '-') ++counted;
    }
    put_text(text, cut + (unit ? unit : ""));
    return 0;
}

int SeamCheck_CHMeasureEnable(int ch)
{
    const DsoSetup* setup = get_dso_address();
    for (const MeasureItemSetup& slot : setup->measureItem)
        if (slot.src.value == ch) return 1;
    return 0;
}

void SeamRedrawMeasurePage()
{
    const DsoSetup* setup = get_dso_address();
    MeasurePageTexts texts;
    for (int slot = 0; slot < MEASURE_SLOT_CNT; ++slot) {
        char text[MEASURE_TEXT_SIZE] = {};
        const MeasureItemSetup& item = setup->measureItem[slot];
        Get_MenuMeasureWave(item.item.value, text, item.src.value);
        texts[static_cast<std::size_t>(slot)] = text;
    }
    {
        std::lock_guard lock(m_pageMutex);
        m_pageTexts = texts;
    }
    ++m_pageRedraws;
}

MeasurePageTexts SeamLastMeasurePageTexts()
{
    std::lock_guard lock(m_pageMutex);
    return m_pageTexts;
}

int SeamMeasurePageRedrawCount() { return m_pageRedraws.load(); }
