// The display pass's whole screen output pinned for a table of situations:
// each case draws a sequence of synthetic frames (benign traces, full-height
// swings, noise, steps) and folds a hash of the complete frame buffer after
// every pass. Any change of a single pixel in any pass changes the figure, so
// a faster pass must reproduce the screen exactly, including what the earlier
// passes left behind (rows kept, rows erased, persistence, the dual view).
// The figures are the screens of the column-by-column pass, which drew every
// range a byte per row and rebuilt and copied every row of the band.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "disp/basic_draw.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/mem_manage.h"
#include "opt/persist_table.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_color.h"
#include "opt/wave_disp_column.h"
#include "opt/wave_disp_pos.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_grid.h"
#include "opt/wave_line_draw.h"
#include "support/test_support.h"
#include "support/wave_area_state.h"

namespace {

using namespace std::chrono_literals;

constexpr int kLen = 4000;
constexpr int kPool = kLen + 100;

enum class Shape { Benign, Swing, Noise, Steps, Flat, Still, AllStill, Jitter };

// Deterministic samples of one channel for pass p.
std::vector<std::int16_t> samples(Shape shape, int channel, int p)
{
    std::vector<std::int16_t> v(static_cast<std::size_t>(kPool));
    std::uint32_t seed = 2463534242u + 7919u * static_cast<std::uint32_t>(p) + 104729u * static_cast<std::uint32_t>(channel);
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    // Still: the first channel's trace the same in every pass, the others
    // moving; AllStill: every trace the same in every pass; Jitter: every
    // trace in place, a sample here and there one step off in each pass.
    const bool still = shape == Shape::AllStill || shape == Shape::Jitter || (shape == Shape::Still && channel == 0);
    const double phase = (still ? 0.0 : 0.37 * p) + 1.1 * channel;
    int walk = channel ? -40 : 40;
    for (int i = 0; i < kPool; ++i) {
        int s = 0;
        switch (shape) {
        case Shape::Benign:
        case Shape::Still:
        case Shape::AllStill:
        case Shape::Jitter: {
            const double w = std::sin(2 * M_PI * (2.0 + channel) * i / kLen + phase);
            s = channel ? static_cast<int>(std::lround(30 * w)) - 50 : static_cast<int>(std::lround(50 * w)) + 40;
            if (shape == Shape::Jitter && next() % 64 == 0) s += next() % 2 ? 1 : -1;
            break;
        }
        case Shape::Swing: {
            // Every column from beyond the top to beyond the bottom of the window.
            const int a = 100 + p * 7 % 60;
            s = ((i + channel) & 1) ? a : -a;
            break;
        }
        case Shape::Noise: s = static_cast<int>(next() % 291) - 145; break;
        case Shape::Steps:
            if (next() % 97 == 0) walk = static_cast<int>(next() % 241) - 120;
            walk += static_cast<int>(next() % 3) - 1;
            s = walk;
            break;
        case Shape::Flat: s = channel ? -30 - p : 25 + 3 * p; break;
        }
        v[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(s);
    }
    return v;
}

struct Case {
    const char* name;
    std::function<void(DsoSetup&)> settings;
    Shape shape;
    int framesPerPass;  // frames of the stack (older ones fade)
    std::uint64_t expected;
    std::function<void(DsoSetup&, int pass)> before = nullptr;  // a change before a pass
    bool reference = false;
    bool rotated = false;
    int persist = 0;
};

class WaveDisplayFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_dso_address(&dso_group.setup);
        RecallDefaultSetup_1();
        Store_Init();
        ASSERT_EQ(InitMem(kPool), 0);
        testsupport::wave_area_start_state(setup());
        Q_InitPersistQ();
    }
    void TearDown() override
    {
        Persist_UseRealClock();
        WaveArea_SetPanelRotated(false);
        WDisp_SetPersistType(0);
    }

    static DsoSetup& setup() { return dso_group.setup; }

