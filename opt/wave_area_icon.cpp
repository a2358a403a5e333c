/*
 * Puts cursors, trigger marks, frames and texts over the wave display buffer, and takes them off
 * again by writing back the pixels saved beneath them. A pass for one window kind starts with
 * WBuff_RecoverPrevIconSpace, which removes the last items; plan() then sizes, places and stores
 * the new ones, and WBuff_WaveIconOpt draws them. WBuff_WaveIconStore can do the storing earlier
 * in the pass. Each window kind has its own KindTable, while icon copies, line patterns and text
 * copies are shared. MWave_InitIconBakBuf must run before any pass, as it ties the entries to
 * their save buffers.
 */
#include "opt/wave_area_icon.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "disp/icon.h"
#include "disp/msg_disp.h"
#include "disp/other_show_event.h"
#include "init/dso.h"
#include "opt/mark.h"
#include "opt/mult_win.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_grid.h"

namespace {

// A pixel of this value in an image is skipped when drawing, so what lies beneath stays visible.
constexpr std::uint8_t kTransparent = 255;
constexpr std::uint8_t kTrigLineColour = 30;
constexpr std::uint8_t kCursorColour = 135;
constexpr std::uint8_t kFrameColour = 17;
constexpr int kLineBytes = 800;
constexpr int kFrameWidth = 5;
constexpr int kFrameHeight = 124;
constexpr int kSquareBytes = 200;

// The overlay entries, each named by the save buffer it owns.
enum IconBakEntry : int {
    // The order is also the index into kBytes, kOffset, kIcon and the arrays of KindTable, so a
    // new name needs its size inserted at the same place in kBytes. For example XCursorLineS is 10
    // and its size is the first of the second row.
    XCursorS, XCursorE, YCursorS, YCursorE, VArrow, HArrow, TrigTimeArrow, Msg, RefA, RefB,
    XCursorLineS, XCursorLineE, YCursorLineS, YCursorLineE, AutoSet, SlopeTrigV1, SlopeTrigV2, SlopeTrigLine1,
    SlopeTrigLine2, TrigLine, WinATime, WinBTime, Mark, MinorFL, MinorFR, WinAXCursorS, WinAXCursorE, WinBXCursorS,
    WinBXCursorE, WinAYCursorS, WinAYCursorE, WinBYCursorS, WinBYCursorE, WinAXCursorLineS, WinAXCursorLineE,
    WinBXCursorLineS, WinBXCursorLineE, WinAYCursorLineS, WinAYCursorLineE, WinBYCursorLineS, WinBYCursorLineE,
    WinASlopeTrigV1, WinASlopeTrigV2, WinASlopeTrigLine1, WinASlopeTrigLine2, WinBSlopeTrigV1, WinBSlopeTrigV2,
    WinBSlopeTrigLine1, WinBSlopeTrigLine2, VArrow_SwapCh1, VArrow_SwapCh2, TrigLine_SwapCh1, TrigLine_SwapCh2
};
static_assert(TrigLine_SwapCh2 + 1 == WAVE_ICON_BAK_CNT, "one name per overlay entry");
constexpr int kNoEntry = -1;  // an item drawn without this part in a window kind

// Save buffer bytes of each entry: at least width x height of its item at the
// widest wave area (769 columns); the two tracking squares last.
constexpr std::array<int, WAVE_ICON_ENTRY_CNT> kBytes = {
    600, 600, 600, 600, 600, 2000, 600, 13000, 4800, 4800,  // 0..9: marks, arrow, texts
    600, 600, 800, 800, 20000, 600, 600, 800, 800, 800,     // 10..19
    600, 600, 800, 2000, 2000, 600, 600, 600, 600, 600,     // 20..29
    600, 600, 600, 600, 600, 600, 600, 800, 800, 800,       // 30..39
    800, 600, 600, 800, 800, 600, 600, 800, 800, 600,       // 40..49
    600, 800, 800,                                          // 50..52
    kSquareBytes, kSquareBytes};

constexpr int total_bytes()
{
    int n = 0;
    for (int b : kBytes) n += b;
    return n;
}
constexpr int kTotalBytes = total_bytes();

// Running sum of kBytes, so the entries lie back to back in one array. XCursorS starts at 0,
// YCursorS at 1200, HArrow at 3000 and Msg at 3000 + 2000 + 600 = 5600.
constexpr std::array<int, WAVE_ICON_ENTRY_CNT> offsets()
{
    std::array<int, WAVE_ICON_ENTRY_CNT> o{};
    int n = 0;
    for (std::size_t k = 0; k < o.size(); ++k) {
        o[k] = n;
        n += kBytes[k];
    }
    return o;
}
constexpr std::array<int, WAVE_ICON_ENTRY_CNT> kOffset = offsets();

// The icon of each icon entry (0: a line, frame, text or square entry).
constexpr std::array<int, WAVE_ICON_ENTRY_CNT> icon_table()
{
    // Entries left at 0 are not icons, and vertical_item relies on that to choose between an icon
    // and a line pattern.
    std::array<int, WAVE_ICON_ENTRY_CNT> t{};
    t[XCursorS] = ICON_HORI_S, t[XCursorE] = ICON_HOIR_E, t[YCursorS] = ICON_VERT_S, t[YCursorE] = ICON_VERT_E;
    // The icon given here for VArrow is only a default: plan() passes icon4 in its place,
    // following the trigger source.
    t[VArrow] = ICON_CH1_VERT_TRG, t[TrigTimeArrow] = ICON_SMOOTH_BLOCK_SHOW;
    t[SlopeTrigV1] = ICON_WIN_V1, t[SlopeTrigV2] = ICON_WIN_V2, t[WinATime] = ICON_WIN_A_TIME;
    t[WinBTime] = ICON_WIN_A_TIME, t[Mark] = ICON_MARK_ARROW;
    t[WinAXCursorS] = ICON_HORI_S, t[WinAXCursorE] = ICON_HOIR_E, t[WinBXCursorS] = ICON_HORI_S;
    t[WinBXCursorE] = ICON_HOIR_E;
    t[WinAYCursorS] = ICON_VERT_S, t[WinAYCursorE] = ICON_VERT_E, t[WinBYCursorS] = ICON_VERT_S;
    t[WinBYCursorE] = ICON_VERT_E;
    t[WinASlopeTrigV1] = ICON_WIN_V1, t[WinASlopeTrigV2] = ICON_WIN_V2, t[WinBSlopeTrigV1] = ICON_WIN_V1;
    t[WinBSlopeTrigV2] = ICON_WIN_V2;
    t[VArrow_SwapCh1] = ICON_CH1_VERT_TRG, t[VArrow_SwapCh2] = ICON_CH2_VERT_TRG;
    return t;
}
constexpr std::array<int, WAVE_ICON_ENTRY_CNT> kIcon = icon_table();

// One window kind's entries, their save buffers and what was stored last pass.
struct KindTable {
    std::array<WaveAreaIconBak, WAVE_ICON_ENTRY_CNT> entry{};
    // True from the moment an entry's background is stored until it is restored or dropped. It
    // also keeps an entry from being stored twice in a pass.
    std::array<bool, WAVE_ICON_ENTRY_CNT> saved{};
    std::array<std::uint8_t, kTotalBytes> bytes{};
    std::array<int, WAVE_ICON_ENTRY_CNT> order{};  // entries stored last pass, in store order
    // Number of valid places in order. A value other than 0 also tells the store and draw calls
    // that this pass is already planned.
    int stored = 0;
    int icon4 = ICON_CH1_VERT_TRG;  // the trigger arrow's icon, kept for other sources
    int rowMin = 1 << 20;            // buffer rows restored or drawn this pass
    int rowMax = -1;
};
// Indexed by window kind, 0 to 3. The entries hold spans into the bytes of their own table, so a
// table must not be copied or moved after set-up.
std::array<KindTable, 4> s_aWaveAreaIconBak{};

// Images copied at every store (icons may be mapped again, texts redrawn).
std::array<std::uint8_t, kTotalBytes> m_imageCopy{};

// The line and frame images.
std::array<std::uint8_t, kLineBytes> m_TrigLineBuf{};
std::array<std::uint8_t, kLineBytes> m_SwapTrigLineBuf{};
std::array<std::uint8_t, kLineBytes> m_CursorXLineBuf{};
std::array<std::uint8_t, kLineBytes> m_CursorYLineBuf{};
std::array<std::uint8_t, kLineBytes> m_SlopeLineBuf{};
std::array<std::uint8_t, kFrameWidth * kFrameHeight> m_MinorWinFrameLeft{};
std::array<std::uint8_t, kFrameWidth * kFrameHeight> m_MinorWinFrameRigth{};
// What the line patterns were built for.
struct LineKey {
    // The start values of -1 match no real size, so the first comparison fails and the patterns
    // get built.
    int xlen = -1, hiHori = -1, wVert = -1, wSlope = -1;
    bool operator==(const LineKey&) const = default;
};
LineKey m_lineKey{};

// The overlay icons, copied at set-up: the display pass never reads the icon
// mappings, which are replaced around video playback.
struct CachedIcon {
    int id = 0;
    IconSize size{};
    std::array<std::uint8_t, 800> pixels{};
};
constexpr std::array<int, 11> kOverlayIcons = {ICON_CH1_VERT_TRG, ICON_CH2_VERT_TRG, ICON_VERT_S, ICON_VERT_E,
                                               ICON_HORI_S, ICON_HOIR_E, ICON_SMOOTH_BLOCK_SHOW, ICON_WIN_V1,
                                               ICON_WIN_V2, ICON_MARK_ARROW, ICON_WIN_A_TIME};
std::array<CachedIcon, kOverlayIcons.size()> m_icons{};

// An icon whose copy came back without a width counts as missing, so callers need only test for
// null.
const CachedIcon* cached(int id)
{
    for (const CachedIcon& c : m_icons)
        if (c.id == id && c.size.width > 0) return &c;
    return nullptr;
}

KindTable& table(int kind) { return s_aWaveAreaIconBak[static_cast<std::size_t>(kind)]; }

std::span<std::uint8_t> save_span(KindTable& t, int k)
{
    return {t.bytes.data() + kOffset[static_cast<std::size_t>(k)], static_cast<std::size_t>(kBytes[static_cast<std::size_t>(k)])};
}
// Uses the same offsets as the save buffers, but there is one set for the four window kinds: a
// text taken for one window overwrites the copy taken for another.
std::uint8_t* image_slot(int k) { return m_imageCopy.data() + kOffset[static_cast<std::size_t>(k)]; }

int rd(const DataItem& item) { return Dso_LoadWord(item.value); }
int rdw(const std::int32_t& word) { return Dso_LoadWord(word); }

int buffer_rows() { return WaveArea_BufRows(WBuff_DispBuf()); }

// Builds the dash patterns and the two frame images, and returns at once while the sizes they
// depend on are unchanged. That makes it cheap enough to call at the start of every store and
// draw.
void build_lines()
{
    const LineKey key{WINC_AREA_XLEN, WBuff_OverlayIconSize(ICON_HORI_S).height, WBuff_OverlayIconSize(ICON_VERT_S).width,
                      WBuff_OverlayIconSize(ICON_WIN_V1).width};
    if (key == m_lineKey) return;
    m_lineKey = key;
    // The gaps between dashes stay 0, which is not kTransparent, so WBuff_DrawIcon paints them too
    // instead of letting the wave show through.
    for (auto* b : {&m_TrigLineBuf, &m_SwapTrigLineBuf, &m_CursorXLineBuf, &m_CursorYLineBuf, &m_SlopeLineBuf}) b->fill(0);
    // A dash of 8 pixels every 17, with an optional single dot between dashes: columns 0 to 7 and
    // 12 are coloured, then 17 to 24 and 29. The last dash may start at or before the given end
    // and run past it, so each write is checked against kLineBytes.
    auto dash = [](std::array<std::uint8_t, kLineBytes>& b, int last, std::uint8_t c, bool dot) {
        for (int s = 0; s <= last; s += 17) {
            for (int i = 0; i <= 7 && s + i < kLineBytes; ++i) b[static_cast<std::size_t>(s + i)] = c;
            if (dot && s + 12 < kLineBytes) b[static_cast<std::size_t>(s + 12)] = c;
        }
    };
    dash(m_TrigLineBuf, key.xlen, kTrigLineColour, true);
    dash(m_SwapTrigLineBuf, key.xlen, kTrigLineColour, true);
    dash(m_CursorYLineBuf, key.xlen - key.wVert, kCursorColour, false);
    dash(m_SlopeLineBuf, key.xlen - key.wSlope, kTrigLineColour, true);
    // The vertical pattern has 10 coloured pixels in every 18. It is stored as a plain run of
    // bytes and becomes a column because line_geometry gives it a width of 1. Shorter columns use
    // the start of the same run.
    for (int s = 0; s <= 420 - key.hiHori; s += 18)
        for (int i = 0; i <= 9 && s + i < kLineBytes; ++i) m_CursorXLineBuf[static_cast<std::size_t>(s + i)] = kCursorColour;
    for (int r = 0; r < kFrameHeight; ++r)
        for (int c = 0; c < kFrameWidth; ++c) {
            // Rows 0, 1, 122 and 123 are solid. Between them the left image colours columns 0 and
            // 1 and the right image columns 3 and 4, so the two form a pair of facing brackets
            // with a transparent inside.
            const bool edgeRow = r <= 1 || r >= kFrameHeight - 2;
            const std::size_t i = static_cast<std::size_t>(r * kFrameWidth + c);
            m_MinorWinFrameLeft[i] = (edgeRow || c <= 1) ? kFrameColour : kTransparent;
            m_MinorWinFrameRigth[i] = (edgeRow || c >= 3) ? kFrameColour : kTransparent;
        }
}

// The image and size of a line or frame entry; false for other entries.
bool line_geometry(int k, WaveAreaIconBak* e)
{
    const int xlen = WINC_AREA_XLEN;
    auto row = [&](const std::array<std::uint8_t, kLineBytes>& b, int w) {
        e->image = b.data(), e->width = w, e->height = 1;
    };
    // With a width of 1, row r of the item reads byte r of the pattern.
    auto column = [&](int h) { e->image = m_CursorXLineBuf.data(), e->width = 1, e->height = h; };
    switch (k) {
    // The mark icon's height is taken off, so mark and line together cover 421 rows. With an icon
    // 16 rows high the line would be 405 rows. Window B does the same with 251.
    case XCursorLineS: column(421 - WBuff_OverlayIconSize(ICON_HORI_S).height); return true;
    case XCursorLineE: column(421 - WBuff_OverlayIconSize(ICON_HOIR_E).height); return true;
    // The cursor marks of window A are drawn in the strip, so here the line has the full 125 rows
    // with nothing taken off for an icon.
    case WinAXCursorLineS: case WinAXCursorLineE: column(125); return true;
    case WinBXCursorLineS: column(251 - WBuff_OverlayIconSize(ICON_HORI_S).height); return true;
    case WinBXCursorLineE: column(251 - WBuff_OverlayIconSize(ICON_HOIR_E).height); return true;
    case YCursorLineS: case YCursorLineE: case WinAYCursorLineS: case WinAYCursorLineE: case WinBYCursorLineS:
    case WinBYCursorLineE:
        row(m_CursorYLineBuf, xlen - WBuff_OverlayIconSize(ICON_VERT_S).width);
        return true;
    case SlopeTrigLine1: case SlopeTrigLine2: case WinASlopeTrigLine1: case WinBSlopeTrigLine1:
        row(m_SlopeLineBuf, xlen - WBuff_OverlayIconSize(ICON_WIN_V1).width);
        return true;
    case WinASlopeTrigLine2: case WinBSlopeTrigLine2:
        row(m_SlopeLineBuf, xlen - WBuff_OverlayIconSize(ICON_WIN_V2).width);
        return true;
    case TrigLine: row(m_TrigLineBuf, xlen); return true;
    case TrigLine_SwapCh1: case TrigLine_SwapCh2: row(m_SwapTrigLineBuf, xlen); return true;
    case MinorFL: e->image = m_MinorWinFrameLeft.data(), e->width = kFrameWidth, e->height = kFrameHeight; return true;
    case MinorFR: e->image = m_MinorWinFrameRigth.data(), e->width = kFrameWidth, e->height = kFrameHeight; return true;
    default: return false;
    }
}

struct TextCopy {
    std::uint8_t* out;
    int capacity;
    int width;
    int height;
    bool requireShown;
};

// Callback that copies the text's pixels out, so the entry does not depend on the item after the
// call returns. Width and height are cleared first and set only after a complete copy, so a width
// of 0 means that nothing was taken.
void copy_text(const WaveAreaTextItem& item, void* context)
{
    auto* c = static_cast<TextCopy*>(context);
    c->width = c->height = 0;
    if (item.pixels == nullptr || item.width <= 0 || item.height <= 0) return;
    if (c->requireShown && item.shown == 0) return;
    if (item.width * item.height > c->capacity) return;  // a text larger than its buffer is not drawn
    std::memcpy(c->out, item.pixels, static_cast<std::size_t>(item.width * item.height));
    c->width = item.width;
    c->height = item.height;
}

// Entry k takes the text item's pixels and size; false when there is none to draw.
bool take_text(int k, WaveAreaIconBak* e)
{
    // The copy goes to the entry's own slot, and its capacity equals the entry's save buffer size,
    // so a text that is accepted here also fits when its background is stored.
    TextCopy c{image_slot(k), kBytes[static_cast<std::size_t>(k)], 0, 0, true};
    switch (k) {
    case HArrow: TextInfo_WithOverlayItem(TextInfo_TrigTime2DispPro(), copy_text, &c); break;
    case Msg: MsgShow_WithItem(copy_text, &c); break;
    case RefA: TextInfo_WithOverlayItem(TextInfo_RefA2DispPro(), copy_text, &c); break;
    case RefB: TextInfo_WithOverlayItem(TextInfo_RefB2DispPro(), copy_text, &c); break;
    case AutoSet: TextInfo_WithOverlayItem(TextInfo_AutosetText2DispPro(), copy_text, &c); break;
    default: return false;
    }
    e->image = image_slot(k);
    e->width = c.width;
    e->height = c.height;
    // The callback leaves the width at 0 for a hidden, empty or oversized text, and the caller
    // then skips the item.
    return c.width > 0;
}

// Entry k takes its icon's size and pixels; false for an icon that is missing
// or larger than the entry's buffer.
bool take_icon(int k, int iconId, WaveAreaIconBak* e)
{
    const CachedIcon* icon = cached(iconId);
    const int bytes = icon ? icon->size.width * icon->size.height : 0;
    if (icon == nullptr || bytes > kBytes[static_cast<std::size_t>(k)]) {
        e->width = e->height = 0;
        e->image = nullptr;
        return false;
    }
    // The image points straight into the icon cache, with no copy per entry. It stays valid
    // because m_icons is static and is filled only at set-up.
    e->image = icon->pixels.data();
    e->width = icon->size.width;
    e->height = icon->size.height;
    return true;
}

// Widens the pass's row range by an item, limited to the rows of the buffer. An item at y = -3
// with height 10 adds rows 0 to 6; one wholly outside adds nothing.
void touch_rows(KindTable& t, int y, int h)
{
    const int first = std::max(y, 0);
    const int last = std::min(y + h - 1, buffer_rows() - 1);
    if (first > last) return;
    t.rowMin = std::min(t.rowMin, first);
    t.rowMax = std::max(t.rowMax, last);
}

// Column and row ranges of the entry inside the current buffer.
struct Clip {
    // Both ends are inclusive, so an item of width 0 gives c1 = c0 - 1 and counts as empty.
    int c0, c1, r0, r1;
    bool empty() const { return c0 > c1 || r0 > r1; }
};
Clip clip_of(const WaveAreaIconBak& e)
{
    // An item at x = -3 with width 9 keeps columns 0 to 5. Callers subtract e.x and e.y again to
    // find the matching place in the image or save buffer.
    return {std::max(e.x, 0), std::min(e.x + e.width - 1, WAVE_BUF_ROW_LEN - 1), std::max(e.y, 0),
            std::min(e.y + e.height - 1, buffer_rows() - 1)};
}

// ---- the items of a pass -------------------------------------------------------------------

struct Pass {
    KindTable* t;
    int kind;
    const WaveAreaIcon* icons;
};

// Saves the background of a placed entry and appends it to the drawing order. An entry that
// WBuff_StoreIcon refuses, for its size or because it lies wholly outside the buffer, is left out
// of the order and so is neither drawn nor restored.
void add(Pass& p, int k)
{
    if (p.t->saved[static_cast<std::size_t>(k)]) return;  // one place per entry and pass
    if (WBuff_StoreIcon(&p.t->entry[static_cast<std::size_t>(k)]) == 0) return;
    p.t->saved[static_cast<std::size_t>(k)] = true;
    // The test of saved above lets each entry in once, so stored cannot run past the end of order.
    p.t->order[static_cast<std::size_t>(p.t->stored++)] = k;
}

WaveAreaIconBak& E(Pass& p, int k) { return p.t->entry[static_cast<std::size_t>(k)]; }

// An iconId of 0 means the icon from kIcon. Size and image must be set before the position is
// calculated, which is why every caller prepares first.
bool prepare_icon(Pass& p, int k, int iconId = 0) { return take_icon(k, iconId != 0 ? iconId : kIcon[static_cast<std::size_t>(k)], &E(p, k)); }
bool prepare_line(Pass& p, int k) { return line_geometry(k, &E(p, k)); }

// Places and stores up to two marks and two lines for a pair of time cursors. A part given as
// kNoEntry is skipped, which is how the strip gets marks without lines and window A lines without
// marks.
void time_cursors(Pass& p, int mark1, int mark2, int line1, int line2, int pos1, int pos2)
{
    const int kind = p.kind;
    if (mark1 != kNoEntry && prepare_icon(p, mark1)) {
        WBuff_CalIconPosXCursor(&E(p, mark1), pos1, 0, kind);
        add(p, mark1);
    }
    if (mark2 != kNoEntry && prepare_icon(p, mark2)) {
        WBuff_CalIconPosXCursor(&E(p, mark2), pos2, 0, kind);
        add(p, mark2);
    }
    if (line1 != kNoEntry && prepare_line(p, line1)) {
        WBuff_CalIconPosXCursorLine(&E(p, line1), pos1, 0, kind);
        add(p, line1);
    }
    if (line2 != kNoEntry && prepare_line(p, line2)) {
        WBuff_CalIconPosXCursorLine(&E(p, line2), pos2, 0, kind);
        add(p, line2);
    }
}

// The same scheme as time_cursors for the horizontal cursors, with the vertical position as input.
void voltage_cursors(Pass& p, int mark1, int mark2, int line1, int line2, int v1, int v2)
{
    const int kind = p.kind;
    if (mark1 != kNoEntry && prepare_icon(p, mark1)) {
        WBuff_CalIconPosYCursor(&E(p, mark1), v1, 0, kind);
        add(p, mark1);
    }
    if (mark2 != kNoEntry && prepare_icon(p, mark2)) {
        WBuff_CalIconPosYCursor(&E(p, mark2), v2, 0, kind);
        add(p, mark2);
    }
    if (line1 != kNoEntry && prepare_line(p, line1)) {
        WBuff_CalIconPosYCursorLine(&E(p, line1), v1, 0, kind);
        add(p, line1);
    }
    if (line2 != kNoEntry && prepare_line(p, line2)) {
        WBuff_CalIconPosYCursorLine(&E(p, line2), v2, 0, kind);
        add(p, line2);
    }
}

// Centres a square on the crossing of two lines by taking x from one entry and y from the other.
// Lines at x = 100 and y = 60 with r = 5 give a square at 95, 55 with sides of 11. Both entries
// must already have been placed.
void square_entry(Pass& p, int k, int xEntry, int yEntry, int r)
{
    WaveAreaIconBak& e = E(p, k);
    e.x = E(p, xEntry).x - r;
    e.y = E(p, yEntry).y - r;
    e.width = e.height = 2 * r + 1;
    // The square has no image: WBuff_WaveIconOpt recognises the two square entries and draws their
    // outline itself. The whole rectangle is still saved by add().
    e.image = nullptr;
    add(p, k);
}

void vertical_item(Pass& p, int k, int v, bool arrow, int iconId = 0)
{
    // The kIcon value of the entry decides whether it is an icon or a line, while the arrow flag
    // decides only how it is positioned.
    const bool ok = kIcon[static_cast<std::size_t>(k)] != 0 ? prepare_icon(p, k, iconId) : prepare_line(p, k);
    if (!ok) return;
    if (arrow) WBuff_CalIconPosTrigVoltArrow(&E(p, k), v, 0, p.kind);
    else WBuff_CalIconPosTrigLine(&E(p, k), v, 0, p.kind);
    add(p, k);
}

void slope_mark(Pass& p, int k, int v)
{
    if (!prepare_icon(p, k)) return;
    WBuff_CalIconPosYCursor(&E(p, k), v, 0, p.kind);
    add(p, k);
}

void slope_line(Pass& p, int k, int v)
{
    if (!prepare_line(p, k)) return;
    WBuff_CalIconPosYCursorLine(&E(p, k), v, 0, p.kind);
    add(p, k);
}

// Positions and stores every item of the window in drawing order.
void plan(Pass& p)
{
    // The order of the blocks below is the drawing order, so a later item covers an earlier one
    // where they overlap. Nothing is drawn here; saving the backgrounds first keeps one item's
    // pixels out of another item's save buffer.
    const WaveAreaIcon& w = *p.icons;
    const int kind = p.kind;
    const int format = GetWaveDispMode();
    const bool yt = format == 0;
    const bool dual = Dso_CheckIsDoubleWin() != 0;
    // False only for a double window in display mode 2. The strip and window A then go without
    // cursors, while window B still gets its own.
    const bool noFft = !(dual && format == 2);
    const bool swap = Dso_CheckIsSwapTrig() != 0;
    const bool strip = kind == WIN_KIND_ICON, a = kind == WIN_KIND_A, b = kind == WIN_KIND_B,
               single = kind == WIN_KIND_SINGLE;

    if (a && rd(w.zoomFrameShow) == 1) {
        float left = 0.0f, right = 0.0f;
        GetMinorWinFramePos(&left, 0);
        GetMinorWinFramePos(&right, 1);
        if (prepare_line(p, MinorFL)) {
            WBuff_CalIconMinorWinFrame(&E(p, MinorFL), left, 0, 0);
            add(p, MinorFL);
        }
        if (prepare_line(p, MinorFR)) {
            WBuff_CalIconMinorWinFrame(&E(p, MinorFR), right, 0, 1);
            add(p, MinorFR);
        }
    }
    const int x1 = rd(w.xCursor1), x2 = rd(w.xCursor2);
    // The strip and window A use the same entry names for their parts, but each works in its own
    // KindTable, so the saved backgrounds do not mix.
    if (rd(w.xCursorShow) == 1) {
        if (strip && noFft) time_cursors(p, WinAXCursorS, WinAXCursorE, kNoEntry, kNoEntry, x1, x2);
        else if (a && noFft) time_cursors(p, kNoEntry, kNoEntry, WinAXCursorLineS, WinAXCursorLineE, x1, x2);
        else if (b) time_cursors(p, WinBXCursorS, WinBXCursorE, WinBXCursorLineS, WinBXCursorLineE, x1, x2);
        else if (single) time_cursors(p, XCursorS, XCursorE, XCursorLineS, XCursorLineE, x1, x2);
    }
    const int y1 = rd(w.yCursor1), y2 = rd(w.yCursor2);
    if (rd(w.yCursorShow) == 1) {
        if (a && noFft) voltage_cursors(p, WinAYCursorS, WinAYCursorE, WinAYCursorLineS, WinAYCursorLineE, y1, y2);
        else if (b) voltage_cursors(p, WinBYCursorS, WinBYCursorE, WinBYCursorLineS, WinBYCursorLineE, y1, y2);
        else if (single) voltage_cursors(p, YCursorS, YCursorE, YCursorLineS, YCursorLineE, y1, y2);
    }
    // Tracking cursors reuse the entries of the ordinary cursors and show their vertical positions
    // as lines without marks, hence the kNoEntry pair.
    if (rd(w.trackCursorShow) == 1) {
        const int tx1 = rd(w.trackCursorX1), tx2 = rd(w.trackCursorX2);
        const int ty1 = rd(w.trackCursorY1), ty2 = rd(w.trackCursorY2);
        if (strip && noFft) {
            time_cursors(p, WinAXCursorS, WinAXCursorE, kNoEntry, kNoEntry, tx1, tx2);
        } else if (a && noFft) {
            time_cursors(p, kNoEntry, kNoEntry, WinAXCursorLineS, WinAXCursorLineE, tx1, tx2);
        } else if (b || single) {
            const int line1 = b ? WinBXCursorLineS : XCursorLineS, line2 = b ? WinBXCursorLineE : XCursorLineE;
            const int vline1 = b ? WinBYCursorLineS : YCursorLineS, vline2 = b ? WinBYCursorLineE : YCursorLineE;
            time_cursors(p, b ? WinBXCursorS : XCursorS, b ? WinBXCursorE : XCursorE, line1, line2, tx1, tx2);
            voltage_cursors(p, kNoEntry, kNoEntry, vline1, vline2, ty1, ty2);
            // The squares have sides of 9 in window B and 11 in the single window. The larger
            // needs 121 bytes, which fits in kSquareBytes.
            const int r = b ? 4 : 5;
            const auto& saved = p.t->saved;
            // A square is placed from the x and y of its two lines. If either line was not stored
            // in this pass there is no visible crossing to mark, so the square is left out.
            if (saved[static_cast<std::size_t>(line1)] && saved[static_cast<std::size_t>(vline1)])
                square_entry(p, WAVE_ICON_SQUARE1, line1, vline1, r);
            if (saved[static_cast<std::size_t>(line2)] && saved[static_cast<std::size_t>(vline2)])
                square_entry(p, WAVE_ICON_SQUARE2, line2, vline2, r);
        }
    }
    // Window A shows the slope items in any display mode, window B and the single window only in
    // mode 0. The strip has none.
    const bool slopeHere = a || ((b || single) && yt);
    if (slopeHere && rd(w.slopeCursorShow) == 1) {
        slope_line(p, a ? WinASlopeTrigLine1 : b ? WinBSlopeTrigLine1 : SlopeTrigLine1, rd(w.slopeTrigPos1));
        slope_line(p, a ? WinASlopeTrigLine2 : b ? WinBSlopeTrigLine2 : SlopeTrigLine2, rd(w.slopeTrigPos2));
    }
    if (slopeHere && rd(w.slopeV1Show) == 1)
        slope_mark(p, a ? WinASlopeTrigV1 : b ? WinBSlopeTrigV1 : SlopeTrigV1, rd(w.slopeV1Pos));
    if (slopeHere && rd(w.slopeV2Show) == 1)
        slope_mark(p, a ? WinASlopeTrigV2 : b ? WinBSlopeTrigV2 : SlopeTrigV2, rd(w.slopeV2Pos));

    if (rd(w.trigTimeMarkShow) == 1) {
        const int pos = rd(w.trigHorizPos);
        if (strip || (b && Dso_CheckIsDoubleWinYTMode())) {
            const int k = strip ? WinATime : WinBTime;
            if (prepare_icon(p, k)) {
                WBuff_CalIconPosTrigTimeAddrText(&E(p, k), pos, 0, kind);
                add(p, k);
            }
        } else if (b || single) {
            // The text is placed before the arrow because the arrow's position depends on the text
            // height. Without a text the height stays 0 and the arrow is still drawn.
            int textHeight = 0;
            if (take_text(HArrow, &E(p, HArrow))) {
                WBuff_CalIconPosTrigTimeAddrText(&E(p, HArrow), pos, 0, kind);
                textHeight = E(p, HArrow).height;
                add(p, HArrow);
            }
            if (prepare_icon(p, TrigTimeArrow)) {
                WBuff_CalIconPosTrigAddrArrow(&E(p, TrigTimeArrow), pos, 0, textHeight);
                add(p, TrigTimeArrow);
            }
        }
    }
    const bool levelHere = a || ((b || single) && yt);
    if (!swap && levelHere && rd(w.trigLineShow) == 1) vertical_item(p, TrigLine, rd(w.trigLevelPos), false);
    // With the swap trigger each channel has its own level line and arrow, and the common ones are
    // left out. These depend only on their show flags and are not limited by display mode.
    if (swap && !strip) {
        if (rd(w.swapLineCh1Show) == 1) vertical_item(p, TrigLine_SwapCh1, rd(w.swapTrigPosCh1), false);
        if (rd(w.swapLineCh2Show) == 1) vertical_item(p, TrigLine_SwapCh2, rd(w.swapTrigPosCh2), false);
    }
    if (!swap && levelHere && rd(w.trigLevelArrowShow) == 1) {
        const int src = rd(get_dso_address()->trigSrc);
        // For a source other than 0 or 1 the icon from the last such source stays. Each window
        // kind remembers its own, starting with channel 1.
        if (src == 0) p.t->icon4 = ICON_CH1_VERT_TRG;
        else if (src == 1) p.t->icon4 = ICON_CH2_VERT_TRG;
        vertical_item(p, VArrow, rd(w.trigLevelPos), true, p.t->icon4);
    }
    if (swap && !strip) {
        if (rd(w.swapArrowCh1Show) == 1) vertical_item(p, VArrow_SwapCh1, rd(w.swapTrigPosCh1), true);
        if (rd(w.swapArrowCh2Show) == 1) vertical_item(p, VArrow_SwapCh2, rd(w.swapTrigPosCh2), true);
    }
    // The text is fetched only when its flag is set, because the conditions are tested from left
    // to right.
    if ((b || single) && rdw(w.msgShow) == 1 && take_text(Msg, &E(p, Msg))) {
        WBuff_CalIconMsgText(&E(p, Msg), &w, kind);
        add(p, Msg);
    }
    if (single && rdw(w.autoSetText) == 1 && take_text(AutoSet, &E(p, AutoSet))) {
        WBuff_CalIconAutosetText(&E(p, AutoSet));
        add(p, AutoSet);
    }
    if (single && rdw(w.refAText) == 1 && take_text(RefA, &E(p, RefA))) {
        WBuff_CalIconRefAText(&E(p, RefA));
        add(p, RefA);
    }
    if (single && rdw(w.refBText) == 1 && take_text(RefB, &E(p, RefB))) {
        WBuff_CalIconRefBText(&E(p, RefB));
        add(p, RefB);
    }
}

// Draws just the outline, one pixel wide, and checks each pixel against the buffer, so a square at
// the edge is cut off rather than moved.
void draw_square(const WaveAreaIconBak& e)
{
    const int rows = buffer_rows();
    auto put = [&](int x, int y) {
        // Inside the item's rectangle, which the chunk masks take whole.
        if (x >= 0 && x < WAVE_BUF_ROW_LEN && y >= 0 && y < rows) WaveArea_Row(WBuff_TrackedDispBuf(), y)[x] = kCursorColour;
    };
    const int last = e.width - 1;
    for (int i = 0; i <= last; ++i) {
        put(e.x + i, e.y);
        put(e.x + i, e.y + last);
        put(e.x, e.y + i);
        put(e.x + last, e.y + i);
    }
}

}  // namespace

