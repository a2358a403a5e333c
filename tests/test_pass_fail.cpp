// The pass/fail mask test: the mask limits against the plain nested spread,
// the zones on the wave area, the counts of a signal that glitches every n-th
// frame, the stop and the buzzer on the chosen outcome, the views the test
// refuses, and the counter box as the shipped English texts draw it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "fakes/store_depth.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/Pass_Fail.h"
#include "opt/device_event.h"
#include "opt/language_res.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/save_recall.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_pos.h"
#include "support/built_languages.h"
#include "support/screen_text.h"
#include "support/test_support.h"

namespace {

constexpr int kPoints = 4000;
constexpr int kSize = kPoints + 100;
constexpr int kStart = 32;

int g_beeps = 0;
int count_beep(int) { return ++g_beeps, 0; }

// The limits as the plain definition gives them: every sample of the record
// spread htol back, and forward while its forward spread stays inside.
void reference_limits(const std::vector<std::int16_t>& s, int start, int n, int htol, int vtol,
                      std::vector<std::int16_t>& up, std::vector<std::int16_t>& lo)
{
    const int size = static_cast<int>(s.size());
    up.resize(s.size());
    lo.resize(s.size());
    for (int i = 0; i < size; ++i) {
        up[i] = static_cast<std::int16_t>(s[i] + vtol);
        lo[i] = static_cast<std::int16_t>(s[i] - vtol);
    }
    for (int i = start; i < n; ++i) {
        const auto a = static_cast<std::int16_t>(s[i] + vtol), b = static_cast<std::int16_t>(s[i] - vtol);
        for (int j = std::max(i - htol, 0); j <= i; ++j) {
            up[j] = std::max(up[j], a);
            lo[j] = std::min(lo[j], b);
        }
        if (i + htol < n)
            for (int j = i; j <= i + htol && j < n; ++j) {
                up[j] = std::max(up[j], a);
                lo[j] = std::min(lo[j], b);
            }
    }
}

TEST(PassFailLimits, SlidingWindowEqualsTheNestedSpread)
{
    struct Case {
        int size, start, n, htol, vtol;
    };
    const Case cases[] = {
        {kSize, kStart, kPoints, 6, 0},      // 2 points per column, tolerance 3; vtol 0 (vertical 1)
        {kSize, kStart, kPoints, 1, 25},
        {kSize, 0, kPoints, 320 * 12, 100},  // the widest spread covers the whole record
        {300, 5, 200, 199, 3},               // spread as long as the record: only backward near the end
        {300, 150, 200, 7, 1},
        {120, 0, 20, 0, 4},
    };
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> dist(-120, 120);
    for (const Case& c : cases) {
        std::vector<std::int16_t> s(static_cast<std::size_t>(c.size));
        for (auto& v : s) v = static_cast<std::int16_t>(dist(rng));
        std::vector<std::int16_t> wantUp, wantLo;
        reference_limits(s, c.start, c.n, c.htol, c.vtol, wantUp, wantLo);
        std::vector<std::int16_t> up(s.size()), lo(s.size());
        PassFail_BuildLimits(s, c.start, c.n, c.htol, c.vtol, up, lo);
        EXPECT_EQ(up, wantUp) << "htol " << c.htol << " start " << c.start << " n " << c.n;
        EXPECT_EQ(lo, wantLo) << "htol " << c.htol << " start " << c.start << " n " << c.n;
    }
}

class PassFail : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_dso_address(&dso_group.setup);
        RecallDefaultSetup_1();
        fake::g_storeDepthLib = kPoints;
        ASSERT_EQ(InitMem(kSize), 0);
        link_dev_event(&e_dev);
        e_dev.write_buzzer = count_beep;
        g_beeps = 0;
        pauseSysFlag = 0;
        d().ch[0].disp.value = 1;
        d().pfSrc.value = 0;
        d().pfRegVert = 50;  // +-25 points, one division
        d().pfRegHoriz = 1;
        d().pfOutputCond.value = 1;
        d().pfStopSet.value = 0;
        d().pfMsgDisp.value = 0;
        init_pass_fail_and_record();
        d().pfEnable.value = 1;
        std::memset(WaveArea_MainDispBuf(), 0, WAVE_MAIN_ROWS * WAVE_BUF_PITCH);
        InitLcdAreaParam();
        init_fb_addr(fb.data(), WIN_KIND_SINGLE);
        InitMultFramesManage(&stack, MULT_FRAMES_MAX);
        get_wave_cable_address()->dispStack = &stack;
        WDisp_GetYtDotDispPos(&map, &window);
    }

    void TearDown() override
    {
        PopAndReturnAllBuf(&stack);
        get_wave_cable_address()->dispStack = nullptr;
        d().pfEnable.value = 0;
        d().pfStart.value = 0;
    }

    static DsoSetup& d() { return dso_group.setup; }

    // A frame of CH1 at level 0 from the pool; a glitch of `glitch` points at
    // visible sample `at` when glitch is not 0; the start index `start`.
    void push(int glitch = 0, int at = 1000, int start = kStart)
    {
        ChsWave f{};
        std::int16_t* b = RequestBuffFromMem();
        ASSERT_NE(b, nullptr);
        std::fill(b, b + kSize, std::int16_t{0});
        if (glitch != 0) b[start + at] = static_cast<std::int16_t>(glitch);
        f.ch[CHS_CH1] = {b, start};
        ASSERT_EQ(PushMultFrames(&stack, &f), 1);
    }

    void pass() { DrawPassFail(&map); }

    // The mask from one clean frame; the test started on it.
    void mask_and_start()
    {
        push();
        pass();
        PopAndReturnAllBuf(&stack);
        CtrlPassFail(1);
        ASSERT_EQ(d().pfStart.value, 1);
    }

    int pixel(int x, int y) const { return WaveArea_Row(WaveArea_MainDispBuf(), y)[x]; }

    std::vector<std::uint8_t> fb = std::vector<std::uint8_t>(800 * 480, 0);
    MultFrames stack{};
    DispWinPos window{0, kPoints};
    DispColumnStep map{};
};

