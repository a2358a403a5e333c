// Playback of loaded frames, watched at every stop-mode redraw the playback
// thread asks for: the counter box drawn with that redraw names the frame it
// shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "disp/menu_item_show.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "fakes/kernel_pause_disp.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/data_event.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob_adjust.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_record.h"
#include "support/firmware_process.h"
#include "support/frame_pool.h"
#include "support/screen_text.h"
#include "support/test_support.h"

namespace {

constexpr int kPoints = 4000;
constexpr int kSize = kPoints + 100;
constexpr int kFrames = 6;
constexpr int kStart = 32;

// Frame n of the file holds the sample n x 10 throughout.
constexpr std::int16_t sample_of(int n) { return static_cast<std::int16_t>(n * 10); }

// What the redraws saw, written by the playback thread.
std::mutex g_seenLock;
std::vector<int> g_shown;           // the frame on show at each redraw
std::vector<std::string> g_wrong;   // the redraws whose box names another frame

void at_redraw()
{
    const ChWave w = get_wave_cable_address()->heldChs.ch[CHS_CH1];
    const int frame = w.samples == nullptr ? -1 : w.samples[w.start] / 10;
    DrawWaveRecordMsg();
    const std::uint8_t* buf = WaveArea_MainDispBuf();
    const std::vector<std::uint8_t> wave(buf, buf + WAVE_MAIN_ROWS * WAVE_BUF_PITCH);
    const std::string want = "Play:" + std::to_string(frame);
    // The box of the playback page: 200 x 25 at column 15, row 371.
    const bool named = testsupport::text_in_region(wave, WAVE_BUF_PITCH, testsupport::render_text(want, AreaFont{2, 6}),
                                                   {15, 371, 215, 396});
    std::lock_guard lock(g_seenLock);
    g_shown.push_back(frame);
    if (!named) g_wrong.push_back("frame " + std::to_string(frame) + " on show, the box does not read " + want);
}

class WavePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::record_frame_pool_up(kPoints, kSize, held, kStart));
        spare.assign(kSize, 0);
        cable().spareChs.ch[CHS_CH1] = {spare.data(), 0};
        Init_Fonts();
        Rec_InitRecord();
        d().recordOpt2.value = 0;
        write_recording();
        ASSERT_EQ(doRecordLoad("/mnt/udisk/Record_1.rec"), 1);
        d().recordMode.value = 2;
        d().playInterval = 1;
        d().playOpt.value = 0;
        {
            std::lock_guard lock(g_seenLock);
            g_shown.clear();
            g_wrong.clear();
        }
        fake::g_onDoPauseModeWaveDisp = at_redraw;
    }
    void TearDown() override
    {
        TermialRecordAndPlay();
        EXPECT_EQ(Rec_JoinWorkers(10000), 1);
        fake::g_onDoPauseModeWaveDisp = nullptr;
        d().recordMode.value = 0;
        cable().heldChs = ChsWave{};
        cable().spareChs = ChsWave{};
    }

    static DsoSetup& d() { return dso_group.setup; }
    static WaveCable& cable() { return *get_wave_cable_address(); }

    // A ".rec" file of kFrames frames taken with the present settings.
    void write_recording()
    {
        const DsoSetup& s = d();
        RecordFileHeader h{};
        h.chPos = s.ch[0].pos.value;
        h.horizTb = s.horizTb.value;
        h.horizWinTb = s.horizWinTb.value;
        h.horizTrigTime = Dso_GetHorizTrigtime();
        h.trigLevelPos = s.waveArea.trigLevelPos.value;
        h.chVb = s.ch[0].vb.value;
        h.chCntFine = s.ch[0].cntFine.value;
        h.trigLevel = s.trig.level.value;
        h.frameBytes = 2 * kSize;
        h.frameCount = kFrames;
        h.startIndex = kStart;
        std::FILE* f = board::fopen("/mnt/udisk/Record_1.rec", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(&h, sizeof h, 1, f);
        for (int n = 1; n <= kFrames; ++n) {
            const std::vector<std::int16_t> frame(kSize, sample_of(n));
            std::fwrite(frame.data(), sizeof(std::int16_t), frame.size(), f);
        }
        std::fclose(f);
    }

    testsupport::TempRoot root;
    std::vector<std::int16_t> held;
    std::vector<std::int16_t> spare;
};

