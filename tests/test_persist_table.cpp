// Persistence through the display pass: the newest frame in the trace colour,
// earlier ones in the persistence colour, timed segments summed and taken out
// after the set time on the monotonic clock, infinite persistence kept until a
// reset, and the dual view drawn without the single window's maps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/mem_manage.h"
#include "opt/persist_table.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_color.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_disp_pos.h"
#include "opt/wave_grid.h"
#include "support/frame_pool.h"
#include "support/test_support.h"
#include "support/wave_area_state.h"

namespace {

using namespace std::chrono_literals;

constexpr int kLen = 4000;
constexpr int kTrace = 35;    // CH1, newest frame, brightness 12
constexpr int kPersist = 28;  // CH1 persistence colour, brightness 12

class Persist : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::frame_pool_up(dso_group.setup, kLen + 100));
        testsupport::wave_area_start_state(setup());
        setup().waveArea.gridKind.value = GRID_KIND_NONE;  // traces on a black area
        setup().waveArea.gridBright.value = 0;
        testsupport::wave_display_up(fb.data(), kLen);
        Q_InitPersistQ();
        Persist_SetClockForTest(0ms);
        pass(0);  // the background
    }
    void TearDown() override { Persist_UseRealClock(); }

    static DsoSetup& setup() { return dso_group.setup; }

    // One frame of CH1 at a flat level, drawn at time `at` after the start.
    void pass(int levelValue, std::chrono::milliseconds at = 0ms)
    {
        Persist_SetClockForTest(at);
        std::vector<std::int16_t> samples(static_cast<std::size_t>(kLen + 100), static_cast<std::int16_t>(levelValue));
        MultFrames stack{};
        stack.capacity = MULT_FRAMES_MAX;
        stack.used = 1;
        stack.frames[CHS_CH1][0] = ChWave{samples.data(), 0};
        const DispFrames frames{&stack, nullptr, nullptr};
        WDisp_WaveDisp(&frames);
    }
    void persist(int type)
    {
        WDisp_ResetPersistDisp();
        WDisp_SetPersistType(type);
    }
    // The screen pixel in column 300 of the data row a flat level is drawn on.
    int at_level(int levelValue) const
    {
        const int bufferRow = 2 * (110 - levelValue) - 1;
        return fb[static_cast<std::size_t>((28 + bufferRow - 10) * 800 + 15 + 300)];
    }

    testsupport::TempRoot root;
    std::vector<std::uint8_t> fb = std::vector<std::uint8_t>(800 * 480, 0);
};

TEST_F(Persist, TimedPersistenceKeepsOldFramesDimmedForItsTimeOnly)
{
    persist(1);  // 200 ms in 50 ms segments
    pass(20, 0ms);
    EXPECT_EQ(Q_GetCount(), 1) << "the first pass opens segment 0";
    EXPECT_EQ(at_level(20), kTrace);
    pass(-20, 10ms);
    EXPECT_EQ(at_level(20), kPersist) << "the older frame in the persistence colour";
    EXPECT_EQ(at_level(-20), kTrace) << "the newest in the trace colour";
    // Segment boundaries every 60 ms: the window is rebuilt from the counts.
    for (auto t : {60ms, 120ms, 180ms}) {
        pass(-20, t);
        EXPECT_EQ(at_level(20), kPersist) << t.count() << " ms";
        EXPECT_EQ(at_level(-20), kTrace) << t.count() << " ms";
    }
    EXPECT_EQ(Q_GetCount(), 4);
    pass(-20, 240ms);  // segment 0 began 240 ms ago: taken out at this boundary
    EXPECT_EQ(at_level(20), 0) << "the frame outlived its persistence time";
    EXPECT_EQ(at_level(-20), kTrace);
    EXPECT_EQ(Q_GetCount(), 4);
    EXPECT_EQ(Q_GetTail(), 1);
}

// The wave area's border column (buffer column 0, screen x 15) keeps its
// colour under every persistence, in vectors and dots.
TEST_F(Persist, TheBorderColumnStays)
{
    constexpr std::uint8_t kBorder = 133;
    const int row = 2 * (110 - 20) - 1;
    for (int mode : {0, 1}) {
        for (int type : {1, PERSIST_INFINITE}) {
            SCOPED_TRACE(::testing::Message() << (mode ? "dots" : "vectors") << ", persistence " << type);
            setup().dispMode.value = mode;
            for (std::uint8_t* b : {WaveArea_MainDispBuf(), WaveArea_MainBkgndBuf()})
                for (int y = 0; y < WAVE_MAIN_ROWS; ++y) b[y * WAVE_BUF_PITCH] = kBorder;
            persist(type);
            for (auto t : {0ms, 10ms, 70ms, 130ms}) pass(20, t);
            const auto screen = [&](int x) { return fb[static_cast<std::size_t>((28 + row - 10) * 800 + 15 + x)]; };
            EXPECT_EQ(screen(0), kBorder);
            EXPECT_EQ(screen(1), kTrace);
            persist(0);
        }
    }
}

