// The TDC tables: the text file written and read (tags taken in file order,
// the 2048-byte read limit, a malformed file left unread), the tables loaded
// at start-up and the one chosen for each trigger type, and a table measured
// from offered frames (extrapolated outside the measured range, a gap filled
// from its neighbours, an empty or abandoned measurement writing nothing).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "init/dso.h"
#include "opt/tdc.h"
#include "support/test_support.h"

namespace {

using Offsets = std::array<std::int32_t, TDC_OFFSETS>;

// The file as the format lays it out, written here line by line.
std::string file_text(const Offsets& o)
{
    std::string s = "=================Start====================\n[tdc_offset--] xxxx(unit:ps)\n";
    for (int t = 0; t < TDC_OFFSETS; ++t) {
        const std::string id = (t < 10 ? "0" : "") + std::to_string(t);
        s += "[tdc_offset" + id + "] " + std::to_string(o[static_cast<std::size_t>(t)]) + "\n";
    }
    return s + "================End=======================\n";
}

Offsets ramp(int from, int step)
{
    Offsets o{};
    for (int t = 0; t < TDC_OFFSETS; ++t) o[static_cast<std::size_t>(t)] = from + step * t;
    return o;
}

// A frame whose only mid-level crossing is at `at`.
std::vector<std::int16_t> step_at(int at, int count = 4000)
{
    std::vector<std::int16_t> s(static_cast<std::size_t>(count), -100);
    for (int i = at; i < count; ++i) s[static_cast<std::size_t>(i)] = 100;
    return s;
}

// The tables belong to the module, not to the fixture, so they outlive a test. SetUp registers the
// settings, with trigger type 0, before Init_Tdc loads from the fresh root, which holds no table
// files and so gives zero offsets.
class TdcTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_dso_address(&setup);
        setup.trig.type.value = 0;
        Init_Tdc();
    }
    void TearDown() override
    {
        Tdc_ClrCreateTdcFlag();
        Init_Tdc();  // tables of the next test's empty root
    }
    testsupport::TempRoot root;
    DsoSetup setup{};
};

TEST_F(TdcTables, WrittenFileHasTheLayoutAndReadsBack)
{
    Offsets o = ramp(-2450, 97);
    o[7] = 0;
    TdcTable t{};
    t.offset = o;
    ASSERT_EQ(WriteTdcToFile("/tdc_pulse125M", &t), 0);
    EXPECT_EQ(root.read_file("/tdc_pulse125M"), file_text(o));
    EXPECT_FALSE(root.exists(TDC_TMP_FILE)) << "the temporary file was moved into place";
    TdcTable back{};
    ASSERT_EQ(ReadTdcFromFile("/tdc_pulse125M", &back), 1);
    EXPECT_EQ(back.offset, o);
}

