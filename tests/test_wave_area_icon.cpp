// The wave-area overlays on the working buffers: every item lands where its
// position says, in the single and the dual view, and whatever it covered comes
// back exactly when it moves or goes; save-unders never outgrow their buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "disp/icon.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/mark.h"
#include "opt/save_recall.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_area_icon.h"
#include "opt/wave_icon_pos.h"
#include "support/built_icons.h"
#include "support/test_support.h"

namespace {

// Both accessors return references into the one global setup, and reset() hands the same object to
// the code under test through set_dso_address. A write through them is therefore what the next
// position call or overlay pass reads, and it lasts until reset() or hide_all() overwrites it.
DsoSetup& setup() { return dso_group.setup; }
WaveAreaIcon& area() { return setup().waveArea; }

// A buffer of a window with a pattern no overlay draws (never 255).
std::vector<std::uint8_t> pattern(int rows, int seed)
{
    std::vector<std::uint8_t> b(static_cast<std::size_t>(rows) * WAVE_BUF_PITCH);
    // The values run from 1 to 251. Since 7 and 251 share no factor, 251 neighbouring bytes all
    // differ, so pixels put back one column off do not match. For seed 0 the bytes start 1, 8, 15
    // and wrap at index 36: 252 % 251 + 1 = 2.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed) * 13) % 251 + 1);
    return b;
}

std::uint8_t* buffer_of(int kind)
{
    switch (kind) {
    case WIN_KIND_B: return WaveArea_MinorDispBuf();
    case WIN_KIND_ICON: return WaveArea_IconBuf();
    // The single window and window A share the main buffer. rows_of has to make the same choice,
    // because snapshot() and load() size their copies by it.
    default: return WaveArea_MainDispBuf();
    }
}
int rows_of(int kind) { return kind == WIN_KIND_B ? WAVE_MINOR_ROWS : kind == WIN_KIND_ICON ? WAVE_ICON_ROWS : WAVE_MAIN_ROWS; }

std::vector<std::uint8_t> snapshot(int kind)
{
    const std::uint8_t* b = buffer_of(kind);
    return {b, b + static_cast<std::size_t>(rows_of(kind)) * WAVE_BUF_PITCH};
}

// The copy length comes from the vector, so it must have been made for the same kind, with
// pattern(rows_of(kind), kind) or snapshot(kind); a longer one would run past the window buffer.
void load(int kind, const std::vector<std::uint8_t>& v) { std::memcpy(buffer_of(kind), v.data(), v.size()); }

// One window's overlay pass as the display pass runs it (the traces left out).
void window_pass(int kind)
{
    // The window's buffer is selected first, then the pixels under the previous overlays go back,
    // and then the items are drawn. Drawing before the restore would save old overlay pixels as if
    // they were background, and they would stay on the buffer.
    WaveArea_SetWinBufPoint(kind);
    WBuff_RecoverPrevIconSpace(kind);
    WBuff_WaveIconOpt(&area(), 0, kind);
}

// Clears what decides whether an item is shown and leaves the positions alone. swapTrig belongs to
// the setup and not to this record, so a case that sets it has to clear it separately.
void hide_all()
{
    WaveAreaIcon& w = area();
    // A new overlay's show flag has to join this list, or the tests that expect the old pixels
    // back after hide_all() would still find it drawn.
    for (DataItem* f : {&w.xCursorShow, &w.yCursorShow, &w.trackCursorShow, &w.slopeCursorShow, &w.slopeV1Show,
                        &w.slopeV2Show, &w.trigTimeMarkShow, &w.trigLevelArrowShow, &w.trigLineShow,
                        &w.swapArrowCh1Show, &w.swapArrowCh2Show, &w.swapLineCh1Show, &w.swapLineCh2Show,
                        &w.zoomFrameShow})
        f->value = 0;
    w.msgShow = w.autoSetText = w.refAText = w.refBText = 0;
}

class WaveAreaIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        board::set_root(root.dir());
        // A fatal assertion inside a helper returns from that helper alone; the wrapper makes
        // SetUp stop as well, before Init_Icon works on icons that were not built.
        ASSERT_NO_FATAL_FAILURE(testsupport::built_icons_up(root));
        Init_Icon();
        reset();
    }
    // The setup, the overlay table and the window buffers as each case starts them.
    static void reset()
    {
        set_dso_address(&dso_group.setup);
        RecallDefaultSetup_1();
        // These values come after the recalled defaults, which would otherwise replace them. The
        // expected numbers below assume them: menu shown, YT format, one window, CH1 as trigger
        // source.
        setup().dispMenu.value = 1;
        setup().dispFormat.value = 0;
        setup().mulWin.value = 0;
        setup().swapTrig = 0;
        setup().trigSrc.value = 0;
        ClrMarkChangeFlag();
        Mark_Init();
        hide_all();
        // Has to follow dispMenu, because the width of the wave area is worked out from that
        // setting.
        InitLcdAreaParam();  // sets the overlay table up for the width
        WaveArea_SetPanelRotated(false);
        // The patterns go in last, over whatever the steps above left in the buffers. The single
        // window needs no load of its own, since window A's covers the whole main buffer.
        for (int kind : {WIN_KIND_A, WIN_KIND_B, WIN_KIND_ICON}) load(kind, pattern(rows_of(kind), kind));
    }
    testsupport::TempRoot root;
};