IconSize WBuff_OverlayIconSize(int id)
{
    const CachedIcon* c = cached(id);
    return c ? c->size : IconSize{};
}

int WBuff_IconBakCapacity(int k)
{
    return (k >= 0 && k < WAVE_ICON_ENTRY_CNT) ? kBytes[static_cast<std::size_t>(k)] : 0;
}

// Forgets the stored items without putting their backgrounds back. It suits a buffer that is
// redrawn completely, where the saved pixels no longer apply.
void WBuff_InitIcon()
{
    for (KindTable& t : s_aWaveAreaIconBak) {
        t.saved.fill(false);
        t.stored = 0;
    }
}

void MWave_InitIconBakBuf()
{
    for (KindTable& t : s_aWaveAreaIconBak)
        for (int k = 0; k < WAVE_ICON_ENTRY_CNT; ++k) {
            WaveAreaIconBak& e = t.entry[static_cast<std::size_t>(k)];
            e = WaveAreaIconBak{};
            e.saveBuf = save_span(t, k);
        }
    // The icons have to be copied before build_lines, which takes the line lengths from their
    // sizes. Resetting the key below forces a rebuild even if those sizes are the same as before.
    for (std::size_t i = 0; i < kOverlayIcons.size(); ++i) {
        CachedIcon& c = m_icons[i];
        c.id = kOverlayIcons[i];
        c.size = Icon_CopyPixels(c.id, c.pixels);
    }
    m_lineKey = LineKey{};
    build_lines();
    WBuff_InitIcon();
}

