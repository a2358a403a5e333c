// The wave area on the screen: graticule, traces, envelopes, XY and the dual
// view, checked pixel by pixel on the frame buffer the display copies into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/mem_manage.h"
#include "opt/save_recall.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_color.h"
#include "opt/wave_disp_column.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_disp_pos.h"
#include "opt/wave_grid.h"
#include "support/test_support.h"
#include "support/wave_area_state.h"

namespace {

constexpr int kLen = 4000;

struct Px {
    int x, y;          // wave-area buffer column and row of the window
    int expected;      // palette index
};

class WaveDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_dso_address(&dso_group.setup);
        RecallDefaultSetup_1();
        testsupport::wave_area_start_state(setup());
        testsupport::wave_display_up(fb.data(), kLen);
        stack = MultFrames{};
        stack.capacity = MULT_FRAMES_MAX;
    }

    static DsoSetup& setup() { return dso_group.setup; }

    // Re-reads the widths after a menu change.
    void relayout() { InitLcdAreaParam(); }

    // Adds one frame: CH1, CH2 and math from the given sample vectors (empty: no buffer).
    void push(std::vector<std::int16_t> a, std::vector<std::int16_t> b, std::vector<std::int16_t> m = {})
    {
        const int k = stack.used++;
        std::vector<std::int16_t>* all[] = {&a, &b, &m};
        for (int ch = 0; ch < 3; ++ch) {
            store.push_back(std::move(*all[ch]));
            stack.frames[static_cast<std::size_t>(ch)][static_cast<std::size_t>(k)] =
                ChWave{store.back().empty() ? nullptr : store.back().data(), 0};
        }
    }

    void pass(RefWaveRecord* refA = nullptr)
    {
        const DispFrames frames{&stack, refA, nullptr};
        WDisp_WaveDisp(&frames);
    }

    // Screen pixel of a buffer pixel of the single window (unrotated).
    int single(int x, int r) const { return fb[static_cast<std::size_t>((28 + r - 10) * 800 + 15 + x)]; }
    int screen(int x, int y) const { return fb[static_cast<std::size_t>(y * 800 + x)]; }

    void expect_single(std::initializer_list<Px> cases) const
    {
        for (const Px& p : cases) EXPECT_EQ(single(p.x, p.y), p.expected) << "buffer (" << p.x << ", " << p.y << ")";
    }

    testsupport::TempRoot root;
    std::vector<std::uint8_t> fb = std::vector<std::uint8_t>(800 * 480, 0);
    MultFrames stack{};
    std::vector<std::vector<std::int16_t>> store;  // moved vectors keep their buffers
};

std::vector<std::int16_t> level(int v, int n = kLen) { return std::vector<std::int16_t>(static_cast<std::size_t>(n), static_cast<std::int16_t>(v)); }

TEST_F(WaveDisplay, FactoryGraticule)
{
    pass();
    const int g = 125;  // brightness 5
    expect_single({
        {20, 220, g}, {640, 220, g},            // the middle row, whole width
        {8, 270, g}, {4, 270, 0},               // a grid row: dots every 8
        {320, 300, g}, {320, 305, g},           // the centre column line
        {40, 300, g}, {40, 305, 0},             // a grid column: dots every 10 rows
        {317, 300, g}, {324, 300, 0},           // column ticks of width 3
        {8, 217, g}, {4, 217, 0}, {8, 223, g},  // row ticks around the centre row
        {100, 10, 133}, {100, 430, 133},        // the border rows
        {0, 300, 133},                          // the border column
        {100, 150, 0},
    });
    EXPECT_EQ(screen(15 + 641, 200), 0) << "nothing beyond the used width is copied";
    EXPECT_EQ(screen(15 + 100, 27), 0) << "nothing above the window";
}

