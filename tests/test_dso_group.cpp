// The group record, the wave cable and the reference files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/kernel_pause_disp.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/store_depth.h"
#include "support/test_support.h"

namespace {

// Checks how a captured trace becomes a reference: frames are pushed on a stack, saved as a header
// file plus a .dat sample file, and read back or reloaded at start. The tests share the global
// dso_group and the global buffer pool, which the fixture resets before each test and drains after
// it. File checks go through a temporary root, where stored header fields are read as 32-bit words
// at byte offsets. Failed and interrupted saves are covered too, as are the cable's initial wiring
// and the window lookup into a stacked frame.
std::int32_t word_at(const std::string& bytes, std::size_t offset)
{
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

class RefWaveTest : public ::testing::Test {
protected:
    // Order matters: the setup is zeroed and published and both managers are linked before the
    // group and the cable are initialised, and the pool is sized last. init_wave_cable runs after
    // init_dso_group, which leaves the shown references null at the start of a test. The run state
    // is set to auto so that saves take their frame from the display stack.
    void SetUp() override
    {
        std::memset(&dso_group.setup, 0, sizeof dso_group.setup);
        for (RefWaveRecord& r : dso_group.refWave) r = RefWaveRecord{};
        set_dso_address(&dso_group.setup);
        link_memory_manage(&e_mem);
        link_mult_frames_ram_manage(&e_multram);
        init_dso_group(&dso_group);
        init_wave_cable(&dso_group.cable);
        use_depth(0);
        dso_group.setup.runState.value = RUN_STATE_AUTO;
    }
    // The pool is global, so buffers still held by a stack must go back to it before the next test
    // builds its frames.
    void TearDown() override
    {
        PopAndReturnAllBuf(&dso_group.cable.stackA);
        PopAndReturnAllBuf(&dso_group.cable.stackB);
        PopAndReturnAllBuf(Kernel_GetPauseMult());
    }

    void use_depth(int depthId)
    {
        // Empties stackA first, because its frames hold buffers of the pool that InitMem is about
        // to set up again. Other stacks are not emptied here, so they must hold no frames when
        // this is called.
        PopAndReturnAllBuf(&dso_group.cable.stackA);
        dso_group.setup.acqStoreDepth.value = depthId;
        Store_Init();  // the pool's buffer count is the profile's
        InitMem(Dso_GetFrameLen(depthId));
    }

    // Pushes a frame with the given channels filled (sample k = seed + k % 1000).
    void push_frame(MultFrames* stack, std::vector<int> channels, std::int32_t start, int seed)
    {
        ChsWave frame;
        for (int ch : channels) {
            std::int16_t* b = RequestBuffFromMem();
            ASSERT_NE(b, nullptr);
            for (int k = 0; k < GetSingleMemSize(); ++k) b[k] = static_cast<std::int16_t>(seed + k % 1000);
            frame.ch[static_cast<std::size_t>(ch)] = {b, start};
        }
        ASSERT_EQ(PushMultFrames(stack, &frame), 1);
    }

    testsupport::TempRoot m_root;
};

TEST_F(RefWaveTest, SaveWritesHeaderAndSamplesAndReadsBack)
{
    DsoSetup& s = dso_group.setup;
    s.dispMode.value = 1;
    s.horizWinTb.value = 12;
    s.acqScan.value = 0;
    // CHS_CH2 is saved below, and its settings are those of ch[1]. The values mostly differ from
    // each other, so a field stored at the wrong offset shows up.
    s.ch[1].pos.value = 25;
    s.ch[1].vb.value = 6;
    s.ch[1].cntFine.value = 3;
    s.ch[1].probe.value = 2;
    RefWaveDispParam disp;
    disp.acqMode = 1;
    disp.dispHead = 10;
    disp.dispLength = 3000;
    disp.validHead = 11;
    disp.validLength = 2990;
    RefWave_SetDispParam(disp);
    push_frame(dso_group.cable.dispStack, {CHS_CH1, CHS_CH2}, 37, 5);

    ASSERT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_A], "refa", CHS_CH2), 1);
    EXPECT_EQ(MultRam_GetUsed(dso_group.cable.dispStack), 1) << "the frame goes back on its stack";

    const std::string head = m_root.read_file("/param/sav/refa");
    ASSERT_EQ(head.size(), 128u);
    // Offsets of the stored header.
    EXPECT_EQ(word_at(head, 0), 0) << "no host pointer in the file";
    // The start index given to push_frame.
    EXPECT_EQ(word_at(head, 4), 37);
    EXPECT_EQ(word_at(head, 8), 0);
    EXPECT_EQ(word_at(head, 12), 1);
    EXPECT_EQ(word_at(head, 16), 1);
    EXPECT_EQ(word_at(head, 20), 0);
    EXPECT_EQ(word_at(head, 64), 10);
    EXPECT_EQ(word_at(head, 68), 3000);
    EXPECT_EQ(word_at(head, 72), 11);
    EXPECT_EQ(word_at(head, 76), 2990);
    EXPECT_EQ(word_at(head, 100), 25);
    EXPECT_EQ(word_at(head, 104), 12);
    EXPECT_EQ(word_at(head, 108), 6);
    EXPECT_EQ(word_at(head, 120), 3);
    EXPECT_EQ(word_at(head, 124), 2);

    const std::string data = m_root.read_file("/param/sav/refa.dat");
    // Two bytes per 16-bit sample, for the whole frame length.
    ASSERT_EQ(data.size(), static_cast<std::size_t>(Dso_GetFrameLen(0)) * 2);
    // The word covers two samples: 5 and 6 read as 0x00060005 on a little-endian host, and the
    // mask keeps sample 0.
    EXPECT_EQ(word_at(data, 0) & 0xffff, 5);
    EXPECT_FALSE(m_root.exists("/ref.tmp"));
    EXPECT_FALSE(m_root.exists("/ref.dat.tmp"));

    RefWaveRecord back;
    ASSERT_EQ(ReadRefWaveFromFile(&back, "refa"), 1);
    // Compares the header byte for byte, so fields not checked by offset above must survive the
    // round trip as well.
    EXPECT_EQ(std::memcmp(&back.head, &dso_group.refWave[REF_A].head, sizeof back.head), 0);
    EXPECT_EQ(back.samples, dso_group.refWave[REF_A].samples);
    ASSERT_EQ(back.samples.size(), static_cast<std::size_t>(Dso_GetFrameLen(0)));
    // 1001 % 1000 is 1, so the fill pattern gives 5 + 1 = 6.
    EXPECT_EQ(back.samples[1001], 5 + 1);
}