// ---- positions ----------------------------------------------------------------------------------

TEST_F(WaveAreaIcons, VerticalItemsFollowTheLevelAndStayInTheWindow)
{
    struct Case {
        const char* what;
        std::function<void(WaveAreaIconBak*, int, int)> place;
        int v, kind, height, y;
    };
    const auto arrow = [](WaveAreaIconBak* e, int v, int k) { WBuff_CalIconPosTrigVoltArrow(e, v, 0, k); };
    const auto mark = [](WaveAreaIconBak* e, int v, int k) { WBuff_CalIconPosYCursor(e, v, 0, k); };
    // The expected y is the centre row less half the height, 9 >> 1 = 4. The single window has its
    // centre row at (110 - v) * 2, so level 0 gives 220 - 4 = 216. Window A is at half scale, (145
    // - 25) / 2 - 4 = 56, and window B at unit scale, 135 - 25 - 4 = 106. The limits hold the
    // centre row and not the icon's edge: 6 and 427 are rows 10 and 431 less 4.
    const Case cases[] = {
        {"level 0, single window", arrow, 0, WIN_KIND_SINGLE, 9, 216},
        {"level far above, kept at the top", arrow, 500, WIN_KIND_SINGLE, 9, 6},
        {"level far below, kept at the bottom", arrow, -500, WIN_KIND_SINGLE, 9, 427},
        {"a recalled level past any screen, kept at the top", arrow, 2000000000, WIN_KIND_SINGLE, 9, 6},
        {"a recalled level past any screen, kept at the bottom", arrow, -2000000000, WIN_KIND_SINGLE, 9, 427},
        {"the same in window A", arrow, -2000000000, WIN_KIND_A, 9, 131},
        {"level far below in window A", arrow, -500, WIN_KIND_A, 9, 131},
        {"level 25 in window B", arrow, 25, WIN_KIND_B, 9, 106},
        {"level 25 in window A", arrow, 25, WIN_KIND_A, 9, 56},
        {"cursor mark at the top of window A stops a row lower", mark, 500, WIN_KIND_A, 9, 7},
        {"cursor mark at the top of window B", mark, 500, WIN_KIND_B, 9, 6},
    };
    for (const Case& c : cases) {
        // The position functions read the size from the record and fill in x and y, so width and
        // height have to be set before the call.
        WaveAreaIconBak e{};
        e.width = 15;
        e.height = c.height;
        c.place(&e, c.v, c.kind);
        EXPECT_EQ(e.y, c.y) << c.what;
        EXPECT_EQ(e.x, WINC_AREA_XLEN - 15) << c.what << ": at the right edge";
    }
}

// The zoom frame's edges come from a recalled zoom: any value, even no
// number, gives a column (off the screen where the value is).
TEST_F(WaveAreaIcons, ZoomFrameEdgesFromAnyRecalledValueStayColumns)
{
    struct Case {
        float edge;
        int side, x;
    };
    // Side 0 lies one column right of the edge and side 1 four columns left of it, so 100 gives
    // 101 and 96. Far values stop just outside the screen. Converting a NaN or an out-of-range
    // float to int is undefined in C++, so the value must be limited before the conversion; NaN
    // and infinity both end at the left stop.
    const Case cases[] = {
        {100.0f, 0, 101}, {100.0f, 1, 96}, {-7.7e12f, 0, -4}, {7.7e12f, 1, WINC_AREA_XLEN + 1},
        {std::numeric_limits<float>::quiet_NaN(), 0, -4}, {std::numeric_limits<float>::infinity(), 0, -4},
    };
    for (const Case& c : cases) {
        WaveAreaIconBak e{};
        WBuff_CalIconMinorWinFrame(&e, c.edge, 0, c.side);
        EXPECT_EQ(e.x, c.x) << c.edge << " side " << c.side;
    }
}