TEST_F(WavePlayback, EachRedrawNamesTheFrameItShows)
{
    ASSERT_EQ(Rec_StartPlaying(), 1);
    EXPECT_TRUE(testsupport::eventually([] { return GetStartPlayFlag() == 0; }, std::chrono::seconds(60)))
        << "the playback never ended";
    ASSERT_EQ(Rec_JoinWorkers(10000), 1);
    std::lock_guard lock(g_seenLock);
    // The first pass starts its animation with the frame after the first.
    EXPECT_EQ(g_shown, (std::vector<int>{2, 3, 4, 5, 6}));
    for (const std::string& w : g_wrong) ADD_FAILURE() << w;
}

// The knob moves the interval and the frame range of a looping playback, and
// the page shows the frame on show: the playback thread reads and writes
// those words between its frames while the key thread writes and shows them,
// and only frames of the range the knob left are shown.
TEST_F(WavePlayback, KnobTurnsWhilePlayingKeepTheRange)
{
    constexpr int kRight = 0, kLeft = 1;
    static std::vector<std::uint8_t> screen(SCREEN_WIDTH * SCREEN_HEIGHT, 0);  // kept for the tests after
    link_show_unwavearea_lcd_event(&e_show);
    e_show.fbAddr = screen.data();
    e_show.dso = &d();
    d().dispMenu.value = 1;
    Init_MenuShowEventParam();
    Init_CurrMenuList(MENU_ID_WAVE_RECORD_PLAY_PAGE2);
    d().playOpt.value = 1;
    ASSERT_EQ(Rec_StartPlaying(), 1);
    for (int i = 0; i < 100; ++i) {
        const int there = i % 2 == 0 ? kRight : kLeft, back = i % 2 == 0 ? kLeft : kRight;
        // As a key handler turns it: under the display mutex.
        LockAutoDispMutex();
        MultKnob_AdjustPlayTimeInter(there);
        MultKnob_AdjustPlayStartFrame(there);
        MultKnob_AdjustPlayEndFrame(back);
        MultKnob_AdjustPlayCurFrame(there);
        Show_MenuItem1();  // the page's frame number
        UnlockAutoDispMutex();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    TermialRecordAndPlay();
    ASSERT_EQ(Rec_JoinWorkers(10000), 1);
    EXPECT_GE(d().playStartFrame, 1);
    EXPECT_LE(d().playStartFrame, d().playEndFrame);
    EXPECT_LE(d().playEndFrame, kFrames);
    std::lock_guard lock(g_seenLock);
    EXPECT_FALSE(g_shown.empty());
    for (const int frame : g_shown) {
        EXPECT_GE(frame, 1);
        EXPECT_LE(frame, kFrames);
    }
    for (const std::string& w : g_wrong) ADD_FAILURE() << w;
}

// A text window opened over a looping playback holds the playback, which asks
// for the window between its frames while the key thread opens and closes
// it; once the window is closed the frames go on.
TEST_F(WavePlayback, PlaybackWaitsForATextWindowAndGoesOn)
{
    d().playOpt.value = 1;
    ASSERT_EQ(Rec_StartPlaying(), 1);
    const auto shown = [] {
        std::lock_guard lock(g_seenLock);
        return g_shown.size();
    };
    for (int i = 0; i < 3; ++i) {
        // As a key handler opens and closes it: under the display mutex.
        LockAutoDispMutex();
        TurnOnTextWindow();
        UnlockAutoDispMutex();
        LockAutoDispMutex();
        EnableTextWindowFlush();
        TurnOffTextWindow();
        UnlockAutoDispMutex();
    }
    const std::size_t closed = shown();
    EXPECT_TRUE(testsupport::eventually([&] { return shown() > closed; }, std::chrono::seconds(30)))
        << "the playback did not go on after the window closed";
    TermialRecordAndPlay();
    ASSERT_EQ(Rec_JoinWorkers(10000), 1);
    std::lock_guard lock(g_seenLock);
    for (const std::string& w : g_wrong) ADD_FAILURE() << w;
}

}  // namespace
