// Physical-value formatting: descriptor table and the readout formatters.
#include "disp/physical_param.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "disp/show_unwavearea_lcd_event.h"
#include "opt/module_table.h"

// Turns integers and floating-point values into short readout texts with a unit. An integer
// readout is described by a unit row, a column for zero, a starting column and a digit count, and
// both integer formatters hand these to format_value, which truncates rather than rounds.
// Floating-point values pass through floatToString, FormatFloat cuts the result to a digit count,
// and show_physicalparam3 appends the caller's unit. Descriptor settings are read from the table
// linked in e_show, or from the built-in ranges while none is linked.
const char* const pt_unit_array[PT_UNIT_KINDS][PT_UNIT_PREFIXES] = {
    {"ps", "ns", "us", "ms", "s", ""},
    {"uV", "mV", "V", "KV", "", ""},
    {"mHz", "Hz", "KHz", "MHz", "GHz", ""},
    {"S/s", "KS/s", "MS/s", "GS/s", "", ""},
    {"mdiv", "div", "", "", "", ""},
    {"mdB", "dB", "", "", "", ""},
    {"nV/us", "uV/us", "mV/us", "V/us", "kV/us", ""},
    {"uVV", "mVV", "VV", "KVV", "MVV", ""},
    {"%", "%", "%", "%", "%", "%"},
    {"rad/s", "Krad/s", "Mrad/s", "Grad/s", "", ""},
};

namespace {

struct DescriptorRange {
    int first, last;  // 1-based descriptor numbers, inclusive
    // zeroPrefix is the unit column for a value of zero; basePrefix is the column for values of
    // one to three digits, and each further group of three digits moves one column right.
    std::int32_t kind, zeroPrefix, basePrefix, digits;
};

// The 94 readouts, in table order.
constexpr DescriptorRange m_ranges[] = {
    {1, 1, UNIT_SAMPLE_RATE, 0, 0, 3},
    {2, 2, UNIT_SLEW_RATE, 3, 0, 3},
    {3, 7, UNIT_DIVISION, 1, 0, 3},
    {8, 18, UNIT_TIME, 4, 0, 3},
    {19, 30, UNIT_TIME, 4, 0, 4},
    {31, 32, UNIT_RATIO, 0, 0, 2},
    {33, 39, UNIT_TIME, 4, 0, 4},
    {40, 68, UNIT_VOLTAGE, 2, 0, 3},
    {69, 70, UNIT_RATIO, 0, 0, 2},
    {71, 71, UNIT_VOLTAGE, 2, 0, 3},
    {72, 74, UNIT_FREQUENCY, 1, 0, 4},
    {75, 75, UNIT_FREQUENCY, 1, 0, 6},
    {76, 76, UNIT_FREQUENCY, 1, 0, 4},
    {77, 81, UNIT_FREQUENCY, 1, 0, 3},
    {82, 82, UNIT_FREQUENCY, 1, 1, 3},
    {83, 83, UNIT_ANGULAR_FREQUENCY, 0, 0, 4},
    {84, 90, UNIT_DECIBEL, 0, 0, 3},
    {91, 94, UNIT_VOLT_SQUARED, 2, 0, 3},
};

// An index outside the table (a bad descriptor, or a value needing a prefix
// the quantity has not got) reads as no unit.
const char* unit_text(std::int32_t kind, std::int64_t column)
{
    if (kind < 0 || kind >= PT_UNIT_KINDS || column < 0 || column >= PT_UNIT_PREFIXES) return "";
    return pt_unit_array[kind][column];
}

void put_text(const std::string& s, char* text)
{
    // Longer text is cut so that the terminator still fits in PHYSICAL_TEXT_SIZE bytes.
    const std::size_t n = std::min<std::size_t>(s.size(), PHYSICAL_TEXT_SIZE - 1);
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
}

std::string format_value(std::int64_t value, std::int32_t kind, std::int32_t zeroPrefix,
                         std::int32_t basePrefix, std::int32_t digits)
{
    char number[32];
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value));
    const std::string written = number;
    // At least one digit, so n - 1 below cannot wrap around.
    const std::size_t n = digits < 1 ? 1 : static_cast<std::size_t>(digits);

    if (value == 0) return "0." + std::string(n - 1, '0') + unit_text(kind, zeroPrefix);

    // The sign is taken off the text, not the number, because negating the smallest 64-bit value
    // would overflow.
    const bool negative = written[0] == '-';
    const std::string sign = negative ? "-" : "";
    const std::string mag = negative ? written.substr(1) : written;
    const std::size_t len = mag.size();
    // g counts the full groups of three after the leading h digits, h being 1 to 3. For 1234567 in
    // the voltage row with 3 digits, g is 2 and h is 1, giving 1.23V.
    const std::size_t g = (len - 1) / 3;
    const std::size_t h = len - 3 * g;

    if (len <= 2) {
        std::string out = sign + mag + ".";
        if (n > len) out += std::string(n - len, '0');
        return out + unit_text(kind, basePrefix);
    }
    const char* unit = unit_text(kind, static_cast<std::int64_t>(basePrefix) + static_cast<std::int64_t>(g));
    // Three leading digits already fill the readout, so 123456 gives 123mV; the general path would
    // leave a trailing point.
    if (h == 3 && n == 3) return sign + mag.substr(0, 3) + unit;

    std::string body = mag.substr(0, h) + "." + mag.substr(h);
    // Padding applies when the value has fewer digits than wanted: 123 with 4 digits becomes
    // 123.0.
    if (len < n) body += std::string(n - len, '0');
    return sign + body.substr(0, n + 1) + unit;
}

}  // namespace

