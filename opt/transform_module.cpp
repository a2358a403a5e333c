/*
 * Translates the setup record to and from a flat little-endian byte buffer whose layout comes from
 * a text. Trans_InitFromText turns the text's lines into items with an offset, a size and a
 * pointer into the record; Trans_dsoToPCdata then fills the buffer from the record, and
 * Trans_PCdataToSetup applies such a buffer to a record. An item's key picks its field, but its
 * position picks the conversion from g_slots, so the layout must follow the order of that table.
 * Items, buffer and record pointer are shared without a lock. A separate atomic slot hands virtual
 * keys from one thread to another.
 */
#include "opt/transform_module.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "init/dso.h"

namespace {

// Written by the PC-link thread, taken by the key thread: one exchange each,
// so a key is either still in the slot or handed over, never both or neither.
std::atomic<int> m_virtualKey{0};

// A value table: to the PC indexed by the setup value, from the PC by the code.
struct ValueTable {
    std::vector<int> toPc;
    std::vector<int> fromPc;
};

// Codes equal to the setup values 0..count - 1. The table still serves as a range check: with a
// count of 3, code 3 has no entry and from_pc_table answers -1.
ValueTable identity(int count)
{
    ValueTable t;
    for (int i = 0; i < count; ++i) {
        t.toPc.push_back(i);
        t.fromPc.push_back(i);
    }
    return t;
}

// Derives the from-PC side so that the two directions cannot drift apart. Codes without a setup
// value stay -1, and if two setup values share a code the later one wins. With {0, 2, 4} and 5
// codes the result is {0, -1, 1, -1, 2}.
ValueTable inverse_of(std::vector<int> toPc, int codes)
{
    ValueTable t{std::move(toPc), std::vector<int>(static_cast<std::size_t>(codes), -1)};
    for (std::size_t v = 0; v < t.toPc.size(); ++v)
        if (t.toPc[v] >= 0 && t.toPc[v] < codes) t.fromPc[static_cast<std::size_t>(t.toPc[v])] = static_cast<int>(v);
    return t;
}

const ValueTable g_Vbase = identity(11);
const ValueTable g_VCoup = identity(3);
const ValueTable g_Probe = identity(4);
// Setup value 1 goes out as code 5. The from-PC side is empty because the run state's slot is
// read-only.
const ValueTable g_TGState = {{0, 5, 2, 3, 4, 6, 1}, {}};
const ValueTable g_TGType = identity(6);
// Setup value 4 travels as code 3 and comes back as 4. Values 3 and 5 have no code and go out as
// -1.
const ValueTable g_sTGType = {{0, 1, 2, -1, 3, -1}, {0, 1, 2, 4}};
const ValueTable g_TGSrc = identity(5);
const ValueTable g_TGCoup = identity(5);
const ValueTable g_TGSyn = identity(5);
const ValueTable g_TGWhen = identity(4);
const ValueTable g_MTMode = identity(7);
const ValueTable g_FFTWin = identity(5);
const ValueTable g_FFTFactor = identity(4);
const ValueTable g_FFTDB = identity(5);
const ValueTable g_DSPersist = inverse_of({0, 2, 4, 8, 10, 11, 13, 17, 19}, 20);
const ValueTable g_ACAvg = identity(9);
const ValueTable g_ACtype = identity(2);
const ValueTable g_ACDepth = {{0, 2, 4, 6, 7, -1}, {0, -1, 1, -1, 2, -1, 3, 4}};
const ValueTable g_MSSrc = identity(4);
// Kinds 12..28 are renumbered for the PC; a write applies the inverse, so a
// kind read and written back stays the same kind.
const ValueTable g_MSItem = inverse_of({0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 25, 28, 12, 13, 14,
                                        15, 16, 17, 20, 23, 18, 19, 21, 22, 24, 26, 27, 29, 30, 31, 32},
                                       33);

// The PC gets the row number, so reordering the rows changes the code sent for a model.
// model_index matches by prefix and takes the first hit, so a name that begins with another row's
// name must stand before it.
constexpr std::array<const char*, 13> g_Machinetype = {
    "kvx2718r", "kvx3490", "kvx5821", "kvx6034", "kvx7145",  "kvx8256r", "kvx9367r",
    "kvx0478",  "kvx1589r", "kvx2691r", "kvx3702", "kvx4813r", "kvx5924r"};

enum class To { none, i32, i64, table, trigType, model, max32, min64, max64 };
// `id`: a plain 32-bit value that names one of a few choices (a format, a
// switch, a mode); `i32` and `i16`: positions, levels, ladders and counts.
enum class From { none, readOnly, i32, id, i16, i64, table, trigType, i16Copy };

using FieldOf = void* (*)(DsoSetup&);

// One row per layout position. `field` and `extra` are functions, not addresses, because the table
// is built before the record is known; bind_line calls them with the record given at
// initialisation. A null `field` keeps the position occupied but transfers nothing.
struct SlotDef {
    const char* section;
    const char* key;
    FieldOf field;
    FieldOf extra;
    int kind;
    To to;
    From from;
    const ValueTable* table;
};

#define FLD(expr) [](DsoSetup& s) -> void* { return &(expr); }
#define CH(n, f) FLD(s.ch[n].f)
#define ST(f) FLD(s.f)
#define WA(f) FLD(s.waveArea.f)
#define SW(n, f) FLD(s.swapTrigCh[n].f)
#define TG(f) FLD(s.trig.f)
#define MI(n, f) FLD(s.measureItem[n].f)

constexpr int K32 = TRANS_KIND_32, K64 = TRANS_KIND_64, KTX = TRANS_KIND_TEXT;

#define VERT_CH(n, p)                                                                  \
    {"VERT", p "-DISP", CH(n, disp), nullptr, K32, To::i32, From::id, nullptr},        \
    {"VERT", p "-VB", CH(n, vb), nullptr, K32, To::table, From::table, &g_Vbase},      \
    {"VERT", p "-COUP", CH(n, coup), nullptr, K32, To::table, From::table, &g_VCoup},  \
    {"VERT", p "-20MHZ", CH(n, bwLimit), nullptr, K32, To::i32, From::id, nullptr},    \
    {"VERT", p "-FINE", CH(n, fine), nullptr, K32, To::i32, From::id, nullptr},        \
    {"VERT", p "-PROBE", CH(n, probe), nullptr, K32, To::table, From::table, &g_Probe}, \
    {"VERT", p "-RPHASE", CH(n, rphase), nullptr, K32, To::i32, From::id, nullptr},    \
    {"VERT", p "-CNT-FINE", CH(n, cntFine), nullptr, K32, To::i32, From::i16, nullptr}, \
    {"VERT", p "-POS", CH(n, pos), nullptr, K32, To::i32, From::i16, nullptr}

// The edge, video and pulse settings of trigger block `t` (the main one or a
// channel's alternate one), their keys led by `p`.
#define TRIG_KINDS(p, t)                                                                                 \
    {"TRIG", p "EDGE-SLOPE", FLD(s.t.edgeSlope), nullptr, K32, To::i32, From::id, nullptr},              \
    {"TRIG", p "VIDEO-NEG", FLD(s.t.videoNeg), nullptr, K32, To::i32, From::id, nullptr},                \
    {"TRIG", p "VIDEO-PAL", FLD(s.t.videoPal), nullptr, K32, To::i32, From::id, nullptr},                \
    {"TRIG", p "VIDEO-SYN", FLD(s.t.videoSyn), nullptr, K32, To::table, From::table, &g_TGSyn},          \
    {"TRIG", p "VIDEO-LINE", FLD(s.t.videoLine), nullptr, K32, To::i32, From::i16, nullptr},             \
    {"TRIG", p "PULSE-NEG", FLD(s.t.pulseNeg), nullptr, K32, To::i32, From::id, nullptr},                \
    {"TRIG", p "PULSE-WHEN", FLD(s.t.pulseWhen), nullptr, K32, To::table, From::table, &g_TGWhen},       \
    {"TRIG", p "PULSE-TIME", FLD(s.t.pulseTime), nullptr, K64, To::i64, From::i64, nullptr}

// MODE points at the one trigMode field that the main TRIG MODE slot also uses; the `written` set
// in Trans_PCdataToSetup settles which of these slots counts. The SLOPE rows have no field: their
// bytes stay 0 in the buffer, but their positions keep the later slots in step.
#define SWAP_CH(n, p)                                                                               \
    {"TRIG", p "-TYPE", SW(n, type), nullptr, K32, To::table, From::table, &g_sTGType},             \
    {"TRIG", p "-MODE", ST(trigMode), nullptr, K32, To::i32, From::id, nullptr},                    \
    {"TRIG", p "-COUP", SW(n, coupling), nullptr, K32, To::table, From::table, &g_TGCoup},          \
    TRIG_KINDS(p "-", swapTrigCh[n]),                                                               \
    {"TRIG", p "-SLOPE-SET", nullptr, nullptr, K32, To::none, From::none, nullptr},                 \
    {"TRIG", p "-SLOPE-WIN", nullptr, nullptr, K32, To::none, From::none, nullptr},                 \
    {"TRIG", p "-SLOPE-WHEN", nullptr, nullptr, K32, To::none, From::none, nullptr},                \
    {"TRIG", p "-SLOPE-V1", nullptr, nullptr, K32, To::none, From::none, nullptr},                  \
    {"TRIG", p "-SLOPE-V2", nullptr, nullptr, K32, To::none, From::none, nullptr},                  \
    {"TRIG", p "-SLOPE-TIME", nullptr, nullptr, K32, To::none, From::none, nullptr}

#define MEAS(n, p)                                                                          \
    {"MEASURE", p "-SRC", MI(n, src), nullptr, K32, To::table, From::table, &g_MSSrc},      \
    {"MEASURE", p, MI(n, item), nullptr, K32, To::table, From::table, &g_MSItem}

// The row index is the slot number in both conversions, so a row added or moved here must be
// matched in the layout text. bind_line takes the first row whose key is a prefix of the line's
// key, which is why HOLDTIME-MIN and HOLDTIME-MAX stand before HOLDTIME, and ITEM1-SRC before
// ITEM1.
const SlotDef g_slots[TRANS_SLOT_CNT] = {
    VERT_CH(0, "CH1"),
    VERT_CH(1, "CH2"),
    {"TRIG", "STATE", ST(runState), nullptr, K32, To::table, From::readOnly, &g_TGState},
    {"TRIG", "TYPE", TG(type), nullptr, K32, To::trigType, From::trigType, &g_TGType},
    {"TRIG", "SRC", ST(trigSrc), nullptr, K32, To::table, From::table, &g_TGSrc},
    {"TRIG", "MODE", ST(trigMode), nullptr, K32, To::i32, From::id, nullptr},
    {"TRIG", "COUP", TG(coupling), nullptr, K32, To::table, From::table, &g_TGCoup},
    {"TRIG", "VPOS", WA(trigLevelPos), nullptr, K32, To::i32, From::i16, nullptr},
    {"TRIG", "FREQUENCY", ST(trigFreq), nullptr, K64, To::i64, From::readOnly, nullptr},
    {"TRIG", "HOLDTIME-MIN", ST(trigHoldTime), nullptr, K64, To::min64, From::readOnly, nullptr},
    {"TRIG", "HOLDTIME-MAX", ST(trigHoldTime), nullptr, K64, To::max64, From::readOnly, nullptr},
    {"TRIG", "HOLDTIME", ST(trigHoldTime), nullptr, K64, To::i64, From::i64, nullptr},
    TRIG_KINDS("", trig),
    {"TRIG", "SLOPE-SET", ST(trigSlopeSet), nullptr, K32, To::i32, From::id, nullptr},
    {"TRIG", "SLOPE-WIN", WA(slopeWin), nullptr, K32, To::i32, From::id, nullptr},
    {"TRIG", "SLOPE-WHEN", ST(trigSlopeWhen), nullptr, K32, To::table, From::table, &g_TGWhen},
    {"TRIG", "SLOPE-V1", WA(slopeTrigPos1), WA(slopeV1Pos), K32, To::i32, From::i16Copy, nullptr},
    {"TRIG", "SLOPE-V2", WA(slopeTrigPos2), WA(slopeV2Pos), K32, To::i32, From::i16Copy, nullptr},
    {"TRIG", "SLOPE-TIME", ST(trigSlopeTime), nullptr, K64, To::i64, From::i64, nullptr},
    SWAP_CH(0, "SWAP-CH1"),
    SWAP_CH(1, "SWAP-CH2"),
    {"TRIG", "OVERTIME-NEG", TG(overtimeNeg), nullptr, K32, To::i32, From::id, nullptr},
    {"TRIG", "OVERTIME-TIME", TG(overtimeTime), nullptr, K64, To::i64, From::i64, nullptr},
    {"HORIZ", "TB", ST(horizTb), nullptr, K32, To::i32, From::i32, nullptr},
    {"HORIZ", "WIN-TB", ST(horizWinTb), nullptr, K32, To::i32, From::i32, nullptr},
    {"HORIZ", "WIN-STATE", ST(horizWinState), nullptr, K32, To::i32, From::id, nullptr},
    {"HORIZ", "TRIGTIME", ST(horizTrigTime), nullptr, K64, To::i64, From::i64, nullptr},
    {"MATH", "DISP", CH(2, disp), nullptr, K32, To::i32, From::id, nullptr},
    {"MATH", "MODE", ST(mathMode), nullptr, K32, To::table, From::table, &g_MTMode},
    {"MATH", "FFT-SRC", ST(mathFftSrc), nullptr, K32, To::i32, From::id, nullptr},
    {"MATH", "FFT-WIN", ST(mathFftWin), nullptr, K32, To::table, From::table, &g_FFTWin},
    {"MATH", "FFT-FACTOR", ST(mathFftFactor), nullptr, K32, To::table, From::table, &g_FFTFactor},
    {"MATH", "FFT-DB", ST(mathFftDb), nullptr, K32, To::table, From::table, &g_FFTDB},
    {"DISPLAY", "MODE", ST(dispMode), nullptr, K32, To::i32, From::id, nullptr},
    {"DISPLAY", "PERSIST", ST(dispPersist), nullptr, K32, To::table, From::table, &g_DSPersist},
    {"DISPLAY", "FORMAT", ST(dispFormat), nullptr, K32, To::i32, From::id, nullptr},
    {"DISPLAY", "CONTRAST", ST(contrast), nullptr, K32, To::i32, From::i32, nullptr},
    {"DISPLAY", "MAXCONTRAST", ST(contrast), nullptr, K32, To::max32, From::readOnly, nullptr},
    {"DISPLAY", "GRID-KIND", WA(gridKind), nullptr, K32, To::i32, From::id, nullptr},
    {"DISPLAY", "GRID-BRIGHT", WA(gridBright), nullptr, K32, To::i32, From::i32, nullptr},
    {"DISPLAY", "MAXGRID-BRIGHT", WA(gridBright), nullptr, K32, To::max32, From::readOnly, nullptr},
    {"ACQURIE", "MODE", ST(acqMode), nullptr, K32, To::i32, From::id, nullptr},
    {"ACQURIE", "AVG-CNT", ST(acqAvgCnt), nullptr, K32, To::table, From::table, &g_ACAvg},
    {"ACQURIE", "TYPE", ST(acqType), nullptr, K32, To::table, From::table, &g_ACtype},
    {"ACQURIE", "STORE-DEPTH", ST(acqStoreDepth), nullptr, K32, To::table, From::table, &g_ACDepth},
    MEAS(0, "ITEM1"), MEAS(1, "ITEM2"), MEAS(2, "ITEM3"), MEAS(3, "ITEM4"),
    MEAS(4, "ITEM5"), MEAS(5, "ITEM6"), MEAS(6, "ITEM7"), MEAS(7, "ITEM8"),
    {"CONTROL", "TYPE", ST(modelText), nullptr, KTX, To::model, From::readOnly, nullptr},
    {"CONTROL", "MENUID", ST(menuId), nullptr, K32, To::i32, From::i32, nullptr},
    {"CONTROL", "DISP-MENU", ST(dispMenu), nullptr, K32, To::i32, From::id, nullptr},
    {"CONTROL", "MUL-WIN", ST(mulWin), nullptr, K32, To::i32, From::id, nullptr},
    {"TRIG", "SWAP-CH1-VPOS", WA(swapTrigPosCh1), nullptr, K32, To::i32, From::i16, nullptr},
    {"TRIG", "SWAP-CH1-OVERTIME-NEG", SW(0, overtimeNeg), nullptr, K32, To::i32, From::id, nullptr},
    {"TRIG", "SWAP-CH1-OVERTIME-TIME", SW(0, overtimeTime), nullptr, K64, To::i64, From::i64, nullptr},
    {"TRIG", "SWAP-CH2-VPOS", WA(swapTrigPosCh2), nullptr, K32, To::i32, From::i16, nullptr},
    {"TRIG", "SWAP-CH2-OVERTIME-NEG", SW(1, overtimeNeg), nullptr, K32, To::i32, From::id, nullptr},
    {"TRIG", "SWAP-CH2-OVERTIME-TIME", SW(1, overtimeTime), nullptr, K64, To::i64, From::i64, nullptr},
    {"MATH", "FFT-BASE", ST(mathFftBase), nullptr, K32, To::i32, From::id, nullptr},
    {"MATH", "FFT-VRMS", ST(mathFftVrms), nullptr, K32, To::i32, From::i32, nullptr},
};

#undef FLD
#undef CH
#undef ST
#undef WA
#undef SW
#undef TG
#undef MI
#undef VERT_CH
#undef TRIG_KINDS
#undef SWAP_CH
#undef MEAS

constexpr std::array<const char*, 8> kSections = {"VERT",    "TRIG",    "HORIZ",   "MATH",
                                                  "DISPLAY", "ACQURIE", "MEASURE", "CONTROL"};

struct Binding {
    TransItem item;
    const SlotDef* def = nullptr;  // the definition its key matched
};

// Not owned: the record must outlive the items, whose field pointers lead into it, and rebase
// measures its offsets from here.
DsoSetup* m_setup = nullptr;
std::vector<Binding> m_items;
std::vector<std::uint8_t> m_buffer;
bool m_haveBuffer = false;

std::string_view drop_blanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A leading decimal number (blanks first); false when there is none or it is
// beyond the frame's room.
bool read_decimal(std::string_view s, long& value)
{
    s = drop_blanks(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() < '0' || s.front() > '9') return false;
    long v = 0;
    while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
        v = v * 10 + (s.front() - '0');
        // Held at 1,000,000 after each digit, so the next step reaches 10,000,009 at most and
        // cannot overflow a 32-bit long. A longer number is thus accepted at the cap, not refused.
        if (v > 1'000'000) v = 1'000'000;
        s.remove_prefix(1);
    }
    value = negative ? -v : v;
    return true;
}