TEST_F(RefWaveTest, SamplesPastThePoolBufferAreZero)
{
    // At depth 3 a pool buffer (record points + 100) may be shorter than the frame length.
    use_depth(3);
    // Sets the pool up again with buffers shorter than the frame. This is allowed here because
    // use_depth has just emptied stackA, so no frame holds a buffer.
    InitMem(Dso_GetFrameLen(3) - 5000);
    push_frame(dso_group.cable.dispStack, {CHS_CH1}, 0, 100);
    ASSERT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_B], "refb", CHS_CH1), 1);
    const std::string data = m_root.read_file("/param/sav/refb.dat");
    // 512100 samples of two bytes make 1024200: the file has the full frame length although the
    // buffer is shorter.
    ASSERT_EQ(data.size(), 1024200u);
    const auto& samples = dso_group.refWave[REF_B].samples;
    ASSERT_EQ(samples.size(), 512100u);
    const std::size_t copied = static_cast<std::size_t>(GetSingleMemSize());
    // The last sample that came from the buffer; the padding must begin right after it and not
    // earlier.
    EXPECT_EQ(samples[copied - 1], static_cast<std::int16_t>(100 + (copied - 1) % 1000));
    // ASSERT stops at the first bad sample, where EXPECT could report thousands.
    for (std::size_t k = copied; k < samples.size(); ++k) ASSERT_EQ(samples[k], 0) << "sample " << k;
}