    // Runs the case's passes and returns the folded hash of the screen after each.
    std::uint64_t run(const Case& c)
    {
        c.settings(setup());
        link_disp_wave_event(&e_wav_disp);
        InitLcdAreaParam();
        WDisp_InitWaveDispParam();
        std::vector<std::uint8_t> fb(WAVE_LCD_WIDTH * WAVE_LCD_HEIGHT, 0);
        e_wav_disp.fbAddr = fb.data();
        g_dispWindows = DispWindows{};
        g_dispWindows.mainDisp = g_dispWindows.mainData = {0, kLen};
        g_dispWindows.winBDisp = g_dispWindows.winBData = {kLen / 4, kLen / 4};
        WDisp_ResetState();
        WaveArea_SetPanelRotated(c.rotated);
        WDisp_ResetPersistDisp();
        WDisp_SetPersistType(c.persist);
        Persist_SetClockForTest(0ms);

        RefWaveRecord ref{};
        if (c.reference) {
            ref.samples = samples(Shape::Benign, 1, 5);
            ref.head.dispWin = {0, kLen};
            ref.head.validWin = {0, kLen};
            SetRefChangeFlag();
        }
        std::uint64_t h = 1469598103934665603ull;
        for (int p = 0; p < 6; ++p) {
            if (c.before) c.before(setup(), p);
            std::vector<std::vector<std::int16_t>> store;
            MultFrames stack{};
            stack.capacity = MULT_FRAMES_MAX;
            stack.used = c.framesPerPass;
            for (int j = 0; j < c.framesPerPass; ++j)
                for (int ch = 0; ch < 3; ++ch) {
                    store.push_back(samples(c.shape, ch, 10 * p + j));
                    stack.frames[static_cast<std::size_t>(ch)][static_cast<std::size_t>(j)] = ChWave{store.back().data(), 0};
                }
            Persist_SetClockForTest(std::chrono::milliseconds(70 * p));
            const DispFrames frames{&stack, c.reference ? &ref : nullptr, nullptr};
            WDisp_WaveDisp(&frames);
            for (std::uint8_t b : fb) h = (h ^ b) * 1099511628211ull;
        }
        return h;
    }
};

const auto kDual = [](DsoSetup& d) {
    d.mulWin.value = 1;
    d.minorTb.value = d.horizTb.value - 2;
};

// The screen written by something other than the pass (a message box), which
// the next pass draws over as before.
const auto kBoxBetweenPasses = [](DsoSetup&, int p) {
    if (p != 2 && p != 4) return;
    std::vector<std::uint8_t> box(120 * 70, static_cast<std::uint8_t>(77 + p));
    const DispArea area{box.data(), 120, 70, 260 + 20 * p, 20 + 5 * p, box.size()};
    DispOneArea2LCD(&area, e_wav_disp.fbAddr);
};
// The same over the dual view's zoom window.
const auto kBoxOverZoomBetweenPasses = [](DsoSetup&, int p) {
    if (p != 2 && p != 4) return;
    std::vector<std::uint8_t> box(120 * 70, static_cast<std::uint8_t>(77 + p));
    const DispArea area{box.data(), 120, 70, 200 + 20 * p, 240 + 10 * p, box.size()};
    DispOneArea2LCD(&area, e_wav_disp.fbAddr);
};
const auto kMenuHiddenBetweenPasses = [](DsoSetup& d, int p) {
    if (p != 3) return;
    d.dispMenu.value = 0;
    InitLcdAreaParam();
    local_only_show_background();
};