TEST_F(Persist, LongerTimesKeepFramesLonger)
{
    struct Case {
        int type;
        std::chrono::milliseconds kept, gone;
    };
    for (const Case& c : {Case{6, 4900ms, 6300ms}, Case{7, 9900ms, 12600ms}}) {
        persist(c.type);
        pass(0, 0ms);  // the background back
        pass(20, 0ms);
        const auto seg = std::chrono::milliseconds(Q_GetPersistTimeSeg(c.type) + 1);
        std::chrono::milliseconds t = 0ms;
        while (t + seg < c.kept) {
            t += seg;
            pass(-20, t);
        }
        EXPECT_EQ(at_level(20), kPersist) << "type " << c.type << " at " << t.count() << " ms";
        while (t < c.gone) {
            t += seg;
            pass(-20, t);
        }
        EXPECT_EQ(at_level(20), 0) << "type " << c.type << " at " << t.count() << " ms";
    }
}

TEST_F(Persist, InfinitePersistenceKeepsEveryFrameUntilReset)
{
    persist(PERSIST_INFINITE);
    pass(30, 0ms);
    pass(10, 5s);
    pass(-10, 50s);
    EXPECT_EQ(at_level(30), kPersist);
    EXPECT_EQ(at_level(10), kPersist);
    EXPECT_EQ(at_level(-10), kTrace);
    persist(PERSIST_INFINITE);  // the clear
    pass(-30, 51s);
    EXPECT_EQ(at_level(30), 0);
    EXPECT_EQ(at_level(10), 0);
    EXPECT_EQ(at_level(-10), 0);
    EXPECT_EQ(at_level(-30), kTrace);
}

TEST_F(Persist, TheDualViewDrawsWithoutTheSingleWindowMaps)
{
    setup().mulWin.value = 1;
    WDisp_ResetState();
    persist(3);
    // Every pass erases and draws in each window; the maps stay untouched.
    pass(20, 0ms);
    pass(-20, 10ms);
    EXPECT_EQ(Q_GetCount(), 0);
    int kept = 0;
    for (auto [buf, rows] : {std::pair{WaveArea_MinorDispBuf(), WAVE_MINOR_ROWS}, std::pair{WaveArea_MainDispBuf(), WAVE_MAIN_ROWS}})
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < WINC_AREA_XLEN; ++x) kept += buf[y * WAVE_BUF_PITCH + x] == kPersist ? 1 : 0;
    EXPECT_EQ(kept, 0) << "an old frame kept in the dual view";
}

}  // namespace

namespace {

// XY persistence keeps its hits around the XY graticule's centre: with the
// menu strip hidden an older 0 V / 0 V point stays on column 384, where the
// live point was drawn, not 64 columns left of it.
TEST_F(Persist, XyHitsStayOnTheGraticuleCentreWithTheMenuHidden)
{
    setup().dispFormat.value = 1;
    setup().dispMenu.value = 0;
    InitLcdAreaParam();
    persist(PERSIST_INFINITE);
    const auto xy_pass = [&](int x, int y, std::chrono::milliseconds at) {
        Persist_SetClockForTest(at);
        std::vector<std::int16_t> a(static_cast<std::size_t>(kLen + 100), static_cast<std::int16_t>(x));
        std::vector<std::int16_t> b(static_cast<std::size_t>(kLen + 100), static_cast<std::int16_t>(y));
        MultFrames stack{};
        stack.capacity = MULT_FRAMES_MAX;
        stack.used = 1;
        stack.frames[CHS_CH1][0] = ChWave{a.data(), 0};
        stack.frames[CHS_CH2][0] = ChWave{b.data(), 0};
        const DispFrames frames{&stack, nullptr, nullptr};
        WDisp_WaveDisp(&frames);
    };
    const auto pixel = [&](int x, int row) { return fb[static_cast<std::size_t>((28 + row - 10) * 800 + 15 + x)]; };
    xy_pass(0, 0, 0ms);
    xy_pass(40, 30, 1s);
    EXPECT_NE(pixel(384, 220), 0) << "the older point left the centre";
    EXPECT_NE(pixel(383, 219), 0);
    EXPECT_EQ(pixel(320, 220), 0) << "a point 64 columns left of the centre";
}

}  // namespace