// The lines are views into `text`, which must stay alive while they are used. Blank lines are
// kept, a trailing carriage return is dropped, and a newline at the very end adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > TRANS_LINE_MAX) line = line.substr(0, TRANS_LINE_MAX);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// An empty line does not count as a comment, so between [START] and [END] it becomes an item
// without a field and takes a slot number.
bool is_comment(std::string_view line)
{
    line = drop_blanks(line);
    return !line.empty() && (line.front() == '#' || line.front() == '/');
}

// One item line: offset from the previous item, key bound by the section's list.
Binding bind_line(std::string_view line, int previousEnd)
{
    Binding b;
    // Set before the early returns, so a line that cannot be read still carries the running offset
    // on to the lines after it.
    b.item.offset = previousEnd;
    line = drop_blanks(line);
    if (!line.empty() && line.front() == '[') line.remove_prefix(1);
    // The first hyphen ends the section, so the key may hold more of them: "[TRIG-SWAP-CH1-TYPE]
    // 1" gives section TRIG, key SWAP-CH1-TYPE and size 1.
    const std::size_t hyphen = line.find('-');
    if (hyphen == std::string_view::npos) return b;
    const std::string_view section = line.substr(0, hyphen);
    const std::string_view rest = line.substr(hyphen + 1);
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return b;
    const std::string_view key = rest.substr(0, close);
    long size = 0;
    if (!read_decimal(rest.substr(close + 1), size) || size < 0) size = 0;
    // Stored before the section and key are looked up, so an unknown item still takes its bytes
    // and the offsets after it hold.
    b.item.size = static_cast<int>(size);
    const char* known = nullptr;
    for (const char* s : kSections)
        if (starts_with(section, s)) known = s;
    if (known == nullptr) return b;
    for (const SlotDef& def : g_slots) {
        if (std::strcmp(def.section, known) != 0) continue;
        if (!starts_with(key, def.key)) continue;
        b.def = &def;
        b.item.kind = def.kind;
        b.item.writable = (def.from == From::readOnly || def.from == From::none) ? 0 : 2;
        if (m_setup != nullptr && def.field != nullptr) {
            b.item.field = def.field(*m_setup);
            b.item.extra = def.extra != nullptr ? def.extra(*m_setup) : nullptr;
        }
        break;
    }
    return b;
}