// Copies the display pixels under an item into its save buffer. It returns 1 if at least part of
// the item lies inside the buffer, and 0 if nothing was saved.
int WBuff_StoreIcon(WaveAreaIconBak* e)
{
    if (e == nullptr || e->width <= 0 || e->height <= 0) return 0;
    // A size that does not fit the entry's buffer is refused, never written past it.
    if (static_cast<std::size_t>(e->width) * static_cast<std::size_t>(e->height) > e->saveBuf.size()) return 0;
    const Clip c = clip_of(*e);
    if (c.empty()) return 0;
    for (int r = c.r0; r <= c.r1; ++r) {
        const std::uint8_t* src = WBuff_DispBuf() + r * WAVE_BUF_PITCH + c.c0;
        // A clipped item keeps the layout of its full rectangle. At x = -3 the first visible
        // column is 0 and goes to offset 3 of its row, the same offset at which the image is read.
        std::uint8_t* dst = e->saveBuf.data() + (r - e->y) * e->width + (c.c0 - e->x);
        std::memcpy(dst, src, static_cast<std::size_t>(c.c1 - c.c0 + 1));
    }
    return 1;
}

// The reverse of WBuff_StoreIcon. It computes the same clip again from the entry, so position and
// size must still be those used for the store, or the pixels go back to the wrong place.
void WBuff_RecoverIcon(const WaveAreaIconBak* e)
{
    if (e == nullptr || e->width <= 0 || e->height <= 0) return;
    if (static_cast<std::size_t>(e->width) * static_cast<std::size_t>(e->height) > e->saveBuf.size()) return;
    const Clip c = clip_of(*e);
    if (c.empty()) return;
    for (int r = c.r0; r <= c.r1; ++r) {
        const std::uint8_t* src = e->saveBuf.data() + (r - e->y) * e->width + (c.c0 - e->x);
        std::memcpy(WaveArea_Row(WBuff_TrackedDispBuf(), r) + c.c0, src, static_cast<std::size_t>(c.c1 - c.c0 + 1));
    }
}