TEST_F(WaveAreaIcons, HorizontalItemsFollowThePositionAndTheMenu)
{
    WaveAreaIconBak e{};
    e.width = 9;
    e.height = 9;
    const int half = 4;
    // Cursor positions count thousandths of a column from the centre, positive to the left: 320 -
    // 320000 / 1000 = column 0. The mark is centred on that column, so x is -4 and part of it
    // hangs over the edge.
    WBuff_CalIconPosXCursor(&e, 320000, 0, WIN_KIND_SINGLE);
    EXPECT_EQ(e.x, 0 - half);
    EXPECT_EQ(e.y, 11);
    WBuff_CalIconPosXCursor(&e, -320000, 0, WIN_KIND_SINGLE);
    EXPECT_EQ(e.x, 640 - half);
    // This would be column 320 + 900 = 1220. The clamp acts on the centre column, so here too half
    // of the mark may hang out.
    WBuff_CalIconPosXCursor(&e, -900000, 0, WIN_KIND_SINGLE);
    EXPECT_EQ(e.x, WINC_AREA_XLEN - half) << "beyond the window the mark stays at the clamp";
    setup().dispMenu.value = 0;
    // Changing dispMenu alone does not move the centre; the layout has to be worked out again
    // before the next position call.
    InitLcdAreaParam();
    WBuff_CalIconPosXCursor(&e, 0, 0, WIN_KIND_SINGLE);
    EXPECT_EQ(e.x, 384 - half) << "the centre of the wider area";

    WaveAreaIconBak t{};
    t.width = 80;
    t.height = 22;
    setup().dispMenu.value = 1;
    InitLcdAreaParam();
    WBuff_CalIconPosTrigTimeAddrText(&t, 100, 0, WIN_KIND_SINGLE);
    // The trigger time counts whole columns, not thousandths: 320 - 100 = 220, less half of the 80
    // columns, gives 180.
    EXPECT_EQ(t.x, 320 - 100 - 40);
    setup().dispFormat.value = 2;
    WBuff_CalIconPosTrigTimeAddrText(&t, 100, 0, WIN_KIND_SINGLE);
    EXPECT_EQ(t.x, 320 - 40) << "FFT: the centre column";
    setup().dispFormat.value = 0;
    WBuff_CalIconPosTrigTimeAddrText(&t, -1000, 0, WIN_KIND_SINGLE);
    // Unlike the cursor mark, this text is limited by its own edges, so the whole box stays inside
    // the window.
    EXPECT_EQ(t.x, WINC_AREA_XLEN - 80) << "kept inside at the right";

    // The farthest positions a word holds keep the marks at the edges.
    for (const int pos : {INT32_MIN, INT32_MAX}) {
        // Positive positions lie to the left. INT32_MIN has no positive counterpart in an int and
        // the centre minus it overflows, so the functions have to limit the position before they
        // subtract.
        const bool left = pos > 0;
        WBuff_CalIconPosTrigTimeAddrText(&t, pos, 0, WIN_KIND_SINGLE);
        EXPECT_EQ(t.x, left ? WINC_AREA_XHEAD : WINC_AREA_XLEN - 80) << pos;
        WBuff_CalIconPosTrigTimeAddrText(&t, pos, 0, WIN_KIND_ICON);
        // In the strip the text stays centred on the limited column, so half of its 80 columns may
        // lie outside; in the single window above, the box itself is kept inside.
        EXPECT_EQ(t.x, (left ? 0 : WINC_AREA_XLEN) - 40) << pos;
        WBuff_CalIconPosTrigAddrArrow(&e, pos, 0, 22);
        EXPECT_EQ(e.x, left ? WINC_AREA_XHEAD + 3 : WINC_AREA_XLEN - e.width - 4) << pos;
        WBuff_CalIconPosXCursor(&e, pos, 0, WIN_KIND_SINGLE);
        EXPECT_EQ(e.x, (left ? 0 : WINC_AREA_XLEN) - half) << pos;
        WBuff_CalIconPosXCursorLine(&e, pos, 0, WIN_KIND_A);
        EXPECT_EQ(e.x, (left ? 0 : WINC_AREA_XLEN) - half) << pos;
    }
}