TEST_F(TdcTables, ReaderTakesTagsInFileOrderAndRefusesIncompleteText)
{
    const Offsets up = ramp(-300, 11);
    Offsets reversed{};
    std::string reversedText = "[tdc_offset--] xxxx\n";
    // The first tag in the file fills offset 0 whatever number it carries: tag 49 comes first with
    // -300 + 11 * 49 = 239, so reversed[0] is 239.
    for (int t = TDC_OFFSETS - 1; t >= 0; --t) {
        reversedText += "[tdc_offset" + std::to_string(t + 100).substr(1) + "] " + std::to_string(up[static_cast<std::size_t>(t)]) + "\n";
        reversed[static_cast<std::size_t>(TDC_OFFSETS - 1 - t)] = up[static_cast<std::size_t>(t)];
    }
    std::string loose = "[tdc_offset--]\n";
    Offsets looseValues{};
    for (int t = 0; t < TDC_OFFSETS; ++t) {
        // The number ends at the point: -3.97 is read as -3, and -0.97 as 0.
        loose += "[tdc_offset" + std::to_string(t + 100).substr(1) + "] \t -" + std::to_string(t) + ".97 ps\n";
        looseValues[static_cast<std::size_t>(t)] = -t;
    }
    std::string full = file_text(up);
    std::string oneShort = full.substr(0, full.rfind("[tdc_offset"));
    // Cuts everything up to the end of the header line, so all 50 entries remain and only the
    // header tag can cause the refusal.
    std::string noHeader = full.substr(full.find('\n', full.find("[tdc_offset--]")) + 1);
    // The 50th entry pushed past the bytes that are read.
    std::string late = full;
    // 2048 blanks put entry 49 past the limit wherever it stood, while the 49 entries before it
    // can still be read.
    late.insert(late.rfind("[tdc_offset49]"), std::string(2048, ' '));
    std::string huge = file_text(ramp(0, 0));
    // The replaced text is 16 characters long; the new number exceeds 32 bits and is read as the
    // largest value, 2147483647, without refusing the file.
    huge.replace(huge.find("[tdc_offset03] 0"), 16, "[tdc_offset03] 99999999999");

    struct Case {
        const char* name;
        std::string text;
        int read;
        Offsets expect;
    };
    // Each table starts with 5, 10, 15 and so on, so a refused read is seen to leave the caller's
    // offsets untouched, with no partly filled table.
    const Offsets kept = ramp(5, 5);
    Offsets hugeValues{};
    hugeValues[3] = 2147483647;
    const std::vector<Case> cases = {
        {"entries in reverse order", reversedText, 1, reversed},
        {"blanks, a fraction and a unit", loose, 1, looseValues},
        {"49 entries", oneShort, 0, kept},
        {"no header tag", noHeader, 0, kept},
        {"last entry beyond the read limit", late, 0, kept},
        {"a number beyond the range", huge, 1, hugeValues},
        {"empty", "", 0, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.write_file("/tdc_edge", c.text);
        TdcTable t{};
        t.offset = kept;
        EXPECT_EQ(ReadTdcFromFile("/tdc_edge", &t), c.read);
        EXPECT_EQ(t.offset, c.expect);
    }
    TdcTable t{};
    EXPECT_EQ(ReadTdcFromFile("/tdc_none", &t), 0) << "a missing file";
}

TEST_F(TdcTables, StartUpLoadsEveryTableAndTheTriggerTypeChoosesFromThe125MHzSet)
{
    // Each table's non-zero offsets start at its own index, which names it.
    const char* const files[] = {"/tdc_edge", "/tdc_edge125M", "/tdc_pulse", "/tdc_pulse125M",
                                 "/tdc_slope", "/tdc_slope125M", "/tdc_overtime", "/tdc_overtime125M"};
    for (int i = 0; i < 8; ++i) {
        // File i is zero up to index i: /tdc_slope125M has i = 5, so its first non-zero offset,
        // and with it firstId, is 6. The list of files has to stay in the order kind * 2 + clock
        // for this to hold.
        Offsets o{};
        for (int t = i + 1; t < 40; ++t) o[static_cast<std::size_t>(t)] = -100 * t;
        root.write_file(files[i], file_text(o));
    }
    Init_Tdc();
    for (int kind = 0; kind < TDC_KINDS; ++kind)
        for (int clock = 0; clock < TDC_CLOCKS; ++clock) {
            const TdcTable* t = Tdc_GetTable(kind, clock);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->offset[39], -3900);
            EXPECT_EQ(t->firstId, kind * 2 + clock + 1);
            EXPECT_EQ(t->lastId, 39);
        }
    struct Case {
        int trigType;
        int firstId;  // of the table chosen
    };
    // The ids expected are all even, which means the 125M tables: 2 is edge, 4 pulse, 8 overtime.
    // No listed type chooses slope, which would be 6.
    const Case cases[] = {{0, 2}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {5, 4}};
    for (const Case& c : cases) {
        setup.trig.type.value = c.trigType;
        Tdc_SyncTdcTable();
        EXPECT_EQ(Tdc_GetActiveTableFirstID(), c.firstId) << "trigger type " << c.trigType;
    }
    EXPECT_EQ(Tdc_CheckTdcEnable(), 0);
    root.write_file(TDC_ENABLE_MARKER, "");
    Init_Tdc();
    EXPECT_EQ(Tdc_CheckTdcEnable(), 1) << "the marker file switches the creation mode on";
}

