// The storage media, the save kinds' USB file lists, and the rule and
// waveform files, on a board root of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/data_event.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/device_event.h"
#include "opt/kernel_physical.h"
#include "opt/store_depth.h"
#include "opt/horiz_position.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "opt/save_recall.h"
#include "opt/utility_opt.h"
#include "opt/utility_opt_csv.h"
#include "opt/utility_opt_wave.h"
#include "support/message_capture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Exercises the storage and save/recall code against a temporary directory tree that stands for
// the board's root. A test plants files there (a partition table, media folders, setup, rule,
// waveform or CSV files), sets fields in the shared setup record, calls the firmware functions and
// then checks return codes, posted messages, record fields and the files left behind. The
// functions take few arguments and find their state through the record and the linked event
// tables, so the fixture wires these up before a test body runs. The disk and its files have to be
// in place before the file list is built, and a sample buffer has to come from the pool before it
// is hung on the wave cable as the held frame.
constexpr const char* kNoDisk = "major minor  #blocks  name\n\n  31        0       1024 mtdblock0\n";
// Differs from kNoDisk only by the sda1 row, which is what turns Search_Udisk() from 0 to 1 on the
// newer kernel.
constexpr const char* kDisk =
    "major minor  #blocks  name\n\n  31        0       1024 mtdblock0\n   8        1    7827456 sda1\n";

// Owns the record, the cable and the directory tree that the firmware functions work on. A test
// can write straight into m_record because get_dso_address() leads to the same object, and SetUp()
// points the global at the new fixture's record before the next test.
class Utility : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record is registered first because the calls after it reach the setup through the
        // global address and not through an argument.
        set_dso_address(&m_record);
        RecallDefaultSetup();
        link_save_recall_event(&e_save_recall);
        link_data_event(&e_data);
        link_memory_manage(&e_mem);
        link_mult_frames_ram_manage(&e_multram);
        init_wave_cable(&m_cable);  // its held set has no buffers
        m_root.write_file("/sim/kernel_release", "2.6.30.4\n");
        init_kernel_release();
        fs::create_directories(m_root.host("/mnt/udisk"));
        m_root.write_file("/proc/partitions", kNoDisk);
        Utility_Reset();
    }
    void disk_in() { m_root.write_file("/proc/partitions", kDisk); }
    void disk_out() { m_root.write_file("/proc/partitions", kNoDisk); }
    // n setup files on the disk, "f000.set" ...
    void files_on_disk(int n)
    {
        // Three padded digits make name order equal number order, so with 15 files the first entry
        // is f000.set and the last is f014.set. The paging tests depend on that.
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/mnt/udisk/f%03d.set", i);
            m_root.write_file(name, "x");
        }
    }
    // Makes the setup files on the USB disk the current save kind and returns its item. Tests that
    // need a filled list create their files and call disk_in() beforehand, since item->files is
    // read right after this returns. Without a disk the item is still not null.
    SaveParamItem* setup_kind()
    {
        m_record.setupMedium.value = 1;
        save_recall_param_reinit(18);
        return save_recall_param_current();
    }

    testsupport::TempRoot m_root;
    DsoSetup m_record{};
    WaveCable m_cable{};
    testsupport::MessageCapture m_messages;
};

// Each state is searched twice on purpose: the repeated call must return the same answer without
// posting again, so four searches after the first give exactly two messages. The very first
// search, with no disk yet seen, must post none.
TEST_F(Utility, DiskComesAndGoesWithOneMessageEach)
{
    EXPECT_EQ(Search_Udisk(), 0);
    disk_in();
    EXPECT_EQ(Search_Udisk(), 1);
    EXPECT_EQ(Search_Udisk(), 1);
    EXPECT_EQ(m_record.usbDiskOn.value, 1);
    disk_out();
    EXPECT_EQ(Search_Udisk(), 0);
    EXPECT_EQ(Search_Udisk(), 0);
    EXPECT_EQ(m_record.usbDiskOn.value, 0);
    EXPECT_EQ(m_messages.ids(), (std::vector<int>{MSG_USB_DISK_CONNECTED, MSG_USB_DISK_REMOVED}));
}