// Draws an item's image clipped to the buffer and leaves out transparent pixels. It saves nothing
// itself, so the entry must have been stored first if the item is to be removed later.
void WBuff_DrawIcon(const WaveAreaIconBak* e)
{
    if (e == nullptr || e->image == nullptr || e->width <= 0 || e->height <= 0) return;
    const Clip c = clip_of(*e);
    if (c.empty()) return;
    for (int r = c.r0; r <= c.r1; ++r) {
        const std::uint8_t* src = e->image + (r - e->y) * e->width;
        std::uint8_t* dst = WaveArea_Row(WBuff_TrackedDispBuf(), r);
        for (int x = c.c0; x <= c.c1; ++x) {
            const std::uint8_t v = src[x - e->x];
            if (v != kTransparent) dst[x] = v;
        }
    }
}

// Draws an icon directly into the background (target 0) or the display buffer being written (any
// other target). It has no save buffer, so the caller must redraw those rows to remove the icon.
void WBuff_DrawIconOnBuf(WavePos at, const SysIcon& icon, int target)
{
    std::uint8_t* buf = target == 0 ? WBuff_BkgndBuf() : WaveDispBufWrite().data();
    if (buf == nullptr || icon.pixels == nullptr) return;
    const int rows = WaveArea_BufRows(buf);
    for (int r = 0; r < icon.height; ++r) {
        const int y = at.y + r;
        if (y < 0 || y >= rows) continue;
        std::uint8_t* dst = WaveArea_Row(buf, y);
        for (int c = 0; c < icon.width; ++c) {
            const int x = at.x + c;
            if (x < 0 || x >= WAVE_BUF_ROW_LEN) continue;
            const std::uint8_t v = icon.pixels[r * icon.width + c];
            if (v != kTransparent) dst[x] = v;
        }
    }
}

