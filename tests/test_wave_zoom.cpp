// Vertical rescale of held samples: position shifts, volts/div ratios with
// fine steps, the edge points at slow windows, saturation, the buffer bounds,
// and the FFT scale conversions.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "init/dso.h"
#include "opt/mem_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_soft_event.h"
#include "opt/wave_zoom_mov_operate.h"
#include "support/frame_pool.h"

namespace {

class Rescale : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::frame_pool_up(setup, kLen));
        link_wave_soft_event(&e_wav_soft);
        WZoom_BindSettings();
        e_wav_soft.horiz.win.head = 100;
        e_wav_soft.horiz.win.length = 1000;
        setup.horizWinTb.value = 5;  // a fast window: no edge points
        pair = {RequestBuffFromMem(), 20};
        for (int i = 0; i < kLen; ++i) pair.samples[i] = 7;
    }
    void TearDown() override { ReturnBufToMem(pair.samples); }

    // The frame was taken at (vb, fine, pos); the channel is now at the setup's values.
    void taken_at(int vb, int fine, int pos) { WZoom_SetFrameSettings(0, vb, fine, pos); }
    void now_at(int vb, int fine, int pos)
    {
        setup.ch[0].vb.value = vb;
        setup.ch[0].cntFine.value = fine;
        setup.ch[0].pos.value = pos;
    }
    std::int16_t& at(int i) { return pair.samples[i]; }

    static constexpr int kLen = 4100;
    DsoSetup setup{};
    ChWave pair{};
};

struct Case {
    const char* what;
    int oldVb, oldFine, oldPos;
    int newVb, newFine, newPos;
    std::int16_t in, out;
};

TEST_F(Rescale, HeldSamplesKeepTheirVoltsAtTheNewScaleAndPosition)
{
    const Case cases[] = {
        {"same settings: a copy", 8, 0, 0, 8, 0, 0, 40, 40},
        {"position only: up by the step", 8, 0, 0, 8, 0, 25, 10, 35},
        {"position down, clipped at 16 bits", 8, 0, 0, 8, 0, -200, -32700, -32768},
        {"1 V to 500 mV: a division becomes two", 8, 0, 0, 7, 0, 0, 25, 50},
        {"500 mV to 1 V: half", 7, 0, 0, 8, 0, 0, 50, 25},
        {"scale about the old zero line, drawn at the new one", 8, 0, 20, 7, 0, -10, 45, 40},
        {"fine step at 100 mV/div: 100000 - 1000 f microvolts", 5, 50, 0, 5, 0, 0, 100, 50},
        {"2 mV/div has no fine part", 0, 30, 0, 0, 0, 0, 12, 12},
        {"a large ratio saturates instead of wrapping", 10, 0, 0, 0, 0, 0, 100, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        taken_at(c.oldVb, c.oldFine, c.oldPos);
        now_at(c.newVb, c.newFine, c.newPos);
        for (int i = 0; i < kLen; ++i) at(i) = c.in;
        yt_unscan_wave_vertic_operate(&pair, &pair, 0);
        EXPECT_EQ(at(20 + 100), c.out);
        EXPECT_EQ(at(20 + 100 + 999), c.out);
        // Outside the displayed window nothing changes.
        EXPECT_EQ(at(20 + 99), c.in);
        EXPECT_EQ(at(20 + 100 + 1000), c.in);
    }
}

TEST_F(Rescale, SlowWindowsTakeOnePointEachSideOfTheWindow)
{
    setup.horizWinTb.value = 9;
    taken_at(8, 0, 0);
    now_at(8, 0, 5);
    yt_unscan_wave_vertic_operate(&pair, &pair, 0);
    EXPECT_EQ(at(20 + 99), 12);
    EXPECT_EQ(at(20 + 1100), 12);
    EXPECT_EQ(at(20 + 98), 7);
    EXPECT_EQ(at(20 + 1101), 7);
}

TEST_F(Rescale, AWindowReachingPastTheBufferStopsAtItsEnd)
{
    // Written beyond the buffer, AddressSanitizer would stop the test.
    e_wav_soft.horiz.win.head = kLen - 50;
    e_wav_soft.horiz.win.length = 4000;
    setup.horizWinTb.value = 12;
    taken_at(8, 0, 0);
    now_at(8, 0, 3);
    yt_unscan_wave_vertic_operate(&pair, &pair, 0);
    EXPECT_EQ(at(kLen - 1), 10);
    EXPECT_EQ(at(kLen - 80), 7);
    pair.start = -100;  // a window that begins before the buffer
    e_wav_soft.horiz.win.head = 0;
    yt_unscan_wave_vertic_operate(&pair, &pair, 0);
    EXPECT_EQ(at(0), 10);
    EXPECT_EQ(at(3899), 10);
}

TEST_F(Rescale, TheOutputPairGetsTheInputStartAndTheInputStaysAsItWas)
{
    ChWave out{RequestBuffFromMem(), 0};
    taken_at(8, 0, 0);
    now_at(7, 0, 0);
    yt_unscan_wave_vertic_operate(&out, &pair, 0);
    EXPECT_EQ(out.start, 20);
    EXPECT_EQ(out.samples[120], 14);
    EXPECT_EQ(at(120), 7);
    ChWave none{};
    yt_unscan_wave_vertic_operate(&none, &pair, 0);  // a missing buffer: nothing
    yt_unscan_wave_vertic_operate(&out, &pair, 2);   // not a channel: nothing
    ReturnBufToMem(out.samples);
}

TEST_F(Rescale, FftDecibelsLandAtTheChosenDecibelsPerDivision)
{
    setup.mathFftDb.value = 3;  // 10 dB/div
    setup.mathFftPos.value = 75;
    pair.start = 0;
    at(0) = -500;  // -20 dB
    at(1023) = 250;
    fft_wave_vertic_operate(&pair, &pair);
    EXPECT_EQ(at(0), 75 - 50);
    EXPECT_EQ(at(1023), 75 + 25);
    EXPECT_EQ(at(1024), 7);
    EXPECT_FLOAT_EQ(calculate_db_zoom(0), 1.0f);
    EXPECT_FLOAT_EQ(calculate_db_zoom(4), 0.05f);
}

TEST_F(Rescale, FrameSettingsAreRecordedFromTheSetup)
{
    now_at(6, 3, -40);
    WZoom_RecordFrameSettings();
    const YtVerticEvent& yt = *get_yt_vertic_event_address();
    EXPECT_EQ(yt.recVb[0], 6);
    EXPECT_EQ(yt.recFine[0], 3);
    EXPECT_EQ(yt.recPos[0], -40);
    EXPECT_EQ(WZoom_VoltsPerDiv(5, 10), 100000 - 1000 * 10);
}

}  // namespace