TEST_F(Utility, OlderKernelLooksForTheMarkerFile)
{
    // Rewriting the file alone changes nothing that was already read, so the release is
    // initialised again. From then on the sda1 row no longer counts, /usr/udisk-flag does, and the
    // disk's folder is /mnt/ instead of /mnt/udisk.
    m_root.write_file("/sim/kernel_release", "2.6.13\n");
    init_kernel_release();
    disk_in();  // partitions do not count on this kernel
    EXPECT_EQ(Search_Udisk(), 0);
    m_root.write_file("/usr/udisk-flag", "");
    EXPECT_EQ(Search_Udisk(), 1);
    EXPECT_STREQ(Utility_UdiskDir(), "/mnt/");
}

TEST_F(Utility, SdCardIsFoundThroughDf)
{
    EXPECT_EQ(Search_SdCard(), 0);
    m_root.write_file("/sim/mounts", "/dev/mmcblk0p1 /mnt/sd\n");
    fs::create_directories(m_root.host("/mnt/sd"));
    EXPECT_EQ(Search_SdCard(), 1);
}

TEST_F(Utility, ListPagesOfFourteen)
{
    struct Case {
        int files, pages, lastPageRows, listed;
    };
    // A page holds 14 names and the list stops at 100. For 120 files, 100 are listed on 8 pages:
    // seven full pages take 98 and the last one holds 2. With 15 files the second page holds 1,
    // and an empty folder has 0 pages.
    for (const Case c : {Case{14, 1, 14, 14}, Case{15, 2, 1, 15}, Case{0, 0, 0, 0}, Case{120, 8, 2, 100}}) {
        // The folder is emptied between cases, otherwise the 15 files of one case would still be
        // counted in the next.
        fs::remove_all(m_root.host("/mnt/udisk"));
        fs::create_directories(m_root.host("/mnt/udisk"));
        files_on_disk(c.files);
        disk_in();
        SaveParamItem* item = setup_kind();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(save_param_file_cnt(item), c.listed) << c.files;
        EXPECT_EQ(item->page->pageCnt, c.pages) << c.files;
        // The row count is that of the current page, so the focus moves to the last page first.
        // Pages and rows count from 1; for the empty list this asks for page 0, which must give 0
        // rows.
        save_param_set_focus_file(item, c.pages, 1);
        EXPECT_EQ(save_param_get_cur_page_file_cnt(item), c.lastPageRows) << c.files;
        for (const auto& name : item->files) EXPECT_EQ(name.find('\n'), std::string::npos);
    }
}

TEST_F(Utility, FocusWrapsAroundThePages)
{
    // Fifteen files make two pages, the second holding only f014.set. Argument 0 steps forward and
    // 1 steps back, so from the last entry 0 leads to page 1, row 1, and 1 then returns to page 2,
    // row 1.
    files_on_disk(15);
    disk_in();
    SaveParamItem* item = setup_kind();
    save_param_set_focus_file(item, 2, 1);  // the last entry of the last page
    Utility_SelectSaveFileUSB(0);
    EXPECT_EQ(item->page->curPage, 1);
    EXPECT_EQ(item->page->focus, 1);
    EXPECT_EQ(*save_param_get_cur_file(item), "f000.set");
    Utility_SelectSaveFileUSB(1);
    EXPECT_EQ(item->page->curPage, 2);
    EXPECT_EQ(item->page->focus, 1);
    EXPECT_EQ(*save_param_get_cur_file(item), "f014.set");
}

// A folder whose name fits the kind's pattern, and the files inside it, are
// not the kind's files on the disk.
TEST_F(Utility, FoldersThatFitThePatternAreNotListed)
{
    files_on_disk(2);
    fs::create_directories(m_root.host("/mnt/udisk/f100.set"));
    m_root.write_file("/mnt/udisk/f100.set/f101.set", "x");
    disk_in();
    SaveParamItem* item = setup_kind();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->files, (std::vector<std::string>{"f000.set", "f001.set"}));
}