TEST_F(WaveDisplay, GridKindsAndBrightness)
{
    struct Case {
        int kind, bright;
        std::vector<Px> px;
    };
    const std::vector<Case> cases = {
        {GRID_KIND_LINE, 5, {{4, 270, 125}, {40, 305, 125}, {8, 217, 125}}},
        {GRID_KIND_NONE, 5, {{8, 270, 0}, {40, 224, 125}, {44, 224, 0}, {314, 270, 125}, {313, 270, 0}, {320, 300, 125}}},
        {GRID_KIND_DOT, 15, {{8, 270, 135}, {20, 220, 135}}},
        {GRID_KIND_DOT, 0, {{8, 270, 0}, {20, 220, 0}, {100, 10, 133}}},
    };
    for (const Case& c : cases) {
        setup().waveArea.gridKind.value = c.kind;
        setup().waveArea.gridBright.value = c.bright;
        pass();
        for (const Px& p : c.px)
            EXPECT_EQ(single(p.x, p.y), p.expected) << "kind " << c.kind << " bright " << c.bright << " at (" << p.x << ", " << p.y << ")";
    }
}

// The refill of a window's rows before the traces are drawn against the rows
// cleared and the graticule drawn afresh, for a sequence of grid kinds,
// brightnesses and widths in which the kept graticule must follow every change,
// in the single window and in window B, over a buffer full of old pixels.
TEST_F(WaveDisplay, RefillLeavesTheRowsOfAFreshGraticule)
{
    struct Case {
        int kind, bright, menu;
    };
    const Case cases[] = {
        {GRID_KIND_DOT, 5, 1},  {GRID_KIND_LINE, 5, 1},  {GRID_KIND_NONE, 5, 1}, {GRID_KIND_DOT, 15, 1},
        {GRID_KIND_DOT, 0, 1},  {GRID_KIND_LINE, 11, 0}, {GRID_KIND_DOT, 11, 0}, {GRID_KIND_NONE, 0, 0},
        {GRID_KIND_DOT, 5, 1},
    };
    struct Window {
        int kind;
        WaveWinInfo whole;
        int first, last;  // buffer rows the refill sets
    };
    const Window windows[] = {{WIN_KIND_SINGLE, {5, 216, 0, WIN_KIND_SINGLE}, 10, 431},
                              {WIN_KIND_B, {10, 261, 0, WIN_KIND_B}, 10, 261}};
    for (const Case& c : cases) {
        setup().waveArea.gridKind.value = c.kind;
        setup().waveArea.gridBright.value = c.bright;
        setup().dispMenu.value = c.menu;
        relayout();
        CheckGridChangeFlag();
        for (const Window& w : windows) {
            SCOPED_TRACE(::testing::Message() << "grid " << c.kind << " bright " << c.bright << " menu " << c.menu
                                              << " window " << w.kind);
            init_fb_addr(fb.data(), w.kind);
            std::uint8_t* buf = GetWaveAreaDispBufAddress();
            const std::size_t size = static_cast<std::size_t>(WaveArea_BufRows(buf)) * WAVE_BUF_PITCH;
            std::memset(buf, 0, size);
            draw_grid_yt_mode(&w.whole, 1);
            const std::vector<std::uint8_t> expected(buf, buf + size);
            for (std::size_t i = 0; i < size; ++i) buf[i] = static_cast<std::uint8_t>(i * 7 % 251);
            WBuff_InitDispBufUseBkgndBuf(&w.whole, 0);
            for (int y = w.first; y <= w.last; ++y)
                ASSERT_EQ(std::memcmp(WaveArea_Row(buf, y), expected.data() + y * WAVE_BUF_PITCH, static_cast<std::size_t>(WINC_AREA_XLEN)), 0)
                    << "buffer row " << y;
        }
    }
}

