// The setup record's stored layout, the bounded-value operations, the scale
// tables and the accessors, including records holding foreign values.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/data_event.h"

namespace {

// ---- stored layout -------------------------------------------------------------

std::size_t offset_in(const DsoSetup& s, const void* field)
{
    // Both pointers go through char, so the difference is in bytes. The field has to lie inside s,
    // otherwise the subtraction means nothing.
    return static_cast<std::size_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&s));
}

// One row of the stored layout. The offset is written out as a number and not taken from the
// compiler, so a field that is added, widened or reordered shows up as a mismatch instead of
// moving the expectation along with it.
struct LayoutCase {
    const char* name;
    std::size_t offset;  // as the record's table gives it
    // Returns the address of the field inside the record it is handed. A callable can reach array
    // elements and nested words such as ch[1].disp or trig.level.copy, and offset_in then turns
    // the address into a byte offset.
    std::function<const void*(const DsoSetup&)> field;
};

// 4476 is a multiple of 4 but not of 8, so the record cannot have 8-byte alignment, although it
// holds 64-bit words. The last field checked in the next test starts at 4472 and is 4 bytes long,
// which ends exactly at 4476 with no tail padding.
TEST(SetupLayout, ImageIs4476Bytes)
{
    EXPECT_EQ(sizeof(DsoSetup), 4476u);
    EXPECT_EQ(sizeof(ChannelSetup), 168u);
    EXPECT_EQ(sizeof(TrigTypeSetup), 184u);
    EXPECT_EQ(sizeof(WaveAreaIcon), 864u);
}

// The offsets are spread over the record, so a wrong size early on shifts the later rows as well,
// and the first failing row brackets the place. Some offsets are unusual on purpose: 2076 and 2372
// hold 64-bit words but are not multiples of 8, and 4050 and 4058 are not even multiples of 4.
TEST(SetupLayout, FieldsSitAtTheirStoredOffsets)
{
    const std::vector<LayoutCase> cases = {
        {"CH2 trace shown", 240, [](const DsoSetup& s) { return &s.ch[1].disp; }},
        {"math probe", 492, [](const DsoSetup& s) { return &s.ch[2].probe; }},
        {"hold-off", 528, [](const DsoSetup& s) { return &s.trigHoldTime; }},
        {"trigger level copy", 596, [](const DsoSetup& s) { return &s.trig.level.copy; }},
        {"CH2 alternate pulse width", 1084, [](const DsoSetup& s) { return &s.swapTrigCh[1].pulseTime; }},
        {"zoom frame shown", 1852, [](const DsoSetup& s) { return &s.waveArea.zoomFrameShow; }},
        {"alternate CH2 line shown", 2020, [](const DsoSetup& s) { return &s.waveArea.swapLineCh2Show; }},
        {"trigger frequency", 2076, [](const DsoSetup& s) { return &s.trigFreq; }},
        {"menu id", 2128, [](const DsoSetup& s) { return &s.menuId; }},
        {"language", 2240, [](const DsoSetup& s) { return &s.languageId; }},
        {"horizontal trigger time", 2372, [](const DsoSetup& s) { return &s.horizTrigTime; }},
        {"measurement slot 3 kind", 2888, [](const DsoSetup& s) { return &s.measureItem[3].item; }},
        {"serial number", 3468, [](const DsoSetup& s) { return &s.serialNum; }},
        {"zoom position", 3584, [](const DsoSetup& s) { return &s.minorWinPos; }},
        {"failed frames", 4050, [](const DsoSetup& s) { return &s.pfFailCnt; }},
        {"rule horizontal tolerance", 4058, [](const DsoSetup& s) { return &s.pfRegHoriz; }},
        {"waveform file number min", 4472, [](const DsoSetup& s) { return &s.waveSaveFileNum.min; }},
    };
    // One record serves all rows, because only addresses are compared and the contents are not
    // looked at.
    static DsoSetup s{};
    for (const auto& c : cases) EXPECT_EQ(offset_in(s, c.field(s)), c.offset) << c.name;
}

// 64-bit words are stored low word first at 4-byte alignment: a writer that
// padded them to 8 bytes would shift these bytes.
TEST(SetupLayout, SixtyFourBitWordsAreLittleEndianAtFourByteOffsets)
{
    static DsoSetup s{};
    std::memset(&s, 0, sizeof s);
    // Eight different bytes, so swapped halves and swapped bytes both change the comparison below.
    s.trigFreq = 0x1122334455667788;
    // Only the max word of the item is set. It follows the 8-byte value, hence 2372 + 8 = 2380 in
    // the check below, and -2 is stored as FE followed by seven FF bytes.
    s.horizTrigTime.max = -2;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
    const unsigned char freq[8] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(bytes + 2076, freq, 8), 0);
    const unsigned char minus2[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(bytes + 2380, minus2, 8), 0);
}

// ---- bounded values ------------------------------------------------------------

enum class Op {
    Close, Open, WheelFwd, WheelBack, LimitFwd, LimitBack, Set, SetMax, SetMin, CheckUp,
};

// One operation on one item. The braces of a DataItem read value, max, min, so {9, 3, 0} is a
// value of 9 that already lies above its maximum of 3.
struct DataCase {
    Op op;
    DataItem before;
    int32_t arg;
    DataItem after;
};

// Runs one operation through the table and hands back the changed item. The item is taken by
// value, so the operation works on a copy and the row stays intact. The pointer starts as null, so
// an Op without a case of its own fails the check after the switch.
DataItem apply(const DataEvent& t, Op op, DataItem item, int32_t arg)
{
    DataItem* r = nullptr;
    switch (op) {
    case Op::Close: r = t.CloseSwitchData(&item); break;
    case Op::Open: r = t.OpenSwitchData(&item); break;
    case Op::WheelFwd: r = t.WheelForwardToData(&item); break;
    case Op::WheelBack: r = t.WheelBackwardToData(&item); break;
    case Op::LimitFwd: r = t.LimitForwardToData(&item); break;
    case Op::LimitBack: r = t.LimitBackwardToData(&item); break;
    case Op::Set: r = t.SetValueToData(&item, arg); break;
    case Op::SetMax: r = t.SetMaxValueToData(&item, arg); break;
    case Op::SetMin: r = t.SetMinValueToData(&item, arg); break;
    case Op::CheckUp: r = t.CheckUpData(&item); break;
    }
    EXPECT_EQ(r, &item) << "an operation returns the item it was given";
    return item;
}