// Finds the field of `target` that lies at the same byte offset as `p` does in the bound record.
// `p` must point into *m_setup; with m_setup itself as the target the result is `p`.
template <typename T>
T* rebase(void* p, DsoSetup* target)
{
    auto* base = reinterpret_cast<std::uint8_t*>(m_setup);
    const std::ptrdiff_t at = static_cast<std::uint8_t*>(p) - base;
    return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(target) + at);
}

// Low byte first, cut to `size` bytes: 300 in two bytes is 0x2C 0x01, in one byte just 0x2C. A
// value of -1 gives 0xFF bytes, and bytes past the eighth are not written.
void put_le(std::uint8_t* at, int size, std::int64_t value)
{
    const auto u = static_cast<std::uint64_t>(value);
    for (int i = 0; i < size && i < 8; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// The result is zero-extended: the two bytes 0xF6 0xFF give 65526, not -10, so a signed field
// needs the narrowing casts in Trans_PCdataToSetup.
std::uint64_t get_le(const std::uint8_t* at, int size)
{
    std::uint64_t v = 0;
    for (int i = 0; i < size && i < 8; ++i) v |= std::uint64_t{at[i]} << (8 * i);
    return v;
}

int model_index(const char* text)
{
    const std::size_t len = strnlen(text, DSO_TEXT_LEN);
    const std::string_view model(text, len);
    for (std::size_t row = 0; row < g_Machinetype.size(); ++row)
        if (starts_with(model, g_Machinetype[row])) return static_cast<int>(row);
    return -1;
}

int to_pc_table(const ValueTable* t, std::int32_t v)
{
    // The sign is tested before the cast, which would turn a negative value into a huge index. The
    // -1 goes to the PC as 0xFF bytes; one such byte returns as 255, past the end of the from-PC
    // tables, so the field then keeps its value.
    if (t == nullptr || v < 0 || static_cast<std::size_t>(v) >= t->toPc.size()) return -1;
    return t->toPc[static_cast<std::size_t>(v)];
}

// The from-PC entry of a code, or -1 when the code has none.
int from_pc_table(const ValueTable* t, std::uint64_t code)
{
    if (t == nullptr || code >= t->fromPc.size()) return -1;
    return t->fromPc[code];
}

bool within_bounds(const DataItem* d, std::int64_t v)
{
    // A maximum below the minimum means the item has no bounds; {0, 0} is a real range that admits
    // 0 alone.
    const std::int32_t max = Dso_LoadWord(d->max), min = Dso_LoadWord(d->min);
    return max < min || (v >= min && v <= max);
}

// A value the PC sent outside the item's bounds: a position, level or ladder
// step is held at the nearer bound as a knob would; an id keeps its old value,
// since the bound would give it another meaning (display format 7 is not FFT).
void bound_item(DataItem* d, std::int32_t old, bool id)
{
    const std::int32_t v = Dso_LoadWord(d->value);
    if (within_bounds(d, v)) return;
    // With bounds 0..10 and an incoming 14, a level becomes 10, while an id returns to its old
    // value. std::clamp needs min <= max; the return above covers that, since within_bounds
    // accepts any value when max is below min.
    Dso_StoreWord(d->value, id ? old : std::clamp(v, Dso_LoadWord(d->min), Dso_LoadWord(d->max)));
}

}  // namespace

const std::uint8_t g_ucVirtualKeyArray[VKEY_COUNT] = {
    1,  2,  3,  4,  5,  6,  7,  28, 47, 46, 34, 9,  18, 10, 14, 24, 11, 19, 20, 21, 26, 27, 13, 17, 15,
    39, 38, 30, 48, 49, 16, 41, 40, 31, 50, 51, 12, 42, 43, 32, 52, 53, 8,  45, 44, 33, 22, 23, 25, 37};

// Ends the use of pointers handed out earlier by Trans_Item and Trans_dsoToPCdata. A key waiting
// in m_virtualKey is not dropped.
void Trans_Reset()
{
    m_items.clear();
    m_buffer.clear();
    m_haveBuffer = false;
    m_setup = nullptr;
}

// Looks for [TOTAL], then [START], then [END], each search going on from the line after the last
// hit. A result of 1 needs all three in that order; without [END] the items read so far stay
// bound, yet the result is 0. With a null setup the items get offsets but no fields.
int Trans_InitFromText(std::string_view text, DsoSetup* setup)
{
    Trans_Reset();
    m_setup = setup;
    const std::vector<std::string_view> lines = split_lines(text);
    std::size_t at = 0;
    long total = -1;
    for (; at < lines.size(); ++at) {
        const std::string_view line = drop_blanks(lines[at]);
        if (starts_with(line, "[TOTAL]")) {
            if (!read_decimal(line.substr(7), total)) total = 0;
            break;
        }
    }
    if (total < 0) return 0;
    // The buffer travels in one frame; a bigger layout cannot be served.
    total = std::clamp<long>(total, 0, 10235);
    // Zeroed once here: the bytes of items with no field are not written later and go out as 0.
    m_buffer.assign(static_cast<std::size_t>(total), 0);
    m_haveBuffer = true;
    for (++at; at < lines.size(); ++at)
        if (starts_with(drop_blanks(lines[at]), "[START]")) break;
    if (at >= lines.size()) return 0;
    bool ended = false;
    int end = 0;
    for (++at; at < lines.size(); ++at) {
        const std::string_view line = drop_blanks(lines[at]);
        if (starts_with(line, "[END]")) {
            ended = true;
            break;
        }
        // Comment lines take no slot, whereas a line that fails to bind is still pushed below, so
        // that later slot numbers hold.
        if (is_comment(line)) continue;
        Binding b = bind_line(line, end);
        // An item that does not fit the buffer binds nothing.
        if (static_cast<long>(b.item.offset) + b.item.size > total) {
            // Cut to what is left: with a total of 10, offset 8 and size 4 become size 2, and the
            // next item starts at 10 with no room. Clearing the field is what keeps both
            // conversions away from the item.
            b.item.size = std::max(0, static_cast<int>(total) - b.item.offset);
            b.item.field = nullptr;
            b.item.extra = nullptr;
        }
        end = b.item.offset + b.item.size;
        m_items.push_back(b);
    }
    return ended ? 1 : 0;
}

// Returns -1 when the file cannot be opened, with the former layout dropped as well; otherwise the
// result of Trans_InitFromText, 0 or 1.
int Trans_Init(const char* path, DsoSetup* setup)
{
    std::FILE* f = board::fopen(path, "rb");
    if (f == nullptr) {
        Trans_Reset();
        return -1;
    }
    std::string text;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < (1u << 20)) text.append(chunk, got);
    std::fclose(f);
    return Trans_InitFromText(text, setup);
}