TEST_F(RefWaveTest, MathTraceAndFftFields)
{
    DsoSetup& s = dso_group.setup;
    push_frame(dso_group.cable.dispStack, {CHS_MATH}, 0, 1);
    ASSERT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_A], "refa", CHS_MATH), 1);
    // Outside FFT a math trace has no volts/div index, which the header marks with -1.
    EXPECT_EQ(dso_group.refWave[REF_A].head.vbId, -1);

    // FFT: volts/div, fine step and probe keep what the record held.
    RefWaveRecord& rec = dso_group.refWave[REF_A];
    // Values the setup does not hold, so the checks below can tell a kept field from a rewritten
    // one.
    rec.head.vbId = 5;
    rec.head.fineVb = 4;
    rec.head.probeId = 1;
    s.dispFormat.value = 2;
    s.mathFftPos.value = -40;
    s.mathFftDb.value = 3;
    // A decoy: this 9 must not reach vbId, which has to stay 5.
    s.ch[2].vb.value = 9;
    // Needs no new push, because the first save put its frame back on the stack.
    ASSERT_EQ(SaveWaveDataToRefFile(&rec, "refa", CHS_MATH), 1);
    EXPECT_EQ(rec.head.vbId, 5);
    EXPECT_EQ(rec.head.fineVb, 4);
    EXPECT_EQ(rec.head.probeId, 1);
    EXPECT_EQ(rec.head.pos, -40);
    EXPECT_EQ(rec.head.fftDbId, 3);
    EXPECT_EQ(rec.head.dispFormat, 2);
}

TEST_F(RefWaveTest, NothingToSaveWritesNoFile)
{
    // Has to run before the push below, while the display stack is still empty.
    EXPECT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_A], "refa", CHS_CH1), 0);  // empty stack
    push_frame(dso_group.cable.dispStack, {CHS_CH1}, 0, 1);
    EXPECT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_A], "refa", CHS_CH2), 0);  // CH2 has no buffer
    EXPECT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_A], "refa", 7), 0);        // no such channel
    EXPECT_FALSE(m_root.exists("/param/sav/refa"));
    EXPECT_FALSE(m_root.exists("/param/sav/refa.dat"));
    EXPECT_TRUE(dso_group.refWave[REF_A].samples.empty());
}

TEST_F(RefWaveTest, StoppedSystemSavesFromTheStopModeStack)
{
    dso_group.setup.runState.value = RUN_STATE_STOP;
    // The pause stack is not set up by the fixture, so it needs its capacity before the first
    // push; TearDown returns its buffers.
    InitMultFramesManage(Kernel_GetPauseMult(), 10);
    push_frame(dso_group.cable.dispStack, {CHS_CH1}, 0, 1);
    // Both stacks hold a CH1 frame, and only the seed tells them apart: sample 0 is 1 on the
    // display stack and 300 on this one.
    push_frame(Kernel_GetPauseMult(), {CHS_CH1}, 0, 300);
    ASSERT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_A], "refa", CHS_CH1), 1);
    EXPECT_EQ(dso_group.refWave[REF_A].samples[0], 300);
}

TEST_F(RefWaveTest, FailedSaveLeavesFilesAndRecordAsTheyWere)
{
    push_frame(dso_group.cable.dispStack, {CHS_CH1}, 0, 1);
    ASSERT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_A], "refa", CHS_CH1), 1);
    const std::string head = m_root.read_file("/param/sav/refa");
    const std::string data = m_root.read_file("/param/sav/refa.dat");
    // A full copy, since the saves below are handed the same record and must leave it untouched.
    const RefWaveRecord before = dso_group.refWave[REF_A];

    PopAndReturnAllBuf(dso_group.cable.dispStack);
    // A new start, seed and time base make the second save differ from the first in header and
    // samples, so any partial update becomes visible.
    push_frame(dso_group.cable.dispStack, {CHS_CH1}, 9, 200);
    dso_group.setup.horizWinTb.value = 20;

    // The data file cannot be written: a folder stands where it goes.
    std::filesystem::create_directories(m_root.host("/ref.dat.tmp"));
    EXPECT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_A], "refa", CHS_CH1), 0);
    EXPECT_EQ(m_root.read_file("/param/sav/refa"), head);
    EXPECT_EQ(m_root.read_file("/param/sav/refa.dat"), data);
    EXPECT_EQ(std::memcmp(&dso_group.refWave[REF_A].head, &before.head, sizeof before.head), 0);
    EXPECT_EQ(dso_group.refWave[REF_A].samples, before.samples);
    // The header's temporary file must be cleaned up even though it was the data file that failed.
    EXPECT_FALSE(m_root.exists("/ref.tmp"));
    // Clears the first obstacle, so that the next failure comes from the missing target folder
    // alone.
    std::filesystem::remove_all(m_root.host("/ref.dat.tmp"));

    // The target folder is gone: nothing can be moved into place.
    std::filesystem::rename(m_root.host("/param/sav"), m_root.host("/param/sav.away"));
    EXPECT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_A], "refa", CHS_CH1), 0);
    EXPECT_EQ(dso_group.refWave[REF_A].samples, before.samples);
    EXPECT_FALSE(m_root.exists("/ref.tmp"));
    EXPECT_FALSE(m_root.exists("/ref.dat.tmp"));
}