TEST_F(WaveDisplay, MenuHiddenWidensTheArea)
{
    setup().dispMenu.value = 0;
    relayout();
    EXPECT_EQ(WINC_AREA_XLEN, 769);
    EXPECT_EQ(WIN_XY_X_HEAD, 184);
    EXPECT_EQ(WIN_XY_X_TAIL, 584);
    setup().waveArea.gridKind.value = GRID_KIND_NONE;
    pass();
    expect_single({
        {768, 200, 133},  // the second border column
        {700, 220, 125},  // the middle row reaches further
        {384, 300, 125},  // the centre column moved
        {24, 224, 125},   // large row ticks start at 24
        {40, 224, 0},
    });
}

TEST_F(WaveDisplay, RotatedPanelMirrorsTheCopy)
{
    WaveArea_SetPanelRotated(true);
    pass();
    // Buffer (x, r) of the single window lands at (784 - x, 451 - (r - 10)).
    EXPECT_EQ(screen(784 - 100, 451), 133) << "border row 10";
    EXPECT_EQ(screen(784 - 100, 451 - 420), 133) << "border row 430";
    EXPECT_EQ(screen(784 - 20, 451 - 210), 125) << "middle row 220";
    EXPECT_EQ(screen(784 - 4, 451 - 260), 0);
    EXPECT_EQ(screen(784 - 8, 451 - 260), 125) << "grid row 270, dot column 8";
    EXPECT_EQ(screen(15 + 100, 28), 0) << "nothing at the unrotated place";
}

TEST_F(WaveDisplay, ConstantLevelsInVectorsAndDots)
{
    push(level(50), level(-50));
    for (int dots : {0, 1}) {
        setup().dispMode.value = dots;
        pass();
        // CH1 at data row 110 - 50 = 60 (buffer rows 119, 120), CH2 at 160 (319, 320).
        expect_single({{1, 119, 35}, {1, 120, 35}, {300, 119, 35}, {639, 120, 35}, {300, 121, 0}, {300, 118, 0},
                       {1, 319, 250}, {500, 320, 250}, {500, 321, 0}});
        // Vectors leave column 0 to the border; dots draw it.
        EXPECT_EQ(single(0, 119), dots ? 35 : 133) << "dots " << dots;
    }
    int hi = 0, lo = 0;
    GetExtremeValFromDisp(&hi, &lo, 0);
    EXPECT_EQ(hi, 50);
    EXPECT_EQ(lo, 50);
}

TEST_F(WaveDisplay, OlderFramesFadeAndMathStaysOff)
{
    push(level(50), level(-50), level(0));
    push(level(40), level(-50), level(0));
    pass();
    // Two frames at level 12: the older in shade s4 (28), the newest full (35).
    expect_single({{300, 119, 28}, {300, 139, 35}});
    EXPECT_EQ(single(300, 219), 0) << "the math trace is not enabled";
    Disp_EnableCh(2);
    pass();
    EXPECT_EQ(single(300, 219), 225);
}


TEST_F(WaveDisplay, PeakEnvelope)
{
    WDisp_GetWaveDispParam()->acqModeFrames = 1;
    std::vector<std::int16_t> pairs;
    for (int i = 0; i < kLen / 2; ++i) {
        pairs.push_back(60);
        pairs.push_back(20);
    }
    push(pairs, level(-80));
    pass();
    const int fill = chColor2[0][4];
    expect_single({
        {1, 99, 35}, {1, 100, 35},      // first values: data row 50
        {1, 179, 35}, {1, 180, 35},     // second values: data row 90
        {1, 111, fill},                 // odd column: stipple from row 56 (buffer 111)
        {1, 127, fill}, {1, 112, 0},
        {2, 111, 0}, {2, 127, 0},       // even columns get no stipple
        {3, 113, fill},                 // the phase moves one row every two columns
        {1, 140, 0},
    });
}

TEST_F(WaveDisplay, XyPlot)
{
    setup().dispFormat.value = 1;
    // Buffers exactly as long as the window: the smoothing must stay inside them.
    push(level(40), level(30));
    pass();
    // x = 160 + 40, y = 110 - 30: a 2 x 2 block at buffer (399..400, 159..160).
    expect_single({{399, 159, 225}, {400, 160, 225}, {401, 159, 0}, {398, 160, 0}});
    expect_single({{300, 220, 125}, {120, 300, 125}, {519, 220, 125}, {119, 220, 0}, {100, 10, 0}});
}