int Trans_ItemCount() { return static_cast<int>(m_items.size()); }

const TransItem* Trans_Item(int slot)
{
    if (slot < 0 || slot >= Trans_ItemCount()) return nullptr;
    return &m_items[static_cast<std::size_t>(slot)].item;
}

int Trans_BufferSize() { return static_cast<int>(m_buffer.size()); }

// Returns the module's own buffer, which the next call overwrites and the next initialisation
// replaces. Offsets need no check here, because an item reaching past the buffer lost its field
// during parsing.
const std::uint8_t* Trans_dsoToPCdata(int* outSize)
{
    if (outSize != nullptr) *outSize = static_cast<int>(m_buffer.size());
    for (std::size_t slot = 0; slot < m_items.size() && slot < TRANS_SLOT_CNT; ++slot) {
        const TransItem& it = m_items[slot].item;
        if (it.field == nullptr || it.size == 0) continue;
        const SlotDef& def = g_slots[slot];
        std::int64_t v = 0;
        auto* d = static_cast<DataItem*>(it.field);
        auto* d64 = static_cast<DataItem64*>(it.field);
        switch (def.to) {
        case To::none: continue;
        case To::i32: v = Dso_LoadWord(d->value); break;
        case To::i64: v = it.kind == TRANS_KIND_64 ? Dso_LoadWord64(&d64->value) : Dso_LoadWord(d->value); break;
        case To::min64: v = Dso_LoadWord64(&d64->min); break;
        case To::max64: v = Dso_LoadWord64(&d64->max); break;
        case To::max32: v = Dso_LoadWord(d->max); break;
        case To::table: v = to_pc_table(def.table, Dso_LoadWord(d->value)); break;
        case To::trigType:
            // With swapTrig at 1 the code is 5 whatever type is stored; the trigType case of
            // Trans_PCdataToSetup is the counterpart.
            v = Dso_LoadWord(m_setup->swapTrig) == 1 ? 5 : to_pc_table(def.table, Dso_LoadWord(d->value));
            break;
        // Here the field is text, not a DataItem, so `d` must not be read in this case.
        case To::model: v = model_index(static_cast<const char*>(it.field)); break;
        }
        put_le(m_buffer.data() + it.offset, it.size, v);
    }
    return m_buffer.data();
}