// A power cut at any point of a reference save leaves, for the next start,
// the old pair or the new pair: never the new samples under the old header.
// Each case is what a cut between two steps of the save leaves on the disk.
TEST_F(RefWaveTest, ACutBetweenTheStepsOfASaveLeavesTheOldOrTheNewPair)
{
    // Two complete saves supply the real bytes of an old and a new pair; the cases below then lay
    // out mixtures of them by hand.
    push_frame(dso_group.cable.dispStack, {CHS_CH1}, 0, 1);
    ASSERT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_A], "refa", CHS_CH1), 1);
    const std::string oldHead = m_root.read_file("/param/sav/refa");
    const std::string oldData = m_root.read_file("/param/sav/refa.dat");
    PopAndReturnAllBuf(dso_group.cable.dispStack);
    push_frame(dso_group.cable.dispStack, {CHS_CH1}, 9, 200);
    dso_group.setup.horizWinTb.value = 20;
    ASSERT_EQ(SaveWaveDataToRefFile(&dso_group.refWave[REF_A], "refa", CHS_CH1), 1);
    const std::string newHead = m_root.read_file("/param/sav/refa");
    const std::string newData = m_root.read_file("/param/sav/refa.dat");
    // If the pairs were equal, the checks below could not tell which one was loaded.
    ASSERT_NE(oldHead, newHead);
    ASSERT_NE(oldData, newData);
    for (const char* left : {"/param/sav/refa.new", "/param/sav/refa.dat.new", "/ref.tmp", "/ref.dat.tmp"})
        EXPECT_FALSE(m_root.exists(left)) << left << " left after a whole save";

    // files are written over a complete old pair, and takesNew says which pair the next start must
    // end up with.
    struct Cut {
        const char* after;
        std::vector<std::pair<std::string, std::string>> files;
        bool takesNew;
    };
    // The header's arrival as refa.new is the turning point. Before it, refa.dat.new alone is
    // dropped and the old pair stays; from then on the start finishes the move. In the fourth case
    // the new samples already sit beside the old header, and refa.new is what lets the start
    // complete the pair.
    const Cut cuts[] = {
        {"the temporary files", {{"/ref.tmp", newHead}, {"/ref.dat.tmp", newData}}, false},
        {"the samples' move beside the pair", {{"/ref.tmp", newHead}, {"/param/sav/refa.dat.new", newData}}, false},
        {"the header's move beside the pair", {{"/param/sav/refa.dat.new", newData}, {"/param/sav/refa.new", newHead}},
         true},
        {"the samples' move into place", {{"/param/sav/refa.dat", newData}, {"/param/sav/refa.new", newHead}}, true},
        {"the header's move into place", {{"/param/sav/refa.dat", newData}, {"/param/sav/refa", newHead}}, true},
    };
    for (const Cut& cut : cuts) {
        // Restores the old pair each time, because the previous case may have left the new one in
        // place.
        m_root.write_file("/param/sav/refa", oldHead);
        m_root.write_file("/param/sav/refa.dat", oldData);
        for (const auto& [path, bytes] : cut.files) m_root.write_file(path, bytes);
        std::array<RefWaveRecord, 2> started{};
        // Stands for the next start: it settles the files on disk and loads the records from them,
        // so both are checked.
        init_ref_wave(&started);
        const std::string& head = cut.takesNew ? newHead : oldHead;
        const std::string& data = cut.takesNew ? newData : oldData;
        EXPECT_EQ(m_root.read_file("/param/sav/refa"), head) << "cut after " << cut.after;
        EXPECT_EQ(m_root.read_file("/param/sav/refa.dat"), data) << "cut after " << cut.after;
        EXPECT_FALSE(m_root.exists("/param/sav/refa.new")) << "cut after " << cut.after;
        EXPECT_FALSE(m_root.exists("/param/sav/refa.dat.new")) << "cut after " << cut.after;
        ASSERT_FALSE(started[REF_A].samples.empty()) << "cut after " << cut.after;
        // Keeps the sample memcmp below from reading past the end of data.
        ASSERT_LE(started[REF_A].samples.size() * sizeof(std::int16_t), data.size()) << "cut after " << cut.after;
        EXPECT_EQ(std::memcmp(&started[REF_A].head, head.data(), sizeof started[REF_A].head), 0)
            << "cut after " << cut.after << ": the header is not the " << (cut.takesNew ? "new" : "old") << " one";
        EXPECT_EQ(std::memcmp(started[REF_A].samples.data(), data.data(),
                              started[REF_A].samples.size() * sizeof(std::int16_t)),
                  0)
            << "cut after " << cut.after << ": the samples are not the " << (cut.takesNew ? "new" : "old") << " ones";
        // The start is not required to remove these, so they are deleted here to keep them out of
        // the next case.
        for (const char* temp : {"/ref.tmp", "/ref.dat.tmp"}) std::filesystem::remove(m_root.host(temp));
    }
}