// Changes only the image and size of the entry and leaves its position alone. If the icon is
// missing or too large, the entry ends up with size 0.
void WBuff_GetTrigVoltIcon(int k, int iconId, int kind)
{
    if (k < 0 || k >= WAVE_ICON_BAK_CNT || kind < 0 || kind > 3) return;
    take_icon(k, iconId, &table(kind).entry[static_cast<std::size_t>(k)]);
}

void WBuff_RecoverPrevIconSpace(int kind)
{
    if (kind < 0 || kind > 3) return;
    KindTable& t = table(kind);
    // Start values for an empty range: the first touched row replaces both, and rowMax below
    // rowMin means that no row was touched.
    t.rowMin = 1 << 20;
    t.rowMax = -1;
    // Window A and the single window share one buffer: what the other one kept
    // is no longer under its items.
    if (kind == WIN_KIND_A || kind == WIN_KIND_SINGLE) {
        KindTable& other = table(kind == WIN_KIND_A ? WIN_KIND_SINGLE : WIN_KIND_A);
        other.saved.fill(false);
        other.stored = 0;
    }
    // Every save buffer was filled before any item was drawn, so the order of
    // the restores does not matter; go backwards all the same.
    for (int i = t.stored - 1; i >= 0; --i) {
        const int k = t.order[static_cast<std::size_t>(i)];
        if (!t.saved[static_cast<std::size_t>(k)]) continue;
        const WaveAreaIconBak& e = t.entry[static_cast<std::size_t>(k)];
        WBuff_RecoverIcon(&e);
        // Restored rows count as changed too. Otherwise an item that moved would leave its old
        // rows out of the band computed by WBuff_IconWidenBand.
        touch_rows(t, e.y, e.height);
        t.saved[static_cast<std::size_t>(k)] = false;
    }
    t.stored = 0;
}