// 0 V on both channels lands on the XY graticule's centre column with the
// menu strip shown (column 320) and hidden (column 384).
TEST_F(WaveDisplay, XyOriginIsTheGraticuleCentreInEveryMenuState)
{
    setup().dispFormat.value = 1;
    push(level(0), level(0));
    struct Case {
        int menu;
        int centre;
    };
    for (const Case c : {Case{1, 320}, Case{0, 384}}) {
        setup().dispMenu.value = c.menu;
        relayout();
        CheckGridChangeFlag();
        pass();
        // The graticule is drawn around the wave area's centre column; the 2 x 2 dot sits on it at rows 219..220.
        ASSERT_EQ(WINC_AREA_XCENTER, c.centre) << "menu " << c.menu;
        for (const int x : {c.centre - 1, c.centre})
            for (const int r : {219, 220}) EXPECT_EQ(single(x, r), 225) << "menu " << c.menu << " (" << x << ", " << r << ")";
        EXPECT_NE(single(c.centre - 64, 220), 225) << "menu " << c.menu << ": a dot left of the centre";
    }
}

TEST_F(WaveDisplay, XyPassSkipsFramesWithoutTheSecondChannel)
{
    setup().dispFormat.value = 1;
    // A frame of one channel only (alternate trigger reads one channel a frame),
    // then a whole one: the first draws nothing, the second its dots.
    push(level(-40), {});
    push(level(40), level(30));
    pass();
    expect_single({{399, 159, 225}, {400, 160, 225}});
    expect_single({{239, 159, 0}, {240, 160, 0}});
}

TEST_F(WaveDisplay, FftShowsOnlyTheSpectrum)
{
    setup().dispFormat.value = 2;
    Disp_EnableCh(2);
    push(level(50), level(-50), level(20, 1024));
    pass();
    // The spectrum (math) at data row 90, CH1 and CH2 not drawn; the FFT dot grid every 16.
    expect_single({{300, 179, 225}, {300, 180, 225}, {300, 119, 0}, {300, 319, 0}, {16, 270, 125}, {8, 270, 0}});
    setup().mulWin.value = 1;
    pass();
    // Window A keeps the time traces of CH1 and CH2 (math left out): data row 95 -> buffer row 47.
    EXPECT_EQ(screen(15 + 300, 44 + 47 - 11), 35);
    EXPECT_EQ(screen(15 + 300, 44 + (145 - 20) / 2 - 11), 0) << "no math in window A";
}

TEST_F(WaveDisplay, RollShowsTheRingUpToTheWriteIndex)
{
    setup().acqScan.value = 1;
    push(level(50), level(-50));
    auto& ring = WDisp_GetWaveDispParam()->scanRing;
    // First pass of the ring: samples 0 .. 1999 of a 4000-sample window fill the left half.
    ring = {1, 0, 200, 2000, 0, 0, 4000};
    pass();
    expect_single({{100, 119, 35}, {310, 119, 35}, {330, 119, 0}, {500, 119, 0}});
    // Later passes: two segments, the one behind the lead is drawn as well.
    ring = {0, 0, 200, 2000, 0, 0, 4000};
    pass();
    expect_single({{100, 119, 35}, {330, 119, 0}, {400, 119, 35}, {630, 119, 35}});
}

TEST_F(WaveDisplay, XySmoothingAtTheBufferEdges)
{
    std::vector<std::int16_t> ramp(32);
    for (int i = 0; i < 32; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 16);
    const std::int16_t* b = ramp.data();
    // Inside: samples 8..25; the lowest and the highest are left out, the
    // mean of 9..24 is 16.5 x 16 = 264.
    EXPECT_EQ(get_xy_data(b + 16, b, b + 32), 264);
    // At the buffer's first sample the missing neighbours repeat the edge: no read before the buffer.
    std::vector<std::int16_t> flat(4, 100);
    EXPECT_EQ(get_xy_data(flat.data(), flat.data(), flat.data() + 4), 100);
    EXPECT_EQ(get_xy_data(flat.data() + 3, flat.data(), flat.data() + 4), 100);
}