// Names are data: one with blanks, quotes and shell signs is listed,
// recalled and deleted as the file it names, and nothing runs.
TEST_F(Utility, OddNamesStayOneLiteralFile)
{
    // The name ends in .set so that it fits the setup kind's pattern. If it were pasted into a
    // shell command, the blank and the semicolon would split it and the $( ) part would run.
    const std::string odd = "a b;$(touch pwned)'x.set";
    DsoSetup saved = m_record;
    saved.ch[0].vb.value = 3;
    m_root.write_file("/mnt/udisk/" + odd, std::string(reinterpret_cast<const char*>(&saved), sizeof saved));
    disk_in();
    SaveParamItem* item = setup_kind();
    ASSERT_EQ(save_param_file_cnt(item), 1);
    EXPECT_EQ(item->files[0], odd);
    // Deletes the file in focus, here the only entry, and must also refresh the list, which is why
    // the count is checked again without calling setup_kind().
    EXPECT_EQ(Utility_DeletFile(), 1);
    EXPECT_FALSE(m_root.exists("/mnt/udisk/" + odd));
    EXPECT_FALSE(m_root.exists("/pwned"));
    EXPECT_EQ(save_param_file_cnt(item), 0);
}

TEST_F(Utility, SaveNamesTheFileAndCountsOn)
{
    disk_in();
    // The file name is startCnt followed by the running number less one. nextNum starts at 1, so
    // the first save gives "12" and "0", SetUp120.set, and the second SetUp121.set, leaving
    // nextNum at 3. The focus follows the file just saved.
    m_record.startCnt = 12;
    SaveParamItem* item = setup_kind();
    EXPECT_EQ(Utility_SaveFileToUSB(), 1);
    EXPECT_EQ(Utility_SaveFileToUSB(), 1);
    EXPECT_TRUE(m_root.exists("/mnt/udisk/SetUp120.set"));
    EXPECT_TRUE(m_root.exists("/mnt/udisk/SetUp121.set"));
    EXPECT_EQ(fs::file_size(m_root.host("/mnt/udisk/SetUp120.set")), DSO_SETUP_SIZE);
    EXPECT_EQ(save_param_file_cnt(item), 2);
    EXPECT_EQ(*save_param_get_cur_file(item), "SetUp121.set");
    EXPECT_EQ(item->nextNum, 3);
}

// A save that cannot be put in place (the disk is listed but its folder is
// not mounted) reports failure, lists nothing and keeps the number.
TEST_F(Utility, FailedSaveReportsFailure)
{
    disk_in();
    m_record.startCnt = 5;
    SaveParamItem* item = setup_kind();
    // The folder goes away only after the kind is set up, while the partition table still lists
    // the disk. The save therefore gets past the disk check and fails on writing. nextNum staying
    // at its starting 1 means that a later save reuses the number.
    fs::remove_all(m_root.host("/mnt/udisk"));
    EXPECT_EQ(Utility_SaveFileToUSB(), 0);
    EXPECT_EQ(save_param_file_cnt(item), 0);
    EXPECT_EQ(item->nextNum, 1);
}

TEST_F(Utility, NoDiskNoSaveRecallOrDelete)
{
    SaveParamItem* item = setup_kind();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Utility_SaveFileToUSB(), 0);
    EXPECT_EQ(Utility_RecallSaveFromUSB(), 0);
    EXPECT_EQ(Utility_DeletFile(), 0);
    // Exactly two messages are expected for the whole sequence of one setup and three refused
    // calls, so a message added to or dropped from any of these steps shows up here.
    EXPECT_EQ(m_messages.ids(), (std::vector<int>{MSG_NO_USB_DISK, MSG_NO_USB_DISK}));
}

TEST_F(Utility, RuleFilesInRangeOnly)
{
    struct Case {
        std::int16_t vert, horiz;
        int taken;
    };
    // The accepted ranges are 1 to 200 vertically and 1 to 320 horizontally. The cases take both
    // upper limits, both lower limits, and then one value just outside while the other is good, so
    // one bad field is enough to refuse the file.
    for (const Case c : {Case{200, 320, 1}, Case{1, 1, 1}, Case{0, 10, 0}, Case{201, 10, 0}, Case{10, 321, 0},
                         Case{10, 0, 0}}) {
        // 50 and 60 appear in no case, so finding them afterwards proves that a refused file wrote
        // neither field, not even the one that was in range.
        m_record.pfRegVert = 50;
        m_record.pfRegHoriz = 60;
        const PassFailRuleFile rule{c.vert, c.horiz};
        m_root.write_file("/r.pfr", std::string(reinterpret_cast<const char*>(&rule), sizeof rule));
        EXPECT_EQ(RecallPassFailReg("/r.pfr"), c.taken) << c.vert << " " << c.horiz;
        EXPECT_EQ(GetRecallSucFlag(), c.taken);
        EXPECT_EQ(m_record.pfRegVert, c.taken ? c.vert : 50);
        EXPECT_EQ(m_record.pfRegHoriz, c.taken ? c.horiz : 60);
    }
    // A rule file is the raw bytes of PassFailRuleFile, which holds two 16-bit values, so two
    // bytes are less than a whole rule.
    m_root.write_file("/short.pfr", "ab");
    EXPECT_EQ(RecallPassFailReg("/short.pfr"), 0);
    EXPECT_EQ(RecallPassFailReg("/missing.pfr"), 0);
}