int init_show_physicalparam(ShowPhysicalParam* table)
{
    DSO_CHECK(table != nullptr);
    // Clears the entries beyond the last range too, and any values stored earlier.
    table->entry = {};
    for (const DescriptorRange& r : m_ranges) {
        for (int d = r.first; d <= r.last; ++d) {
            PhysicalParam& e = table->entry[static_cast<std::size_t>(d - 1)];
            e = PhysicalParam{r.kind, r.zeroPrefix, r.basePrefix, r.digits, 0};
        }
    }
    return 0;
}

PhysicalParam* Physical_Descriptor(int n)
{
    if (e_show.physical == nullptr || n < 1 || n > SHOW_PHYSICAL_PARAM_USED) return nullptr;
    return &e_show.physical->entry[static_cast<std::size_t>(n - 1)];
}

PhysicalParam Physical_DescriptorOrDefault(int n)
{
    static const ShowPhysicalParam defaults = [] {
        ShowPhysicalParam t;
        init_show_physicalparam(&t);
        return t;
    }();
    // Checked first, so a null pointer below can only mean that no table is linked, and the
    // default index stays in bounds.
    DSO_CHECK(n >= 1 && n <= SHOW_PHYSICAL_PARAM_USED);
    const PhysicalParam* linked = Physical_Descriptor(n);
    const PhysicalParam& e = linked != nullptr ? *linked : defaults.entry[static_cast<std::size_t>(n - 1)];
    return PhysicalParam{e.unitKind, e.zeroPrefix, e.basePrefix, e.digits, 0};
}

int show_physicalparam2(const PhysicalParam* param, char* text)
{
    DSO_CHECK(param != nullptr && text != nullptr);
    put_text(format_value(param->value, param->unitKind, param->zeroPrefix, param->basePrefix, param->digits),
             text);
    return 0;
}

// The 32-bit value widens to 64 bits on the way in; a decibel value of -1500 with 3 digits reads
// -1.50dB.
int show_physicalparam(const PhysicalParam32* param, char* text)
{
    DSO_CHECK(param != nullptr && text != nullptr);
    put_text(format_value(param->value, param->unitKind, param->zeroPrefix, param->basePrefix, param->digits),
             text);
    return 0;
}

void floatToString(double value, char* text, int decimals)
{
    DSO_CHECK(text != nullptr);
    constexpr int max_digits = 15;
    // At most 14 decimals, leaving one of the fifteen digits for the integer part.
    const int d = decimals < 0 ? 0 : (decimals > max_digits - 1 ? max_digits - 1 : decimals);
    if (value == 0.0 || std::isnan(value)) {
        put_text(d == 0 ? "0" : "0.0", text);
        return;
    }
    std::string out;
    if (value < 0) {
        out = "-";
        value = -value;
    }
    // Scaling makes the wanted decimals whole, and the cast then drops the rest. The limit applies
    // to the scaled value, so with 4 decimals the largest text is 99999999999.9999.
    for (int i = 0; i < d; ++i) value *= 10.0;
    // Fifteen digits at most: a larger magnitude shows as the largest one
    // rather than converting out of range.
    constexpr double limit = 999999999999999.0;
    const long long whole = value >= limit ? static_cast<long long>(limit) : static_cast<long long>(value);
    std::string digits = std::to_string(whole);
    // Leading zeros guarantee a digit before the point: 0.25 with 4 decimals scales to 2500, is
    // padded to 02500 and becomes 0.2500.
    if (digits.size() < static_cast<std::size_t>(d + 1)) digits.insert(0, static_cast<std::size_t>(d + 1) - digits.size(), '0');
    if (d > 0) digits.insert(digits.size() - static_cast<std::size_t>(d), ".");
    put_text(out + digits, text);
}

void FormatFloat(double value, char* text, int digits)
{
    floatToString(value, text, 4);
    int seen = 0;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == '.' || *p == '-') continue;
        // Leading zeros count as digits, so 0.25 cut to 3 gives 0.25. Ending right after the digit
        // also avoids a dangling point: 123.5 cut to 3 gives 123.
        if (++seen == digits) {
            p[1] = '\0';
            return;
        }
    }
}

void show_physicalparam3(double value, char* text, const char* unit, int digits)
{
    FormatFloat(value, text, digits);
    if (unit == nullptr) return;
    const std::size_t used = std::strlen(text);
    // strncat adds its terminator beyond this count, hence the one byte held back.
    const std::size_t room = PHYSICAL_TEXT_SIZE - 1 - used;
    std::strncat(text, unit, room);
}
