// Readout texts: integers in the smallest unit of their quantity shown with a
// fixed number of significant digits, truncated, and an SI prefix by magnitude.
#pragma once

#include <array>
#include <cstdint>

// One readout descriptor of the physical-value table: the value counts the
// smallest unit of its quantity.
struct PhysicalParam {
    std::int32_t unitKind = 0;
    std::int32_t zeroPrefix = 0;
    std::int32_t basePrefix = 0;
    std::int32_t digits = 0;
    std::int64_t value = 0;
};
inline constexpr int PHYSICAL_PARAM_CNT = 128;
struct ShowPhysicalParam {
    std::array<PhysicalParam, PHYSICAL_PARAM_CNT> entry{};
};

// Unit kinds (rows of the unit table).
enum PhysicalUnitKind : std::int32_t {
    UNIT_TIME = 0,
    UNIT_VOLTAGE = 1,
    UNIT_FREQUENCY = 2,
    UNIT_SAMPLE_RATE = 3,
    UNIT_DIVISION = 4,
    UNIT_DECIBEL = 5,
    UNIT_SLEW_RATE = 6,
    UNIT_VOLT_SQUARED = 7,
    UNIT_RATIO = 8,
    UNIT_ANGULAR_FREQUENCY = 9,
};

inline constexpr int PT_UNIT_KINDS = 10;
inline constexpr int PT_UNIT_PREFIXES = 6;
// Descriptors the start-up fills; the table has room for more.
inline constexpr int SHOW_PHYSICAL_PARAM_USED = 94;
// Callers hand a zero-filled buffer of at least this many bytes.
inline constexpr int PHYSICAL_TEXT_SIZE = 50;

extern const char* const pt_unit_array[PT_UNIT_KINDS][PT_UNIT_PREFIXES];

// A descriptor carrying a 32-bit value (divisions and decibel readouts).
struct PhysicalParam32 {
    std::int32_t unitKind = 0;
    std::int32_t zeroPrefix = 0;
    std::int32_t basePrefix = 0;
    std::int32_t digits = 0;
    std::int32_t value = 0;
};

int init_show_physicalparam(ShowPhysicalParam* table);
// Descriptor n (numbered from 1: the table's first entry is descriptor 1) of
// the table the screen module is linked to; null before it is linked or for
// a number outside 1..SHOW_PHYSICAL_PARAM_USED.
PhysicalParam* Physical_Descriptor(int n);
// The settings of descriptor n (1..SHOW_PHYSICAL_PARAM_USED) with value 0,
// from the linked table or, before it is linked, from the start-up settings.
// A copy: other threads store values into the shared table, so a text is
// formatted from the copy and cannot change half-way.
PhysicalParam Physical_DescriptorOrDefault(int n);
int show_physicalparam2(const PhysicalParam* param, char* text);
int show_physicalparam(const PhysicalParam32* param, char* text);
void floatToString(double value, char* text, int decimals);
void FormatFloat(double value, char* text, int digits);
void show_physicalparam3(double value, char* text, const char* unit, int digits);