TEST_F(Utility, RuleSavedToItsSlotReadsBack)
{
    m_record.pfRegSlot.value = 3;
    m_record.pfRegVert = 77;
    m_record.pfRegHoriz = 88;
    save_recall_param_reinit(49);
    ASSERT_EQ(SavePassFailRegToFlash(), 0);
    EXPECT_TRUE(m_root.exists("/param/sav/Regular_3.pfr"));
    EXPECT_FALSE(m_root.exists(RULE_TMP_FILE));
    // The vertical value is spoiled after the save, so reading 77 again can only come from the
    // slot's file.
    m_record.pfRegVert = 1;
    EXPECT_EQ(RecallPassFailRegFromFlash(), 1);
    EXPECT_EQ(m_record.pfRegVert, 77);
    EXPECT_EQ(m_record.pfRegHoriz, 88);
}

// Builds a header that CheckWaveStorageHeader() accepts for a file of 80 + 2 * samples bytes.
// length is in bytes, two per sample: 100 samples give 200. The time base, volts/div and trigger
// fields are copied from the current record, so the record must be registered and hold valid
// settings before the call.
WaveStorageHeader good_header(int samples)
{
    WaveStorageHeader h{};
    std::memcpy(h.magic, "zvt", 3);
    h.version = 1;
    h.start = 0;
    h.length = samples * 2;
    h.horizTb = get_dso_address()->horizTb.value;
    h.horizWinTb = get_dso_address()->horizWinTb.value;
    h.vb = get_dso_address()->ch[0].vb.value;
    h.cntFine = get_dso_address()->ch[0].cntFine.value;
    h.pos = 0;
    h.trigLevelPos = get_dso_address()->waveArea.trigLevelPos.value;
    h.trigLevel = get_dso_address()->trig.level.value;
    return h;
}

TEST_F(Utility, WaveFileHeaderChecks)
{
    const long size = 80 + 2 * 100;
    EXPECT_EQ(CheckWaveStorageHeader(good_header(100), size), 1);
    struct Case {
        const char* what;
        void (*spoil)(WaveStorageHeader&);
    };
    // Each entry spoils one field of a good header for a 280-byte file. Length 202 would need 282
    // bytes; 199 fits the file but is not a whole number of samples; start 100 is the first index
    // past samples 0 to 99.
    const Case cases[] = {
        {"version 2", [](WaveStorageHeader& h) { h.version = 2; }},
        {"magic", [](WaveStorageHeader& h) { h.magic[0] = 'Z'; }},
        {"length past the file", [](WaveStorageHeader& h) { h.length += 2; }},
        {"odd length", [](WaveStorageHeader& h) { h.length -= 1; }},
        {"negative length", [](WaveStorageHeader& h) { h.length = -200; }},
        {"start past the samples", [](WaveStorageHeader& h) { h.start = 100; }},
        {"negative start", [](WaveStorageHeader& h) { h.start = -1; }},
        {"time base id", [](WaveStorageHeader& h) { h.horizTb = 99; }},
        {"window time base id", [](WaveStorageHeader& h) { h.horizWinTb = -1; }},
        {"volts/div id", [](WaveStorageHeader& h) { h.vb = 11; }},
    };
    for (const auto& c : cases) {
        // A new good header for each case keeps the faults from adding up, so a refusal belongs to
        // the one field named in c.what.
        WaveStorageHeader h = good_header(100);
        c.spoil(h);
        EXPECT_EQ(CheckWaveStorageHeader(h, size), 0) << c.what;
    }
}