TEST_F(WaveDisplayFrames, ScreenOutputIsPinned)
{
    const std::vector<Case> cases = {
        {"benign vectors", [](DsoSetup&) {}, Shape::Benign, 1, 0x1491bdd61a2a9025ull},
        {"full-height swings", [](DsoSetup&) {}, Shape::Swing, 1, 0xbfabcc676aae4142ull},
        {"noise vectors", [](DsoSetup&) {}, Shape::Noise, 1, 0x22c60ec84d939068ull},
        {"steps vectors", [](DsoSetup&) {}, Shape::Steps, 1, 0xe957ab3a7432e9bcull},
        {"noise dots", [](DsoSetup& d) { d.dispMode.value = 1; }, Shape::Noise, 1, 0x1f109b78dd6fe067ull},
        {"benign dots", [](DsoSetup& d) { d.dispMode.value = 1; }, Shape::Benign, 1, 0xad8170c7dc6dd4d5ull},
        {"peak envelope noise", [](DsoSetup& d) { d.acqMode.value = 1; }, Shape::Noise, 1, 0x97dfa88abd72b96eull},
        {"peak envelope steps", [](DsoSetup& d) { d.acqMode.value = 1; }, Shape::Steps, 1, 0x19dcf3baaefd2357ull},
        {"three fading frames", [](DsoSetup&) {}, Shape::Steps, 3, 0x4e9c130af4f5951bull},
        {"grid of lines, menu hidden", [](DsoSetup& d) {
             d.waveArea.gridKind.value = GRID_KIND_LINE;
             d.dispMenu.value = 0;
         }, Shape::Swing, 1, 0xa1fe8e1ec4fe0842ull},
        {"no grid", [](DsoSetup& d) { d.waveArea.gridKind.value = GRID_KIND_NONE; }, Shape::Steps, 1, 0xbc85b1cf2047a685ull},
        {"grid brightness changed between passes", [](DsoSetup&) {}, Shape::Benign, 1, 0x7bb9cf8dec0b1c83ull,
         [](DsoSetup& d, int p) { d.waveArea.gridBright.value = p < 3 ? 5 : 11; }},
        {"flat levels moving", [](DsoSetup&) {}, Shape::Flat, 1, 0x1b6b17b94aae805bull},
        {"rotated panel", [](DsoSetup&) {}, Shape::Steps, 1, 0xf4df3e19e9c4f58aull, nullptr, false, true},
        {"reference in the background", [](DsoSetup&) {}, Shape::Benign, 1, 0x5517b5b5c4c9a6bdull, nullptr, true},
        {"stopped at a fine time base", [](DsoSetup& d) { d.horizTbFine.value = 1; }, Shape::Noise, 1, 0x1ad34f2c4929de9full},
        {"dual view benign", kDual, Shape::Benign, 1, 0x8b7dae0b8651327dull},
        {"dual view swings", kDual, Shape::Swing, 1, 0x5b1ee326e652b236ull},
        {"dual view dots", [](DsoSetup& d) {
             kDual(d);
             d.dispMode.value = 1;
         }, Shape::Noise, 1, 0xd2f03c1ce9b09d81ull},
        {"dual view, zoom window selected", [](DsoSetup& d) {
             kDual(d);
             d.winSel.value = 1;
         }, Shape::Steps, 1, 0x679ec8dc2b448657ull},
        {"timed persistence", [](DsoSetup&) {}, Shape::Steps, 1, 0x8e8e53f860cdad66ull, nullptr, false, false, 1},
        {"timed persistence swings", [](DsoSetup&) {}, Shape::Swing, 1, 0xbfabcc676aae4142ull, nullptr, false, false, 3},
        {"infinite persistence", [](DsoSetup&) {}, Shape::Benign, 1, 0xb7e902dfad780d0bull, nullptr, false, false, PERSIST_INFINITE},
        {"xy", [](DsoSetup& d) { d.dispFormat.value = 1; }, Shape::Benign, 1, 0x109e0a66b1589d8full},
        {"xy noise", [](DsoSetup& d) { d.dispFormat.value = 1; }, Shape::Noise, 1, 0xc224a8b612c145e1ull},
        // Changes between passes that the kept rows must follow; the box is
        // the screen written by something other than the pass (a message),
        // which the next pass draws over as before (its figure is the benign
        // case's).
        {"a box drawn over the wave area between passes", [](DsoSetup&) {}, Shape::Benign, 1, 0x1491bdd61a2a9025ull,
         kBoxBetweenPasses},
        {"menu hidden between passes", [](DsoSetup&) {}, Shape::Steps, 1, 0x3bb90be886a01d2eull, kMenuHiddenBetweenPasses},
        {"dual view left between passes", kDual, Shape::Benign, 1, 0x791b89c5411a9be9ull,
         [](DsoSetup& d, int p) {
             if (p != 3) return;
             d.mulWin.value = 0;
             WDisp_SetDispChgFlag();
         }},
        // The zoom window's kept rows: its outline's colour, the screen and
        // the view changed under them.
        {"dual view, the selected window changed between passes", kDual, Shape::Benign, 1, 0x68b72005134dd97dull,
         [](DsoSetup& d, int p) { d.winSel.value = p == 2 || p == 3 ? 1 : 0; }},
        {"dual view, a box drawn over the zoom window between passes (the benign figure)", kDual, Shape::Benign, 1,
         0x8b7dae0b8651327dull, kBoxOverZoomBetweenPasses},
        {"dual view, menu hidden between passes", kDual, Shape::Steps, 1, 0xfaf267c374f59996ull, kMenuHiddenBetweenPasses},
        {"dual view, left and entered again between passes", kDual, Shape::Steps, 1, 0x8e93dafb2697a551ull,
         [](DsoSetup& d, int p) {
             if (p != 2 && p != 4) return;
             d.mulWin.value = p == 2 ? 0 : 1;
             WDisp_SetDispChgFlag();
         }},
        {"dual view, still traces", kDual, Shape::AllStill, 1, 0x93d88e85bdd4d407ull},
        {"dual view, dots and vectors in turn", kDual, Shape::Noise, 1, 0xa0ffb89d65b702cfull,
         [](DsoSetup& d, int p) { d.dispMode.value = p % 2; }},
        // Traces that stay where they were are drawn again over what the
        // last pass left of them, beside a moving one, a message box and a
        // change of the width.
        {"a still trace beside a moving one", [](DsoSetup&) {}, Shape::Still, 1, 0x31cab94584c021b0ull},
        {"still traces", [](DsoSetup&) {}, Shape::AllStill, 1, 0x36956cd213ca81c3ull},
        {"still traces, a box drawn over the wave area between passes", [](DsoSetup&) {}, Shape::AllStill, 1,
         0x36956cd213ca81c3ull, kBoxBetweenPasses},
        {"a still trace, menu hidden between passes", [](DsoSetup&) {}, Shape::Still, 1, 0xb8d8eec967a6b00bull,
         kMenuHiddenBetweenPasses},
        {"traces jittering in place", [](DsoSetup&) {}, Shape::Jitter, 1, 0xe876cd0bcc5612f2ull},
        {"traces jittering in place, three fading frames", [](DsoSetup&) {}, Shape::Jitter, 3, 0xc16e7710de3d56e9ull},
        {"still traces, dots and vectors in turn", [](DsoSetup&) {}, Shape::AllStill, 1, 0x0c958d3a3352a7d3ull,
         [](DsoSetup& d, int p) { d.dispMode.value = p == 2 ? 1 : 0; }},
        {"dots and vectors in turn", [](DsoSetup&) {}, Shape::Noise, 1, 0x6e3e8b70e87e7bcfull,
         [](DsoSetup& d, int p) { d.dispMode.value = p % 2; }},
        {"peak envelope and vectors in turn", [](DsoSetup&) {}, Shape::Steps, 1, 0x99c82662e0f81f03ull,
         [](DsoSetup&, int p) {
             WaveDispParam* w = WDisp_GetWaveDispParam();
             w->acqModeMenu = w->acqModeFrames = p == 2 || p == 3 ? 1 : 0;
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        const std::uint64_t got = run(c);
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%016llxull", static_cast<unsigned long long>(got));
        EXPECT_EQ(got, c.expected) << c.name << ": " << hex;
        TearDown();
    }
}

// A plain pass of the single window, or of the dual view's zoom window (the
// last of its passes), restores and copies only the chunks of the rows its
// traces and the last pass's touched: for steady traces far less than the
// window's rows (every writer the masks follow keeps them, so no pass falls
// back to whole rows).
TEST_F(WaveDisplayFrames, PlainPassesRestoreAndCopyOnlyTheirTracesChunks)
{
    const std::int64_t single = std::int64_t{421} * 641;  // buffer rows 10..430, menu shown
    const std::int64_t zoom = std::int64_t{251} * 641;    // buffer rows 10..260
    const struct {
        const char* name;
        std::function<void(DsoSetup&)> settings;
        Shape shape;
        std::int64_t window;
    } cases[] = {
        {"zoom window benign", kDual, Shape::Benign, zoom},
        {"zoom window flat", kDual, Shape::Flat, zoom},
        {"single window benign", [](DsoSetup&) {}, Shape::Benign, single},
        {"single window flat", [](DsoSetup&) {}, Shape::Flat, single},
    };
    for (const auto& c : cases) {
        SetUp();
        run({"", c.settings, c.shape, 1, 0});
        const WaveChunkPassBytes bytes = WBuff_LastChunkPassBytes();
        EXPECT_GT(bytes.copied, 0) << c.name;
        EXPECT_LT(2 * bytes.refilled, c.window) << c.name;
        EXPECT_LT(2 * bytes.copied, c.window) << c.name;
        TearDown();
    }
}

// A trace that stays where it was is drawn again but neither restored nor
// copied: with every trace still, a pass restores and copies little more than
// the band's last row and the items; with one of two still, less than with
// both moving; with every trace in place but a sample here and there off by a
// step, only the rows those columns changed. (The pictures are pinned above.)
TEST_F(WaveDisplayFrames, StillTracesAreNeitherRestoredNorCopied)
{
    auto last_pass = [this](Shape shape) {
        SetUp();
        run({"", [](DsoSetup&) {}, shape, 1, 0});
        const WaveChunkPassBytes bytes = WBuff_LastChunkPassBytes();
        TearDown();
        return bytes;
    };
    const WaveChunkPassBytes moving = last_pass(Shape::Benign), one = last_pass(Shape::Still),
                             none = last_pass(Shape::AllStill), jitter = last_pass(Shape::Jitter);
    EXPECT_LT(one.refilled, moving.refilled);
    EXPECT_LT(one.copied, moving.copied);
    EXPECT_LT(8 * none.refilled, moving.refilled) << none.refilled;
    EXPECT_LT(8 * none.copied, moving.copied) << none.copied;
    // Traces a row off here and there: only those rows of their columns.
    EXPECT_LT(4 * jitter.refilled, moving.refilled) << jitter.refilled;
    EXPECT_LT(4 * jitter.copied, moving.copied) << jitter.copied;
}

// What the column-range tests share: the default setup with the menu shown,
// every window kind with both target buffers and the single-range rasteriser
// of each, and a seeded generator.
void column_ranges_up()
{
    set_dso_address(&dso_group.setup);
    RecallDefaultSetup_1();
    dso_group.setup.dispMenu.value = 1;
    InitLcdAreaParam();
}

struct WindowKind {
    int kind, target;
    void (*single)(int trace, int x, int low, int high, std::uint8_t color);
    // The target buffer, its rows set up for this kind.
    std::uint8_t* buffer() const
    {
        init_fb_addr(WaveArea_MainDispBuf(), kind);
        return target ? GetWaveAreaBkgndBufAddress() : GetWaveAreaDispBufAddress();
    }
};

const WindowKind kWindowKinds[] = {
    {WIN_KIND_SINGLE, 0, print_line_vetic_on_row}, {WIN_KIND_SINGLE, 1, print_line_vetic_on_row_bkgnd},
    {WIN_KIND_A, 0, PrintLineVeticOnRowWinA},      {WIN_KIND_A, 1, PrintLineVeticOnRowBkgndWinA},
    {WIN_KIND_B, 0, PrintLineVeticOnRowWinB},      {WIN_KIND_B, 1, PrintLineVeticOnRowBkgndWinB},
};

struct Lcg {
    std::uint32_t seed;
    std::uint32_t operator()()
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
};

// A picture for `buf`'s rows with a third of its bytes lit at random: what the
// buffer holds before a draw.
std::vector<std::uint8_t> littered(const std::uint8_t* buf, Lcg& next)
{
    std::vector<std::uint8_t> start(static_cast<std::size_t>(WaveArea_BufRows(buf)) * WAVE_BUF_PITCH);
    for (auto& b : start) b = static_cast<std::uint8_t>(next() % 3 == 0 ? next() : 0);
    return start;
}

// The batch of column ranges against the single-range rasterisers it stands
// for: the same pixels in the same buffer and the same trace extents, over many
// random sets of ranges (short, tall, inverted, beyond the window) in every
// window kind and both target buffers, in batches drawn column by column and
// row by row.
TEST(WaveColumnRangesTest, DrawsWhatTheSingleRangeRasterisersDraw)
{
    column_ranges_up();
    // Range heights: benign (a few rows), mixed, tall; 0: swings.
    const int spreads[] = {3, 40, 400, 0};
    Lcg next{12345u};
    for (const WindowKind& k : kWindowKinds) {
        for (int spread : spreads) {
            for (int round = 0; round < 8; ++round) {
                SCOPED_TRACE(::testing::Message() << "kind " << k.kind << " target " << k.target << " spread " << spread
                                                  << " round " << round);
                std::uint8_t* const buf = k.buffer();
                const std::vector<std::uint8_t> start = littered(buf, next);
                const std::size_t size = start.size();
                struct Range {
                    int x, low, high;
                };
                std::vector<Range> ranges;
                // Every column in even rounds; gaps and inverted ranges in odd ones.
                const int gaps = round % 2;
                for (int x = static_cast<int>(next() % 3); x < WINC_AREA_XLEN; x += 1 + gaps * static_cast<int>(next() % 2)) {
                    const int centre = static_cast<int>(next() % 300) - 150;
                    // Swings: the whole window and beyond, now and then a short
                    // range among them (rows all columns but one reach).
                    const bool swing = spread == 0 && next() % 400 != 0;
                    const auto reach = static_cast<std::uint32_t>(spread == 0 ? 3 : spread);
                    const int a = swing ? -200 - static_cast<int>(next() % 100) : centre - static_cast<int>(next() % reach);
                    const int b = swing ? 200 + static_cast<int>(next() % 100) : centre + static_cast<int>(next() % reach);
                    ranges.push_back(gaps && next() % 16 == 0 ? Range{x, b, a} : Range{x, a, b});  // some inverted
                }
                const std::uint8_t color = static_cast<std::uint8_t>(1 + next() % 250);
                const int trace = static_cast<int>(next() % 3);

                std::memcpy(buf, start.data(), size);
                WBuf_InitDispWaveWidth(WIN_KIND_SINGLE);
                for (const Range& r : ranges) k.single(trace, r.x, r.low, r.high, color);
                const std::vector<std::uint8_t> expected(buf, buf + size);
                const WaveWidth expectedExtent = g_chWaveWidth[trace];

                // Added one by one, and (every column from the first on) handed
                // over at once.
                for (const bool atOnce : {false, true}) {
                    if (atOnce && gaps) continue;
                    SCOPED_TRACE(atOnce ? "at once" : "one by one");
                    std::memcpy(buf, start.data(), size);
                    WBuf_InitDispWaveWidth(WIN_KIND_SINGLE);
                    WaveRowChunks* written = WBuff_WrittenChunks(buf);
                    if (written != nullptr) std::fill(written, written + WAVE_MAIN_ROWS, WaveRowChunks{0});
                    {
                        WaveColumnRanges batch(trace, k.kind, k.target, color);
                        if (atOnce) {
                            std::vector<std::int16_t> low, high;
                            for (const Range& r : ranges) {
                                low.push_back(static_cast<std::int16_t>(r.low));
                                high.push_back(static_cast<std::int16_t>(r.high));
                            }
                            batch.draw_columns(ranges.front().x, low.data(), high.data(), static_cast<int>(ranges.size()));
                        } else {
                            for (const Range& r : ranges) batch.add(r.x, r.low, r.high);
                        }
                    }
                    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buf)) << "pixels differ";
                    EXPECT_EQ(g_chWaveWidth[trace].min, expectedExtent.min);
                    EXPECT_EQ(g_chWaveWidth[trace].max, expectedExtent.max);
                    // Every pixel changed lies in a chunk marked written.
                    int unmarked = 0;
                    for (int y = 0; written != nullptr && y < WaveArea_BufRows(buf); ++y)
                        for (int x = 0; x < WINC_AREA_XLEN; ++x) {
                            const std::size_t at = static_cast<std::size_t>(y) * WAVE_BUF_PITCH + static_cast<std::size_t>(x);
                            const bool marked = (written[y] >> (x >> WAVE_CHUNK_SHIFT)) & 1u;
                            unmarked += buf[at] != start[at] && !marked ? 1 : 0;
                        }
                    EXPECT_EQ(unmarked, 0);
                }
            }
        }
    }
}