TEST_F(WaveDisplay, DualViewOutlines)
{
    setup().mulWin.value = 1;
    // Zoom factor 1: window B shows the same samples as window A.
    setup().minorTb.value = setup().horizTb.value;
    push(level(50), level(-50));
    pass();
    // Strip at screen rows 28..43, window A 44..168 (buffer rows 11..135), window B 198..448.
    EXPECT_EQ(screen(15 + 100, 28), 135) << "strip row 0 outlined";
    EXPECT_EQ(screen(15 + 0, 35), 135);
    EXPECT_EQ(screen(15 + 640, 35), 135);
    EXPECT_EQ(screen(15 + 100, 44 + 135 - 11), 135) << "window A bottom row";
    EXPECT_EQ(screen(15 + 0, 44 + 60 - 11), 135) << "window A side";
    EXPECT_EQ(screen(15 + 100, 198), 0) << "window B outline erased while the main window is selected";
    EXPECT_EQ(screen(15 + 100, 198 + 250), 0);
    // Traces: window A at half scale (data row 95 -> buffer 47), window B at unit scale (row 85).
    EXPECT_EQ(screen(15 + 300, 44 + 47 - 11), 35);
    EXPECT_EQ(screen(15 + 300, 198 + 85 - 10), 35);
    EXPECT_EQ(screen(15 + 300, 198 + 185 - 10), 250);

    setup().winSel.value = 1;
    pass();
    EXPECT_EQ(screen(15 + 100, 28), 0) << "strip outline erased with the zoom window selected";
    EXPECT_EQ(screen(15 + 100, 198), 135) << "window B top outlined";
    EXPECT_EQ(screen(15 + 100, 198 + 250), 135) << "window B bottom outlined";
    EXPECT_EQ(screen(15 + 0, 198 + 100), 135);
}

TEST_F(WaveDisplay, BorderStaysInsideTheWindowBBuffers)
{
    init_fb_addr(fb.data(), WIN_KIND_B);
    DrawWaveAreaBoarder(1, 1);
    EXPECT_EQ(WaveArea_Row(WaveArea_MinorDispBuf(), 10)[100], 133);
    EXPECT_EQ(WaveArea_Row(WaveArea_MinorDispBuf(), WAVE_MINOR_ROWS - 1)[0], 133);
    for (int x = 0; x < WAVE_BUF_PITCH; ++x) EXPECT_EQ(WaveArea_Row(WaveArea_MainDispBuf(), 159)[x], 0);
}

TEST_F(WaveDisplay, GridBrightnessChangeKeepsBorderAndReferences)
{
    init_fb_addr(fb.data(), WIN_KIND_SINGLE);
    const WaveWinInfo win{5, 215, 0, WIN_KIND_SINGLE};
    std::uint8_t* b = WaveArea_Row(WaveArea_MainBkgndBuf(), 100);
    std::uint8_t* d = WaveArea_Row(WaveArea_MainDispBuf(), 100);
    b[1] = 133, d[1] = 133;  // border or reference, background and display
    b[2] = 125, d[2] = 133;  // old grid (brightness 13) now at brightness 5
    b[3] = 0, d[3] = 133;    // old grid pixel where the new grid has none
    b[4] = 125, d[4] = 35;   // a trace over the grid stays
    s_iPrevGridBright = 13;
    s_iCurrGridBright = 5;
    WBuff_SyncBkgndModify(0x08, &win);
    EXPECT_EQ(d[1], 133);
    EXPECT_EQ(d[2], 125);
    EXPECT_EQ(d[3], 0);
    EXPECT_EQ(d[4], 35);
    EXPECT_EQ(s_iPrevGridBright, 5);
}