TEST_F(Utility, WaveFileValidityNeedsAWholeHeader)
{
    // The header announces 10 samples, but w80.zvt holds only the 80 header bytes and still counts
    // as valid: this check needs the whole header, not the samples. One byte less is refused.
    // bytes is copied before the version changes, so the first two files keep version 1.
    WaveStorageHeader h = good_header(10);
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
    m_root.write_file("/w80.zvt", bytes);
    m_root.write_file("/w79.zvt", bytes.substr(0, 79));
    h.version = 2;
    m_root.write_file("/v2.zvt", std::string(reinterpret_cast<const char*>(&h), sizeof h));
    EXPECT_EQ(CheckWaveStorageFileVaild("/w80.zvt"), 1);
    EXPECT_EQ(CheckWaveStorageFileVaild("/w79.zvt"), 0);
    EXPECT_EQ(CheckWaveStorageFileVaild("/v2.zvt"), 0);
    // A refused file changes nothing.
    const DsoSetup before = m_record;
    EXPECT_EQ(RecallWaveFromFile("/v2.zvt"), -1);
    EXPECT_EQ(RecallWaveFromFile("/missing.zvt"), -1);
    EXPECT_EQ(std::memcmp(&before, &m_record, sizeof before), 0);
}

// A waveform file saved to a card without the waveform folder makes the
// folder; without the card nothing is made and the save fails.
TEST_F(Utility, WaveFileSaveMakesItsFolder)
{
    m_record.acqStoreDepth.value = 0;
    // The pool is sized for one frame of the chosen depth before a buffer is requested; a pool
    // that was never initialised hands out null.
    InitMem(Dso_GetFrameLen(0));
    std::int16_t* b = RequestBuffFromMem();
    ASSERT_NE(b, nullptr);
    for (int k = 0; k < GetSingleMemSize(); ++k) b[k] = static_cast<std::int16_t>(k % 40 - 20);
    m_cable.heldChs.ch[0] = {b, 0};
    m_record.waveSaveSrc.value = 0;
    fs::create_directories(m_root.host("/mnt/sd"));
    ASSERT_FALSE(m_root.exists("/mnt/sd/wave_sav"));
    EXPECT_EQ(SaveWaveToFile("/mnt/sd/wave_sav/3.zvt"), 0);
    EXPECT_EQ(CheckWaveStorageFileVaild("/mnt/sd/wave_sav/3.zvt"), 1);
    // The parent /mnt/nocard does not exist, unlike /mnt/sd above, so creating the missing folders
    // all the way up would be wrong here.
    EXPECT_EQ(SaveWaveToFile("/mnt/nocard/wave_sav/3.zvt"), -1);
    EXPECT_FALSE(m_root.exists("/mnt/nocard"));
    // The cable lets go of the buffer before it returns to the pool, so that the held set never
    // points at a buffer the pool may hand out again.
    m_cable.heldChs.ch[0] = {};
    ReturnBufToMem(b);
}