TEST_F(PassFail, MaskZonesLieOneToleranceAroundTheTrace)
{
    push();
    pass();
    EXPECT_EQ(PassFail_MaskPending(), 0);
    ASSERT_FALSE(GetMaxPassFailMask().empty());
    // Level 0 +- 25 points: the upper limit's row 2 * (110 - 25) - 1, the lower one's 2 * (110 + 25) - 1.
    for (int x : {0, 100, map.columns - 1}) {
        EXPECT_EQ(pixel(x, 9), 225) << x;
        EXPECT_EQ(pixel(x, 168), 225) << x;
        EXPECT_NE(pixel(x, 169), 225) << x;
        EXPECT_NE(pixel(x, 268), 225) << x;
        EXPECT_EQ(pixel(x, 269), 225) << x;
        EXPECT_EQ(pixel(x, 428), 225) << x;
        EXPECT_NE(pixel(x, 429), 225) << x;
    }
}

TEST_F(PassFail, GlitchEveryNthFrameCountsExactlyThoseFrames)
{
    struct Case {
        int every, frames, glitch;
    };
    for (const Case c : {Case{3, 30, 40}, Case{5, 26, -40}, Case{1, 4, 26}, Case{7, 6, 90}}) {
        mask_and_start();
        int sent = 0;
        while (sent < c.frames) {
            // Several passes of a few frames each, as the display thread sees them.
            for (int k = 0; k < 4 && sent < c.frames; ++k, ++sent) push((sent + 1) % c.every == 0 ? c.glitch : 0);
            pass();
            PopAndReturnAllBuf(&stack);
        }
        const int fails = c.frames / c.every;
        EXPECT_EQ(d().pfFailCnt, fails) << c.every;
        EXPECT_EQ(d().pfPassCnt, c.frames - fails) << c.every;
        EXPECT_EQ(d().pfTotalCnt, c.frames) << c.every;
        EXPECT_EQ(pauseSysFlag, 0);
        EXPECT_EQ(g_beeps, 0);
    }
}

TEST_F(PassFail, ComparesEachFrameFromItsOwnStartIndex)
{
    mask_and_start();
    // The same clean trace taken with another start index, then a glitch.
    push(0, 1000, kStart + 7);
    push(0, 1000, kStart - 5);
    push(60, 3000, kStart + 3);
    pass();
    EXPECT_EQ(d().pfPassCnt, 2);
    EXPECT_EQ(d().pfFailCnt, 1);
}

TEST_F(PassFail, OutputConditionStopsAndBeeps)
{
    struct Case {
        int cond, stop;
        int passes, fails, beeps;
        bool stopped;
        int kept;  // glitch of the frame left on the stack when stopped
    };
    // Frames taken: clean, glitch 40, clean, glitch 50; tested newest first.
    const Case cases[] = {
        {1, 1, 0, 1, 0, true, 50},   // failed frame, stop: the newest failure stops, older frames untested
        {3, 1, 0, 1, 1, true, 50},   // failed frame with the buzzer, stop
        {3, 0, 2, 2, 2, false, 0},   // failed frame with the buzzer, no stop: every failure beeps
        {0, 1, 1, 1, 0, true, 0},    // passed frame, stop: the newest pass stops, after the failed newest frame
        {2, 0, 2, 2, 2, false, 0},   // passed frame with the buzzer, no stop
    };
    for (const Case& c : cases) {
        d().pfOutputCond.value = c.cond;
        d().pfStopSet.value = c.stop;
        g_beeps = 0;
        pauseSysFlag = 0;
        mask_and_start();
        push();
        push(40, 500);
        push();
        push(50, 600);
        pass();
        EXPECT_EQ(d().pfPassCnt, c.passes) << c.cond << c.stop;
        EXPECT_EQ(d().pfFailCnt, c.fails) << c.cond << c.stop;
        EXPECT_EQ(g_beeps, c.beeps) << c.cond << c.stop;
        EXPECT_EQ(pauseSysFlag, c.stopped ? 1 : 0) << c.cond << c.stop;
        EXPECT_EQ(d().pfStart.value, c.stopped ? 0 : 1) << c.cond << c.stop;
        if (c.stopped) {
            ASSERT_EQ(stack.used, 1);
            const ChWave kept = stack.frames[CHS_CH1][0];
            EXPECT_EQ(*std::max_element(kept.samples, kept.samples + kSize), c.kept);
        }
        PopAndReturnAllBuf(&stack);
        // Nothing of the frames is lost: every buffer is back after the stack is emptied.
        EXPECT_EQ(GetMemPoolValidCnt(), GetMemPoolTotalCnt());
    }
}