TEST_F(WaveAreaIcons, TextBoxesAndTheMessageAboveTheAutosetResult)
{
    WaveAreaIconBak m{};
    m.width = 100;
    m.height = 20;
    WBuff_CalIconMsgText(&m, &area(), WIN_KIND_SINGLE);
    EXPECT_EQ(m.y, 406);
    EXPECT_EQ(m.x, (640 - 100) >> 1);
    area().autoSetText = 1;
    WBuff_CalIconMsgText(&m, &area(), WIN_KIND_SINGLE);
    // With the autoset result shown the message moves up by 25 rows, from 406 to 381, which is its
    // own 20 rows and a gap of 5.
    EXPECT_EQ(m.y, 381);
    WBuff_CalIconMsgText(&m, &area(), WIN_KIND_B);
    EXPECT_EQ(m.y, 216);
    WaveAreaIconBak r{};
    r.width = 80;
    r.height = 50;
    WBuff_CalIconRefBText(&r);
    // The box sits in the lower right corner, so x and y follow from its size: 640 - 80 = 560 and
    // 431 - 50 = 381.
    EXPECT_EQ(r.x, 640 - 80);
    EXPECT_EQ(r.y, 431 - 50);
}

// ---- save-unders --------------------------------------------------------------------------------

TEST_F(WaveAreaIcons, EveryIconFitsTheBufferOfItsEntry)
{
    // Pairs of overlay table index and icon. Index 4 is listed twice because the trigger arrow
    // takes the icon of the source channel, and one buffer has to hold either. An icon that grows,
    // or a new one drawn through an entry, needs its pair checked here.
    const std::pair<int, int> iconEntries[] = {{0, ICON_HORI_S}, {1, ICON_HOIR_E}, {2, ICON_VERT_S}, {3, ICON_VERT_E},
                                               {4, ICON_CH1_VERT_TRG}, {4, ICON_CH2_VERT_TRG}, {6, ICON_SMOOTH_BLOCK_SHOW},
                                               {15, ICON_WIN_V1}, {16, ICON_WIN_V2}, {20, ICON_WIN_A_TIME}, {22, ICON_MARK_ARROW},
                                               {5, ICON_SMOOTH_BLOCK}};
    for (auto [k, id] : iconEntries) {
        const IconSize s = Get_IconXYLen(id);
        // An icon that was not loaded could have size 0 and would pass the capacity check below
        // without proving anything.
        EXPECT_GT(s.width * s.height, 0) << m_apucIconFiles[static_cast<std::size_t>(id)];
        EXPECT_LE(s.width * s.height, WBuff_IconBakCapacity(k)) << m_apucIconFiles[static_cast<std::size_t>(id)];
    }
    // The widest lines: a full row of the menu-less area.
    EXPECT_GE(WBuff_IconBakCapacity(19), 769);
    // 769 is the width with the menu hidden. It is written out because the fixture runs with the
    // menu shown, where WINC_AREA_XLEN is smaller.
    EXPECT_GE(WBuff_IconBakCapacity(51), 769);
    EXPECT_GE(WBuff_IconBakCapacity(10), 421);
}

TEST_F(WaveAreaIcons, AnEntryLargerThanItsBufferIsRefused)
{
    WaveArea_SetWinBufPoint(WIN_KIND_SINGLE);
    const std::vector<std::uint8_t> before = snapshot(WIN_KIND_SINGLE);
    std::vector<std::uint8_t> save(600, 0xAA);
    WaveAreaIconBak e{};
    e.x = 10, e.y = 20, e.width = 30, e.height = 30;  // 900 bytes
    // The save buffer carries its capacity with its pointer, and the store has to compare width *
    // height with it before copying: 900 bytes do not fit in 600.
    e.saveBuf = {save.data(), 600};
    EXPECT_EQ(WBuff_StoreIcon(&e), 0);
    EXPECT_EQ(save, std::vector<std::uint8_t>(600, 0xAA)) << "nothing written past or into the buffer";
    // The restore must recognise the refused entry too; otherwise it would paint the 0xAA filler,
    // or bytes past the buffer, at column 10, row 20.
    WBuff_RecoverIcon(&e);
    EXPECT_EQ(snapshot(WIN_KIND_SINGLE), before);
}