// The export's file is the held frame's volts (GetCSVData's array) printed
// row by row under the three header lines, byte for byte, from the frame's
// start index on and across the pieces it is written in; a frame of a
// switched-off channel writes nothing.
TEST_F(Utility, CsvExportIsTheHeldFramesVoltsRowByRow)
{
    struct Case {
        int depthId, start, pos, vb, fine, probe;
    };
    // The cases combine a start of 0 with starts inside the buffer, positions on both sides of
    // zero, a fine step and different probes, at two record depths.
    const Case cases[] = {{STORE_DEPTH_4K, 0, 0, 5, 0, 1}, {STORE_DEPTH_4K, 37, -40, 0, 0, 0},
                          {STORE_DEPTH_40K, 1234, 25, 10, 0, 3}, {STORE_DEPTH_40K, 0, 3, 4, 17, 2}};
    init_dso_group(&dso_group);  // the physical-value table of the volts/div line
    init_wave_cable(&m_cable);
    m_record.csvSrc.value = 0;
    for (const Case& c : cases) {
        m_record.acqStoreDepth.value = c.depthId;
        Store_Init();
        m_record.ch[0].pos.value = c.pos;
        m_record.ch[0].vb.value = c.vb;
        m_record.ch[0].cntFine.value = c.fine;
        m_record.ch[0].probe.value = c.probe;
        SyncPhyChVoltBase(0);
        InitMem(Dso_GetFrameLen(c.depthId));
        std::int16_t* b = RequestBuffFromMem();
        ASSERT_NE(b, nullptr);
        // Because 7919 is odd, the values do not repeat within 65536 consecutive samples, so a
        // shifted, skipped or doubled row cannot go unnoticed. The product stays within int up to
        // k = 271181, which a longer buffer would exceed.
        for (int k = 0; k < GetSingleMemSize(); ++k) b[k] = static_cast<std::int16_t>((k * 7919) % 65536 - 32768);
        // The 16-bit limits sit at the start of the frame so that the first rows cover both
        // extremes. With start 0 the first row is b[1], -32768; with start 37 it is b[37], 32767.
        b[c.start] = 32767;
        b[c.start + 1] = -32768;
        m_cable.heldChs.ch[0] = {b, c.start};

        int count = 0;
        std::int64_t scale = 0;
        const float* volts = GetCSVData(&count, &scale);
        ASSERT_NE(volts, nullptr);
        // The row count is the record depth, cut to what is left in the buffer behind the start
        // index, so a late start cannot make the export read past the end.
        ASSERT_EQ(count, std::min(Store_GetAcqDepthLib(), GetSingleMemSize() - c.start));
        // The buffer's first sample holds the frame's TDC value: a row from
        // the buffer's start gives the sample after it; elsewhere the first
        // row is the first sample itself.
        EXPECT_EQ(volts[0], Cal_CSVVolts(c.start == 0 ? b[1] : b[c.start], c.pos, Dso_GetChVbVal(0, nullptr)))
            << "start " << c.start;
        std::int64_t ts = 0;
        Calc_FpgaTs(&ts, Dso_GetAcqTB(), GetAcqFDAT());
        char line[128];
        std::snprintf(line, sizeof line, "#timebase=%lld(ps)\r\n,#voltbase=%lld(mv/100)\r\n#size=%d\r\n",
                      static_cast<long long>(GetTimeBaseVal(Dso_GetWindowTBID(), 0)),
                      static_cast<long long>(Dso_GetChVbVal(0, nullptr)), count);
        std::string expected = line;
        // The time column starts at one sample period, not at zero, so row i carries volts[i - 1].
        // ts is in picoseconds and the division by 1e12 gives seconds: with ts = 1000000 the first
        // row would read 1.000000E-06. The expected text is finished before the save runs, so it
        // does not depend on the volts array staying unchanged afterwards.
        for (int i = 1; i <= count; ++i) {
            std::snprintf(line, sizeof line, "%0.6E,%0.6f\r\n", static_cast<double>(i * ts) / 1e12,
                          static_cast<double>(volts[i - 1]));
            expected += line;
        }
        ASSERT_EQ(SaveWaveDataToCSVFile("/mnt/udisk/WaveData10.csv"), 0);
        const std::string written = m_root.read_file("/mnt/udisk/WaveData10.csv");
        EXPECT_EQ(written.size(), expected.size()) << "start " << c.start;
        // Compared with EXPECT_TRUE so that a failure prints the offset of the first difference
        // and not two whole files. The four-iterator mismatch also copes with texts of different
        // length.
        EXPECT_TRUE(written == expected) << "start " << c.start << ", first difference at byte "
                                         << std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first -
                                                written.begin();
        EXPECT_FALSE(m_root.exists(CSV_TMP_FILE));
        // A link (onto the calibration record) or a pipe planted at the
        // temporary: the export is written fresh the same, through neither.
        if (&c == &cases[0]) {
            const std::string cal = "/param/sav/chk7qm_091023";
            m_root.write_file(cal, "calibration");
            fs::create_symlink(cal, m_root.host(CSV_TMP_FILE));
            ASSERT_EQ(SaveWaveDataToCSVFile("/mnt/udisk/WaveData12.csv"), 0);
            // mkfifo() fails if the path exists, so a result of 0 also shows that the save before
            // it left no temporary behind. Opening a pipe for writing alone waits for a reader, so
            // a save that went through it would hang.
            ASSERT_EQ(::mkfifo(m_root.host(CSV_TMP_FILE).c_str(), 0644), 0);
            ASSERT_EQ(SaveWaveDataToCSVFile("/mnt/udisk/WaveData13.csv"), 0);
            EXPECT_EQ(m_root.read_file(cal), "calibration");
            EXPECT_TRUE(m_root.read_file("/mnt/udisk/WaveData12.csv") == expected);
            EXPECT_TRUE(m_root.read_file("/mnt/udisk/WaveData13.csv") == expected);
        }
        m_cable.heldChs.ch[0] = {};
        ReturnBufToMem(b);
    }

    // A buffer is held all the same, so the refusal comes from the channel being switched off and
    // not from a missing frame.
    m_record.ch[0].disp.value = 0;
    m_cable.heldChs.ch[0] = {RequestBuffFromMem(), 0};
    EXPECT_EQ(SaveWaveDataToCSVFile("/mnt/udisk/WaveData11.csv"), -1);
    EXPECT_FALSE(m_root.exists("/mnt/udisk/WaveData11.csv"));
    ReturnBufToMem(m_cable.heldChs.ch[0].samples);
    m_cable.heldChs.ch[0] = {};
}