TEST_F(WaveDisplay, ReferenceDrawnIntoTheBackground)
{
    RefWaveRecord ref{};
    ref.samples = level(75);
    ref.head.dispWin = {0, kLen};
    ref.head.validWin = {0, kLen};
    SetRefChangeFlag();
    pass(&ref);
    EXPECT_EQ(single(300, 69), 133) << "data row 35";
    // A header whose windows reach past its samples draws only what it holds.
    RefWaveRecord bad{};
    bad.samples = level(75, 100);
    bad.head.dispWin = {0, kLen};
    bad.head.validWin = {0, 1 << 20};
    bad.head.start = 50;
    SetRefChangeFlag();
    pass(&bad);
    EXPECT_EQ(single(3, 69), 133);
    EXPECT_EQ(single(300, 69), 0);
}

// A window of a few samples far into a long record (a deep zoom of a 2M
// record): each column's step is below the float spacing there, and the
// vectors still span the window.
TEST_F(WaveDisplay, ShortWindowFarIntoALongRecordIsDrawnAcross)
{
    for (const int start : {1 << 20, (1 << 21) - 16}) {
        RefWaveRecord ref{};
        ref.samples = level(75, (1 << 21) + 64);
        ref.head.dispWin = {start, 8};
        ref.head.validWin = {0, 1 << 21};
        SetRefChangeFlag();
        pass(&ref);
        for (const int x : {100, 300, 500}) EXPECT_EQ(single(x, 69), 133) << "column " << x << ", start " << start;
    }
}

// With the menu hidden a reference's saved window widens by a fifth, for any
// window its file holds.
TEST_F(WaveDisplay, WidenedReferenceWindowOfAnyHeaderStaysAWord)
{
    EXPECT_EQ(WDisp_RefDispWindow({100, 640}, false).length, 768);
    EXPECT_EQ(WDisp_RefDispWindow({100, 640}, false).start, 100 + 320 - 384);
    const DispWinPos far = WDisp_RefDispWindow({INT32_MAX - 10, INT32_MAX}, false);
    EXPECT_EQ(far.length, INT32_MAX);
    EXPECT_GT(far.start, INT32_MAX / 2) << "no wrap to a negative start";
    const DispWinPos back = WDisp_RefDispWindow({INT32_MIN, -INT32_MAX}, false);
    EXPECT_EQ(back.length, INT32_MIN);
}

TEST_F(WaveDisplay, ColorFrameAgeTable)
{
    Color_ChColorCfg2(0, 12);
    const std::uint8_t* row5 = Color_GetChColor(0, 5);
    EXPECT_EQ(std::vector<int>(row5, row5 + 5), (std::vector<int>{28, 112, 114, 35, 35}));
    Color_ChColorCfg2(0, 15);
    for (int t = 0; t < 3; ++t)
        for (int n = 0; n < 80; ++n)
            for (int k = 0; k < 80; ++k) ASSERT_EQ(Color_GetChColor(t, n)[k], chColor[static_cast<std::size_t>(t)]);
    Color_ChColorCfg2(0, 0);
    EXPECT_EQ(Color_GetPersistColor2(1), 84);
    EXPECT_EQ(Color_GetChColor(0, 1)[0], 116) << "level 0: rows 0 and 1 in the dimmest shade";
    Color_ChColorCfg2(0, 12);
}