// A vector trace of the integer column map against the plain per-column way:
// each column's own min and max, joined to the previous column's and drawn
// by the single-range rasteriser. Random walks with jumps both ways, samples
// at the 16-bit ends and around the reduction's +-1000 starts, every column
// count the maps give and windows that end inside a column, in every window
// kind and both target buffers.
TEST(WaveColumnRangesTest, VectorTracesDrawWhatThePerColumnJoinDraws)
{
    column_ranges_up();
    Lcg next{777u};
    const int perColumns[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 20};
    // 0: small steps, 1: jumps of the whole screen, 2: the 16-bit ends and +-1000.
    for (int shape = 0; shape < 3; ++shape) {
        for (int perColumn : perColumns) {
            const WindowKind& k = kWindowKinds[next() % std::size(kWindowKinds)];
            SCOPED_TRACE(::testing::Message() << "shape " << shape << " per column " << perColumn << " kind " << k.kind
                                              << " target " << k.target);
            std::vector<std::int16_t> samples(static_cast<std::size_t>(13 * 800 + 64));
            int v = 0;
            for (auto& s : samples) {
                if (shape == 0) v = std::clamp(v + static_cast<int>(next() % 9) - 4, -150, 150);
                else if (shape == 1) v = next() % 8 == 0 ? static_cast<int>(next() % 401) - 200 : v + static_cast<int>(next() % 3) - 1;
                else {
                    const int ends[] = {-32768, 32767, -1001, -1000, 999, 1000, 1001, 0, 120, -120};
                    v = next() % 3 == 0 ? ends[next() % std::size(ends)] : static_cast<int>(next() % 301) - 150;
                }
                s = static_cast<std::int16_t>(v);
            }
            ChWave frame{samples.data(), static_cast<std::int32_t>(next() % 16)};
            DispColumnStep map{};
            map.first = static_cast<int>(next() % 8);
            map.perColumn = perColumn;
            map.columns = 764;
            // Some windows end inside the columns, some reach past the last one.
            const int wanted = perColumn * 760 + perColumn / 2;
            map.last = std::min(map.first + (next() % 2 ? wanted : wanted / 2 + 3),
                                static_cast<int>(samples.size()) - frame.start - 1);
            const std::uint8_t color = static_cast<std::uint8_t>(1 + next() % 250);
            const int trace = static_cast<int>(next() % 2);

            std::uint8_t* const buf = k.buffer();
            const std::vector<std::uint8_t> start = littered(buf, next);
            const std::size_t size = start.size();

            std::memcpy(buf, start.data(), size);
            WBuf_InitDispWaveWidth(WIN_KIND_SINGLE);
            {
                const std::int16_t* data = frame.samples + frame.start;
                int at = map.first;
                WaveWidth prev{}, cur{}, joined{};
                for (int x = 0; x < std::min(map.columns, WINC_AREA_XLEN); ++x) {
                    const int n = std::min(WDisp_IntColumnCount(x, perColumn), map.last - at + 1);
                    if (n <= 0) break;
                    WDisp_CalcWaveWidth(&cur, data + at, n);
                    at += n;
                    if (x == 0) {
                        prev = cur;
                        continue;
                    }
                    WDisp_CalcCurrRowDispWidth(&joined, &cur, &prev);
                    k.single(trace, x, joined.min, joined.max, color);
                    prev = joined;
                }
            }
            const std::vector<std::uint8_t> expected(buf, buf + size);
            const WaveWidth expectedExtent = g_chWaveWidth[trace];

            std::memcpy(buf, start.data(), size);
            WBuf_InitDispWaveWidth(WIN_KIND_SINGLE);
            WDisp_ChLineD(trace, &frame, &map, color, k.target, k.kind);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buf)) << "pixels differ";
            EXPECT_EQ(g_chWaveWidth[trace].min, expectedExtent.min);
            EXPECT_EQ(g_chWaveWidth[trace].max, expectedExtent.max);
        }
    }
}