void WBuff_WaveIconStore(const WaveAreaIcon* icons, int, int kind)
{
    if (icons == nullptr || kind < 0 || kind > 3 || WBuff_DispBuf() == nullptr) return;
    build_lines();
    KindTable& t = table(kind);
    // Items of this pass are already stored and may already be drawn. Saving again would take
    // their own pixels for background, and the next restore would put them back.
    if (t.stored != 0) return;
    Pass p{&t, kind, icons};
    plan(p);
}

void WBuff_WaveIconOpt(const WaveAreaIcon* icons, int, int kind)
{
    if (icons == nullptr || kind < 0 || kind > 3 || WBuff_DispBuf() == nullptr) return;
    build_lines();
    // The list in order stays in place after drawing, because the next WBuff_RecoverPrevIconSpace
    // needs it to remove the items.
    KindTable& t = table(kind);
    // Items already stored in this pass (WBuff_WaveIconStore) are drawn where they were stored.
    if (t.stored == 0) {
        Pass p{&t, kind, icons};
        plan(p);
    }
    for (int i = 0; i < t.stored; ++i) {
        const int k = t.order[static_cast<std::size_t>(i)];
        const WaveAreaIconBak& e = t.entry[static_cast<std::size_t>(k)];
        if (k == WAVE_ICON_SQUARE1 || k == WAVE_ICON_SQUARE2) draw_square(e);
        else WBuff_DrawIcon(&e);
        touch_rows(t, e.y, e.height);
    }
}