TEST_F(RefWaveTest, ReadRejectsMissingShortAndForeignFiles)
{
    RefWaveRecord rec;
    EXPECT_EQ(ReadRefWaveFromFile(&rec, "refa"), 0);  // no files

    RefWaveHeader head;
    head.depthId = 0;
    std::string headBytes(reinterpret_cast<const char*>(&head), sizeof head);
    m_root.write_file("/param/sav/refa", headBytes);
    // 100 bytes are 50 samples; the read must fail and not return a partly filled record.
    m_root.write_file("/param/sav/refa.dat", std::string(100, '\1'));  // far fewer samples than the frame
    EXPECT_EQ(ReadRefWaveFromFile(&rec, "refa"), 0);
    EXPECT_TRUE(rec.samples.empty());

    head.depthId = 9;  // outside the depth table: treated as absent
    m_root.write_file("/param/sav/refa", std::string(reinterpret_cast<const char*>(&head), sizeof head));
    EXPECT_EQ(ReadRefWaveFromFile(&rec, "refa"), 0);
    EXPECT_TRUE(rec.samples.empty());

    // Five bytes cannot fill a 128-byte header.
    m_root.write_file("/param/sav/refa", "short");
    EXPECT_EQ(ReadRefWaveFromFile(&rec, "refa"), 0);
}

TEST_F(RefWaveTest, WaveCableStartsWithStackBForAcquisitionAndNoReferencesShown)
{
    WaveCable& c = dso_group.cable;
    EXPECT_EQ(c.dispStack, &c.stackA);
    EXPECT_EQ(c.acqStack, &c.stackB);
    EXPECT_EQ(c.stackA.capacity, 50);
    EXPECT_EQ(c.historyStack.capacity, 128);
    // Null because init_wave_cable ran last in SetUp; the init_dso_group call below attaches the
    // two records.
    EXPECT_EQ(c.shownRefA, nullptr);
    init_dso_group(&dso_group);
    EXPECT_EQ(c.shownRefA, &dso_group.refWave[REF_A]);
    EXPECT_EQ(c.shownRefB, &dso_group.refWave[REF_B]);
    EXPECT_EQ(get_wave_cable_address(), &c);
}

TEST_F(RefWaveTest, WindowAccessLeavesTheStackUnchanged)
{
    RefWaveDispParam disp;
    disp.validHead = 4;
    disp.validLength = 100;
    RefWave_SetDispParam(disp);
    push_frame(dso_group.cable.dispStack, {CHS_CH1}, 3, 0);
    WaveWinParam win;
    ASSERT_EQ(GetWindowWaveParamFromDisp(&win, CHS_CH1), 1);
    EXPECT_EQ(win.count, 100);
    // The frame starts at 3 and the valid part begins 4 further on, so the window opens at sample
    // 3 + 4 = 7. The pointer leads into the pool buffer itself, so it is usable only while the
    // frame keeps that buffer.
    EXPECT_EQ(win.first, dso_group.cable.dispStack->frames[CHS_CH1][0].samples + 7);
    EXPECT_EQ(MultRam_GetUsed(dso_group.cable.dispStack), 1);
    // The frame is there but has no CH2 buffer; in the next check the acquisition stack holds no
    // frame at all.
    EXPECT_EQ(GetWindowWaveParamFromDisp(&win, CHS_CH2), 0);
    EXPECT_EQ(GetWindowWaveParamFromAcq(&win, CHS_CH1), 0);
}

}  // namespace