// A line keeps its last character whether it ends in CR LF or LF alone; a
// line longer than 99 bytes is refused, as is the end of the file.
TEST_F(Utility, CsvLinesWithEitherEnding)
{
    m_root.write_file("/l.csv", "1.0E-06,0.500000\r\n2.0E-06,0.250000\n" + std::string(120, '9') + "\n");
    std::FILE* f = board::fopen("/l.csv", "rb");
    ASSERT_NE(f, nullptr);
    char line[100];
    ASSERT_EQ(GetCSVDataLine(f, line, sizeof line), 1);
    EXPECT_STREQ(line, "1.0E-06,0.500000");
    ASSERT_EQ(GetCSVDataLine(f, line, sizeof line), 1);
    EXPECT_STREQ(line, "2.0E-06,0.250000");
    EXPECT_EQ(GetCSVDataLine(f, line, sizeof line), 0);
    std::fclose(f);
}

// A sample the export writes (six decimals of volts) comes back as itself or,
// the import truncating toward zero, one point nearer the channel's position;
// never further off, whatever the volts/div, fine step and probe.
TEST_F(Utility, CsvVoltsConvertBackWithinOnePointTowardThePosition)
{
    struct Case {
        int vb, fine, probe, pos;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{8, 0, 1, 0}, Case{10, 0, 3, 0}, Case{5, 17, 1, 30}, Case{3, 40, 2, -50}}) {
        m_record.csvSrc.value = 0;
        m_record.ch[0].vb.value = c.vb;
        m_record.ch[0].cntFine.value = c.fine;
        m_record.ch[0].probe.value = c.probe;
        m_record.ch[0].pos.value = c.pos;
        const std::int64_t voltbase = Dso_GetChVbVal(0, nullptr);
        for (int sample : {-200, -101, -1, 0, 1, 37, 99, 200}) {
            char row[64];
            // 25 points make a division and voltbase is in microvolts per division, hence 25 *
            // 1000000. At 1000000, a sample 25 points above the position is 1 V.
            const double volts = static_cast<double>(sample - c.pos) * static_cast<double>(voltbase) / 25000000.0;
            std::snprintf(row, sizeof row, "%0.6E,%0.6f", 1e-6, volts);
            const int got = GetCSVDataUnit(row, 2, voltbase);
            const int off = sample - c.pos;
            // Toward the position means down for samples above it and up for those below. At
            // position 30, sample 37 may come back as 37 or 36, and sample -1 as -1 or 0. A sample
            // exactly on the position must return unchanged.
            const int nearer = off > 0 ? sample - 1 : off < 0 ? sample + 1 : sample;
            EXPECT_TRUE(got == sample || got == nearer) << row << " vb " << c.vb << " fine " << c.fine << ": " << got;
        }
    }
}

// Volts become samples in single precision, 25 points a division, truncated
// toward zero, around the CSV source's position; far values stop at the
// 16-bit limits.
TEST_F(Utility, CsvVoltsAreTruncatedTowardZero)
{
    struct Case {
        float volts;
        std::int64_t voltbase;
        int pos;
        int sample;
    };
    // 0.5 V at 1 V/div is 12.5 points and gives 12. The cut comes before the position is added:
    // 0.079 V is 1.975 points, cut to 1, and with position -5 gives -4, whereas cutting the sum
    // -3.025 would give -3. At 0.1 V/div, 0.0999 V is 24.975 points and gives 24.
    const Case cases[] = {
        {0.5f, 1000000, 0, 12},   {-0.5f, 1000000, 0, -12},    {0.5f, 1000000, 30, 42},
        {0.039f, 1000000, 0, 0},  {-0.039f, 1000000, 0, 0},    {0.079f, 1000000, -5, -4},
        {2.0f, 1000000, 0, 50},   {0.0999f, 100000, 0, 24},    {1e30f, 1000000, 0, 32767},
        {-1e30f, 1000000, 0, -32768},
    };
    m_record.csvSrc.value = 0;
    for (const Case& c : cases) {
        m_record.ch[0].pos.value = c.pos;
        EXPECT_EQ(ConvertVoltToData(c.volts, c.voltbase), c.sample) << c.volts << " V at " << c.voltbase << " uV/div";
    }
}