// show runs after reset(), so it has to set all that its case needs, the dual view included. kind
// chooses the window that is passed over and compared, and has to match the view that show
// selects.
struct Shown {
    const char* what;
    std::function<void()> show;
    int kind;
};

// Shows the items, draws them, hides them: the window comes back as it was.
TEST_F(WaveAreaIcons, WhatAnItemCoveredComesBackWhenItGoes)
{
    const Shown cases[] = {
        {"trigger arrow", [] { area().trigLevelArrowShow.value = 1; area().trigLevelPos.value = 40; }, WIN_KIND_SINGLE},
        {"trigger line", [] { area().trigLineShow.value = 1; area().trigLevelPos.value = -30; }, WIN_KIND_SINGLE},
        {"time cursors", [] { area().xCursorShow.value = 1; area().xCursor1.value = 100000; area().xCursor2.value = -50000; },
         WIN_KIND_SINGLE},
        {"voltage cursors", [] { area().yCursorShow.value = 1; area().yCursor1.value = 60; area().yCursor2.value = -20; },
         WIN_KIND_SINGLE},
        {"tracking cursors and their squares",
         [] {
             area().trackCursorShow.value = 1;
             area().trackCursorX1.value = 120000, area().trackCursorX2.value = -80000;
             area().trackCursorY1.value = 35, area().trackCursorY2.value = -70;
         },
         WIN_KIND_SINGLE},
        {"slope lines and marks",
         [] {
             area().slopeCursorShow.value = 1, area().slopeV1Show.value = 1, area().slopeV2Show.value = 1;
             area().slopeTrigPos1.value = area().slopeV1Pos.value = 50;
             area().slopeTrigPos2.value = area().slopeV2Pos.value = -50;
         },
         WIN_KIND_SINGLE},
        {"a cursor line crossing the trigger line",
         [] {
             // Time cursor 1 at 0 stands on the centre column and the trigger line at level 0 on
             // the centre row, so they cross. The item drawn second saves a pixel of the first,
             // and the background returns only if the restore undoes the items in the reverse of
             // the drawing order.
             area().xCursorShow.value = 1, area().xCursor1.value = 0, area().xCursor2.value = 10000;
             area().trigLineShow.value = 1, area().trigLevelArrowShow.value = 1, area().trigLevelPos.value = 0;
         },
         WIN_KIND_SINGLE},
        {"alternate-trigger arrows and lines",
         [] {
             setup().swapTrig = 1;
             area().swapArrowCh1Show.value = area().swapArrowCh2Show.value = 1;
             area().swapLineCh1Show.value = area().swapLineCh2Show.value = 1;
             area().swapTrigPosCh1.value = 70, area().swapTrigPosCh2.value = -90;
         },
         WIN_KIND_SINGLE},
        {"tracking cursors in window B",
         [] {
             // Window B has its own buffer and save-unders, so the restore is tried there as well
             // as in the single window.
             setup().mulWin.value = 1;
             area().trackCursorShow.value = 1;
             area().trackCursorX1.value = 10000, area().trackCursorX2.value = -8000;
             area().trackCursorY1.value = 30, area().trackCursorY2.value = -40;
         },
         WIN_KIND_B},
        {"slope lines and marks in window A",
         [] {
             setup().mulWin.value = 1;
             area().slopeCursorShow.value = 1, area().slopeV1Show.value = 1, area().slopeV2Show.value = 1;
             area().slopeTrigPos1.value = area().slopeV1Pos.value = 30;
             area().slopeTrigPos2.value = area().slopeV2Pos.value = -60;
         },
         WIN_KIND_A},
        {"zoom frame in window A", [] { setup().mulWin.value = 1; area().zoomFrameShow.value = 1; }, WIN_KIND_A},
        {"trigger-time mark in the strip", [] { setup().mulWin.value = 1; area().trigTimeMarkShow.value = 1; area().trigHorizPos.value = 100; },
         WIN_KIND_ICON},
    };
    for (const Shown& c : cases) {
        reset();
        // Taken after reset() and before the pass; show changes settings and leaves the buffers
        // alone.
        const std::vector<std::uint8_t> before = snapshot(c.kind);
        c.show();
        window_pass(c.kind);
        // Without this check an item that draws nothing would pass the comparison below.
        EXPECT_NE(snapshot(c.kind), before) << c.what << ": drawn";
        hide_all();
        setup().swapTrig = 0;
        // With all items hidden this pass has nothing to draw, so what changes on the buffer comes
        // from the restore.
        window_pass(c.kind);
        EXPECT_EQ(snapshot(c.kind), before) << c.what << ": the pixels under it are back";
    }
}