// The chunks' row ranges are marked on their rows and no others, kept inside
// the main window's rows, over what the masks held before, for the traces'
// chunk rows (int) and the kept batches' (16-bit).
TEST(WaveChunkRowsTest, MarksEachChunksRowsOnly)
{
    struct Case {
        const char* name;
        std::vector<int> top, bottom;
    };
    std::vector<Case> cases = {
        {"none", {WAVE_MAIN_ROWS, 5, 9}, {-1, 4, -20}},
        {"one row at each end", {0, WAVE_MAIN_ROWS - 1}, {0, WAVE_MAIN_ROWS - 1}},
        {"past both ends", {-7, -1, 300}, {3, WAVE_MAIN_ROWS + 30, 1000}},
        {"the last chunk alone", std::vector<int>(WAVE_ROW_CHUNKS, WAVE_MAIN_ROWS), std::vector<int>(WAVE_ROW_CHUNKS, -1)},
        {"every chunk the whole height", std::vector<int>(WAVE_ROW_CHUNKS, 0),
         std::vector<int>(WAVE_ROW_CHUNKS, WAVE_MAIN_ROWS - 1)},
        {"nested and touching", {10, 20, 30, 31, 100}, {50, 30, 30, 40, 99}},
    };
    cases[3].top.back() = 200, cases[3].bottom.back() = 201;
    std::uint32_t seed = 12345;
    auto next = [&] { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16); };
    for (int k = 0; k < 20; ++k) {
        Case c{"random", {}, {}};
        for (int i = 0; i < 1 + k % WAVE_ROW_CHUNKS; ++i) {
            const int top = next() % (WAVE_MAIN_ROWS + 20) - 10;
            c.top.push_back(top);
            c.bottom.push_back(top + next() % 200 - 20);
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.top.size());
        std::vector<WaveRowChunks> before(WAVE_MAIN_ROWS), expected;
        for (int y = 0; y < WAVE_MAIN_ROWS; ++y) before[static_cast<std::size_t>(y)] = (y % 7 == 0) ? 0x80000001u << (y % 3) : 0;
        expected = before;
        for (int i = 0; i < n; ++i)
            for (int y = std::max(c.top[static_cast<std::size_t>(i)], 0);
                 y <= std::min(c.bottom[static_cast<std::size_t>(i)], WAVE_MAIN_ROWS - 1); ++y)
                expected[static_cast<std::size_t>(y)] |= WaveRowChunks{1} << i;
        std::vector<WaveRowChunks> got = before;
        WBuff_MarkChunkRows(got.data(), c.top.data(), c.bottom.data(), n);
        EXPECT_EQ(got, expected) << c.name << " (int)";
        std::vector<std::int16_t> top16, bottom16;
        for (int i = 0; i < n; ++i) {
            top16.push_back(static_cast<std::int16_t>(c.top[static_cast<std::size_t>(i)]));
            bottom16.push_back(static_cast<std::int16_t>(c.bottom[static_cast<std::size_t>(i)]));
        }
        got = before;
        WBuff_MarkChunkRows(got.data(), top16.data(), bottom16.data(), n);
        EXPECT_EQ(got, expected) << c.name << " (16-bit)";
    }
}

}  // namespace