TEST_F(TdcTables, MissingAndBrokenFilesGiveZeroOffsets)
{
    root.write_file("/tdc_edge125M", "[tdc_offset--] x\n[tdc_offset00] 77\n");
    Init_Tdc();
    for (int kind = 0; kind < TDC_KINDS; ++kind)
        for (int clock = 0; clock < TDC_CLOCKS; ++clock) {
            EXPECT_EQ(Tdc_GetTable(kind, clock)->offset, Offsets{});
            EXPECT_EQ(Tdc_GetTable(kind, clock)->firstId, 0);
        }
    // Kinds end at 3 and clocks at 1; an index outside gives a null pointer, which callers must
    // check.
    EXPECT_EQ(Tdc_GetTable(4, 0), nullptr);
    EXPECT_EQ(Tdc_GetTable(0, 2), nullptr);
    EXPECT_EQ(Tdc_FileName(-1, 0), nullptr);
}

// Frames with TDC values 10..20 whose crossing moves 10 points per value: the
// offsets fall 200 ps per value from 0 at 10, and go on with the range's
// mean step outside it.
TEST_F(TdcTables, MeasuredTableIsExtrapolatedOutsideItsRange)
{
    Init_CalculateNewTdc(0, 1);
    for (int n = 0; CheckCaluNewTdcIsOk() == 0; ++n) {
        const int t = 10 + n % 11;
        CalculateNewTdc(step_at(1000 + 10 * (t - 10)).data(), 4000, t);
        ASSERT_LT(n, 3000);
    }
    EXPECT_EQ(Tdc_GetCalcCount(), TDC_ENOUGH_SAMPLES + 1);
    // The last argument is the picoseconds per point: a crossing 10 points later at 20 ps gives an
    // offset 200 lower.
    ASSERT_EQ(CreateNewTdc(0, 1, 20), 0);
    Offsets expect{};
    for (int t = 10; t <= 20; ++t) expect[static_cast<std::size_t>(t)] = -200 * (t - 10);
    // The divisor is the 11 values of the range, not its 10 gaps, and integer division gives -181.
    // Ten steps down from value 10 give 1810 at index 0.
    const int step = -2000 / 11;
    for (int t = 21; t < TDC_OFFSETS; ++t) expect[static_cast<std::size_t>(t)] = expect[static_cast<std::size_t>(t - 1)] + step;
    for (int t = 9; t >= 0; --t) expect[static_cast<std::size_t>(t)] = expect[static_cast<std::size_t>(t + 1)] - step;
    EXPECT_EQ(expect[0], 1810);
    EXPECT_EQ(root.read_file("/tdc_edge125M"), file_text(expect));
    EXPECT_EQ(Tdc_GetTable(0, 1)->offset, expect) << "the new table is in memory at once";
    // After a measurement the ids mark the measured range, even though the offsets outside it are
    // non-zero.
    EXPECT_EQ(Tdc_GetTable(0, 1)->firstId, 10);
    EXPECT_EQ(Tdc_GetTable(0, 1)->lastId, 20);
    // 2001 frames over 11 values give value 12 a share of 182; its crossing 1000 + 10 * 2 is the
    // 1020 of min, max and average.
    const std::string log = root.read_file(TDC_LOG_FILE);
    EXPECT_EQ(log.rfind("tdc log (total sample cnt=2000)(doubleDotTime=20)\n", 0), 0u) << log.substr(0, 80);
    EXPECT_NE(log.find("TdcId[12].cnt.min.max.avg\t= 100.1020.1020.1020\n"), std::string::npos)
        << "182 frames offered, the queue keeps 100";
}