// Draws the two tracking squares at once, outside the planned items. The x and y arguments are
// entry numbers, not pixels: each square takes x from one entry and y from the other. The
// backgrounds are not saved, so WBuff_RecoverPrevIconSpace does not remove these squares.
void WBuff_TrackCursor_LittleRect(int kind, int x1, int y1, int x2, int y2, int r)
{
    if (kind < 0 || kind > 3) return;
    WBuff_NoteUntrackedWrite();
    KindTable& t = table(kind);
    auto at = [&](int k) -> const WaveAreaIconBak& { return t.entry[static_cast<std::size_t>(std::clamp(k, 0, WAVE_ICON_BAK_CNT - 1))]; };
    for (auto [xe, ye] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
        WaveAreaIconBak e{};
        e.x = at(xe).x - r;
        e.y = at(ye).y - r;
        e.width = e.height = 2 * r + 1;
        draw_square(e);
    }
}

// Redraws the mark arrows after a change: into the background for window B, and directly into the
// display buffer for the strip. Only the window B branch clears the change flag, so for one change
// the strip has to be handled before window B.
void WBuff_DrawMarkPointOnBkgnd(const WaveWinInfo* win)
{
    if (win == nullptr || CheckMarkChangeFlag() == 0) return;
    const CachedIcon* icon = cached(ICON_MARK_ARROW);
    if (icon == nullptr) return;
    const SysIcon mark{icon->size.width, icon->size.height, icon->pixels.data()};
    const int half = mark.width >> 1;
    const int count = Mark_GetValidMarkPointCnt();
    if (win->kind == WIN_KIND_B) {
        // The caller's record stays as it is: the graticule of the top rows is
        // drawn through a copy limited to them.
        WaveWinInfo top = *win;
        top.head = 10;
        top.tail = 26;
        // The old arrows are wiped by clearing rows 10 to 25. This removes the graticule there as
        // well, so it is drawn again before the new arrows go on top.
        for (int y = 10; y < 26; ++y) WBuff_FillRowBkgndBuf(y, 0);
        draw_grid_yt_mode(&top, 0);
        float left = 0.0f;
        GetMinorWinFramePos(&left, 0);
        const float zoom = GetWindowZoom();
        for (int i = 1; i <= count; ++i) {
            const int p = Mark_GetMarkPointPos(i);
            // Mark numbers start at 1, and a negative position ends the list early.
            if (p < 0) break;
            // Converts a data position to a window column and centres the arrow on it. With p =
            // 300, left = 200, zoom = 4 and half = 5 the arrow starts at (300 - 200) * 4 - 5 =
            // 395.
            int x = static_cast<int>((static_cast<float>(p) - left) * zoom) - half;
            // Marks outside the zoomed part are held near the window's edge, and
            // WBuff_DrawIconOnBuf cuts off whatever falls outside the row.
            x = std::clamp(x, -8, WINC_AREA_XLEN + 8);
            WBuff_DrawIconOnBuf({x, 10}, mark, 0);
        }
        // The marks' rows of the display come from the new background, and the
        // save-unders there hold it too, so a removed mark leaves nothing behind.
        KindTable& t = table(WIN_KIND_B);
        std::uint8_t* const display = WaveDispBufWrite().data();
        for (int y = 10; y < 26; ++y)
            std::memcpy(WaveArea_Row(display, y), WaveArea_Row(WBuff_BkgndBuf(), y),
                        static_cast<std::size_t>(WINC_AREA_XLEN));
        for (int k = 0; k < WAVE_ICON_ENTRY_CNT; ++k) {
            if (!t.saved[static_cast<std::size_t>(k)]) continue;
            const WaveAreaIconBak& e = t.entry[static_cast<std::size_t>(k)];
            const Clip c = clip_of(e);
            // Only the rows an item shares with 10 to 25 are replaced. An item at y = 20 with
            // height 10 gets rows 20 to 25 refreshed, which are rows 0 to 5 of its save buffer.
            for (int r = std::max(c.r0, 10); r <= std::min(c.r1, 25); ++r)
                std::memcpy(e.saveBuf.data() + (r - e.y) * e.width + (c.c0 - e.x),
                            WaveArea_Row(WBuff_BkgndBuf(), r) + c.c0, static_cast<std::size_t>(c.c1 - c.c0 + 1));
        }
        // The rows were changed without passing through the item list, so they are added to the
        // range by hand for WBuff_IconWidenBand.
        t.rowMin = std::min(t.rowMin, 10);
        t.rowMax = std::max(t.rowMax, 25);
        ClrMarkChangeFlag();
        return;
    }
    if (win->kind == WIN_KIND_ICON) {
        // The arrows of the strip lie in its top 16 rows, which are cleared first so that a
        // removed mark disappears.
        for (int y = 0; y < 16; ++y) WBuff_FillRowDispBuf(y, 0);
        for (int i = 1; i <= count; ++i) {
            const int p = Mark_GetMarkPointPos(i);
            if (p < 0) break;
            // Positions in the strip are used without zoom. The clamp lets an arrow stick out by
            // up to 6 columns on the left and starts it no later than 6 columns before the right
            // end.
            const int x = std::clamp(p - half, -6, WINC_AREA_XLEN - 6);
            WBuff_DrawIconOnBuf({x, 0}, mark, 1);
        }
    }
}

