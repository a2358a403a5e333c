// Waveform record and the ".rec" files: frames recorded from the held frame
// while it changes, stored and loaded back identical, a full recording of the
// most frames, hostile files refused with the held recording intact, a pipe
// or folder at a file's name refused, the header's trigger level while the
// level moves, and the counter box of the record pages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "disp/disp_string.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/autocheck_param.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/key_event.h"
#include "opt/key_trig.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/utility_opt.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_record.h"
#include "support/firmware_process.h"
#include "support/frame_pool.h"
#include "support/screen_text.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

// Runs the recorder inside the test process against a held frame that the fixture owns, so a test
// decides what the recording worker can pick up. Several tests record through a helper that
// changes the held frame from a second thread, then judge the outcome by the header, the frames
// and the settings. Files go through a temporary root, where their bytes can be measured or spoilt
// before a load. Settings and recorder state are global to the process, so the order matters:
// initialise, set the options, start, join the workers, then read the final counts.
constexpr int kPoints = 4000;
// A frame is 4100 samples of two bytes, so frameBytes is 8200 in the headers checked and built
// below.
constexpr int kSize = kPoints + 100;

class WaveRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper returns from that helper alone; the wrapper ends SetUp
        // as well, so no recorder is started on a half-built pool.
        ASSERT_NO_FATAL_FAILURE(testsupport::record_frame_pool_up(kPoints, kSize, held, 32));
        // Comes before the option writes because it sets some settings itself, such as recordMode
        // to 0 and playEndFrame to 20.
        Rec_InitRecord();
        d().recordOpt2.value = 0;
        d().recordInterval = 1;
    }
    void TearDown() override
    {
        // The order matters: ask the workers to stop, wait until they are gone, and then clear the
        // held channels. The sample buffer is a member of the fixture and dies with it, so no
        // worker may still be reading it.
        TermialRecordAndPlay();
        EXPECT_EQ(Rec_JoinWorkers(10000), 1);
        cable().heldChs = ChsWave{};
    }

    static DsoSetup& d() { return dso_group.setup; }
    static WaveCable& cable() { return *get_wave_cable_address(); }

    // Frame k of the signal: a ramp offset by k.
    static std::vector<std::int16_t> signal(int k)
    {
        // Sample i is (i % 200) - 100 + k, so sample 100 equals k and one sample identifies the
        // whole frame. With k = 7, sample 0 is -93 and sample 100 is 7. For k up to 49 the values
        // stay between -100 and 148, well within 16 bits.
        std::vector<std::int16_t> v(kSize);
        for (int i = 0; i < kSize; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i % 200) - 100 + k);
        return v;
    }

    // Records n frames while the held frame changes under the frame mutex.
    void record(int n)
    {
        // The worker stops by itself after n frames; the wait below relies on that and sends no
        // stop.
        d().recordEndFrame = n;
        const std::vector<std::int16_t> first = signal(0);  // a whole frame before the feeder's first
        std::copy(first.begin(), first.end(), held.begin());
        std::atomic<bool> done{false};
        // The new frame is built outside the mutex and copied in under it, so the lock is held
        // briefly and a reader that takes the same mutex sees a whole frame. The number cycles
        // through 0 to 49, so two recorded frames may be equal.
        std::thread feeder([&] {
            for (int k = 0; !done.load(); ++k) {
                const std::vector<std::int16_t> s = signal(k % 50);
                LockMultRamMutex();
                std::copy(s.begin(), s.end(), held.begin());
                UnlockMultRamMutex();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        ASSERT_EQ(Rec_StartRecording(), 1);
        EXPECT_TRUE(testsupport::eventually([] { return Rec_CheckIsRecording() == 0; }, std::chrono::seconds(60)));
        // The feeder ends before the caller looks at anything, and the join of the workers lets
        // the end-of-recording updates to header and settings finish first.
        done.store(true);
        feeder.join();
        ASSERT_EQ(Rec_JoinWorkers(10000), 1);
    }

    std::vector<std::vector<std::int16_t>> frames(int n)
    {
        std::vector<std::vector<std::int16_t>> out;
        // Rec_GetFrame counts from 1 while the vector counts from 0, so frame k lands at index k -
        // 1.
        for (int k = 1; k <= n; ++k) out.push_back(Rec_GetFrame(k));
        return out;
    }

    // The path is the instrument's; board::fopen does the mapping. A size of 0 still creates or
    // truncates the file, which the empty-file case relies on.
    static void write_file(const char* path, const void* bytes, std::size_t size)
    {
        std::FILE* f = board::fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
    // A file that cannot be opened reads as an empty vector, so a missing file shows up as a wrong
    // size in the caller.
    static std::vector<char> read_file(const char* path)
    {
        std::ifstream in(board::path(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    testsupport::TempRoot root;
    std::vector<std::int16_t> held;
};

// Stores part of a recording, so a load that ignored the saved range or shifted it by one frame
// would be noticed.
TEST_F(WaveRecord, RecordStoreLoadRoundTrip)
{
    record(12);
    const RecordFileHeader h = Rec_GetHeader();
    ASSERT_EQ(h.frameCount, 12);
    EXPECT_EQ(h.frameBytes, 2 * kSize);
    EXPECT_EQ(h.startIndex, 32);
    EXPECT_EQ(d().recordEndFrame, 12);
    EXPECT_EQ(d().playEndFrame, 12);
    EXPECT_EQ(d().saveEndFrame, 12);
    const auto recorded = frames(12);
    // Each frame is one whole held frame, never a mix of two.
    for (const auto& f : recorded) {
        ASSERT_EQ(f.size(), static_cast<std::size_t>(kSize));
        // Sample 100 gives back the k the frame was built with; comparing against the complete
        // signal(k) then exposes a frame whose other samples came from a different k.
        const int k = f[100] - 0;
        EXPECT_EQ(f, signal(k));
    }
    d().saveStartFrame = 3;
    d().saveEndFrame = 10;
    ASSERT_EQ(doRecordStorage("/mnt/udisk/Record_1.rec"), 0);
    // Frames 3 to 10 are stored with both ends included: 10 - 3 + 1 = 8 frames of 8200 bytes after
    // the header.
    EXPECT_EQ(read_file("/mnt/udisk/Record_1.rec").size(), sizeof(RecordFileHeader) + 8u * 2 * kSize);

    Init_RecordDataMutex();
    ASSERT_EQ(doRecordLoad("/mnt/udisk/Record_1.rec"), 1);
    EXPECT_EQ(Rec_GetHeader().frameCount, 8);
    // The source reads 1 after a load and 0 while the frames come from a recording, as the refused
    // loads further down check.
    EXPECT_EQ(Rec_GetDataSource(), 1);
    EXPECT_EQ(d().playStartFrame, 1);
    EXPECT_EQ(d().playEndFrame, 8);
    // Loaded frame k is recorded frame k + 2, at index k + 1 of the vector. Loaded frame 1 is thus
    // recorded[2], the third frame taken.
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(Rec_GetFrame(k), recorded[static_cast<std::size_t>(k + 1)]) << k;
}

TEST_F(WaveRecord, AFullRecordingOfTheMostFramesLoadsBack)
{
    RecordFileHeader h{};
    h.horizTb = d().horizTb.value;
    h.horizWinTb = d().horizWinTb.value;
    h.chVb = d().ch[0].vb.value;
    h.frameBytes = 2 * kSize;
    h.startIndex = 32;
    // Checks the largest permitted count and the one just below it, where an off-by-one in the
    // limit would show.
    for (int count : {REC_FRAMES_MAX - 1, REC_FRAMES_MAX}) {
        h.frameCount = count;
        std::vector<char> bytes(sizeof h + static_cast<std::size_t>(count) * 2 * kSize);
        std::memcpy(bytes.data(), &h, sizeof h);
        auto* s = reinterpret_cast<std::int16_t*>(bytes.data() + sizeof h);
        // Marks sample 40 of each frame with its zero-based number. The last frame, asked for as
        // frame number count, must therefore hold count - 1.
        for (int k = 0; k < count; ++k) s[static_cast<std::size_t>(k) * kSize + 40] = static_cast<std::int16_t>(k);
        write_file("/mnt/udisk/full.rec", bytes.data(), bytes.size());
        ASSERT_EQ(doRecordLoad("/mnt/udisk/full.rec"), 1) << count;
        EXPECT_EQ(Rec_GetHeader().frameCount, count);
        EXPECT_EQ(Rec_GetFrame(count)[40], count - 1);
        EXPECT_EQ(d().recordEndFrame, count);
    }
}

TEST_F(WaveRecord, HostileFilesAreRefusedAndTheHeldRecordingStays)
{
    record(3);
    const auto before = frames(3);
    const RecordFileHeader good = Rec_GetHeader();
    d().saveStartFrame = 1;
    d().saveEndFrame = 3;
    ASSERT_EQ(doRecordStorage("/mnt/udisk/good.rec"), 0);
    const std::vector<char> file = read_file("/mnt/udisk/good.rec");
    ASSERT_EQ(file.size(), sizeof good + 3u * 2 * kSize);

    struct Case {
        const char* what;
        std::function<void(std::vector<char>&)> spoil;
    };
    // Overwrites four header bytes at a fixed offset: 0 is chPos, 4 horizTb, 8 horizWinTb, 24
    // chVb, 36 frameBytes, 40 frameCount and 44 startIndex. A change to the header layout has to
    // be carried over here.
    auto field = [](std::vector<char>& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // Changing the count or frame size leaves the file's length alone, so header and length
    // disagree: a count of 4 stands over the bytes of 3 frames. The start index, id and position
    // cases keep the length right, so the load has to judge the value itself. Index 4100 is the
    // first one past a frame, whose last is 4099.
    const Case cases[] = {
        {"empty file", [](std::vector<char>& b) { b.clear(); }},
        {"header cut short", [](std::vector<char>& b) { b.resize(40); }},
        {"frames cut short", [](std::vector<char>& b) { b.resize(b.size() - 1); }},
        {"bytes after the frames", [](std::vector<char>& b) { b.push_back(0); }},
        {"no frames", [&](std::vector<char>& b) { field(b, 40, 0); }},
        {"more frames than recorded", [&](std::vector<char>& b) { field(b, 40, 4); }},
        {"more frames than a recording holds", [&](std::vector<char>& b) { field(b, 40, REC_FRAMES_MAX + 1); }},
        {"negative count", [&](std::vector<char>& b) { field(b, 40, -3); }},
        {"another record length", [&](std::vector<char>& b) { field(b, 36, 2 * (20000 + 100)); }},
        {"odd frame size", [&](std::vector<char>& b) { field(b, 36, 2 * kSize + 1); }},
        {"start index beyond the frame", [&](std::vector<char>& b) { field(b, 44, kSize); }},
        {"negative start index", [&](std::vector<char>& b) { field(b, 44, -1); }},
        {"time base id out of range", [&](std::vector<char>& b) { field(b, 4, 99); }},
        {"window time base id out of range", [&](std::vector<char>& b) { field(b, 8, -1); }},
        {"volts/div id out of range", [&](std::vector<char>& b) { field(b, 24, 11); }},
        {"position out of range", [&](std::vector<char>& b) { field(b, 0, 1 << 30); }},
    };
    for (const Case& c : cases) {
        // A new copy for each case keeps the spoiling to one kind at a time.
        std::vector<char> bad = file;
        c.spoil(bad);
        write_file("/mnt/udisk/bad.rec", bad.data(), bad.size());
        EXPECT_EQ(doRecordLoad("/mnt/udisk/bad.rec"), 0) << c.what;
        // A refused load must leave count, source and samples as they were, so the file has to be
        // judged before the held recording is replaced.
        EXPECT_EQ(Rec_GetHeader().frameCount, good.frameCount) << c.what;
        EXPECT_EQ(Rec_GetDataSource(), 0) << c.what;
        EXPECT_EQ(frames(3), before) << c.what;
    }
    EXPECT_EQ(doRecordLoad("/mnt/udisk/missing.rec"), 0);
    EXPECT_EQ(doRecordLoad("/mnt/udisk/good.rec"), 1) << "the file the spoilt copies came from loads";
}

TEST_F(WaveRecord, StoreRefusesWithoutFramesOrOutsideTheRecording)
{
    // Nothing has been recorded yet, so there is no frame to store whatever the range says.
    EXPECT_EQ(doRecordStorage("/mnt/udisk/none.rec"), -1);
    record(4);
    struct Case {
        int first, last, result;
    };
    // Frames count from 1 and both ends are included, so 2..2 stores a single frame. The refused
    // ranges start at 0, run backwards, or end at 5 when 4 frames exist.
    for (const Case c : {Case{1, 4, 0}, Case{2, 2, 0}, Case{0, 3, -1}, Case{3, 2, -1}, Case{1, 5, -1}}) {
        d().saveStartFrame = c.first;
        d().saveEndFrame = c.last;
        EXPECT_EQ(doRecordStorage("/mnt/udisk/part.rec"), c.result) << c.first << ".." << c.last;
    }
}

// A pipe or a folder named like the file, or a folder on the disk that is a
// link onto the instrument's own folder, makes the save fail with nothing
// written through it and no temporary left.
TEST_F(WaveRecord, StoreRefusesAPipeOrAFolderAtItsName)
{
    namespace fs = std::filesystem;
    record(2);
    d().saveStartFrame = 1;
    d().saveEndFrame = 2;
    // Nothing reads this pipe, and an ordinary blocking open for writing would wait for a reader;
    // the save has to return -1 instead of hanging.
    ASSERT_EQ(::mkfifo(root.host("/mnt/udisk/Pipe.rec").c_str(), 0644), 0);
    EXPECT_EQ(doRecordStorage("/mnt/udisk/Pipe.rec"), -1);
    EXPECT_TRUE(fs::is_fifo(root.host("/mnt/udisk/Pipe.rec")));
    fs::create_directories(root.host("/mnt/udisk/Folder.rec"));
    EXPECT_EQ(doRecordStorage("/mnt/udisk/Folder.rec"), -1);
    EXPECT_TRUE(fs::is_empty(root.host("/mnt/udisk/Folder.rec")));
    fs::create_directories(root.host("/param/sav"));
    ASSERT_EQ(::symlink("/param/sav", root.host("/mnt/udisk/sub").c_str()), 0);
    EXPECT_EQ(doRecordStorage("/mnt/udisk/sub/Record_2.rec"), -1);
    EXPECT_FALSE(root.exists("/param/sav/Record_2.rec"));
    EXPECT_FALSE(root.exists("/dsorecord.tmp"));
    EXPECT_EQ(doRecordStorage("/mnt/udisk/Record_2.rec"), 0) << "a free name beside them is written";
}

TEST_F(WaveRecord, StopEndsTheRecordingWithTheFramesTaken)
{
    // A longer interval and the largest frame count leave time to stop the recording before it
    // fills up.
    d().recordInterval = 20;
    d().recordEndFrame = REC_FRAMES_MAX;
    ASSERT_EQ(Rec_StartRecording(), 1);
    EXPECT_TRUE(testsupport::eventually([] { return Rec_GetHeader().frameCount >= 3; }, std::chrono::seconds(30)));
    TermialRecord();
    ASSERT_EQ(Rec_JoinWorkers(10000), 1);
    // Read after the join, since more frames may arrive between the wait above and the stop. The
    // end-frame settings must follow this final count, not the number asked for.
    const int taken = Rec_GetHeader().frameCount;
    EXPECT_GE(taken, 3);
    EXPECT_LT(taken, REC_FRAMES_MAX);
    EXPECT_EQ(d().recordEndFrame, taken);
    EXPECT_EQ(d().saveEndFrame, taken);
}

// The trigger level moved while recording: the worker reads the level for
// the header at the end without the key mutex, and finds one the marker set.
TEST_F(WaveRecord, LevelMovedWhileRecordingIsOneOfTheLevelsSet)
{
    ASSERT_NO_FATAL_FAILURE(testsupport::fpga_up());
    AutoCheckParam calibration{};
    RecallDefaultAutoCheckParam(&calibration);
    ASSERT_EQ(link_calculation_manage(&e_calculate), 0);
    ASSERT_EQ(InitCalculationManageParam(&d(), &calibration), 0);
    DsoSetup& s = d();
    // Moves the marker, derives the trigger level from it and returns that level, so the two
    // permitted results are computed by the same path the loop uses.
    const auto level_at = [&](int position) {
        SetValueToData(&s.waveArea.trigLevelPos, position);
        Key_SyncTrigVolt(&s.waveArea.trigLevelPos, &s.trig.level, 0);
        return s.trig.level.value;
    };
    const int low = level_at(-40), high = level_at(40);
    ASSERT_NE(low, high);
    s.recordInterval = 1;
    s.recordEndFrame = 20;
    ASSERT_EQ(Rec_StartRecording(), 1);
    // Keeps moving the level until the recording is over, so that changes can fall around the
    // moment the worker reads it.
    for (int i = 0; Rec_CheckIsRecording() != 0; ++i) {
        // As the level knob's handler: under the display mutex.
        LockAutoDispMutex();
        level_at(i % 2 == 0 ? 40 : -40);
        UnlockAutoDispMutex();
    }
    ASSERT_EQ(Rec_JoinWorkers(10000), 1);
    const int recorded = Rec_GetHeader().trigLevel;
    // Timing decides which of the two levels is found, so either passes; any third value means the
    // worker saw something the marker never set.
    EXPECT_TRUE(recorded == low || recorded == high) << recorded;
    testsupport::fpga_down();
}

TEST_F(WaveRecord, StartUpHoldsNoFramesAndLeavesRecordModeOff)
{
    record(2);
    for (int mode : {1, 2, 3}) {
        d().recordMode.value = mode;
        // A value other than the expected 20, so the check below proves that the start-up call
        // wrote it.
        d().playEndFrame = 7;
        Rec_InitRecord();
        EXPECT_EQ(d().recordMode.value, 0) << mode;
        EXPECT_EQ(d().playEndFrame, 20);
        EXPECT_EQ(CheckRecordDataIsEmpty(), 1);
    }
}

TEST_F(WaveRecord, CounterBoxCentresItsLineAboveThePassFailBoxOrInItsPlace)
{
    Init_Fonts();
    struct Case {
        int mode;
        bool passFailBox;
        const char* text;
        int row;  // of the box in the wave-area buffer
    };
    const Case cases[] = {
        {1, false, "Record:1", 371},
        {2, false, "Play:1", 371},
        {3, true, "Total:20", 296},  // frames 1..20 to store, the pass/fail box below
    };
    for (const Case& c : cases) {
        d().recordMode.value = c.mode;
        d().pfEnable.value = c.passFailBox ? 1 : 0;
        d().pfMsgDisp.value = c.passFailBox ? 1 : 0;
        std::uint8_t* buf = WaveArea_MainDispBuf();
        // Clears what the previous case drew, so its text cannot satisfy the search for this one.
        std::memset(buf, 0, WAVE_MAIN_ROWS * WAVE_BUF_PITCH);
        DrawWaveRecordMsg();
        const std::vector<std::uint8_t> wave(buf, buf + WAVE_MAIN_ROWS * WAVE_BUF_PITCH);
        const testsupport::Glyphs g = testsupport::render_text(c.text, AreaFont{2, 6});
        // Centred across the 200-column box at column 15, three rows below its top.
        const int x = 15 + (200 - g.width) / 2, y = c.row + 3;
        // The region is exactly the size of the rendered text. For a text 80 columns wide, x is 15
        // + 60 = 75.
        EXPECT_TRUE(testsupport::text_in_region(wave, WAVE_BUF_PITCH, g, {x, y, x + g.width, y + g.height}))
            << "mode " << c.mode << ": no \"" << c.text << "\" centred in the box at row " << c.row;
    }
    // These settings outlive the fixture, and TearDown does not reset them.
    d().recordMode.value = 0;
    d().pfEnable.value = 0;
    d().pfMsgDisp.value = 0;
}

}  // namespace