int Trans_PCdataToSetup(const std::uint8_t* data, int length, DsoSetup* target)
{
    // The length must equal the whole layout's, since the items are read at fixed offsets with no
    // further check. A result of 1 means the buffer was taken, not that each value in it was
    // accepted.
    if (length != static_cast<int>(m_buffer.size()) || target == nullptr || m_setup == nullptr) return 0;
    if (length > 0 && data == nullptr) return 0;
    // A field bound by several slots keeps the first write that changed it:
    // later slots change it only when they carry a new value of their own.
    DsoSetup before;
    Trans_CopyWords(&before, target, sizeof before);
    std::set<void*> written;
    for (std::size_t slot = 0; slot < m_items.size() && slot < TRANS_SLOT_CNT; ++slot) {
        const TransItem& it = m_items[slot].item;
        if (it.field == nullptr || it.writable != 2 || it.size == 0) continue;
        const SlotDef& def = g_slots[slot];
        const std::uint64_t raw = get_le(data + it.offset, it.size);
        auto* d = rebase<DataItem>(it.field, target);
        const auto* old = rebase<DataItem>(it.field, const_cast<DsoSetup*>(&before));
        auto store32 = [&](std::int32_t v) {
            // Example: TRIG MODE and the two SWAP MODE slots share trigMode, say 0 before the
            // call. If the PC sends 1, 0, 0, the first slot stores 1 and the others, equal to the
            // old 0, are passed over, so 1 stays. If it sends 0, 2, 0, the second slot's 2 stays.
            if (written.count(it.field) != 0 && v == old->value) return;
            Dso_StoreWord(d->value, v);
            written.insert(it.field);
        };
        switch (def.from) {
        case From::none:
        case From::readOnly: break;
        case From::i32:
        case From::id: store32(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw))); break;
        // The low 16 bits are taken as signed: 0xFFF6 becomes -10.
        case From::i16: store32(static_cast<std::int16_t>(static_cast<std::uint16_t>(raw))); break;
        case From::i16Copy: {
            const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
            store32(v);
            // The second field follows the PC's value even when store32 passed over the first.
            if (it.extra != nullptr) Dso_StoreWord(rebase<DataItem>(it.extra, target)->value, v);
            break;
        }
        case From::i64: {
            auto* d64 = rebase<DataItem64>(it.field, target);
            const auto* old64 = rebase<DataItem64>(it.field, const_cast<DsoSetup*>(&before));
            const auto v = static_cast<std::int64_t>(raw);
            if (written.count(it.field) != 0 && v == old64->value) break;
            Dso_StoreWord64(&d64->value, v);
            written.insert(it.field);
            break;
        }
        case From::table: {
            const int v = from_pc_table(def.table, raw);
            if (v >= 0) store32(v);
            break;
        }
        case From::trigType:
            // A type past the model's last keeps the type in use.
            if (raw == 5) {
                // The type field keeps the last plain type here. A code from 0 to 4 within the
                // item's bounds stores the type and sets swapTrig back to 0; one outside them
                // changes neither.
                Dso_StoreWord(target->swapTrig, 1);
            } else if (raw <= 4 && within_bounds(d, static_cast<std::int64_t>(raw))) {
                store32(static_cast<std::int32_t>(raw));
                Dso_StoreWord(target->swapTrig, 0);
            }
            break;
        }
        // Plain values the PC changed stay inside their item's bounds. A value
        // it sends back unchanged stays as it is: some stored bounds are not
        // the item's range (the menu id's {0, 0}, a model's menu-strip limit
        // below the shown menu). The menu id is checked against the pages below.
        const bool id = def.from == From::id;
        if ((id || def.from == From::i32 || def.from == From::i16 || def.from == From::i16Copy) &&
            def.kind == TRANS_KIND_32 && d != &target->menuId && Dso_LoadWord(d->value) != old->value) {
            bound_item(d, old->value, id);
            if (it.extra != nullptr)
                bound_item(rebase<DataItem>(it.extra, target),
                           rebase<DataItem>(it.extra, const_cast<DsoSetup*>(&before))->value, id);
        }
    }
    // The menu id is used as a page index: a value outside the pages keeps the old one.
    const std::int32_t menu = Dso_LoadWord(target->menuId.value);
    if (menu < 0 || menu > 63) Dso_StoreWord(target->menuId.value, before.menuId.value);
    return 1;
}