TEST_F(WaveAreaIcons, MovingAnItemLeavesNothingBehind)
{
    const std::vector<std::uint8_t> before = snapshot(WIN_KIND_SINGLE);
    area().xCursorShow.value = 1;
    area().trigLevelArrowShow.value = 1;
    area().trigLineShow.value = 1;
    // The time cursors start together on column 320 and part to columns 170 and 420, while the
    // level climbs from row 300 to row 130. The items overlap in the first step and lie apart
    // later. The comparison comes once, after the last step, so a pixel left behind by an earlier
    // step shows up too.
    for (int step = 0; step < 6; ++step) {
        area().xCursor1.value = 30000 * step;
        area().xCursor2.value = -20000 * step;
        area().trigLevelPos.value = 17 * step - 40;
        window_pass(WIN_KIND_SINGLE);
    }
    hide_all();
    window_pass(WIN_KIND_SINGLE);
    EXPECT_EQ(snapshot(WIN_KIND_SINGLE), before);
}

// The dual view draws the trigger arrow in window A and in window B: each
// window puts back its own pixels.
TEST_F(WaveAreaIcons, TheTwoWindowsOfTheDualViewKeepTheirOwnSaveUnders)
{
    setup().mulWin.value = 1;
    const std::vector<std::uint8_t> a = snapshot(WIN_KIND_A);
    const std::vector<std::uint8_t> b = snapshot(WIN_KIND_B);
    area().trigLevelArrowShow.value = 1;
    area().xCursorShow.value = 1;
    for (int level : {20, -35, 60}) {
        area().trigLevelPos.value = level;
        area().xCursor1.value = level * 1000;
        // The two passes alternate as in a running dual view. With one shared save-under, window
        // B's pass would overwrite what window A saved before A's next pass could put it back. The
        // same level also falls on different rows: 20 is row 62 in window A and row 115 in window
        // B.
        window_pass(WIN_KIND_A);
        window_pass(WIN_KIND_B);
    }
    hide_all();
    window_pass(WIN_KIND_A);
    window_pass(WIN_KIND_B);
    EXPECT_EQ(snapshot(WIN_KIND_A), a);
    EXPECT_EQ(snapshot(WIN_KIND_B), b);
}

TEST_F(WaveAreaIcons, TheTriggerArrowTakesTheSourceChannelsIcon)
{
    area().trigLevelArrowShow.value = 1;
    area().trigLevelPos.value = 0;
    setup().trigSrc.value = 1;
    window_pass(WIN_KIND_SINGLE);
    // Entry 4 is the trigger arrow. The pass writes its size and place into the table, so the
    // entry tells which channel's icon was taken.
    const WaveAreaIconBak& e = WBuff_IconEntry(WIN_KIND_SINGLE, 4);
    const IconSize ch2 = Get_IconXYLen(ICON_CH2_VERT_TRG);
    EXPECT_EQ(e.width, ch2.width);
    EXPECT_EQ(e.x, WINC_AREA_XLEN - ch2.width);
    EXPECT_EQ(e.y, 220 - (ch2.height >> 1));
    // A CH2-coloured pixel of the arrow is on the buffer.
    bool cyan = false;
    for (int y = e.y; y < e.y + e.height; ++y)
        for (int x = e.x; x < e.x + e.width; ++x) cyan |= WaveArea_MainDispBuf()[y * WAVE_BUF_PITCH + x] == 250;
    EXPECT_TRUE(cyan);
}