TEST_F(WaveDisplay, MapFractionalMapValidity)
{
    struct Case {
        DispWinPos disp, data;
        int valid, firstColumn, last;
    };
    const Case cases[] = {
        {{0, 640}, {700, 100}, 0, 0, 0},      // screen before the data
        {{800, 640}, {0, 100}, 0, 0, 0},      // after it
        {{99, 640}, {0, 100}, 0, 0, 0},       // starting on the last data sample
        {{0, 640}, {100, 1000}, 1, 100, 639}, // data starts inside the screen
        {{50, 1280}, {0, 4000}, 1, 0, 1329},
        {{0, 0}, {0, 100}, 0, 0, 0},          // an empty window draws nothing
    };
    InitLcdAreaParam();
    for (const Case& c : cases) {
        DispColumnMap m{};
        WDisp_CalcYtDotDispPos(&m, &c.disp, &c.data);
        EXPECT_EQ(m.valid, c.valid) << c.disp.start << "+" << c.disp.length;
        if (c.valid && m.valid) {
            EXPECT_EQ(m.firstColumn, c.firstColumn);
            EXPECT_EQ(m.lastSample, c.last);
        }
    }
}

TEST_F(WaveDisplay, MapIntegerSteppingFillsTheColumns)
{
    for (auto [n, total] : {std::pair{12, 8000}, std::pair{6, 4000}, std::pair{5, 3200}}) {
        int sum = 0;
        for (int x = 0; x < 640; ++x) sum += WDisp_IntColumnCount(x, n);
        EXPECT_EQ(sum, total) << n;
    }
}

// Every column of a vector trace at the window lengths of one to eight
// samples a column (and the 6/7 pattern of 4000), whole and cut a few samples
// short: the column is drawn over the rows of its samples' min and max, joined
// to the column before it, as the plain per-column reduction gives them.
TEST_F(WaveDisplay, VectorColumnsSpanTheirSamplesAtEveryCount)
{
    std::uint32_t seed = 12345u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int length : {640, 1280, 1923, 2560, 3200, 3840, 4000, 3997, 4480, 5120, 5117}) {
        std::vector<std::int16_t> ch1(static_cast<std::size_t>(length));
        int walk = 0;
        for (std::int16_t& s : ch1) {
            walk = next() % 53 == 0 ? static_cast<int>(next() % 201) - 100 : std::clamp(walk + static_cast<int>(next() % 9) - 4, -100, 100);
            s = static_cast<std::int16_t>(walk);
        }
        g_dispWindows.mainDisp = g_dispWindows.mainData = {0, length};
        stack = MultFrames{};
        stack.capacity = MULT_FRAMES_MAX;
        store.clear();
        push(ch1, {});
        pass();
        DispColumnStep map{};
        WDisp_GetYtDotDispPos(&map, &g_dispWindows.mainDisp);
        int at = 0;
        WaveWidth prev{}, cur{}, joined{};
        for (int x = 0; x < 640; ++x) {
            const int n = std::min(WDisp_IntColumnCount(x, map.perColumn), length - at);
            if (n <= 0) break;
            WDisp_CalcWaveWidth(&cur, ch1.data() + at, n);
            at += n;
            if (x == 0) {
                prev = cur;
                continue;
            }
            WDisp_CalcCurrRowDispWidth(&joined, &cur, &prev);
            prev = joined;
            const int top = std::max(110 - joined.max, 5), bottom = std::min(110 - joined.min, 215);
            for (int r = std::max(2 * top - 3, 10); r <= std::min(2 * bottom + 2, 430); ++r) {
                const bool drawn = r >= 2 * top - 1 && r <= 2 * bottom;
                if (drawn) ASSERT_EQ(single(x, r), 35) << "length " << length << ", column " << x << ", row " << r;
                else ASSERT_NE(single(x, r), 35) << "length " << length << ", column " << x << ", row " << r;
            }
        }
    }
}

TEST_F(WaveDisplay, MapRollSegments)
{
    InitLcdAreaParam();
    const DispWinPos disp{0, 1000};
    ScanColumnMap m{};
    WDisp_CalcScanDotDispPos(&m, &disp, {1, 0, 200, 300, 0, 0, 1000});
    EXPECT_EQ(m.segments, 0) << "first pass";
    WDisp_CalcScanDotDispPos(&m, &disp, {0, 0, 200, 300, 0, 0, 1000});
    EXPECT_EQ(m.segments, 2);
    EXPECT_EQ(m.second.valid, 1);
    WDisp_CalcScanDotDispPos(&m, &disp, {0, 0, 200, 900, 0, 0, 1000});
    EXPECT_EQ(m.segments, 1) << "write index plus lead past the ring end";
}