// The row count lies in 4000..2000000: outside it the file is refused with
// the console line naming the count; 4000 passes the check (and is then
// refused here only for want of a held frame, without that line).
TEST_F(Utility, CsvRowCountFromTheShortestToTheLongestRecord)
{
    const std::string head = "#timebase=200000000(ps)\r\n,#voltbase=" + std::to_string(Dso_GetChVbVal(0, nullptr)) +
                             "(mv/100)\r\n#size=";
    struct Case {
        int size;
        bool refusedForSize;
    };
    for (const Case c : {Case{3999, true}, Case{4000, false}, Case{2000000, false}, Case{2000001, true}, Case{1, true}}) {
        std::string rows;
        // At most 4000 rows are written, even for the sizes around two million. Those files are
        // shorter than they claim, which does not matter here because the test looks only for the
        // line about the count.
        for (int i = 0; i < std::min(c.size, 4000); ++i) rows += "1.0E-06,0.5\r\n";
        m_root.write_file("/n.csv", head + std::to_string(c.size) + "\r\n" + rows);
        GetTimeBaseVal(0, 0);
        // The recall returns 0 in every case, so the captured console text is the only thing that
        // tells a refusal for the count from a later one.
        testing::internal::CaptureStdout();
        EXPECT_EQ(RecallCSVDataToDispBuf("/n.csv"), 0) << c.size;
        const std::string console = testing::internal::GetCapturedStdout();
        const std::string line = "\nnot valid file:" + std::to_string(c.size) + "\n";
        EXPECT_EQ(console.find(line) != std::string::npos, c.refusedForSize) << c.size << " rows; console: " << console;
    }
}

TEST_F(Utility, CsvHeadersThatMatchNoScaleAreRefused)
{
    // Each file carries this single data row, so a header that says #size=2 promises more than the
    // file holds.
    const std::string rows = "1.0E-06,0.5\r\n";
    struct Case {
        const char* what;
        std::string head;
    };
    const Case cases[] = {
        {"time/div not in the table", "#timebase=1000(ps)\r\n,#voltbase=1000000(mv/100)\r\n#size=1\r\n"},
        {"volts/div not in the table", "#timebase=200000000(ps)\r\n,#voltbase=1234(mv/100)\r\n#size=1\r\n"},
        {"no size", "#timebase=200000000(ps)\r\n,#voltbase=1000000(mv/100)\r\n"},
        {"size past the rows", "#timebase=200000000(ps)\r\n,#voltbase=1000000(mv/100)\r\n#size=2\r\n"},
        {"size too large", "#timebase=200000000(ps)\r\n,#voltbase=1000000(mv/100)\r\n#size=9000000\r\n"},
        {"a good file (at another volts/div) with no held frame to take it",
         "#timebase=200000000(ps)\r\n,#voltbase=" + std::to_string(2 * Dso_GetChVbVal(0, nullptr)) +
             "(mv/100)\r\n#size=1\r\n"},
        {"header field too long", "#timebase=" + std::string(60, '1') + "(ps)\r\n,#voltbase=1000000(mv/100)\r\n#size=1\r\n"},
    };
    for (const auto& c : cases) {
        m_root.write_file("/h.csv", c.head + rows);
        GetTimeBaseVal(0, 0);  // the time-base accessor settles the fine step's bound first
        // The snapshot is taken after the accessor call, because a change made by that call would
        // otherwise count as a difference in the byte-for-byte comparison below.
        const DsoSetup before = m_record;
        EXPECT_EQ(RecallCSVDataToDispBuf("/h.csv"), 0) << c.what;
        EXPECT_EQ(GetRecallSucFlag(), 0) << c.what;
        EXPECT_EQ(std::memcmp(&before, &m_record, sizeof before), 0) << c.what;
    }
}

}  // namespace