TEST_F(WaveAreaIcons, TheCopyBandCoversWhatTheOverlaysTouched)
{
    area().trigLevelArrowShow.value = 1;
    area().trigLevelPos.value = 90;  // row (110 - 90) * 2 = 40
    window_pass(WIN_KIND_SINGLE);
    // head and tail count data rows, and data row r covers buffer rows 2r - 1 and 2r. The band
    // begins at buffer row 199, far below the arrow near row 40, so head has to move up. For an
    // icon 9 rows high e.y is 36, and head may be 18 at most, as 2 * 18 - 1 = 35.
    WaveWinInfo band{100, 120, 0, WIN_KIND_SINGLE};
    WBuff_IconWidenBand(&band);
    const WaveAreaIconBak& e = WBuff_IconEntry(WIN_KIND_SINGLE, 4);
    EXPECT_LE(2 * band.head - 1, e.y);
    // The arrow lies above the band, so its lower end must not move.
    EXPECT_EQ(band.tail, 120);
    hide_all();
    window_pass(WIN_KIND_SINGLE);
    // A fresh band, since the first one is already widened. e refers to the table entry itself, so
    // the comparison relies on the hidden arrow keeping its last row there.
    WaveWinInfo after{100, 120, 0, WIN_KIND_SINGLE};
    WBuff_IconWidenBand(&after);
    EXPECT_LE(2 * after.head - 1, e.y) << "the restored rows are copied too";
}

// ---- marks --------------------------------------------------------------------------------------

TEST_F(WaveAreaIcons, MarksInTheStripAreClippedAtTheLeftEdge)
{
    setup().mulWin.value = 1;
    WaveArea_SetWinBufPoint(WIN_KIND_ICON);
    Mark_SetClr(0);
    // Mark_SetClr toggles: the first call at a position sets a mark, and the same call further
    // down removes it.
    Mark_SetClr(300);
    const WaveWinInfo strip{0, 15, 0, WIN_KIND_ICON};
    WBuff_DrawMarkPointOnBkgnd(&strip);
    const IconSize m = Get_IconXYLen(ICON_MARK_ARROW);
    const std::uint8_t* b = WaveArea_IconBuf();
    // Looks for non-zero pixels. The strip starts full of the fixture's pattern, which has no
    // zero, so the expected empty ranges also require the draw call to clear the rows before it
    // places the marks.
    auto drawn_in = [&](int x0, int x1) {
        for (int y = 0; y < m.height; ++y)
            for (int x = std::max(x0, 0); x <= x1; ++x)
                if (b[y * WAVE_BUF_PITCH + x] != 0) return true;
        return false;
    };
    // The mark is centred on column 0, so its left part falls outside the buffer. For a width of 9
    // the columns left to search are 0 to 9 - 4 - 1 = 4.
    EXPECT_TRUE(drawn_in(0, m.width - (m.width >> 1) - 1)) << "the right part of the mark at 0";
    EXPECT_TRUE(drawn_in(300 - (m.width >> 1), 300 + (m.width >> 1)));
    EXPECT_FALSE(drawn_in(100, 250));
    Mark_SetClr(300);
    WBuff_DrawMarkPointOnBkgnd(&strip);
    EXPECT_FALSE(drawn_in(300 - (m.width >> 1), 300 + (m.width >> 1))) << "a removed mark leaves nothing";
}

TEST_F(WaveAreaIcons, MarksInWindowBLeaveTheCallersRecordAndGoWithoutTrace)
{
    setup().mulWin.value = 1;
    WaveArea_SetWinBufPoint(WIN_KIND_B);
    // The background is set to zero because the rows of the band are refilled from it. The
    // fixture's pattern in the display buffer contains the value 23 as well, and without the
    // refill the final count could not drop to 0.
    std::memset(WaveArea_MinorBkgndBuf(), 0, WAVE_MINOR_ROWS * WAVE_BUF_PITCH);
    const WaveWinInfo win{10, 260, 0, WIN_KIND_B};
    Mark_SetClr(320);
    WBuff_DrawMarkPointOnBkgnd(&win);
    EXPECT_EQ(win.head, 10);
    EXPECT_EQ(win.tail, 260);
    // The draw has to use up the change it has just shown, so that no pending one is left
    // afterwards.
    EXPECT_EQ(CheckMarkChangeFlag(), 0);
    // Counts pixels of value 23 in rows 10 to 25, the top of the window where the marks stand. It
    // reads the display buffer afresh on each call, so it serves both before and after the
    // removal.
    auto mark_pixels = [] {
        int n = 0;
        for (int y = 10; y < 26; ++y)
            for (int x = 0; x < WINC_AREA_XLEN; ++x) n += WaveArea_MinorDispBuf()[y * WAVE_BUF_PITCH + x] == 23;
        return n;
    };
    EXPECT_GT(mark_pixels(), 0);
    Mark_SetClr(320);
    WBuff_DrawMarkPointOnBkgnd(&win);
    EXPECT_EQ(mark_pixels(), 0);
}

}  // namespace