TEST_F(WaveDisplay, RasterLineAboveTheLimitIsNotDrawn)
{
    InitLcdAreaParam();
    init_fb_addr(WaveArea_MainDispBuf(), WIN_KIND_SINGLE);
    std::memset(WaveArea_MainDispBuf(), 0, WAVE_MAIN_ROWS * WAVE_BUF_PITCH);
    local_line(0, 10, 100, 20, 251, 7, 0, WIN_KIND_SINGLE);
    for (int i = 0; i < WAVE_MAIN_ROWS * WAVE_BUF_PITCH; ++i) ASSERT_EQ(WaveArea_MainDispBuf()[i], 0);
    local_line(0, 10, 0, 20, 0, 7, 0, WIN_KIND_SINGLE);
    EXPECT_EQ(WaveArea_Row(WaveArea_MainDispBuf(), 219)[15], 7);
    EXPECT_EQ(WaveArea_Row(WaveArea_MainDispBuf(), 220)[15], 7);
}

// The pool's buffer length, which the outlier clamp and the XY smoothing go
// by, as long as the test's buffers. The pool stays for the rest of the
// process, so these tests come last.
class WaveDisplayWithPool : public WaveDisplay {
protected:
    void SetUp() override
    {
        WaveDisplay::SetUp();
        ASSERT_EQ(InitMem(kLen), 0);
    }
};

// The clamp follows the displayed (window) time base, whatever the main one,
// and covers the whole of every buffer, the pool's buffer length.
TEST_F(WaveDisplayWithPool, OutlierClampAtTheFastestTimeBases)
{
    struct Case {
        int window, main, frames;
        std::vector<int> after;
    };
    const std::vector<Case> cases{
        {2, 12, 5, {60, 10, 40, 20, 50}},          // five frames stay as they are
        {2, 12, 6, {40, 30, 40, 30, 40, 30}},      // two lowest to the third lowest, two highest to the third highest
        {3, 2, 6, {60, 10, 40, 20, 50, 30}},       // a fast main time base alone does not clamp
    };
    // The drawn window ends short of the buffers' end: the clamp goes on past it.
    g_dispWindows.mainDisp = g_dispWindows.mainData = {0, 3000};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "window " << c.window << " main " << c.main << " frames " << c.frames);
        setup().horizWinTb.value = c.window;
        setup().horizTb.value = c.main;
        stack = MultFrames{};
        stack.capacity = MULT_FRAMES_MAX;
        store.clear();
        const int values[] = {60, 10, 40, 20, 50, 30};
        for (int j = 0; j < c.frames; ++j) push(level(values[j]), level(0));
        pass();
        for (int at : {0, 123, kLen - 1}) {
            std::vector<int> after;
            for (int j = 0; j < c.frames; ++j) after.push_back(stack.frames[0][static_cast<std::size_t>(j)].samples[at]);
            EXPECT_EQ(after, c.after) << "at buffer index " << at;
        }
    }
}

// The smoothing takes a sample's neighbours in its buffer, also those before
// the drawn window: CH1 at 80 before the window and 0 in it gives x 160 + 30
// for the window's first sample (six of the eighteen neighbours counted at 80).
TEST_F(WaveDisplayWithPool, XySmoothingReadsAcrossTheWindowEdge)
{
    setup().dispFormat.value = 1;
    g_dispWindows.mainData = {100, 200};
    std::vector<std::int16_t> ch1 = level(0);
    std::fill_n(ch1.begin(), 100, static_cast<std::int16_t>(80));
    push(ch1, level(0));
    pass();
    expect_single({{379, 219, 225}, {380, 220, 225}});
}

}  // namespace