TEST_F(TdcTables, QueueKeepsItsFirstHundredAndIgnoresValuesOutsideTheTable)
{
    Init_CalculateNewTdc(1, 0);
    for (int n = 0; n < 100; ++n) CalculateNewTdc(step_at(2000).data(), 4000, 30);
    // If these entered the queue, value 30 would average 2333 and not 2000.
    for (int n = 0; n < 50; ++n) CalculateNewTdc(step_at(3000).data(), 4000, 30);
    for (int n = 0; n < 100; ++n) CalculateNewTdc(step_at(2500).data(), 4000, 31);
    CalculateNewTdc(step_at(100).data(), 4000, 50);
    CalculateNewTdc(step_at(100).data(), 4000, 63);
    CalculateNewTdc(step_at(100).data(), 4000, -1);
    // 100 + 50 + 100: frames dropped by a full queue still count, frames with a value outside 0 to
    // 49 do not.
    EXPECT_EQ(Tdc_GetCalcCount(), 250);
    ASSERT_EQ(CreateNewTdc(1, 0, 25), 0);
    const TdcTable& t = *Tdc_GetTable(1, 0);
    EXPECT_EQ(t.offset[30], 0);
    EXPECT_EQ(t.offset[31], -500 * 25) << "the 50 late frames of value 30 were dropped";
    // The range has two values, so the mean step is -12500 / 2 = -6250, and going down one index
    // adds 6250.
    EXPECT_EQ(t.offset[29], 500 * 25 / 2);
}

TEST_F(TdcTables, ValueNoFrameShowedLiesBetweenItsNeighbours)
{
    Init_CalculateNewTdc(3, 1);
    // Value 22 gets no frame. Each value crosses 40 points later, 800 ps at 20 ps a point, so 22
    // lies midway between -800 and -2400.
    for (int t : {20, 21, 23, 24}) CalculateNewTdc(step_at(1000 + 40 * (t - 20)).data(), 4000, t);
    CalculateNewTdc(std::vector<std::int16_t>(4000, 7).data(), 4000, 25);  // flat: crossing 0
    ASSERT_EQ(CreateNewTdc(3, 1, 20), 0);
    const TdcTable& t = *Tdc_GetTable(3, 1);
    EXPECT_EQ(t.offset[21], -800);
    EXPECT_EQ(t.offset[22], -1600) << "not the offset of an average of 0";
    EXPECT_EQ(t.offset[24], -3200);
    // The first value's crossing is the reference: (1000 - 0) * 20 = 20000.
    EXPECT_EQ(t.offset[25], 20000) << "a frame without a crossing counts as index 0";
}

TEST_F(TdcTables, EmptyOrAbandonedMeasurementLeavesFileAndTableAsTheyWere)
{
    const Offsets old = ramp(-800, 33);
    const std::string oldText = file_text(old);
    root.write_file("/tdc_edge125M", oldText);
    Init_Tdc();
    ASSERT_EQ(Tdc_GetTable(0, 1)->offset, old);

    Init_CalculateNewTdc(0, 1);
    EXPECT_EQ(Tdc_GetTable(0, 1)->offset, Offsets{}) << "frames are measured without the old offsets";
    CalculateNewTdc(step_at(100).data(), 4000, 55);
    // Init_CalculateNewTdc cleared the table in memory, so the failed creation has to bring the
    // old one back, not just skip the write.
    EXPECT_EQ(CreateNewTdc(0, 1, 20), -1) << "no frame had a TDC value inside the table";
    EXPECT_EQ(root.read_file("/tdc_edge125M"), oldText);
    EXPECT_EQ(Tdc_GetTable(0, 1)->offset, old);

    Init_CalculateNewTdc(0, 1);
    // These frames are valid and would make a table, as far fewer do in the tests above, so only
    // the cancel keeps the old one.
    for (int n = 0; n < 500; ++n) CalculateNewTdc(step_at(1000 + n % 40).data(), 4000, 5 + n % 40);
    Tdc_CancelNewTdc();
    EXPECT_EQ(root.read_file("/tdc_edge125M"), oldText);
    EXPECT_FALSE(root.exists(TDC_TMP_FILE));
    EXPECT_EQ(Tdc_GetTable(0, 1)->offset, old);
}

}  // namespace
