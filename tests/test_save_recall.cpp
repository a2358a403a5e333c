/*
 * Saves the live DsoSetup record to files under a temporary root, recalls it, and compares the two
 * as raw bytes or by chosen fields. The firmware code works on one record through a global
 * address, so a save reads the fixture's record and a recall overwrites it in place. The model
 * name, the language and the history of run commands are shared state as well, and tests set or
 * clear them before the calls that depend on them. Many tests zero or alter the record between
 * save and recall, so that an expected value can come only from the recall.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "support/factory_cases.h"
#include "init/dso.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"
#include "opt/process.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "support/file_size_limit.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Views the record as raw memory, so comparing two results covers each word and any padding at
// once. The length is passed explicitly because the image contains zero bytes that would end a C
// string.
std::string bytes_of(const DsoSetup& d)
{
    return std::string(reinterpret_cast<const char*>(&d), sizeof d);
}

// Random bytes that no factory setup would hold.
std::string random_image(unsigned seed)
{
    // The standard fixes the output of mt19937, so one seed gives the same image on any platform
    // and a failing seed can be run again.
    std::mt19937 rng(seed);
    std::string image(DSO_SETUP_SIZE, '\0');
    for (auto& c : image) c = static_cast<char>(rng() & 0xFF);
    return image;
}

// Copies the four bytes out instead of casting the pointer, which avoids alignment and aliasing
// trouble. The offset is not checked: the caller must keep offset + 4 within the image.
int32_t word_in(const std::string& image, std::size_t offset)
{
    int32_t v;
    std::memcpy(&v, image.data() + offset, sizeof v);
    return v;
}

// Counterpart of word_in with the same precondition: it overwrites four bytes in place, in host
// byte order, and does not grow the image.
void put_word(std::string& image, std::size_t offset, int32_t v)
{
    std::memcpy(image.data() + offset, &v, sizeof v);
}

// Byte offsets of the words a recall from a file overwrites: the values of
// trigMode, horizTbFine, horizFineTbId, bodeAssiantSwi, horzTimeFineSwi and
// the auto-play flag, and the main time base's bounds.
constexpr std::size_t kClearedAtRecall[] = {516, 4356, 4368, 4416, 4428, 3596};
// A DataItem is laid out as value, max, min, so these two adjacent words follow the value they
// bound. The offsets are literal and must move with the record's layout.
constexpr std::size_t kMainTimeBaseMax = 2352;
constexpr std::size_t kMainTimeBaseMin = 2356;
// The instrument's own words: counts, sample-rate id, model, versions, serial.
constexpr std::size_t kOwnFrom = offsetof(DsoSetup, startCnt);
// A half-open range: it starts at startCnt and stops just before probeCheckItem. A field inserted
// between these two would automatically be treated as the instrument's own.
constexpr std::size_t kOwnSize = offsetof(DsoSetup, probeCheckItem) - kOwnFrom;

// Gives each test its own root folder and record, with the event table linked and the command
// history empty. Tests that need an unlinked table cannot use this fixture.
class SaveRecall : public ::testing::Test {
protected:
    // The order matters: the record is set up first, linking then creates the setup folders that
    // saves need, and the history is cleared last so that tests can count exact entries.
    void SetUp() override
    {
        factory_cases::fresh_instrument(m_record);
        link_save_recall_event(&e_save_recall);
        Process_ClearHistory();
    }

    // The factory image a fresh record gets.
    std::string factory_image()
    {
        // The default setup is written to whatever record the global address names, so the address
        // is lent to a local record for one call. This builds the image without touching m_record.
        DsoSetup fresh{};
        set_dso_address(&fresh);
        RecallDefaultSetup();
        // Must happen before the return, or the firmware would keep the address of a destroyed
        // local and the next recall would write through it.
        set_dso_address(&m_record);
        return bytes_of(fresh);
    }

    // Firmware paths such as /param/sav are mapped below this folder by host(), so the tests do
    // not touch the real file system's folders of that name.
    testsupport::TempRoot m_root;
    // The live record that saves read and recalls overwrite. It has to outlive each firmware call
    // made in the test, since the firmware holds its address.
    DsoSetup m_record{};
};

TEST_F(SaveRecall, TableHoldsTheSixPairsInOrder)
{
    SaveRecallEvent* t = get_save_recall_event_address();
    EXPECT_EQ(t, &e_save_recall);
    // The save-default entry points at a do-nothing function instead of being null, so it can be
    // called like its neighbours.
    EXPECT_EQ(t->saveDefault, &Nop);
    EXPECT_EQ(t->recallDefault, &RecallDefaultSetup_1);
    EXPECT_EQ(t->savePrevious, &SavePreviousSetup);
    EXPECT_EQ(t->recallPrevious2, &RecallPreviousSetup);
    EXPECT_EQ(t->saveProbeCheck, &SavePreviousProbeCheckSetup);
    EXPECT_EQ(t->saveRunParam, &SaveRunParamSetup);
    EXPECT_EQ(t->recallRunParam, &RecallRunParamSetup);
    EXPECT_EQ(t->saveSys, &SaveSysSetup);
    EXPECT_EQ(t->recallSys, &RecallSysSetup);
}

TEST_F(SaveRecall, LinkCreatesTheSetupFolders)
{
    // SetUp has already linked once and created these folders. Without removing them first, the
    // checks below would pass even if this link created nothing.
    fs::remove_all(m_root.host("/param"));
    link_save_recall_event(&e_save_recall);
    EXPECT_TRUE(fs::is_directory(m_root.host("/param/sav")));
    EXPECT_TRUE(fs::is_directory(m_root.host("/param/sav/wave_sav")));
}

// Uses plain TEST because the SaveRecall fixture links the table in SetUp, which would remove the
// condition under test.
TEST(SaveRecallUnlinked, AddressOfAnUnlinkedTableStopsWithAFailure)
{
    // The threadsafe style starts the test program anew for the child and runs just this test
    // there, so a table linked by an earlier test in this process does not carry over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Requires an ordinary exit with a nonzero status; a child ended by a signal, such as a crash
    // or abort, does not satisfy WIFEXITED and fails the test.
    EXPECT_EXIT(get_save_recall_event_address(),
                [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "");
}

TEST_F(SaveRecall, FreshInstrumentSavesTheFactoryImage)
{
    // No run setup exists yet, so the recall fills the record with defaults, and the save that
    // follows stores exactly those.
    EXPECT_EQ(get_save_recall_event_address()->recallRunParam(), RECALL_DEFAULTS);
    ASSERT_EQ(get_save_recall_event_address()->saveRunParam(), SAVE_OK);

    const std::string file = m_root.read_file(SAVE_RUN_SETUP_FILE);
    // An assertion, not an expectation, because the copy below reads sizeof stored bytes from this
    // string.
    ASSERT_EQ(file.size(), 4476u);
    DsoSetup stored;
    std::memcpy(&stored, file.data(), sizeof stored);
    EXPECT_EQ(factory_cases::check_factory_image(stored, [](const char* field) { ADD_FAILURE() << field; }), 0);
    EXPECT_EQ(stored.startCnt, 0);
    EXPECT_EQ(stored.updateCnt, 0);
    EXPECT_FALSE(m_root.exists(Save_TempFileFor(SAVE_RUN_SETUP_FILE)));

    // Written to the temporary file beside the target (one file system: the
    // move is a rename), moved into place, flushed twice.
    const auto history = Process_History();
    // Stops here on a different count, since the three indexed reads below would otherwise run
    // past the end.
    ASSERT_EQ(history.size(), 3u);
    // The move comes before both syncs, so the flushes cover the renamed file and not just the
    // temporary one.
    EXPECT_EQ(history[0].argv, (std::vector<std::string>{"mv", "/param/sav/run7qm_100302.tmp", SAVE_RUN_SETUP_FILE}));
    EXPECT_EQ(history[1].argv, std::vector<std::string>{"sync"});
    EXPECT_EQ(history[2].argv, std::vector<std::string>{"sync"});
}

TEST_F(SaveRecall, WrongSizedFilesGiveTheFactoryImage)
{
    const std::string expected = factory_image();
    // The sizes are an empty file, one byte short of 4476, one byte over, and exactly two images
    // (2 x 4476 = 8952). Only an exact size may be accepted.
    for (std::size_t size : {std::size_t{0}, std::size_t{4475}, std::size_t{4477}, std::size_t{8952}}) {
        // The 4476 random bytes are padded with 8952 more and then cut, so one expression serves
        // all four sizes. At 4475 the content is a real image missing its last byte.
        const std::string content = random_image(7).append(8952, 'q').substr(0, size);
        m_root.write_file(SAVE_RUN_SETUP_FILE, content);
        // Wipes the defaults the previous turn left behind; otherwise a recall that wrote nothing
        // would still match the expected image.
        std::memset(&m_record, 0, sizeof m_record);
        EXPECT_EQ(RecallRunParamSetup(), RECALL_DEFAULTS) << size;
        EXPECT_EQ(bytes_of(m_record), expected) << size;
        // The refused file stays until the next save replaces it.
        EXPECT_EQ(m_root.read_file(SAVE_RUN_SETUP_FILE), content) << size;
    }
}

TEST_F(SaveRecall, MissingOrOddFilesGiveTheFactoryImage)
{
    const std::string expected = factory_image();
    EXPECT_EQ(ReadFileToDso("/param/sav/never-saved"), RECALL_DEFAULTS);
    EXPECT_EQ(bytes_of(m_record), expected);
    // A folder at the path exists but is no setup file, so an existence check alone would not be
    // enough to reject it.
    fs::create_directories(m_root.host("/param/sav/a-folder"));
    std::memset(&m_record, 0, sizeof m_record);
    EXPECT_EQ(ReadFileToDso("/param/sav/a-folder"), RECALL_DEFAULTS);
    EXPECT_EQ(bytes_of(m_record), expected);
}

TEST_F(SaveRecall, ExactImageKeepsItsWordsButTheClearedFieldsAndBoundsItsItems)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        std::string image = random_image(seed);
        m_root.write_file("/mnt/udisk/SetUp1.set", image);
        // Taken before the recall overwrites m_record, because the instrument's own words are
        // later compared with this copy and not with the file.
        const std::string live = bytes_of(m_record);
        EXPECT_EQ(ReadFileToDso("/mnt/udisk/SetUp1.set"), RECALL_FROM_FILE);
        const std::string got = bytes_of(m_record);
        ASSERT_EQ(got.size(), image.size());

        // The image holds random bytes at these offsets, so zeros here mean the recall cleared the
        // words after loading.
        for (std::size_t off : kClearedAtRecall) EXPECT_EQ(word_in(got, off), 0) << "offset " << off;
        // The model's time-base bounds are applied: main time base 0..31.
        EXPECT_EQ(word_in(got, kMainTimeBaseMax), 31);
        // Bounds are replaced by the model's, not read from the file: random bounds could
        // otherwise admit a time-base id outside its table.
        EXPECT_EQ(word_in(got, kMainTimeBaseMin), 0);
        // Plain words, texts and reserved blocks are as stored.
        auto same = [&](std::size_t from, std::size_t size, const char* what) {
            EXPECT_EQ(got.substr(from, size), image.substr(from, size)) << what << ", seed " << seed;
        };
        same(offsetof(DsoSetup, horizSpare), sizeof m_record.horizSpare, "horizSpare");
        // The counters, model and versions stay the instrument's.
        EXPECT_EQ(got.substr(kOwnFrom, kOwnSize), live.substr(kOwnFrom, kOwnSize)) << "seed " << seed;
        same(offsetof(DsoSetup, spareBlock), sizeof m_record.spareBlock, "spareBlock");
        same(offsetof(DsoSetup, waveArea) + offsetof(WaveAreaIcon, reserved620),
             sizeof m_record.waveArea.reserved620, "reserved620");
        // Every id is back inside its table, the positions and levels in range.
        for (const ChannelSetup& c : m_record.ch) {
            // Ids index tables, so each must satisfy 0 <= id < count. The random words behind them
            // may be negative or huge before the recall bounds them.
            EXPECT_GE(c.vb.value, 0);
            EXPECT_LT(c.vb.value, VOLT_BASE_CNT);
            EXPECT_GE(c.probe.value, 0);
            EXPECT_LT(c.probe.value, PROBE_FACT_CNT);
            EXPECT_LE(std::abs(c.pos.value), 5000);
        }
        EXPECT_GE(m_record.horizTb.value, 0);
        EXPECT_LT(m_record.horizTb.value, TIME_BASE_CNT);
        EXPECT_GE(m_record.acqStoreDepth.value, 0);
        EXPECT_LT(m_record.acqStoreDepth.value, STORE_DEPTH_CNT);
        for (int v : {m_record.contrast.value, m_record.waveArea.gridBright.value, m_record.waveArea.chColor.value}) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 15);
        }
        EXPECT_GE(m_record.menuId.value, 0);
        EXPECT_LT(m_record.menuId.value, MENU_ID_COUNT);
        EXPECT_LE(std::abs(m_record.waveArea.trigLevelPos.value), 200);
        EXPECT_GE(m_Language, 0);
        EXPECT_LT(m_Language, DSO_LANGUAGE_CNT);
        // What one recall took in, a second recall keeps as it is.
        ASSERT_EQ(SaveDsoToFile("/mnt/udisk/SetUp2.set"), SAVE_OK);
        // Bounding must be stable: saving a bounded record and recalling it again may not shift a
        // single byte, or settings would drift with each save and recall.
        EXPECT_EQ(ReadFileToDso("/mnt/udisk/SetUp2.set"), RECALL_FROM_FILE);
        EXPECT_EQ(bytes_of(m_record), got) << "seed " << seed;
    }
}

// One item of a factory setup changed in the file; what the recall keeps.
TEST_F(SaveRecall, RecalledItemsStayInTheirRanges)
{
    // One row of the table: change edits a factory record before it is saved, and read picks the
    // checked value after the recall. The value is 64 bits wide so that a row can pack several
    // words into one number.
    struct Case {
        const char* what;
        std::function<void(DsoSetup&)> change;
        std::function<int64_t(const DsoSetup&)> read;
        int64_t expected;
    };
    // Two kinds of correction appear. With DataItem{9, 7, 2} the bounds are plausible and 9 is
    // clamped to the maximum 7, while {32767, 40000, -3} has its bounds restored to 10 and 0 and
    // its value replaced by the factory id. That row packs value * 10000 + max * 100 + min, so the
    // expected sum ends in 10 * 100 + 0 = 1000.
    const std::vector<Case> cases = {
        {"CH1 volts/div far above its table", [](DsoSetup& d) { d.ch[0].vb.value = 32767; },
         [](const DsoSetup& d) { return d.ch[0].vb.value; }, FACTORY_VOLT_BASE_ID},
        {"CH2 volts/div below it", [](DsoSetup& d) { d.ch[1].vb.value = -5; },
         [](const DsoSetup& d) { return d.ch[1].vb.value; }, FACTORY_VOLT_BASE_ID},
        {"volts/div bounds widened with it",
         [](DsoSetup& d) { d.ch[0].vb = DataItem{32767, 40000, -3}; },
         [](const DsoSetup& d) { return int64_t{d.ch[0].vb.value} * 10000 + d.ch[0].vb.max * 100 + d.ch[0].vb.min; },
         FACTORY_VOLT_BASE_ID * 10000 + 10 * 100},
        {"a value beside narrowed bounds is clamped into them", [](DsoSetup& d) { d.ch[0].vb = DataItem{9, 7, 2}; },
         [](const DsoSetup& d) { return d.ch[0].vb.value; }, 7},
        {"contrast", [](DsoSetup& d) { d.contrast.value = 1500000000; },
         [](const DsoSetup& d) { return d.contrast.value; }, 8},
        {"grid brightness", [](DsoSetup& d) { d.waveArea.gridBright.value = -1500000000; },
         [](const DsoSetup& d) { return d.waveArea.gridBright.value; }, 5},
        {"trace colour", [](DsoSetup& d) { d.waveArea.chColor.value = 1500000000; },
         [](const DsoSetup& d) { return d.waveArea.chColor.value; }, 12},
        {"horizontal trigger position", [](DsoSetup& d) { d.waveArea.trigHorizPos.value = INT32_MIN; },
         [](const DsoSetup& d) { return d.waveArea.trigHorizPos.value; }, 0},
        {"trigger level position", [](DsoSetup& d) { d.waveArea.trigLevelPos.value = 70000; },
         [](const DsoSetup& d) { return d.waveArea.trigLevelPos.value; }, 0},
        {"trigger level", [](DsoSetup& d) { d.trig.level.value = INT32_MAX; },
         [](const DsoSetup& d) { return d.trig.level.value; }, 0},
        {"hold-off time", [](DsoSetup& d) { d.trigHoldTime.value = -1; },
         [](const DsoSetup& d) { return d.trigHoldTime.value; }, 500000},
        {"window position", [](DsoSetup& d) { d.minorWinPos.value = std::numeric_limits<float>::quiet_NaN(); },
         [](const DsoSetup& d) { return static_cast<int64_t>(d.minorWinPos.value); }, 320},
        // Kept: values inside the ranges they take at run time.
        {"a shown page", [](DsoSetup& d) { d.menuId.value = 40; },
         [](const DsoSetup& d) { return d.menuId.value; }, 40},
        {"a page past the last one", [](DsoSetup& d) { d.menuId.value = 64; },
         [](const DsoSetup& d) { return d.menuId.value; }, MENU_ID_CH1},
        {"the menu strip on above a model's limit", [](DsoSetup& d) { d.dispMenu = DataItem{1, 0, 0}; },
         [](const DsoSetup& d) { return d.dispMenu.value; }, 1},
        {"a dual-window voltage cursor", [](DsoSetup& d) { d.waveArea.yCursor1 = DataItem{120, 124, -124}; },
         [](const DsoSetup& d) { return d.waveArea.yCursor1.value; }, 120},
        {"a stopped far trigger position",
         [](DsoSetup& d) { d.waveArea.trigHorizPos = DataItem{900000000, 1000000000, -1000000000}; },
         [](const DsoSetup& d) { return d.waveArea.trigHorizPos.value; }, 900000000},
        // On a model with long records (the fresh one has 4K only).
        {"a 2M record length before the hardware items are read",
         [](DsoSetup& d) {
             // Runs after the loop has reset the model and stays in force through the save and the
             // recall, so depth 5 is judged by this model's record lengths.
             Kvx_SetTypeStr("kvx2718r");
             d.acqStoreDepth = DataItem{5, 5, 0};
         },
         [](const DsoSetup& d) { return d.acqStoreDepth.value; }, 5},
        {"a record length past the longest", [](DsoSetup& d) { d.acqStoreDepth.value = 6; },
         [](const DsoSetup& d) { return d.acqStoreDepth.value; }, 0},
        {"a CH1 position at 2 mV/div", [](DsoSetup& d) {
             // The volts/div id is set together with the position because the row pairs position
             // -4800 with the most sensitive range; the bounds of 5000 either side admit it.
             d.ch[0].vb.value = 0;
             d.ch[0].pos = DataItem{-4800, 5000, -5000};
         },
         [](const DsoSetup& d) { return d.ch[0].pos.value; }, -4800},
        {"a CH1 position past every range", [](DsoSetup& d) { d.ch[0].pos.value = 5001; },
         [](const DsoSetup& d) { return d.ch[0].pos.value; }, 0},
        {"a CH1 position inside its range", [](DsoSetup& d) { d.ch[0].pos.value = -480; },
         [](const DsoSetup& d) { return d.ch[0].pos.value; }, -480},
    };
    for (const Case& c : cases) {
        // Resets the model name for each case, since the 2M row sets one that would otherwise
        // carry over into the rows after it.
        Kvx_SetTypeStr(nullptr);
        RecallDefaultSetup();
        c.change(m_record);
        ASSERT_EQ(SaveDsoToFile("/mnt/udisk/SetUp3.set"), SAVE_OK);
        // Zeroes the record after saving, so the value read below has to come from the file or
        // from the bounding, not from what change left in memory.
        std::memset(&m_record, 0, sizeof m_record);
        ASSERT_EQ(ReadFileToDso("/mnt/udisk/SetUp3.set"), RECALL_FROM_FILE) << c.what;
        EXPECT_EQ(c.read(m_record), c.expected) << c.what;
    }
}

TEST_F(SaveRecall, RecallMirrorsAValidLanguageAndFallsBackOnAForeignOne)
{
    RecallDefaultSetup();
    m_record.languageId.value = 10;
    ASSERT_EQ(SaveSysSetup(2), SAVE_OK);
    // Set away from 10 so that the check below proves the recall copied the record's language into
    // the global.
    m_Language = 0;
    ASSERT_EQ(RecallSysSetup(2), RECALL_FROM_FILE);
    EXPECT_EQ(m_Language, 10);

    // A number outside the language table. m_Language is still 10 from the recall above, so
    // reading 0 afterwards shows that the global was updated too.
    m_record.languageId.value = 4000;
    ASSERT_EQ(SaveSysSetup(2), SAVE_OK);
    ASSERT_EQ(RecallSysSetup(2), RECALL_FROM_FILE);
    EXPECT_EQ(m_record.languageId.value, 0);  // the factory language in its place
    EXPECT_EQ(m_Language, 0);
}

TEST_F(SaveRecall, NumberedSetupsRoundTrip)
{
    RecallDefaultSetup();
    m_record.ch[DSO_CH1].vb.value = 9;
    m_record.setupSlot.value = 3;
    ASSERT_EQ(get_save_recall_event_address()->saveSys(3), SAVE_OK);
    EXPECT_EQ(m_root.read_file("/param/sav/set7qm_100302.3").size(), 4476u);
    // Differs from the saved 9, so the recall must really bring the value back from slot 3.
    m_record.ch[DSO_CH1].vb.value = 1;
    EXPECT_EQ(get_save_recall_event_address()->recallSys(3), RECALL_FROM_FILE);
    EXPECT_EQ(m_record.ch[DSO_CH1].vb.value, 9);

    // 100 is the highest slot number accepted; 101 is refused in the test of numbers outside the
    // range. The number becomes the file's suffix.
    ASSERT_EQ(SaveSysSetup(100), SAVE_OK);
    EXPECT_TRUE(m_root.exists("/param/sav/set7qm_100302.100"));
}

// A recall brings settings, not another session's counts: the next pictures
// and CSV files are named by the power-on count, and an older count would
// give them the names of files already on the disk.
TEST_F(SaveRecall, RecallsKeepTheInstrumentsCountsAndNames)
{
    RecallDefaultSetup();
    m_record.ch[DSO_CH1].vb.value = 9;
    m_record.startCnt = 1;
    m_record.updateCnt = 0;
    std::snprintf(m_record.serialNum, sizeof m_record.serialNum, "%s", "earlier");
    ASSERT_EQ(SaveSysSetup(3), SAVE_OK);
    // The first 4000 of 4476 bytes make a file of the wrong size, which leads to the defaults even
    // though its start is intact.
    m_root.write_file("/param/sav/set7qm_100302.4", bytes_of(m_record).substr(0, 4000));

    struct Case {
        const char* what;
        int (*recall)();
        int result;
        int vb;
    };
    const Case cases[] = {
        {"a slot saved earlier", [] { return RecallSysSetup(3); }, RECALL_FROM_FILE, 9},
        {"a cut slot", [] { return RecallSysSetup(4); }, RECALL_DEFAULTS, FACTORY_VOLT_BASE_ID},
        {"an empty slot", [] { return RecallSysSetup(5); }, RECALL_DEFAULTS, FACTORY_VOLT_BASE_ID},
    };
    for (const Case& c : cases) {
        // The live values are set again on each turn and differ from those in slot 3 (counts 1 and
        // 0, serial "earlier"). A recall that took them from the file, or cleared them while
        // loading defaults, would show.
        m_record.ch[DSO_CH1].vb.value = 2;
        m_record.startCnt = 42;
        m_record.updateCnt = 3;
        std::snprintf(m_record.serialNum, sizeof m_record.serialNum, "%s", "this one");
        EXPECT_EQ(c.recall(), c.result) << c.what;
        EXPECT_EQ(m_record.ch[DSO_CH1].vb.value, c.vb) << c.what;
        EXPECT_EQ(m_record.startCnt, 42) << c.what;
        EXPECT_EQ(m_record.updateCnt, 3) << c.what;
        EXPECT_STREQ(m_record.serialNum, "this one") << c.what;
    }
}

// The factory image is what the bound keeps: bounding it changes no byte,
// also where an item's factory value lies outside its own bounds.
TEST_F(SaveRecall, TheFactoryImageComesThroughTheBoundUnchanged)
{
    const std::string factory = factory_image();
    DsoSetup taken;
    std::memcpy(&taken, factory.data(), sizeof taken);
    Save_BoundSetupImage(&taken);
    const std::string bounded = bytes_of(taken);
    // Both strings have equal length, so without a difference mismatch stops at the end and diff
    // equals the full size. Otherwise diff is the offset of the first changed byte, which the
    // message prints.
    const auto diff = std::mismatch(bounded.begin(), bounded.end(), factory.begin()).first - bounded.begin();
    EXPECT_EQ(diff, static_cast<long>(bounded.size())) << "first changed byte " << diff;
    EXPECT_EQ(taken.refSpare[5].value, 0);
}

// An image from a model with more (a file, the debug set, a run setup to
// start from) keeps this model's record lengths and alternate trigger.
TEST_F(SaveRecall, AnImageKeepsTheModelsRecordLengthsAndAlternateTrigger)
{
    // A row gives the model and what remains after bounding a setup that asks for 512K records and
    // the alternate trigger.
    struct Case {
        const char* model;
        int depth;
        int swapTrig;
    };
    // The two limits are independent: kvx1589r loses both settings, kvx2691r keeps the record
    // length but loses the trigger, and kvx2718r keeps both.
    const Case cases[] = {{"kvx1589r", STORE_DEPTH_4K, 0}, {"kvx2691r", STORE_DEPTH_512K, 0}, {"kvx2718r", STORE_DEPTH_512K, 1}};
    const std::string factory = factory_image();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Kvx_SetTypeStr(c.model);
        DsoSetup taken;
        // A new copy for each model, because bounding edits the image in place and one model's
        // reduction would otherwise hide the next one's result.
        std::memcpy(&taken, factory.data(), sizeof taken);
        taken.acqStoreDepth.value = STORE_DEPTH_512K;
        taken.swapTrig = 1;
        Save_BoundSetupImage(&taken);
        EXPECT_EQ(taken.acqStoreDepth.value, c.depth);
        EXPECT_EQ(taken.swapTrig, c.swapTrig);
    }
}

TEST_F(SaveRecall, SetupNumbersOutsideTheRangeDoNothing)
{
    RecallDefaultSetup();
    const std::string before = bytes_of(m_record);
    // 101 is the first number above the range and -1 the first below it; the large one lies far
    // outside.
    for (int number : {101, -1, 1000000}) {
        EXPECT_EQ(SaveSysSetup(number), SAVE_ERR_ARG) << number;
        EXPECT_EQ(RecallSysSetup(number), -1) << number;
    }
    EXPECT_EQ(bytes_of(m_record), before);
    // SetUp emptied the history, so an entry here would mean a refused number still ran a command.
    EXPECT_TRUE(Process_History().empty());
    // Linking put the wave_sav folder here, so folders are expected; a regular file would be a
    // setup or temporary file written despite the refusal.
    for (const auto& e : fs::directory_iterator(m_root.host("/param/sav")))
        EXPECT_TRUE(e.is_directory()) << e.path();
}

TEST_F(SaveRecall, AfterAnyRecallSweepIsAutoAndFineSwitchesOff)
{
    RecallDefaultSetup();
    m_record.trigMode.value = 1;
    m_record.horizTbFine.value = 1;
    m_record.horizFineTbId.value = 33;
    m_record.bodeAssiantSwi.value = 1;
    m_record.horzTimeFineSwi.value = 1;
    m_record.autoPlayOn = 1;
    // The nonzero values travel through a valid file, so the zeros below come from the recall's
    // clearing and not from falling back to defaults.
    ASSERT_EQ(SaveRunParamSetup(), SAVE_OK);
    ASSERT_EQ(RecallRunParamSetup(), RECALL_FROM_FILE);
    EXPECT_EQ(m_record.trigMode.value, 0);
    EXPECT_EQ(m_record.horizTbFine.value, 0);
    EXPECT_EQ(m_record.horizFineTbId.value, 0);
    EXPECT_EQ(m_record.bodeAssiantSwi.value, 0);
    EXPECT_EQ(m_record.horzTimeFineSwi.value, 0);
    EXPECT_EQ(m_record.autoPlayOn, 0);
    EXPECT_EQ(m_record.trigMode.max, 1);  // only the values are cleared
}

TEST_F(SaveRecall, ProductionFileDeletesInternalSetupsAndLoadsDefaults)
{
    RecallDefaultSetup();
    m_record.ch[DSO_CH1].vb.value = 9;
    ASSERT_EQ(SaveSysSetup(4), SAVE_OK);
    // The presence of this file switches recalls to production handling. It is written after the
    // slot, so slot 4 is an intact setup that would otherwise recall normally.
    m_root.write_file("HDVersion.set", "[pcb]1007\n");
    const std::string expected = factory_image();

    // The slot holds volts/div id 9, yet the result is the defaults, and the slot's file is
    // removed as part of the recall.
    EXPECT_EQ(RecallSysSetup(4), RECALL_DEFAULTS);
    EXPECT_FALSE(m_root.exists("/param/sav/set7qm_100302.4"));
    EXPECT_EQ(bytes_of(m_record), expected);
}

TEST_F(SaveRecall, ProductionFileNeverDeletesAUserFileOnRemovableMedia)
{
    RecallDefaultSetup();
    const std::string image = bytes_of(m_record);
    m_root.write_file("/mnt/udisk/SetUp7.set", image);
    m_root.write_file("/mnt/sd/SetUp8.set", image);
    m_root.write_file("HDVersion.set", "[pcb]1007\n");

    EXPECT_EQ(ReadFileToDso("/mnt/udisk/SetUp7.set"), RECALL_DEFAULTS);
    EXPECT_EQ(ReadFileToDso("/mnt/sd/SetUp8.set"), RECALL_DEFAULTS);
    // Naming the setup folder and climbing out of it does not make a path internal.
    EXPECT_EQ(ReadFileToDso("/param/sav/../../mnt/udisk/SetUp7.set"), RECALL_DEFAULTS);
    // The path with two parent steps resolves to this same file: they cancel sav and param,
    // leaving /mnt/udisk/SetUp7.set. Deciding by the /param/sav/ prefix alone would have deleted
    // it.
    EXPECT_EQ(m_root.read_file("/mnt/udisk/SetUp7.set"), image);
    EXPECT_EQ(m_root.read_file("/mnt/sd/SetUp8.set"), image);
}

// Nothing is written outside the target's folder: a missing folder is a
// failed save that leaves no file anywhere.
TEST_F(SaveRecall, SaveToAMissingFolderWritesNothing)
{
    RecallDefaultSetup();
    // Linking created the folder, so it is removed here to make creating the temporary file beside
    // the target fail.
    fs::remove_all(m_root.host("/param/sav"));
    EXPECT_EQ(SaveRunParamSetup(), SAVE_ERR_TMP);
    EXPECT_FALSE(m_root.exists(Save_TempFileFor(SAVE_RUN_SETUP_FILE)));
    EXPECT_FALSE(m_root.exists("/dsosetup.tmp"));
}

TEST_F(SaveRecall, AFailedSaveLeavesTheOldFile)
{
    RecallDefaultSetup();
    ASSERT_EQ(SaveRunParamSetup(), SAVE_OK);
    const std::string old = m_root.read_file(SAVE_RUN_SETUP_FILE);
    // Makes the live record differ from the stored one, so a save that got through would change
    // the file and fail the comparison with old.
    m_record.ch[DSO_CH1].vb.value = 2;

    // The temporary file cannot be created.
    fs::create_directories(m_root.host(Save_TempFileFor(SAVE_RUN_SETUP_FILE)));
    // Drops the move and syncs of the successful first save, so the empty history below speaks for
    // the failing save alone.
    Process_ClearHistory();
    EXPECT_EQ(SaveRunParamSetup(), SAVE_ERR_TMP);
    EXPECT_EQ(m_root.read_file(SAVE_RUN_SETUP_FILE), old);
    EXPECT_TRUE(Process_History().empty());  // nothing was moved
    fs::remove_all(m_root.host(Save_TempFileFor(SAVE_RUN_SETUP_FILE)));
}

TEST_F(SaveRecall, AShortWriteIsDetectedAndNeverMoved)
{
    RecallDefaultSetup();
    ASSERT_EQ(SaveRunParamSetup(), SAVE_OK);
    const std::string old = m_root.read_file(SAVE_RUN_SETUP_FILE);
    m_record.ch[DSO_CH1].vb.value = 2;

    // A full medium: the file may grow to 1000 bytes only.
    int result = 0;
    // The limit holds for the one save inside the lambda. Of 4476 bytes at most 1000 fit, so the
    // file can be created and the failure comes during writing, unlike the test above where
    // creation fails.
    ASSERT_TRUE(testsupport::with_file_size_limit(1000, [&] { result = SaveRunParamSetup(); }));

    EXPECT_EQ(result, SAVE_ERR_TMP);
    EXPECT_EQ(m_root.read_file(SAVE_RUN_SETUP_FILE), old);
    // The partial temporary file is removed as well, so a failed save leaves neither a damaged
    // target nor a leftover beside it.
    EXPECT_FALSE(m_root.exists(Save_TempFileFor(SAVE_RUN_SETUP_FILE)));
}

TEST_F(SaveRecall, SavePreviousWritesTheImageInPlace)
{
    RecallDefaultSetup();
    ASSERT_EQ(get_save_recall_event_address()->savePrevious(), SAVE_OK);
    EXPECT_EQ(m_root.read_file(SAVE_PREVIOUS_SETUP_FILE), bytes_of(m_record));
    // This save writes straight to its target: no move and no sync is run, unlike the run setup,
    // which goes through a temporary file.
    EXPECT_TRUE(Process_History().empty());
    const std::string before = bytes_of(m_record);
    // The table test pins recallPrevious2 to its function; this entry is checked by its effect
    // instead: it returns 0 and the record stays the same byte for byte.
    EXPECT_EQ(get_save_recall_event_address()->recallPrevious(), 0);
    EXPECT_EQ(bytes_of(m_record), before);
}

TEST_F(SaveRecall, ForeignImagesRecallAndLimitWithoutFault)
{
    // The fixed seed drives both the image seeds and the choice of extreme words, so the 64 rounds
    // repeat identically from run to run.
    std::mt19937 rng(20261219);
    const int32_t extremes[] = {INT32_MIN, INT32_MAX, -1, 0, 1, 64, 1000000};
    for (int round = 0; round < 64; ++round) {
        std::string image = random_image(static_cast<unsigned>(rng()));
        // Extreme words everywhere in some rounds, random bytes in the others.
        if (round % 2 == 1) {
            // Steps through whole words; the bound keeps the last write inside the image, at
            // offset 4472 of 4476.
            for (std::size_t off = 0; off + 4 <= image.size(); off += 4)
                put_word(image, off, extremes[rng() % std::size(extremes)]);
        }
        m_root.write_file(SAVE_RUN_SETUP_FILE, image);
        // Set before the recall, whose bounding depends on the model. Image kind alternates every
        // two rounds and model every three, so each model meets both random and extreme images.
        Kvx_SetTypeStr(round % 3 == 0 ? "kvx2718r" : "kvx9367r");
        ASSERT_EQ(RecallRunParamSetup(), RECALL_FROM_FILE);
        // The limits run on the record just recalled, as a stress check: they must cope with
        // whatever remains of a foreign image and leave the language inside its table.
        MachineFunctionLimit();
        MachineFunctionLimitByBrandType();
        AdjustCursorYMinMax();
        EXPECT_GE(m_Language, 0);
        EXPECT_LT(m_Language, DSO_LANGUAGE_CNT);
        // What was recalled is what is saved again.
        const std::string live = bytes_of(m_record);
        // The copy was taken after the limits ran, so the file has to match the limited record and
        // not the image first written.
        ASSERT_EQ(SaveRunParamSetup(), SAVE_OK);
        EXPECT_EQ(m_root.read_file(SAVE_RUN_SETUP_FILE), live);
    }
}

}  // namespace