// Reports the clipped rectangles of the stored items as written. It must run while the list is
// still there, that is after the storing and before the next restore empties it.
void WBuff_MarkDrawnIcons(int kind)
{
    if (kind < 0 || kind > 3) return;
    const KindTable& t = table(kind);
    for (int i = 0; i < t.stored; ++i) {
        const Clip c = clip_of(t.entry[static_cast<std::size_t>(t.order[static_cast<std::size_t>(i)])]);
        if (!c.empty()) WBuff_MarkWritten(WBuff_DispBuf(), c.c0, c.c1, c.r0, c.r1);
    }
}

// Extends a band of data rows so that it also covers the buffer rows restored or drawn in this
// pass. The band only ever grows, and stays as it is when no row was touched.
void WBuff_IconWidenBand(WaveWinInfo* band)
{
    if (band == nullptr || band->kind < 0 || band->kind > 2) return;
    const KindTable& t = table(band->kind);
    if (t.rowMax < t.rowMin) return;
    int head = 0, tail = 0;
    switch (band->kind) {
    // Each buffer row stands for two data rows, so buffer rows 10 to 14 become data rows 20 to 29.
    case WIN_KIND_A: head = 2 * t.rowMin, tail = 2 * t.rowMax + 1; break;     // copied rows are data rows / 2
    case WIN_KIND_B: head = t.rowMin, tail = t.rowMax; break;
    // Here one data row covers two buffer rows. Buffer rows 21 to 30 give head 22 / 2 = 11 and
    // tail 31 / 2 = 15, and rows 2 * 11 - 1 to 2 * 15 are exactly 21 to 30.
    default: head = (t.rowMin + 1) / 2, tail = (t.rowMax + 1) / 2; break;  // rows 2 h - 1 .. 2 t
    }
    band->head = std::min(band->head, head);
    band->tail = std::max(band->tail, tail);
}

// Out-of-range arguments are clamped, so the reference is valid but may be to another entry.
// Entries also keep their last position after being restored; use WBuff_IconSaved to tell whether
// one is in use.
const WaveAreaIconBak& WBuff_IconEntry(int kind, int k)
{
    return table(std::clamp(kind, 0, 3)).entry[static_cast<std::size_t>(std::clamp(k, 0, WAVE_ICON_ENTRY_CNT - 1))];
}

bool WBuff_IconSaved(int kind, int k)
{
    if (kind < 0 || kind > 3 || k < 0 || k >= WAVE_ICON_ENTRY_CNT) return false;
    return table(kind).saved[static_cast<std::size_t>(k)];
}