int Trans_PCdataTodso(const std::uint8_t* data, int length)
{
    return Trans_PCdataToSetup(data, length, m_setup);
}

int Trans_VirtualKeyIndexToKeyId(int index)
{
    if (index < 0 || index >= VKEY_COUNT) return 0;
    return g_ucVirtualKeyArray[index];
}

// Places the key if the slot is empty (0) and returns 1; returns 0 when an earlier key still waits
// and -1 for an id outside 1..53. Test and store are one atomic step, so two senders cannot both
// succeed on the same empty slot.
int Trans_PutVirtualKey(int key)
{
    if (key < 1 || key > 53) return -1;
    int empty = 0;
    return m_virtualKey.compare_exchange_strong(empty, key) ? 1 : 0;
}

// Unlike Trans_PutVirtualKey it replaces a waiting key, and 0 is allowed: it empties the slot.
int Trans_SetVirtualKey(int key)
{
    if (key < 0 || key > 53) return -1;
    m_virtualKey.exchange(key);
    return 1;
}

int Trans_VirtualKeyToDsoKey()
{
    // Reading and clearing are one exchange, so a key is handed out once; 0 means none was
    // waiting.
    return m_virtualKey.exchange(0);
}

void SetVKey(int index)
{
    // The mask keeps the low byte: 300 becomes 44, and -1 becomes 255, which lies past the table
    // and gives key 0.
    const int key = Trans_VirtualKeyIndexToKeyId(index & 0xFF);
    // A press the key thread has not taken yet gives way to the newer one,
    // also to a press of an index that names no key.
    Trans_SetVirtualKey(key);
}