// Compares the bounds as well as the value, so an operation that disturbs a bound it should leave
// alone also fails.
bool same(const DataItem& a, const DataItem& b) { return a.value == b.value && a.max == b.max && a.min == b.min; }

TEST(BoundedValues, OperationsThroughTheTable)
{
    link_data_event(&e_data);
    const DataEvent& t = *get_data_event_address();
    // The switch operations ignore the bounds: Open turns {0, 0, 0} into a value of 1 although max
    // is 0. Wheel steps wrap to the opposite bound and limit steps stop at the near one. With min
    // 8 above max 2, setting 9 or 5 gives 2 because both exceed max, while setting 1 passes that
    // test, fails the minimum and gives 8.
    const std::vector<DataCase> cases = {
        {Op::Close, {5, 9, 0}, 0, {0, 9, 0}},
        {Op::Open, {0, 0, 0}, 0, {1, 0, 0}},
        {Op::WheelFwd, {3, 3, 0}, 0, {0, 3, 0}},
        {Op::WheelFwd, {2, 3, 0}, 0, {3, 3, 0}},
        {Op::WheelFwd, {9, 3, 0}, 0, {0, 3, 0}},  // already above max: wraps on the same call
        {Op::WheelBack, {0, 3, 0}, 0, {3, 3, 0}},
        {Op::WheelBack, {-7, 3, 0}, 0, {3, 3, 0}},
        {Op::LimitFwd, {3, 3, 0}, 0, {3, 3, 0}},
        {Op::LimitFwd, {9, 3, 0}, 0, {3, 3, 0}},
        {Op::LimitBack, {0, 3, 0}, 0, {0, 3, 0}},
        {Op::LimitBack, {2, 3, 0}, 0, {1, 3, 0}},
        {Op::Set, {0, 5, 0}, 7, {5, 5, 0}},
        {Op::Set, {0, 5, 0}, -1, {0, 5, 0}},
        {Op::Set, {0, 5, 0}, 3, {3, 5, 0}},
        {Op::SetMax, {4, 5, 0}, 2, {4, 2, 0}},  // value left outside the new bound
        {Op::SetMin, {4, 5, 0}, 6, {4, 5, 6}},
        {Op::CheckUp, {9, 5, 0}, 0, {5, 5, 0}},
        {Op::CheckUp, {-4, 5, 0}, 0, {0, 5, 0}},
        {Op::CheckUp, {2, 5, 0}, 0, {2, 5, 0}},
        // foreign extremes: no overflow, the stepped value lands on a bound
        {Op::WheelFwd, {INT_MAX, INT_MAX, INT_MIN}, 0, {INT_MIN, INT_MAX, INT_MIN}},
        {Op::WheelBack, {INT_MIN, INT_MAX, INT_MIN}, 0, {INT_MAX, INT_MAX, INT_MIN}},
        {Op::LimitFwd, {INT_MAX, INT_MAX, 0}, 0, {INT_MAX, INT_MAX, 0}},
        {Op::LimitBack, {INT_MIN, 0, INT_MIN}, 0, {INT_MIN, 0, INT_MIN}},
        {Op::LimitFwd, {INT_MAX, 3, 0}, 0, {3, 3, 0}},
        {Op::LimitBack, {INT_MIN, 3, 0}, 0, {0, 3, 0}},
        {Op::Set, {0, INT_MAX, INT_MIN}, INT_MIN, {INT_MIN, INT_MAX, INT_MIN}},
        // inconsistent bounds (min > max): the maximum is tested first
        {Op::Set, {0, 2, 8}, 9, {2, 2, 8}},
        {Op::Set, {0, 2, 8}, 1, {8, 2, 8}},
        {Op::Set, {0, 2, 8}, 5, {2, 2, 8}},
        {Op::CheckUp, {5, 2, 8}, 0, {2, 2, 8}},
        {Op::WheelFwd, {5, 2, 8}, 0, {8, 2, 8}},
        {Op::WheelBack, {5, 2, 8}, 0, {2, 2, 8}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const DataItem got = apply(t, c.op, c.before, c.arg);
        EXPECT_TRUE(same(got, c.after)) << "case " << i << ": got {" << got.value << ", " << got.max << ", "
                                        << got.min << "}";
    }
}

// A level item reads value, copy, max, min. Wheel and limit steps write the new value into the
// copy too, even when the copy was out of step before: {0, 7, ...} steps to {1, 1, ...}. The
// switch operations and the plain setter change the value alone, so code that relies on the copy
// must know which kind of operation ran last.
TEST(BoundedValues, LevelItemKeepsItsCopyInStepWithTheSteppingOperations)
{
    link_data_event(&e_data);
    const DataEvent& t = *get_data_event_address();
    struct Case {
        // Taken from the linked table, so a row fails if the wrong function sits in the slot as
        // well as when the function itself misbehaves.
        DataItemI32s* (*op)(DataItemI32s*);
        DataItemI32s before, after;
    };
    const std::vector<Case> cases = {
        {t.LimitForwardToDataI32s, {0, 7, 800000, -800000}, {1, 1, 800000, -800000}},
        {t.LimitForwardToDataI32s, {800000, 0, 800000, -800000}, {800000, 800000, 800000, -800000}},
        {t.LimitBackwardToDataI32s, {-800000, 3, 800000, -800000}, {-800000, -800000, 800000, -800000}},
        {t.WheelForwardToDataI32s, {800000, 0, 800000, -800000}, {-800000, -800000, 800000, -800000}},
        {t.WheelBackwardToDataI32s, {INT_MIN, 0, INT_MAX, INT_MIN}, {INT_MAX, INT_MAX, INT_MAX, INT_MIN}},
        {t.CloseSwitchDataI32s, {5, 5, 9, 0}, {0, 5, 9, 0}},
        {t.OpenSwitchDataI32s, {5, 5, 9, 0}, {1, 5, 9, 0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        DataItemI32s item = cases[i].before;
        EXPECT_EQ(cases[i].op(&item), &item);
        // The whole item is compared as bytes, which covers the copy and both bounds along with
        // the value.
        EXPECT_EQ(std::memcmp(&item, &cases[i].after, sizeof item), 0)
            << "case " << i << ": {" << item.value << ", " << item.copy << ", " << item.max << ", " << item.min << "}";
    }

    DataItemI32s level{0, 7, 800000, -800000};
    t.SetValueToDataI32s(&level, 900000);
    EXPECT_EQ(level.value, 800000);
    EXPECT_EQ(level.copy, 7) << "setting the level leaves the copy";
    // Moving a bound does not pull the value back in. After these two calls the range is -5 to 5
    // while the value is still 800000; it takes a later step or set to bring it inside.
    t.SetMaxValueToDataI32s(&level, 5);
    t.SetMinValueToDataI32s(&level, -5);
    EXPECT_EQ(level.max, 5);
    EXPECT_EQ(level.min, -5);
    EXPECT_EQ(level.value, 800000);
}

// A 64-bit value sits in two words on a 4-byte boundary, low word first, as
// the stored record and the PC link lay it out.
TEST(SetupWords, SixtyFourBitValueIsTwoWordsLowFirst)
{
    // The samples include a small negative number, whose high word must be all ones, and
    // 30000000000000, which does not fit in 32 bits. For -10160000 the low word is 0xFF64F880 and
    // the high word is 0xFFFFFFFF.
    for (const int64_t v : {int64_t{0}, int64_t{-10160000}, int64_t{30000000000000}, INT64_MIN, INT64_MAX}) {
        // Word 0 is a guard against writes before the target. Storing from index 1 also means that
        // the address handed over is promised no more than 4-byte alignment.
        int32_t words[3] = {7, 7, 7};
        Dso_StoreWord64(&words[1], v);
        EXPECT_EQ(words[0], 7);
        // The low half is compared as unsigned, because a low word with its top bit set would
        // otherwise be sign-extended and differ from the masked value.
        EXPECT_EQ(static_cast<uint32_t>(words[1]), static_cast<uint64_t>(v) & 0xFFFFFFFFu) << v;
        EXPECT_EQ(static_cast<uint32_t>(words[2]), static_cast<uint64_t>(v) >> 32) << v;
        EXPECT_EQ(Dso_LoadWord64(&words[1]), v);
    }
}

// Checks some slots by name, then walks the table as an array of pointers to find any slot left
// null. The walk relies on the table holding nothing but function pointers, each the size of a
// data pointer.
TEST(BoundedValues, LinkFillsEverySlotWithItsOperation)
{
    DataEvent table{};
    // Linking does two things: it fills the table it is given and makes p_data point at it.
    ASSERT_EQ(link_data_event(&table), 0);
    EXPECT_EQ(p_data, &table);
    EXPECT_EQ(table.CloseSwitchData, &CloseSwitchData);
    EXPECT_EQ(table.CheckUpData, &CheckUpData);
    EXPECT_EQ(table.SetMinValueToData, &SetMinValueToData);
    EXPECT_EQ(table.SetValueToDataI32s, &SetValueToDataI32s);
    EXPECT_EQ(table.SetMinValueToDataI32s, &SetMinValueToDataI32s);
    const auto* slots = reinterpret_cast<void* const*>(&table);
    for (std::size_t i = 0; i < DATA_EVENT_SLOTS; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
    // p_data still points at the local table here, which dies with this test. Linking the
    // program's own table again keeps later users of p_data off a dead object.
    link_data_event(&e_data);
}

// The statement of a death test runs in a child process, so clearing p_data there leaves the
// pointer of the remaining tests alone. ExitedWithCode asks for a regular exit with that status;
// ending by a signal would not match.
TEST(BoundedValuesDeathTest, UnlinkedTableEndsTheProgramWithAFailure)
{
    EXPECT_EXIT(
        {
            p_data = nullptr;
            get_data_event_address();
        },
        testing::ExitedWithCode(EXIT_FAILURE), "");
}

// ---- scale tables and accessors ------------------------------------------------

class SetupAccess : public testing::Test {
protected:
    // The record is shared by the tests of this fixture, so it is cleared first and then given
    // usable scales. Each item is value, max, min. The record and the event table are linked
    // before a test starts because the accessors take no record argument and reach it through the
    // linked address.
    void SetUp() override
    {
        std::memset(&m_rec, 0, sizeof m_rec);
        for (auto& c : m_rec.ch) {
            c.vb = {5, 10, 0};
            // Probe ids run from 0 to 3, and id 1 multiplies by 10.
            c.probe = {1, 3, 0};
            c.cntFine = {0, 75, 0};
        }
        m_rec.horizTb = {15, 31, 0};
        m_rec.horizWinTb = {15, 31, 0};
        m_rec.horizFineTbId = {0, 50, 0};
        m_rec.acqAvgCnt = {2, 5, 0};
        m_rec.runState = {RUN_STATE_AUTO, 6, 0};
        m_rec.menuId = {1, 0, 0};
        set_dso_address(&m_rec);
        link_data_event(&e_data);
    }
    // Gives the program's own record back, so code that runs after the fixture does not work on
    // the test's leftovers.
    void TearDown() override { set_dso_address(&dso_group.setup); }

    // Static, so the address handed to set_dso_address does not depend on the lifetime of a single
    // fixture object.
    static inline DsoSetup m_rec{};
};

// Times are in picoseconds and voltages in microvolts. The 2-4-8 and 1-2-5 time tables both have
// ids 0 to 31 and start at 2000, but they part at id 1, 4000 against 5000, so an id has a meaning
// only together with its table.
TEST_F(SetupAccess, TablesHoldTheSeries)
{
    // Pairs of id and picoseconds. The ids are stored as 64-bit to share the array and are
    // narrowed again for the call. Ids 30 and 31 are checked here because the decade loop below
    // stops at id 29.
    const int64_t tb[][2] = {{0, 2000},         {1, 4000},           {2, 8000},           {15, 200000000},
                             {16, 400000000},   {17, 800000000},     {18, 2000000000},    {27, 2000000000000},
                             {29, 8000000000000}, {30, 20000000000000}, {31, 40000000000000}};
    for (const auto& c : tb) EXPECT_EQ(GetTimeBase248(static_cast<int32_t>(c[0])), c[1]) << "id " << c[0];
    int64_t decade = 1000;  // for n = 0..9: 2, 4, 8 x 10^(n+3) ps
    for (int n = 0; n < 10; ++n, decade *= 10) {
        EXPECT_EQ(TIME_BASE_LIB[3 * n], 2 * decade) << n;
        EXPECT_EQ(TIME_BASE_LIB[3 * n + 1], 4 * decade) << n;
        EXPECT_EQ(TIME_BASE_LIB[3 * n + 2], 8 * decade) << n;
    }
    int64_t expected = 2000;  // 1-2-5 from 2 ns: 2, 5, 10, 20, 50, 100, ...
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(TIME_BASE_LIB_125[i], expected) << i;
        // Multiplying by 5 before halving keeps the integer arithmetic exact. Starting at i = 0
        // the steps are 2000 to 5000, 10000, 20000, then 50000 as the pattern of three repeats.
        expected = i % 3 == 0 ? expected * 5 / 2 : expected * 2;
    }
    EXPECT_EQ(TIME_BASE_LIB_125[31], 50000000000000);
    // The first id past each end reads as 0, so code that divides by a time base must not use this
    // raw lookup with an unchecked id.
    EXPECT_EQ(GetTimeBase248(32), 0);
    EXPECT_EQ(GetTimeBase248(-1), 0);
    EXPECT_EQ(GetTimeBase125(0), 2000);
    EXPECT_EQ(GetTimeBase125(1), 5000);
    EXPECT_EQ(GetTimeBase125(2), 10000);
    EXPECT_EQ(GetTimeBase125(31), 50000000000000);
    // A fine entry is one step of the range above it: entry 1 is 5000 / 50 = 100, the step used
    // when going down from 10000 to 5000. The last entry is left out of the loop because no range
    // lies above it, and its fine step is 0 rather than 5000000 / 50.
    for (int i = 0; i + 1 < VOLT_BASE_CNT; ++i) {
        EXPECT_EQ(VOLT_BASE_LIB_FINE[i], VOLT_BASE_LIB[i] / 50);
        EXPECT_EQ(volt_base[i], VOLT_BASE_LIB[i]);
    }
    EXPECT_EQ(VOLT_BASE_LIB[0], 2000);
    EXPECT_EQ(VOLT_BASE_LIB[10], 5000000);
    EXPECT_EQ(VOLT_BASE_LIB_FINE[10], 0);
    EXPECT_EQ(GetVoltBaseCnt(), 11);
    EXPECT_EQ(Dso_GetTimeBaseIs248(), 1);
    EXPECT_EQ(GetTimeBase125NotImpleTb(), -1);
}

// A fine step lowers the coarse time towards its lower neighbour. Id 16 goes from 400000000 to
// 200000000 in 50 steps of 4000000, so 25 steps give 300000000. Id 18 goes from 2000000000 to
// 800000000 in 60 steps of 20000000, so 30 steps give 1400000000.
TEST_F(SetupAccess, TimePerDivisionWithFineSteps)
{
    struct Case {
        int32_t window, coarse, fine;
        int64_t ps;
        int32_t fineMax;
    };
    const Case cases[] = {
        {15, 15, 0, 200000000, 60},
        {16, 16, 25, 300000000, 50},
        {18, 18, 30, 1400000000, 60},
        {16, 16, 50, 200000000, 50},  // the last fine step reaches the lower neighbour
    };
    for (const auto& c : cases) {
        m_rec.horizWinTb.value = c.window;
        EXPECT_EQ(GetTimeBaseVal(c.coarse, c.fine), c.ps) << "coarse " << c.coarse << " fine " << c.fine;
        // The lookup also writes to the record: it leaves the upper bound of the fine count there.
        // SetUp stored 50, so the rows expecting 60 pass only if the call has updated it.
        EXPECT_EQ(m_rec.horizFineTbId.max, c.fineMax) << "window " << c.window;
    }
}

TEST_F(SetupAccess, TimePerDivisionStaysPositiveForIdsOutsideTheTable)
{
    // Window 16 has 50 fine steps. A count of INT_MAX is therefore cut to 50 and gives 200000000,
    // and INT_MIN is cut to 0 and gives the plain 400000000.
    m_rec.horizWinTb.value = 16;
    EXPECT_EQ(GetTimeBaseVal(0, 0), 2000);
    EXPECT_EQ(GetTimeBaseVal(0, 30), 2000) << "no lower neighbour at id 0: the fine step is ignored";
    EXPECT_EQ(GetTimeBaseVal(99, 0), 200000000) << "unknown id: the factory time base";
    EXPECT_EQ(GetTimeBaseVal(-5, 0), 200000000);
    EXPECT_EQ(GetTimeBaseVal(16, INT_MAX), 200000000) << "a fine step beyond its max stops at the lower neighbour";
    EXPECT_EQ(GetTimeBaseVal(16, INT_MIN), 400000000);
}

// Fine steps work as they do for time, but the size of a step comes from the lower neighbour. Id 1
// is 5000 and steps by 2000 / 50 = 40, so 75 steps reach 2000. Id 2 is 10000 and steps by 100, so
// 10 steps give 9000.
TEST_F(SetupAccess, VoltsPerDivision)
{
    EXPECT_EQ(GetVoltBasePhyValue(1, 75), 2000);
    EXPECT_EQ(GetVoltBasePhyValue(2, 10), 9000);
    EXPECT_EQ(GetVoltBasePhyValue(0, 0), 2000);
    EXPECT_EQ(GetVoltBasePhyValue(0, 40), 2000) << "no lower neighbour at id 0";
    EXPECT_EQ(GetVoltBasePhyValue(11, 0), 100000) << "unknown id: the factory volts/div";
    EXPECT_EQ(CalVoltBaseForRef(10, 0), 5000000);
    EXPECT_EQ(CalVoltBaseForFFT(8), 1000000);
    EXPECT_EQ(CalVoltBaseForFFT(-1), 100000);

    // Id 8 is 1000000 microvolts and probe id 1 multiplies by 10, which gives 10000000 both as the
    // result and through the pointer. The pointer is optional, as the calls with null further down
    // show.
    m_rec.ch[0].vb.value = 8;
    m_rec.ch[0].probe.value = 1;
    int64_t out = 0;
    EXPECT_EQ(Dso_GetChVbVal(0, &out), 10000000);
    EXPECT_EQ(out, 10000000);
    // 5000000 times 1000 is 5000000000, more than a 32-bit signed word can hold, so callers must
    // keep the result in 64 bits.
    m_rec.ch[1].vb.value = 10;
    m_rec.ch[1].probe.value = 3;
    EXPECT_EQ(Dso_GetChVbVal(1, nullptr), 5000000000LL) << "64-bit: 5 V x 1000";
    m_rec.ch[1].probe.value = 7;
    EXPECT_EQ(Dso_GetChVbVal(1, nullptr), 50000000LL) << "unknown probe id: the factory probe";
}

TEST_F(SetupAccess, AveragesAndFrameLengths)
{
    // The count is 4 shifted left by the id, for ids 0 to 5.
    const int32_t counts[] = {4, 8, 16, 32, 64, 128};
    for (int32_t id = 0; id < 6; ++id) {
        m_rec.acqAvgCnt.value = id;
        EXPECT_EQ(Dso_GetAvgTimes(), counts[id]);
    }
    m_rec.acqAvgCnt.value = 6;
    EXPECT_EQ(Dso_GetAvgTimes(), 16) << "a foreign averages id gives the factory count, not a stop";
    m_rec.acqAvgCnt.value = INT_MIN;
    EXPECT_EQ(Dso_GetAvgTimes(), 16);
    // For a power of two the result is its exponent: 64 gives 6 and 4 gives 2. A count such as 100
    // gives 0.
    EXPECT_EQ(Dso_CheckAvgsScale(64), 6);
    EXPECT_EQ(Dso_CheckAvgsScale(4), 2);
    EXPECT_EQ(Dso_CheckAvgsScale(100), 0);
    // Pairs of depth id and frame length. Unlike the averages, an unknown depth has no fallback
    // here and reads as length 0; callers that need a usable length pass the id through
    // Dso_CheckedStoreDepthId first.
    const int32_t lens[][2] = {{0, 4100},    {1, 20100},   {2, 40100}, {3, 512100},
                               {4, 1000100}, {5, 2000100}, {6, 0},     {-1, 0}};
    for (const auto& c : lens) EXPECT_EQ(Dso_GetFrameLen(c[0]), c[1]) << "depth " << c[0];
}

TEST_F(SetupAccess, ChannelAccessors)
{
    // The two input channels are limited to -127 to 127 when read, so even -128 becomes -127. The
    // math trace in block 2 has no such limit and returns 300 as stored.
    m_rec.ch[0].pos.value = 300;
    m_rec.ch[1].pos.value = -128;
    m_rec.ch[2].pos.value = 300;
    EXPECT_EQ(Dso_GetChVerPos(0), 127);
    EXPECT_EQ(Dso_GetChVerPos(1), -127);
    EXPECT_EQ(Dso_GetChVerPos(2), 300);

    m_rec.ch[0].disp.value = 1;
    EXPECT_EQ(CheckChWaveShow(0), 1);
    EXPECT_EQ(CheckChWaveShow(1), 0);
    SetupChWaveShow(1, 5);
    EXPECT_EQ(m_rec.ch[1].disp.value, 5) << "set without clamping";
    EXPECT_EQ(CheckChWaveShow(3), 0) << "a source id past the traces reads as not shown";
    SetupChWaveShow(4, 1);  // ignored, nothing written past the blocks

    // Channel 0 keeps coupling 0, so the answer depends on channel 1 alone: one channel with
    // coupling 2 is enough, and coupling 1 does not count.
    m_rec.ch[1].coup.value = 2;
    EXPECT_EQ(CheckChsIsCoupleGnd(), 1);
    m_rec.ch[1].coup.value = 1;
    EXPECT_EQ(CheckChsIsCoupleGnd(), 0);
    m_rec.ch[0].rphase.value = 1;
    EXPECT_EQ(CheckChsIsReversedPhase(), 1);
}

TEST_F(SetupAccess, RunStateAndDisplayPredicates)
{
    struct Case {
        int32_t state;
        int stop, single, measure;
    };
    // State 1 counts as stopped and as a finished single acquisition at the same time, while state
    // 0 is only stopped. Measuring is allowed in states 2 to 4. States 5 and 6 and the foreign -9
    // satisfy none of the three, so "not stopped" does not imply "may measure".
    const Case cases[] = {{0, 1, 0, 0}, {1, 1, 1, 0}, {2, 0, 0, 1}, {3, 0, 0, 1},
                          {4, 0, 0, 1}, {5, 0, 0, 0}, {6, 0, 0, 0}, {-9, 0, 0, 0}};
    for (const auto& c : cases) {
        m_rec.runState.value = c.state;
        EXPECT_EQ(CheckSysStateIsStop(), c.stop) << c.state;
        EXPECT_EQ(CheckSingleAcqIsStop(), c.single) << c.state;
        EXPECT_EQ(Dso_CheckMeasureCondition(), c.measure) << c.state;
    }
    StopSysForSingleAcq();
    EXPECT_EQ(m_rec.runState.value, 1);
    RunSys();
    EXPECT_EQ(m_rec.runState.value, 2);

    // Being static, the counter can be used by the lambda without a capture. The separate
    // assignment after it matters when the test is run more than once in a process, since a static
    // is initialised a single time.
    static int drawn = 0;
    drawn = 0;
    e_show.status.showAcqStatus = [] { ++drawn; };
    SetAndDispSysStateDynamicIcon(RUN_STATE_ARMED);
    EXPECT_EQ(m_rec.runState.value, RUN_STATE_ARMED);
    EXPECT_EQ(drawn, 1);
    // Puts the idle hook back, so later state changes do not call into this test's counter.
    e_show.status.showAcqStatus = nop;

    // The upper bound must be set first: SetUp leaves the format as {0, 0, 0}, and a request of 7
    // would then be clamped to 0 instead of 2.
    m_rec.dispFormat = {0, 2, 0};
    Dso_SetWaveDispMode(7);
    EXPECT_EQ(GetWaveDispMode(), 2) << "clamped to the format's bounds";
    EXPECT_EQ(CheckIsModeFFT(), 1);
    SetModeToXY();
    EXPECT_EQ(CheckIsModeXY(), 1);
    m_rec.mulWin.value = 1;
    EXPECT_EQ(Dso_CheckIsDoubleWinXYMode(), 1);
    EXPECT_EQ(Dso_CheckIsDoubleWinYTMode(), 0);
    m_rec.winSel.value = 1;
    EXPECT_EQ(Dso_CheckDoubleWinSelMinorWin(), 1);
    EXPECT_EQ(Dso_CheckDoubleWinSelMajorWin(), 0);

    // Each row is the stored persistence id followed by the expected auto, infinity and limit
    // answers. Exactly one of the three is true in each row.
    const int32_t persist[][4] = {{0, 1, 0, 0}, {3, 0, 0, 1}, {8, 0, 1, 0}};
    for (const auto& p : persist) {
        m_rec.dispPersist.value = p[0];
        EXPECT_EQ(Dso_CheckIsAutoPersist(), p[1]);
        EXPECT_EQ(Dso_CheckIsInfinityPersist(), p[2]);
        EXPECT_EQ(Dso_CheckIsLimitPersist(), p[3]);
    }
}

TEST_F(SetupAccess, ScanAndFineConditions)
{
    struct Case {
        int32_t window, depth, sweep;
        int enter, exit;
    };
    // The window id at which scanning starts depends on the depth: 22 in the row with depth 2, 25
    // in the one with depth 3. Entering is true at that id and leaving at the next one, 23 or 26,
    // so the two are not opposites and {25, 2} satisfies neither. Sweep 1 blocks both.
    const Case cases[] = {
        {22, 2, 0, 1, 0}, {22, 3, 0, 0, 0}, {25, 3, 0, 1, 0}, {25, 2, 0, 0, 0},
        {23, 0, 0, 0, 1}, {26, 5, 0, 0, 1}, {22, 0, 1, 0, 0}, {26, 5, 1, 0, 0},
    };
    for (const auto& c : cases) {
        m_rec.horizWinTb.value = c.window;
        m_rec.acqStoreDepth.value = c.depth;
        m_rec.trigMode.value = c.sweep;
        EXPECT_EQ(Dso_CheckEnterScanCondition(), c.enter) << c.window << "/" << c.depth << "/" << c.sweep;
        EXPECT_EQ(Dso_CheckExitScanCondition(), c.exit) << c.window << "/" << c.depth << "/" << c.sweep;
    }

    // Builds a state in which fine adjustment is possible, then spoils one condition at a time.
    // The loop above leaves window 26 and sweep 1 in the record, so the expectations that follow
    // hold with those values.
    std::memset(&m_rec.dispFormat, 0, sizeof m_rec.dispFormat);
    m_rec.acqStoreDepth.value = 0;
    m_rec.ch[0].disp.value = 1;
    m_rec.ch[1].disp.value = 1;
    m_rec.runState.value = RUN_STATE_AUTO;
    EXPECT_EQ(CheckIsTbFineAdjustCondition(), 1);
    EXPECT_EQ(CheckBodeAssiantIsValid(), 1);
    m_rec.runState.value = RUN_STATE_SINGLE_DONE;
    EXPECT_EQ(CheckBodeAssiantIsValid(), 0);
    m_rec.runState.value = RUN_STATE_AUTO;
    m_rec.dispPersist.value = 1;
    EXPECT_EQ(CheckIsTbFineAdjustCondition(), 0);
    EXPECT_EQ(CheckBodeAssiantIsValid(), 0);
    // Persistence goes back to 0 so that the scan flag alone is responsible for the next refusal.
    m_rec.dispPersist.value = 0;
    m_rec.acqScan.value = 1;
    EXPECT_EQ(CheckIsTbFineAdjustCondition(), 0);

    // The boundary lies between id 17, which is 800000000 ps, and id 18, which is 2000000000 ps or
    // 2 ms.
    m_rec.horizWinTb.value = 17;
    EXPECT_EQ(CheckTbFor2m(), 0);
    m_rec.horizWinTb.value = 18;
    EXPECT_EQ(CheckTbFor2m(), 1);
    EXPECT_EQ(Dso_CheckSingleChAcq(11), 1);
    for (int f : {2, 5, 8}) EXPECT_EQ(Dso_CheckSingleChAcq(f), 0);
}

TEST_F(SetupAccess, LanguageMenuAndMeasureSlotAreCheckedWhereUsed)
{
    // The setter updates the record and m_Language together, and a refused id leaves both as they
    // were. Dso_CheckedLanguageId treats the same bad id differently: it has no earlier choice to
    // keep and returns 0.
    Dso_SetLanguageID(10);
    EXPECT_EQ(Dso_GetLanguageID(), 10) << "eleven languages: 10 is valid";
    EXPECT_EQ(m_Language, 10);
    Dso_SetLanguageID(11);
    EXPECT_EQ(Dso_GetLanguageID(), 10) << "an unknown language is refused";
    EXPECT_EQ(m_Language, 10);
    EXPECT_EQ(Dso_CheckedLanguageId(11), 0);
    EXPECT_EQ(Dso_CheckedLanguageId(10), 10);

    // The stored menu bounds are {1, 0, 0}; only 0..63 decides.
    EXPECT_EQ(Dso_CheckedMenuId(63), 63);
    EXPECT_EQ(Dso_CheckedMenuId(64), MENU_ID_CH1);
    EXPECT_EQ(Dso_CheckedMenuId(-1), MENU_ID_CH1);
    m_rec.menuId.value = 20;
    EXPECT_EQ(CheckIsShowMeasure(), 1);
    m_rec.menuId.value = 12;
    EXPECT_EQ(CheckIsShowAutoset(), 1);

    // Each slot holds 100 plus its index, so the result tells which slot was read. Slot 8 does not
    // exist and the read falls back to slot 1, giving 101.
    for (int i = 0; i < 8; ++i) m_rec.measureItem[i].item.value = 100 + i;
    m_rec.measureCurOption.value = 7;
    EXPECT_EQ(Dso_GetMeasureCurOptionCurVal(), 107);
    m_rec.measureCurOption.value = 8;
    EXPECT_EQ(Dso_GetMeasureCurOptionCurVal(), 101) << "a foreign slot id reads the factory slot";
}

TEST_F(SetupAccess, TextsWithoutTerminatorAreReadWithinTheirField)
{
    // Both fields are filled to the last byte with different letters, so a read that ran from one
    // into the other would show.
    std::memset(m_rec.serialNum, 'S', sizeof m_rec.serialNum);
    std::memset(m_rec.versionSpare, 'V', sizeof m_rec.versionSpare);
    EXPECT_EQ(Dso_SetupText(m_rec.serialNum), std::string(64, 'S'));
    // The setter reserves the last byte of the field for the terminator: of 80 letters 63 are
    // kept, and byte 63 is zero.
    Dso_SetSetupText(m_rec.modelText, std::string(80, 'M'));
    EXPECT_EQ(Dso_SetupText(m_rec.modelText), std::string(63, 'M'));
    EXPECT_EQ(m_rec.modelText[63], '\0');
    // Writing a short text over a long one must not let the old letters show after it.
    Dso_SetSetupText(m_rec.modelText, "KVX");
    EXPECT_EQ(Dso_SetupText(m_rec.modelText), "KVX");
}

TEST_F(SetupAccess, ModuleFlagsAndSwitches)
{
    EXPECT_EQ(CheckKeyBoardBelongToScope(), 1);
    requst_keyboard(KB_OWNER_VIDEO);
    EXPECT_EQ(CheckKeyBoardBelongToVideo(), 1);
    EXPECT_EQ(CheckKeyBoardBelongToScope(), 0);
    // The keyboard owner is module state and not part of the record, so SetUp does not reset it.
    // It is handed back here because the first check of this test expects the scope to own it.
    requst_keyboard(KB_OWNER_SCOPE);
    SetMarkChangeFlag();
    EXPECT_EQ(CheckMarkChangeFlag(), 1);
    ClrMarkChangeFlag();
    EXPECT_EQ(CheckMarkChangeFlag(), 0);
    ClrRefChangeFlag();
    EXPECT_EQ(CheckRefChangeFlag(), 0);
    SetRefChangeFlag();
    EXPECT_EQ(CheckRefChangeFlag(), 1);

    int sw = 1;
    Dso_ChangeSwitchVal(&sw);
    EXPECT_EQ(sw, 0);
    // Only an exact 1 is switched to 0. A foreign 7 becomes 1, although it is non-zero.
    sw = 7;
    Dso_ChangeSwitchVal(&sw);
    EXPECT_EQ(sw, 1);

    // Any value other than 1 is not taken as on: 2 reads back as off.
    Dso_SetVideoPlayOnOff(1);
    EXPECT_EQ(Dso_CheckVideoPlayIsOn(), 1);
    Dso_SetVideoPlayOnOff(2);
    EXPECT_EQ(Dso_CheckVideoPlayIsOn(), 0);
    // The stored switch is inverted: 0 means fine and 1 means coarse.
    m_rec.horzTimeFineSwi.value = 1;
    EXPECT_EQ(Dso_CheckHorzTimeIsFine(), 0);
    m_rec.horzTimeFineSwi.value = 0;
    EXPECT_EQ(Dso_CheckHorzTimeIsFine(), 1);
    Dso_SetHorizTrigtime(-123456789012345);
    EXPECT_EQ(Dso_GetHorizTrigtime(), -123456789012345);
    // The delta is the main id minus the minor id. INT_MIN minus INT_MAX does not fit in 32 bits,
    // so the result stops at the lower end.
    m_rec.horizTb.value = INT_MIN;
    m_rec.minorTb.value = INT_MAX;
    EXPECT_EQ(Dso_GetMajorMinorTbDelta(), INT_MIN) << "saturated, no overflow";
}

// Runs in a child process, so the null address does not reach the other tests.
TEST(SetupAddressDeathTest, UnsetRecordEndsTheProgramWithAFailure)
{
    EXPECT_EXIT(
        {
            set_dso_address(nullptr);
            get_dso_address();
        },
        testing::ExitedWithCode(EXIT_FAILURE), "");
}

// ---- foreign records ----------------------------------------------------------

// Every accessor and lookup on a record of random bytes laced with extreme
// words: nothing may crash, overflow or read past a table, and the physical
// scales that others divide by stay positive.
TEST_F(SetupAccess, ForeignRecordsNeverBreakTheLookups)
{
    // A fixed seed makes each run see the same records, so a failing round can be repeated.
    std::mt19937 rng(20261219);
    // Besides the ends of the 32-bit range, the values sit one past a table or limit: 64 for menu
    // ids, 11 for languages and volts/div, 32 for time bases, 6 for averages and depths. Random
    // bytes alone would rarely hit these edges.
    const int32_t extremes[] = {INT_MIN, INT_MAX, -1, 0, 1, 64, 11, 32, 6};
    auto* words = reinterpret_cast<unsigned char*>(&m_rec);
    for (int round = 0; round < 300; ++round) {
        for (std::size_t i = 0; i < sizeof m_rec; ++i) words[i] = static_cast<unsigned char>(rng());
        // About a quarter of the words are overwritten, so foreign values, maxima and minima meet
        // in mixed combinations, including items whose min exceeds max. The loop condition keeps
        // the last copy inside the record.
        for (std::size_t off = 0; off + 4 <= sizeof m_rec; off += 4) {
            if (rng() % 4 == 0) {
                const int32_t v = extremes[rng() % std::size(extremes)];
                std::memcpy(words + off, &v, 4);
            }
        }

        // Runs from one below the first channel to two past the math trace, since callers may pass
        // an id that came from a foreign record.
        for (int ch = -1; ch <= 4; ++ch) {
            // The math scale alone may be 0, so code dividing by it has to check first.
            if (ch == DSO_CH_MATH)
                EXPECT_GE(Dso_GetChVbVal(ch, nullptr), 0);
            else
                EXPECT_GT(Dso_GetChVbVal(ch, nullptr), 0) << "a scale others divide by";
            EXPECT_GE(cal_volt_base(Dso_GetChFineVB(ch), ch), 0);
            (void)Dso_GetChVB(ch);
            (void)Dso_CheckIsDbFine(ch);
            (void)Dso_ChkIsReversedPhase(ch);
            (void)CheckChWaveShow(ch);
            const int pos = Dso_GetChVerPos(ch);
            if (ch == 0 || ch == 1) {
                EXPECT_TRUE(pos >= -127 && pos <= 127);
            }
        }
        // These are divisors elsewhere, so 0 is as wrong as a negative number. The raw ids from
        // the record go in unchecked, which leaves the fallback to GetTimeBaseVal.
        EXPECT_GT(GetTimeBaseVal(GetMainTimeBaseID(), Dso_GetFineTbId()), 0);
        EXPECT_GT(GetTimeBaseVal(Dso_GetWindowTBID(), Dso_GetFineTbId()), 0);
        EXPECT_GT(GetTimeBaseVal(Dso_GetMinorTB(), 0), 0);
        EXPECT_GE(GetVoltBasePhyValue(Dso_GetFFTVoltBaseId(), Dso_GetChFineVB(0)), 0);
        EXPECT_GT(CalVoltBaseForFFT(Dso_GetFFTVoltBaseId()), 0);
        const int32_t avg = Dso_GetAvgTimes();
        // Whatever id is stored, the count must be one that has a non-zero scale; this includes
        // the fallback count of 16, whose exponent is 4.
        EXPECT_NE(Dso_CheckAvgsScale(avg), 0);
        EXPECT_TRUE(Dso_GetAvgTimeId() >= 0 && Dso_GetAvgTimeId() < 6);
        EXPECT_GE(Dso_GetFrameLen(Dso_GetStoreDepthID()), 0);
        // A raw depth id may give 0, but a checked one must give a real length.
        EXPECT_GT(Dso_GetFrameLen(Dso_CheckedStoreDepthId(Dso_GetStoreDepthID())), 0);
        EXPECT_LT(Dso_CheckedMenuId(Dso_GetDispMenuID()), 64);
        EXPECT_LT(Dso_CheckedLanguageId(Dso_GetLanguageID()), 11);
        EXPECT_LT(Dso_CheckedProbeId(m_rec.ch[0].probe.value), 4);
        (void)Dso_GetMeasureCurOptionCurVal();
        // Random bytes may hold no zero within a field, so the reader has to stop at the field's
        // 64 bytes.
        for (const auto* text : {&m_rec.modelText, &m_rec.softVersion, &m_rec.versionSpare, &m_rec.fpgaVersion,
                                 &m_rec.serialNum})
            EXPECT_LE(Dso_SetupText(*text).size(), 64u);

        (void)CheckChsIsReversedPhase();
        (void)CheckChsIsCoupleGnd();
        (void)CheckRefWaveShow(m_rec.waveSavRef.value);
        (void)CheckTrigType(Dso_GetTrigType());
        (void)CheckTrigSrc(GetTrigSrc());
        (void)CheckTrigModeIsAuto();
        (void)Dso_ChkEdgeTrigIsRisP();
        (void)Dso_ChkPulseTrigIsPositive();
        (void)Dso_CheckIsSwapTrig();
        (void)CheckIsModeYT();
        (void)CheckAcqMode(Dso_GetAcqMode());
        (void)Dso_CheckAvgAcq();
        (void)CheckFFTSrc(Dso_GetFFTSrc());
        (void)Dso_CheckAcqIsEqual();
        (void)GetTimeBase125NotImpleTb();
        (void)Dso_GetMajorMinorTbDelta();
        (void)Dso_GetMainWinDispWinTbDelta();
        (void)Dso_GetMinWinTB();
        (void)Dso_Check1MStoreTbLimit();
        (void)Dso_CheckIsTbFine();
        (void)Dso_CheckHorzTimeIsFine();
        (void)Dso_GetHorizTrigtime();
        (void)GetSysSPS();
        (void)Dso_GetShowTrigFreq();
        (void)Dso_CheckIsMenuOn();
        (void)CheckIsShowMeasure();
        (void)CheckIsShowAutoset();
        (void)Dso_CheckIsLimitPersist();
        (void)Dso_GetScreenFreshID();
        (void)Dso_GetChColor();
        (void)Dso_GetFFTHorizPos();
        (void)Dso_GetFFTXn();
        (void)Dso_CheckFFTBaseIsDb();
        (void)Dso_GetMathType();
        (void)Dso_GetTrigVertDispPos();
        (void)Dso_GetTrigHorizDispPos();
        (void)Dso_GetSlopeTrigPos1();
        (void)Dso_GetSlopeTrigPos2();
        (void)Dso_CheckIsDoubleWinFFTMode();
        (void)Dso_GetWhichWindowSel();
        (void)Dso_CheckDoubleWinSelMajorWin();
        float zoom = 0;
        Dso_GetMinorWinPos(&zoom);
        (void)Dso_GetDsoStartId();
        (void)Dso_CheckCSVFileListOn();
        (void)Dso_CheckUSBIsCon();
        (void)Dso_CheckPassFailEnable();
        (void)Dso_CheckPassFailIsStart();
        (void)Dso_CheckPassFailMsgDisEnable();
        (void)Dso_CheckFilterEnable();
        (void)Dso_GetVideoPlayVoice();
        (void)Dso_CheckVideoPlayIsOn();
        (void)CheckIsSuportedVideoPlayer();
        (void)Dso_CheckEnterScanCondition();
        (void)Dso_CheckExitScanCondition();
        (void)CheckBodeAssiantIsValid();
        (void)CheckTbFor2m();
        (void)GetAutoSetKind();

        // Every operation on every bounded item of the image.
        const DataEvent& t = *get_data_event_address();
        DataItem* items[] = {&m_rec.trigSrc, &m_rec.menuId, &m_rec.languageId, &m_rec.horizTb,
                             &m_rec.acqAvgCnt, &m_rec.ch[2].pos, &m_rec.waveArea.xCursor1, &m_rec.waveSaveFileNum};
        for (DataItem* it : items) {
            const DataItem saved = *it;
            t.WheelForwardToData(it);
            t.WheelBackwardToData(it);
            t.LimitForwardToData(it);
            t.LimitBackwardToData(it);
            // The cast turns half of the generator's range into negative numbers, so targets fall
            // on both sides of the item's bounds.
            t.SetValueToData(it, static_cast<int32_t>(rng()));
            t.CheckUpData(it);
            *it = saved;
        }
        DataItemI32s* levels[] = {&m_rec.trig.level, &m_rec.swapTrigCh[0].level, &m_rec.swapTrigCh[1].level};
        for (DataItemI32s* lv : levels) {
            t.WheelForwardToDataI32s(lv);
            t.WheelBackwardToDataI32s(lv);
            t.LimitForwardToDataI32s(lv);
            t.LimitBackwardToDataI32s(lv);
            // This must stay ahead of the setter below, which changes the value and leaves the
            // copy behind. After four steps the two have to agree, whatever the foreign copy was.
            EXPECT_EQ(lv->copy, lv->value);
            t.SetValueToDataI32s(lv, static_cast<int32_t>(rng()));
        }
    }
}

}  // namespace