// A text window over the wave area, or a full display stack, leaves the
// pass untested.
TEST_F(PassFail, NoTestUnderATextWindowOrOfAFullStack)
{
    mask_and_start();
    push(40, 500);
    d().textWinOn = 1;
    pass();
    d().textWinOn = 0;
    EXPECT_EQ(d().pfTotalCnt, 0) << "tested under a text window";
    PopAndReturnAllBuf(&stack);
    InitMultFramesManage(&stack, 3);
    for (int k = 0; k < 3; ++k) push(k == 2 ? 40 : 0, 500);
    pass();
    EXPECT_EQ(d().pfTotalCnt, 0) << "a full stack was tested";
    PopAndReturnAllBuf(&stack);
    push(40, 500);
    push();
    pass();
    EXPECT_EQ(d().pfTotalCnt, 2);
    EXPECT_EQ(d().pfFailCnt, 1);
}

TEST_F(PassFail, CountersRestartWhenTheTotalReaches65535)
{
    mask_and_start();
    d().pfPassCnt = 65533;
    d().pfTotalCnt = 65533;
    push();
    pass();
    EXPECT_EQ(d().pfTotalCnt, 65534);
    PopAndReturnAllBuf(&stack);
    push();
    pass();
    EXPECT_EQ(d().pfPassCnt, 0);
    EXPECT_EQ(d().pfFailCnt, 0);
    EXPECT_EQ(d().pfTotalCnt, 0);
}

TEST_F(PassFail, StartNeedsTheSourceShown)
{
    mask_and_start();
    CtrlPassFail(0);
    d().pfSrc.value = 1;
    d().ch[1].disp.value = 0;
    d().pfFailCnt = 3;
    CtrlPassFail(1);
    EXPECT_EQ(d().pfStart.value, 0);
    EXPECT_EQ(d().pfFailCnt, 3) << "a refused start keeps the counts";
}

TEST_F(PassFail, UnsupportedViewsAndLongRecordsSwitchTheTestOff)
{
    struct Case {
        const char* what;
        void (*set)();
        void (*undo)();
    };
    const Case cases[] = {
        {"XY", [] { d().dispFormat.value = 1; }, [] { d().dispFormat.value = 0; }},
        {"FFT", [] { d().dispFormat.value = 2; }, [] { d().dispFormat.value = 0; }},
        {"dual window", [] { d().mulWin.value = 1; }, [] { d().mulWin.value = 0; }},
        {"512K record", [] { fake::g_storeDepthLib = 512000; }, [] { fake::g_storeDepthLib = kPoints; }},
    };
    for (const Case& c : cases) {
        mask_and_start();
        c.set();
        push(40);
        pass();
        EXPECT_EQ(d().pfEnable.value, 0) << c.what;
        EXPECT_EQ(d().pfStart.value, 0) << c.what;
        EXPECT_EQ(d().pfTotalCnt, 0) << c.what << ": no frame is counted";
        c.undo();
        PopAndReturnAllBuf(&stack);
        d().pfEnable.value = 1;
        PassFail_RequestMask();
    }
}

TEST_F(PassFail, CounterBoxNamesEachCountOnItsOwnLine)
{
    testsupport::TempRoot root;
    ASSERT_NO_FATAL_FAILURE(testsupport::built_languages_up(root, {"English.lan"}));
    Init_Fonts();
    d().languageId.value = LANGUAGE_ENGLISH;
    init_language_res();
    m_Language = LANGUAGE_ENGLISH;
    d().pfMsgDisp.value = 1;
    d().pfFailCnt = 3;
    d().pfPassCnt = 5;
    d().pfTotalCnt = 8;
    DrawPassFailMsg();
    const std::uint8_t* buf = WaveArea_MainDispBuf();
    const std::vector<std::uint8_t> wave(buf, buf + WAVE_MAIN_ROWS * WAVE_BUF_PITCH);
    // Failed, passed, total: each centred in its 200 x 25 line of the box at
    // column 15, row 321, three rows below the line's top.
    const char* lines[] = {"Fail:   3 wfms", "Pass:   5 wfms", "Total:   8 wfms"};
    for (int k = 0; k < 3; ++k) {
        const testsupport::Glyphs g = testsupport::render_text(lines[k], AreaFont{2, 6});
        const int x = 15 + (200 - g.width) / 2, y = 321 + 25 * k + 3;
        EXPECT_TRUE(testsupport::text_in_region(wave, WAVE_BUF_PITCH, g, {x, y, x + g.width, y + g.height}))
            << "line " << k + 1 << " of the counter box does not read \"" << lines[k] << "\"";
    }
}

}  // namespace
