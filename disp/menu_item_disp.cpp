// Menu item drawing: the common frame (background, left edge, border,
// caption), the layout of each item type and the colours of item and option
// states. Coordinates are relative to the item's area.
#include "disp/menu_item_disp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "disp/color_scheme.h"
#include "disp/cursor_disp.h"
#include "disp/icon.h"
#include "opt/language_res.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/encode.h"
#include "opt/measure_wave.h"

// Draws one menu item at a time into the item's own pixels and then copies that area to the frame
// buffer. Draw_SingleMenuItem clears the area, picks a drawing by item type and copies the result;
// the measure view does the same for eight value boxes and hands the ninth item to it. Layout is
// worked out during the drawing and written back into the options, so a layout step has to run
// before the step that draws its options. The radio layout and the radio drawing ask the same
// function for the visible window, which keeps them in agreement.
char uStr_t1[50], uStr_t2[50], uStr_v1[50], uStr_v2[50];
char uStr_delta_t[50], uStr_delta_v[50], uStr_delta_hz[50];

namespace {

constexpr std::uint8_t kEdgeLine = 131;
constexpr std::uint8_t kBoxLight = 128;
constexpr std::uint8_t kBoxDark = 126;
constexpr std::uint8_t kGreyed = 125;
constexpr std::uint8_t kDisabledActionLabel = 204;
constexpr int kRadioLineBytes = 50;
constexpr int kRadioArrowX = 132;  // the scroll arrows' column
constexpr int kMarkerRadius = 4;
// Both label sizes include the terminating zero: a button label keeps at most 18 bytes of text, an
// action label 48.
constexpr int kButtonLabelBytes = 19;
constexpr int kActionLabelBytes = 49;

// Readout positions of the cursor item.
constexpr int position_x1 = 44, position_x2 = 6;
// Rows 28 and 48 belong to the first cursor, 76 and 96 to the second. The difference lines start a
// label's height below 126.
constexpr int position_y1 = 28, position_y2 = 48, position_y3 = 76, position_y4 = 96, position_y5 = 126;

std::uint8_t role(int r) { return Show_GetColor(r); }
std::uint8_t low(int colour) { return static_cast<std::uint8_t>(colour & 0xFF); }
MenuOptionParam& option(MenuItemParam* item, int j) { return item->options[static_cast<std::size_t>(j)]; }

// "/ 2" of a possibly negative number rounds down.
int half_down(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

TextSize measure(const char* text, AreaFont font)
{
    TextSize size;
    Get_StrLineXYLen(text, font, &size);
    return size;
}

void draw_text(const DispArea* area, const char* text, AreaFont font, int colour, int x, int y, int height)
{
    DispPosition at{x, y};
    Draw_OneLineString(text, area, font, low(colour), &at, height);
}

// Copies at most bytes-1 bytes of text without cutting a UTF-8 character.
void cut_copy(char* out, std::size_t bytes, const char* text)
{
    std::size_t n = text != nullptr ? std::strlen(text) : 0;
    // The size must be at least 1, because bytes - 1 is unsigned and would wrap for 0. A null text
    // has length 0 and ends up as an empty string.
    if (n > bytes - 1) {
        // text[n] is the first byte left out. While it is a continuation byte the cut would split
        // a character, so n steps back to that character's lead byte. With a size of 19 and a
        // three-byte character at 17 to 19, n goes from 18 to 17 and the character is dropped
        // whole.
        n = bytes - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    if (n > 0) std::memcpy(out, text, n);
    out[n] = '\0';
}

// Without a frame buffer the drawing stays in the item's own pixels and nothing is copied.
void copy_to_screen(const DispArea* area)
{
    std::uint8_t* fb = Menu_FrameBuffer();
    if (fb != nullptr) DispOneArea2LCD(area, fb);
}

// For a state it does not know, Get_UnitColorStat returns -1 and the option keeps the colour it
// already has.
void colour_by_state(MenuOptionParam& opt)
{
    const int c = Get_UnitColorStat(opt.state);
    if (c >= 0) opt.color = c;
}

void Draw_MenuItemBorder(MenuItemParam* item)
{
    const bool active = item->state == ITEM_STATE_ACTIVE;
    const std::uint8_t c1 = role(active ? 57 : 59);
    const std::uint8_t c2 = role(active ? 58 : 60);
    const DispArea* a = &item->area;
    // The same frame is drawn twice, the second time one row lower and in another shade, which
    // gives the line two tones. It starts ten rows down so that the caption plate, rows 1 to 20,
    // can sit across its top edge.
    Draw_TwoCircleAngleRectBorder(a, 5, 6, 10, a->width - 6, a->height - 11, c1);
    Draw_TwoCircleAngleRectBorder(a, 5, 6, 11, a->width - 6, a->height - 11, c2);
}

// The colour is stored in the item as well as returned. ITEM_STATE_DISPLAY has no case here, so
// such an item keeps the caption colour it was given.
int Get_ItemTopicColor(MenuItemParam* item)
{
    switch (item->state) {
    case ITEM_STATE_NORMAL: item->topicColor = role(8); break;
    case ITEM_STATE_ACTIVE: item->topicColor = role(9); break;
    case ITEM_STATE_DISABLED: item->topicColor = role(10); break;
    default: break;
    }
    return item->topicColor;
}

void Draw_MenuItemTopic(MenuItemParam* item)
{
    if (item->topic == nullptr) return;
    const DispArea* a = &item->area;
    const TextSize size = measure(item->topic, item->topicFont);
    // A caption 55 wide starts at 50, and its plate begins at 45 and is 65 wide. The plate paints
    // over the border's top line, so the border has to be drawn before the caption.
    const int x = (155 - size.width) / 2;  // Set_MenuItemTopicTypeset
    if (item->state == ITEM_STATE_ACTIVE)
        Draw_ButtonFill(a, 6, x - 5, 1, size.width + 10, 20, role(1), role(3));
    else
        Draw_RectFill(a, x - 5, 1, size.width + 10, 20, role(1));
    draw_text(a, item->topic, item->topicFont, Get_ItemTopicColor(item), x, 0, size.height);
}

void Draw_MenuItemRadioContent(int menuId, MenuItemParam* item)
{
    const DispArea* a = &item->area;
    const OptionWindow window = Menu_RadioVisibleOptions(menuId, item);
    // This fills in x and y of the visible options, which the loop below reads. Options outside
    // the window keep stale positions and are not drawn.
    Set_MenuItemRadioContentTypeset(menuId, item);
    for (int j = window.first; j <= window.last; ++j) {
        MenuOptionParam& opt = option(item, j);
        if (opt.text == nullptr) continue;
        // A greyed option that is still the current choice keeps its dot; only its colour shows
        // that it cannot be chosen. The two measure channel states change the colour alone.
        const bool marked = opt.state == OPT_STATE_SELECTED || opt.state == OPT_STATE_BOTH ||
                            opt.state == OPT_STATE_DISABLED_CURRENT;
        char line[kRadioLineBytes];
        cut_copy(line, sizeof line, opt.text);
        colour_by_state(opt);
        // The full text is measured, as the layout did, so marker and text use the line height the
        // rows were placed with. Only the drawn copy is cut, to 49 bytes.
        const TextSize size = measure(opt.text, item->optionFont);
        Draw_MenuRadioMarker(a, opt.x, opt.y, size.height, marked, low(opt.color));
        draw_text(a, line, item->optionFont, opt.color, opt.x + MENU_RADIO_MARKER_WIDTH, opt.y, size.height);
    }
    if (item->showArrows != 0) {
        // Both arrows hang on the item's height: in an item 160 high they sit at rows 50 and 130.
        Draw_Icon(a, kRadioArrowX, (a->height - 60) / 2, ICON_UP_ON);
        Draw_Icon(a, kRadioArrowX, (a->height - 60) / 2 + 80, ICON_DOWN_ON);
    }
}

void Draw_MenuItemEditBoxContent(MenuItemParam* item)
{
    const DispArea* a = &item->area;
    MenuOptionParam& opt = option(item, 0);
    const TextSize size = measure(opt.text, item->optionFont);
    const int bx = (a->width - item->boxWidth) / 2;
    // The 20 caption rows are first taken from the room and then added back as an offset, which
    // centres the box below the caption. An item 90 high with a box of 25 gives 22 + 21 = 43.
    const int by = (a->height - item->boxHeight - 20) / 2 + 21;
    // The measure view calls this function directly after clearing the area and draws no left edge
    // of its own, so the edge is drawn here.
    Draw_VLine(a, 0, 0, a->height, kEdgeLine);
    Draw_EditBoxBorder(a, bx, by, item->boxWidth, item->boxHeight, kBoxLight, kBoxDark);
    // An item without text still shows its empty box.
    if (opt.text == nullptr) return;
    colour_by_state(opt);
    opt.x = bx + (item->boxWidth - size.width) / 2;
    opt.y = by + (item->boxHeight - (size.height + 2)) / 2;
    draw_text(a, opt.text, item->optionFont, opt.color, opt.x, opt.y, size.height);
}

void Set_MenuItemButtonTypeset(MenuItemParam* item)
{
    const DispArea* a = &item->area;
    const int n = item->optionCount;
    // Without options there is no first or last button for the two shifts at the end.
    if (n <= 0) return;
    const bool caption = item->topic != nullptr;
    const int room = a->height - (caption ? 21 : 1);
    // The spare rows are split into n + 1 equal gaps, above, between and below the buttons. With a
    // caption, a height of 121 and two buttons of 25, the room is 100 and the gap 16, so the
    // buttons start at 36 and 77.
    const int gap = (room - n * item->boxHeight) / (n + 1);
    int y = gap;
    for (int j = 0; j < n; ++j) {
        MenuOptionParam& opt = option(item, j);
        opt.y = caption ? y + 20 : y;
        opt.x = (a->width - item->boxWidth) / 2;
        y += item->boxHeight + gap;
    }
    // The outer buttons are pushed apart: in the example above 36 becomes 26 and 77 becomes 89. A
    // single button takes both shifts and ends 2 rows lower.
    option(item, 0).y -= 10;
    option(item, n - 1).y += 12;
}

// The cut copy is what gets measured, so a shortened label is still centred. opt.x and opt.y must
// already hold the button's corner from Set_MenuItemButtonTypeset.
void draw_centred_label(MenuItemParam* item, MenuOptionParam& opt)
{
    char label[kButtonLabelBytes];
    cut_copy(label, sizeof label, opt.text);
    const TextSize size = measure(label, item->optionFont);
    draw_text(&item->area, label, item->optionFont, opt.color, opt.x + (item->boxWidth - size.width) / 2,
              opt.y + (item->boxHeight - size.height) / 2, size.height);
}

void Draw_MenuItemButtonContent(MenuItemParam* item)
{
    Set_MenuItemButtonTypeset(item);
    for (int j = 0; j < item->optionCount; ++j) {
        MenuOptionParam& opt = option(item, j);
        Draw_ButtonBorder(&item->area, 5, opt.x, opt.y, item->boxWidth, item->boxHeight, role(19), role(20));
        if (opt.text == nullptr) continue;
        colour_by_state(opt);
        draw_centred_label(item, opt);
    }
}

void Draw_MenuItemSelectButton(MenuItemParam* item)
{
    // Only option 0 is shown. The count is forced to 1, and stays so in the item, because the
    // layout would otherwise leave room for further buttons.
    item->optionCount = 1;
    Set_MenuItemButtonTypeset(item);
    MenuOptionParam& opt = option(item, 0);
    Draw_EditBoxBorder(&item->area, opt.x, opt.y, item->boxWidth, item->boxHeight, kBoxLight, kBoxDark);
    if (opt.text != nullptr) draw_centred_label(item, opt);
}

void Draw_MenuItemEmpty(MenuItemParam* item)
{
    Draw_FillBuf(&item->area, role(1));
    Draw_VLine(&item->area, 0, 0, item->area.height, kEdgeLine);
}

void Draw_MenuItemActionButton(MenuItemParam* item)
{
    const DispArea* a = &item->area;
    // The last option labels the button, and with two or more options the first becomes a line
    // above it; those between are not drawn. The lower limit of 0 keeps the index valid when there
    // are no options, where entry 0 still supplies the colour and state.
    const int j = std::max(item->optionCount - 1, 0);
    MenuOptionParam& opt = option(item, j);
    // An item without options is a button labelled with its caption.
    const char* text = item->optionCount > 0 ? opt.text : item->topic;
    char label[kActionLabelBytes];
    cut_copy(label, sizeof label, text);
    const TextSize size = measure(label, item->optionFont);
    const int bx = (a->width - item->boxWidth) / 2;
    // The button sits 6 rows below the middle, which leaves more room above it for the first
    // option's line.
    const int by = (a->height - item->boxHeight) / 2 + 6;
    opt.x = bx;
    opt.y = by;
    if (item->optionCount >= 2 && option(item, 0).text != nullptr) {
        MenuOptionParam& head = option(item, 0);
        char line[kActionLabelBytes];
        cut_copy(line, sizeof line, head.text);
        const TextSize hs = measure(line, item->optionFont);
        draw_text(a, line, item->optionFont, head.color, (a->width - hs.width) / 2, by - hs.height - 2, hs.height);
    }
    if (item->state == ITEM_STATE_NORMAL) {
        Draw_ButtonBorder(a, 5, bx, by, item->boxWidth, item->boxHeight, role(37), role(38));
    } else {
        // The fill goes first so that the border lies on top of it. It is used for each state
        // other than normal.
        Draw_ButtonFill(a, 5, bx, by, item->boxWidth, item->boxHeight, role(1), COLOR_BUTTON_PRESSED);
        Draw_ButtonBorder(a, 5, bx, by, item->boxWidth, item->boxHeight, role(39), role(40));
    }
    if (text != nullptr) {
        // Only the disabled state changes the label's colour here; otherwise the colour stored in
        // the option is used as it stands.
        if (opt.state == OPT_STATE_DISABLED) opt.color = kDisabledActionLabel;
        // The label must be narrower than the box to stay on one line; one of exactly the box
        // width already goes to the two-line form. The 12 lifts the text 6 rows above the middle:
        // a box of 42 and a text of 20 give an offset of 5 instead of 11.
        if (size.width < item->boxWidth) {
            draw_text(a, label, item->optionFont, opt.color, bx + (item->boxWidth - size.width) / 2,
                      by + (item->boxHeight - size.height - 12) / 2, size.height);
        } else {
            char line1[kActionLabelBytes], line2[kActionLabelBytes];
            Split_ButtonMutiLineStr(label, line1, line2);
            const TextSize s1 = measure(line1, item->optionFont);
            const TextSize s2 = measure(line2, item->optionFont);
            draw_text(a, line1, item->optionFont, opt.color, bx + (item->boxWidth - s1.width) / 2, by - 2, s1.height);
            draw_text(a, line2, item->optionFont, opt.color, bx + (item->boxWidth - s2.width) / 2, by - 2 + s1.height,
                      s2.height);
        }
    }
    Draw_VLine(a, 0, 0, a->height, kEdgeLine);
}

void Draw_MenuItemProgress(MenuItemParam* item)
{
    const DispArea* a = &item->area;
    DsoSetup* d = get_dso_address();
    // A kind other than 0, 1 or 2 is drawn as level 0.
    int v = 0;
    if (item->progressKind == 0) v = d->contrast.value;
    if (item->progressKind == 1) v = d->waveArea.gridBright.value;
    if (item->progressKind == 2) v = d->waveArea.chColor.value;
    // The slider spans levels 0..15; a stored level outside them is drawn at
    // its end instead of far off the item.
    constexpr int kProgressLevelMax = 15;
    v = std::clamp(v, 0, kProgressLevelMax);
    char number[99];
    std::snprintf(number, sizeof number, "%d", v);
    // Each level moves number and pointer 8 columns. Level 7 puts the number at 60 and the pointer
    // at 61, level 12 puts them at 96 and 101. A single digit starts 4 columns further right to
    // make up for the missing one.
    option(item, 0).x = v < 10 ? v * 8 + 4 : v * 8;
    option(item, 0).y = 22;
    option(item, 1).x = 10;
    option(item, 1).y = 63;
    const TextSize ns = measure(number, item->optionFont);
    draw_text(a, number, item->optionFont, role(11), option(item, 0).x, 22, ns.height);
    Draw_Icon(a, 10, 48, ICON_DISP_CONTRAST_PROGRESS);
    char word[99];
    // The contrast slider names itself; the others carry their item's own name.
    const char* name = item->progressKind == 0 || item->topic == nullptr ? GetOtherWordsStr(m_Language, 13) : item->topic;
    cut_copy(word, sizeof word, name);
    const TextSize ws = measure(word, item->optionFont);
    draw_text(a, word, item->optionFont, role(11), 10, 63, ws.height);
    Draw_Icon(a, v * 8 + 5, 43, ICON_DISP_CONTRAST_POS);
}

// Border, caption and radio list drawn as if the item were `rows` high.
void draw_selector(int menuId, MenuItemParam* item, int rows)
{
    const int height = item->area.height;
    // The area is cleared at its real height, before it is lowered, so that old readouts below the
    // list disappear too.
    Draw_FillBuf(&item->area, role(1));
    Draw_VLine(&item->area, 0, 0, height, kEdgeLine);
    // Border, caption and radio layout take their geometry from the area, so lowering its height
    // keeps them in the upper part. The minimum stops an item shorter than rows from being treated
    // as taller than its pixels.
    item->area.height = std::min(rows, height);
    Draw_MenuItemBorder(item);
    Draw_MenuItemTopic(item);
    Draw_MenuItemRadioContent(menuId, item);
    // The real height must be back before the caller goes on, since readouts are drawn below the
    // list and the whole area is copied to the screen.
    item->area.height = height;
}

void Draw_MenuItemCursorParam(int menuId, MenuItemParam* item)
{
    // t is only a pointer, so the size is taken from one of the arrays; this holds as long as the
    // seven buffers have the same length. Clearing them leaves empty readouts when no values are
    // made below.
    for (char* t : {uStr_t1, uStr_t2, uStr_v1, uStr_v2, uStr_delta_t, uStr_delta_v, uStr_delta_hz})
        std::memset(t, 0, sizeof uStr_t1);
    const char* label = GetOtherWordsStr(m_Language, 12);
    const DsoSetup* d = get_dso_address();
    const int stat = Set_CursorMenuStat(item);
    const bool usable = stat == 0 || stat == 4;
    const int colour = usable ? role(11) : kGreyed;
    if (usable) Create_CursorTextBoxData(uStr_t1, uStr_t2, uStr_v1, uStr_v2, uStr_delta_t, uStr_delta_v, uStr_delta_hz);
    // draw_selector repaints the whole item, so it has to run before the readouts are drawn over
    // it.
    draw_selector(menuId, item, 125);
    const int type = d->cursorType.value;
    // Type 2 shows the uStr_v pair, type 3 both pairs, and any other type the uStr_t pair.
    if (type == 2) {
        Draw_CursorVal(item, uStr_v1, position_x1, position_y1, 0);
        Draw_CursorVal(item, uStr_v2, position_x1, position_y3, 1);
    } else if (type == 3) {
        Draw_CursorVal(item, uStr_v1, position_x1, position_y1, 0);
        Draw_CursorVal(item, uStr_t1, position_x1, position_y2, 0);
        Draw_CursorVal(item, uStr_v2, position_x1, position_y3, 1);
        Draw_CursorVal(item, uStr_t2, position_x1, position_y4, 1);
    } else {
        Draw_CursorVal(item, uStr_t1, position_x1, position_y1, 0);
        Draw_CursorVal(item, uStr_t2, position_x1, position_y3, 1);
    }
    const int h = measure(label, item->optionFont).height;
    // The label is measured only for its height. With a height of 18 the lines start at row 145
    // and follow each other 25 rows apart, at 170 and 195.
    int y = position_y5 + h + 1;
    // A line is at least its 24-row box apart from the next, so a label font
    // smaller than the box never lets one box cover the text of the other.
    const int spacing = std::max(h + 1, 25);
    // Each call draws a line and moves y down, so the order of the calls is the order on the
    // screen.
    auto line = [&](const char* value, int kind) {
        Draw_DeltaVal(item, value, position_x2 + 8, y, colour, kind);
        y += spacing;
    };
    if (type == 2) {
        line(uStr_delta_v, 3);
    } else if (type == 3) {
        line(uStr_delta_v, 3);
        line(uStr_delta_t, 1);
    } else {
        line(uStr_delta_t, 1);
    }
    // This line comes last, and only for types 1 and 3. Display format 2 leaves it out.
    if ((type == 1 || type == 3) && d->dispFormat.value != 2) line(uStr_delta_hz, 2);
}

void Draw_MenuItemSlopeCursor(int menuId, MenuItemParam* item)
{
    char level1[50] = {}, level2[50] = {};
    Create_SlopeTrigTextBoxData(level1, level2);
    // The old states are cleared before curOption is applied; otherwise the previous choice would
    // keep its dot beside the new one.
    for (int j = 0; j < item->optionCount; ++j) option(item, j).state = OPT_STATE_NORMAL;
    if (Check_MenulistStat() == 0) item->state = ITEM_STATE_NORMAL;
    // The value 2 means that both levels move together, so it marks options 0 and 1 and must be
    // tested before curOption is used as an index.
    if (item->curOption == 2) {
        option(item, 0).state = OPT_STATE_BOTH;
        option(item, 1).state = OPT_STATE_BOTH;
    } else if (item->curOption >= 0 && item->curOption < MENU_OPTION_MAX) {
        option(item, item->curOption).state = OPT_STATE_SELECTED;
    }
    // The selector clears the item, so the two levels can only be drawn after it.
    draw_selector(menuId, item, 86);
    Draw_CursorVal(item, level1, 44, 28, 0);
    Draw_CursorVal(item, level2, 44, 54, 1);
}

void Draw_MenuItemLableInfo(MenuItemParam* item)
{
    const DispArea* a = &item->area;
    const int n = item->optionCount;
    const bool caption = item->topic != nullptr;
    const int room = a->height - (caption ? 21 : 1);
    // The rows fill the room from top to bottom with n - 1 gaps between them. With a caption, a
    // height of 121 and three boxes of 24, the room is 100 and the spacing 14, so the rows start
    // at 20, 58 and 96. A single row has no gap, and the test avoids dividing by zero.
    const int spacing = n >= 2 ? (room - n * item->boxHeight) / (n - 1) : 0;
    int s = 0;
    for (int j = 0; j < n; ++j) {  // Set_MenuItemLableTypeset
        MenuOptionParam& opt = option(item, j);
        opt.y = caption ? s + 20 : s;
        opt.x = (a->width - item->boxWidth) >> 7;
        s += item->boxHeight + spacing;
    }
    const int right = a->width - 4;
    const AreaFont narrow{item->optionFont.wide, 7};
    for (int j = 0; j < n; ++j) {  // Draw_MenuItemLableContent
        MenuOptionParam& opt = option(item, j);
        if (opt.text == nullptr) continue;
        const TextSize ts = measure(opt.text, item->optionFont);
        // The value's box is 80 wide after the label. A longer value widens
        // it to the left, in the narrower digits when the label leaves too
        // little room; a lone option puts its label in the caption row and
        // gives the box the item's width. Every value is read whole.
        int labelY = opt.y, boxX = opt.x + 60, boxW = 80;
        AreaFont valueFont = item->optionFont;
        TextSize vs = opt.valueText != nullptr ? measure(opt.valueText, valueFont) : TextSize{};
        const int labelEnd = opt.x + 6 + ts.width + 2;
        // In an item 144 wide right is 140. If the label ends at 48, a value 80 wide needs 88
        // columns and still fits beside it: the box then runs from 52 to 140.
        if (vs.width + 8 > boxW) {
            int leftmost = labelEnd;
            if (labelEnd + vs.width + 8 > right) {
                if (n == 1 && caption) {
                    // The label moves up into the caption rows, which frees the whole row for the
                    // box. From column 2 to 140 it can take a value up to 130 wide in the normal
                    // digits.
                    labelY = opt.y - 20;
                    leftmost = 2;
                }
                if (leftmost + vs.width + 8 > right) {
                    valueFont = narrow;
                    // The box is sized from vs just below, so the value is measured again in the
                    // font it will be drawn with.
                    vs = measure(opt.valueText, valueFont);
                }
            }
            boxX = std::max(leftmost, right - (vs.width + 8));
            boxW = right - boxX;
        }
        draw_text(a, opt.text, item->optionFont, opt.color, opt.x + 6, labelY, ts.height);
        Draw_ButtonBorder(a, 5, boxX, opt.y, boxW, 24, kBoxLight, kBoxDark);
        if (opt.valueText == nullptr) continue;
        draw_text(a, opt.valueText, valueFont, opt.color, boxX + (boxW - vs.width) / 2, opt.y + (24 - vs.height) / 2,
                  vs.height);
    }
}

void Draw_MenuItemMeasureTopic(MenuItemParam* item, const char* name)
{
    if (name == nullptr) return;
    const TextSize size = measure(name, item->topicFont);
    // The name starts at column 25 to leave the space before it for the arrow that marks the
    // current slot. Its colour is the one the caller has stored, not one derived from the item's
    // state.
    draw_text(&item->area, name, item->topicFont, item->topicColor, 25, 0, size.height);
}

// The converter reads -128..127 points about the screen centre; a trace at
// either end is cut flat there (a small margin for the lanes' offsets).
constexpr int kConverterTop = 125, kConverterBottom = -126;

bool trace_clipped(int ch)
{
    const MsrPara* p = MeasureWave_ViewRecord(ch);
    const DsoSetup* d = get_dso_address();
    // This also keeps ch within the two channels before it is used as an index below. Without a
    // record nothing is reported as cut.
    if (p == nullptr || d == nullptr || ch < 0 || ch > 1) return false;
    const int ref = d->ch[ch].pos.value;
    // The record's levels are relative to the trace's position, so the position is added to get
    // screen points. A maximum of 100 at position 30 gives 130 and counts as cut; 90 at the same
    // position gives 120 and does not.
    return p->max + ref >= kConverterTop || p->min + ref <= kConverterBottom;
}

// Kinds read from the trace's levels (times between edges, widths and duty are not).
bool level_kind(int kind)
{
    switch (kind) {
    case MEAS_KIND_MEAN:
    case MEAS_KIND_PK_PK:
    case MEAS_KIND_RMS:
    case MEAS_KIND_MIN:
    case MEAS_KIND_MAX:
    case MEAS_KIND_RISE:
    case MEAS_KIND_FALL:
    case MEAS_KIND_BASE:
    case MEAS_KIND_TOP:
    case MEAS_KIND_MIDDLE:
    case MEAS_KIND_AMPLITUDE:
    case MEAS_KIND_CYCLE_MEAN:
    case MEAS_KIND_CYCLE_RMS:
    case MEAS_KIND_RISE_OVERSHOOT:
    case MEAS_KIND_FALL_OVERSHOOT:
    case MEAS_KIND_RISE_PRESHOOT:
    case MEAS_KIND_FALL_PRESHOOT: return true;
    // A new kind that is read from levels has to be listed above, or its value will be shown
    // without the mark when the trace is cut.
    default: return false;
    }
}

void Create_MeasureViewData(int kind, int ch, char* out)
{
    out[0] = '\0';
    Get_MenuMeasureWave(kind, out, ch);
    // out must hold at least 49 bytes: the text is ended here at 48, and the mark below relies on
    // that limit.
    out[48] = '\0';
    // A level of a trace cut at the converter's range is not the signal's: the
    // value is shown followed by "?" so it never reads as a good measurement.
    const std::size_t n = std::strlen(out);
    // A length below 48 leaves room for the mark and its terminator, the last possible one at
    // index 48. A value that is just "?" is not marked twice.
    if (n > 0 && n < 48 && std::strcmp(out, "?") != 0 && level_kind(kind) && trace_clipped(ch)) {
        out[n] = '?';
        out[n + 1] = '\0';
    }
}

}  // namespace

int Get_UnitColorStat(int state)
{
    switch (state) {
    case OPT_STATE_NORMAL: return role(11);
    case OPT_STATE_SELECTED: return role(12);
    case OPT_STATE_DISABLED:
    // Both greyed states share a colour; the radio drawing tells them apart by the dot.
    case OPT_STATE_DISABLED_CURRENT: return role(13);
    case OPT_STATE_BOTH: return role(14);
    case OPT_STATE_MEAS_CH1: return COLOR_CH1_TEXT;
    case OPT_STATE_MEAS_CH2: return COLOR_CH2_TEXT;
    default: return -1;
    }
}

OptionWindow Menu_RadioVisibleOptions(int menuId, const MenuItemParam* item)
{
    // The limit keeps the window inside the options array, whatever count the item carries.
    const int count = std::clamp(item->optionCount, 0, MENU_OPTION_MAX);
    if (menuId == MENU_ID_MEASURE_SET && count == 33) {
        const int v = std::clamp(Dso_GetMeasureCurOptionCurVal(), 0, 32);
        // The long list shows 16 options and scrolls once the current one passes index 15, keeping
        // it last in the window: choice 20 shows 5 to 20. The list of seven below works alike with
        // five, so choice 6 shows 2 to 6.
        return v < 16 ? OptionWindow{0, 15} : OptionWindow{v - 15, v};
    }
    if ((menuId == MENU_ID_MATH || menuId == MENU_ID_MATH_PAGE2) && count == 7) {
        const int m = std::clamp(Dso_GetMathType(), 0, 6);
        return m < 5 ? OptionWindow{0, 4} : OptionWindow{m - 4, m};
    }
    // With no options this gives 0 to -1, an empty window that the drawing loop skips and the
    // layout returns on.
    return OptionWindow{0, count - 1};
}

void Draw_MenuRadioMarker(const DispArea* a, int x, int y, int lineHeight, bool marked, std::uint8_t colour)
{
    constexpr int radius = kMarkerRadius;
    // The circle is centred on the text line, so lineHeight must be the measured height of the
    // text beside it. keep_rows_inside counts the same rows, 4 above to 4 below the middle, as
    // ink.
    const int cx = x + radius + 1, cy = y + lineHeight / 2;
    for (int q : {ARC_UPPER_LEFT, ARC_UPPER_RIGHT, ARC_LOWER_LEFT, ARC_LOWER_RIGHT})
        Draw_90DArcBorder(a, cx, cy, radius, colour, q);
    if (marked) Draw_RectFill(a, cx - 1, cy - 1, 3, 3, colour);
}

namespace {

// The rows below the caption plate and above the bottom border, with one
// blank row kept to each, where radio options may ink.
constexpr int kOptionInkTop = 21;
int option_ink_bottom(const MenuItemParam* item) { return item->area.height - 4; }

// A radio row: the visible options placed on one line, and the rows their
// markers and texts ink, counted from the line's top.
struct InkedRow {
    int first, last;
    int y;
    InkRows ink;
};

// The row spacing laid out from the line heights lets a row's ink run onto
// the border (four rows of 18 to 21 in a room of 66) or into the next row.
// Then the rows are stacked by their ink instead, between the caption plate
// and the row above the border. The options keep their columns, and each
// marker its place beside its text.
void keep_rows_inside(MenuItemParam* item, OptionWindow w, const std::array<TextSize, MENU_OPTION_MAX>& sizes)
{
    std::array<InkedRow, MENU_OPTION_MAX> rows{};
    int count = 0;
    for (int j = w.first; j <= w.last; ++j) {
        const MenuOptionParam& o = option(item, j);
        const int height = sizes[static_cast<std::size_t>(j)].height;
        InkRows ink = Get_StrLineInkRows(o.text, item->optionFont, height);
        if (ink.bottom < ink.top) continue;  // nothing drawn, nothing to place
        ink.top = std::min(ink.top, height / 2 - kMarkerRadius);
        ink.bottom = std::max(ink.bottom, height / 2 + kMarkerRadius);
        // Options are placed in order, so two that share a line are neighbours with the same y.
        // They are joined into one row and later moved together.
        if (count > 0 && rows[static_cast<std::size_t>(count - 1)].y == o.y) {
            InkedRow& row = rows[static_cast<std::size_t>(count - 1)];
            row.last = j;
            row.ink = {std::min(row.ink.top, ink.top), std::max(row.ink.bottom, ink.bottom)};
            continue;
        }
        rows[static_cast<std::size_t>(count++)] = {j, j, o.y, ink};
    }
    if (count == 0) return;
    auto row = [&](int r) -> const InkedRow& { return rows[static_cast<std::size_t>(r)]; };
    auto top = [&](int r) { return row(r).y + row(r).ink.top; };
    auto end = [&](int r) { return row(r).y + row(r).ink.bottom; };
    const int bottom = option_ink_bottom(item);
    // The layout is left alone when the first ink is below the caption plate, the last is above
    // the border and at least one blank row lies between neighbouring rows.
    bool clear = top(0) >= kOptionInkTop && end(count - 1) <= bottom;
    for (int r = 0; r + 1 < count && clear; ++r) clear = top(r + 1) > end(r) + 1;
    if (clear) return;
    int inked = 0;
    for (int r = 0; r < count; ++r) inked += row(r).ink.bottom - row(r).ink.top + 1;
    const int free = bottom - kOptionInkTop + 1 - inked;
    // Each gap between rows takes an equal share, what is left goes half
    // above and half below. Too little room for a blank row between rows:
    // one each, from the top; what still runs past the bottom is cut by the
    // item's area.
    const int gap = std::max(free / count, 1);
    // For a height of 87 the ink may use rows 21 to 83, which is 63 rows. Four rows with 14 of ink
    // leave 7 free, so the gap is 1 and the first row starts at 21 + 2 = 23; the others follow at
    // 38, 53 and 68, and the last ends at 81.
    int at = kOptionInkTop + std::max((free - gap * (count - 1)) / 2, 0);
    for (int r = 0; r < count; ++r) {
        const InkedRow& placed = row(r);
        // y is the top of the text line, not of its ink. Taking off ink.top puts the first inked
        // row at the wanted place, and options on the same line stay level.
        for (int j = placed.first; j <= placed.last; ++j)
            if (option(item, j).y == placed.y) option(item, j).y = at - placed.ink.top;
        at += placed.ink.bottom - placed.ink.top + 1 + gap;
    }
}

}  // namespace

void Set_MenuItemRadioContentTypeset(int menuId, MenuItemParam* item)
{
    const OptionWindow w = Menu_RadioVisibleOptions(menuId, item);
    // Returning here for an empty window also avoids dividing by an option count of 0.
    if (w.last < w.first) return;
    const int room = item->area.height - 21;
    const bool mathList = (menuId == MENU_ID_MATH || menuId == MENU_ID_MATH_PAGE2) && item->optionCount == 7;
    // The list of seven shows only five at a time, so its spare rows are shared among five.
    const int divisor = mathList ? 5 : item->optionCount;
    std::array<TextSize, MENU_OPTION_MAX> sizes{};
    int sum = 0;
    for (int j = w.first; j <= w.last; ++j) {
        sizes[static_cast<std::size_t>(j)] = measure(option(item, j).text, item->optionFont);
        sum += sizes[static_cast<std::size_t>(j)].height;
    }
    if (sum <= room) {
        const int gap = (room - sum) / divisor;
        // Half a gap goes above the first line. A height of 120 leaves a room of 99; three lines
        // of 20 give a gap of 13 and start at 26, 59 and 92.
        int y = half_down(gap) + 20;
        for (int j = w.first; j <= w.last; ++j) {
            option(item, j).x = 8;
            option(item, j).y = y;
            y += sizes[static_cast<std::size_t>(j)].height + gap;
        }
        // The ink check compares the y values just set, so it runs only after the last option has
        // been placed.
        keep_rows_inside(item, w, sizes);
        return;
    }
    // Two columns: consecutive narrow options share a row.
    auto narrow = [&](int j) { return sizes[static_cast<std::size_t>(j)].width < 70; };
    // This loop pairs options by the same test as the placing loop below. The two must stay alike,
    // or the gap would be worked out for another number of rows.
    int firstHeights = 0, rows = 0;
    for (int j = w.first; j <= w.last; ++j) {
        firstHeights += sizes[static_cast<std::size_t>(j)].height;
        ++rows;
        if (narrow(j) && j + 1 <= w.last && narrow(j + 1)) ++j;
    }
    // The gap may be negative: four rows of 18 in a room of 66 give -1, and the first row starts
    // at 19 instead of 20. keep_rows_inside then moves rows that touch the caption or each other.
    const int gap = (room - firstHeights) / rows;
    // A row's second option starts at 77 unless its line, marker and all,
    // would then reach the scroll arrows (or, without them, the item's right
    // edge): then as far left as it needs, never over the row's first option.
    const int rightEnd = item->showArrows != 0 ? kRadioArrowX - 2 : item->area.width - 2;
    auto partner_x = [&](int first, int second) {
        const int wanted = rightEnd - MENU_RADIO_MARKER_WIDTH - sizes[static_cast<std::size_t>(second)].width;
        const int clear = 8 + MENU_RADIO_MARKER_WIDTH + sizes[static_cast<std::size_t>(first)].width + 4;
        // Clearing the first option has the last word: the start moves left from 77 as far as the
        // right end asks, but not past the end of the first text and 4 columns after it.
        return std::max(std::min(77, wanted), clear);
    };
    int y = half_down(gap) + 20;
    for (int j = w.first; j <= w.last; ++j) {
        option(item, j).x = 8;
        option(item, j).y = y;
        int last = j;
        if (narrow(j) && j + 1 <= w.last && narrow(j + 1)) {
            last = j + 1;
            option(item, last).x = partner_x(j, last);
            option(item, last).y = y;
            // The partner is already placed, so the loop goes on with the option after it.
            j = last;
        }
        y += sizes[static_cast<std::size_t>(last)].height + gap;
    }
    keep_rows_inside(item, w, sizes);
}

void Split_ButtonMutiLineStr(const char* text, std::span<char> line1, std::span<char> line2)
{
    line1[0] = '\0';
    line2[0] = '\0';
    if (text == nullptr) return;
    const std::string_view s(text);
    const auto spaces = std::count(s.begin(), s.end(), ' ');
    // One space splits there, two split at the second: "Page Up" becomes "Page" and "Up", "Save To
    // Disk" becomes "Save To" and "Disk". Any other number of spaces leaves both lines empty.
    if (spaces != 1 && spaces != 2) return;
    std::size_t at = s.find(' ');
    if (spaces == 2) at = s.find(' ', at + 1);
    // cut_copy needs a terminating zero, which a piece of a string view does not have, so the
    // pieces are copied into strings.
    const std::string head(s.substr(0, at));
    const std::string tail(s.substr(at + 1));
    cut_copy(line1.data(), line1.size(), head.c_str());
    cut_copy(line2.data(), line2.size(), tail.c_str());
}

void Draw_SingleMenuItem(MenuItemParam* item)
{
    // The lock is held until the copy at the end, so that clearing, drawing and copying are one
    // step for others who take it.
    ShowDrawLock lock;
    const int menuId = Get_WholeMenuListParam()->menuId;
    DispArea* a = &item->area;
    // An item whose area has no pixels yet has nothing to draw into and is skipped.
    if (a->pixels == nullptr) return;
    Draw_FillBuf(a, role(1));
    Draw_VLine(a, 0, 0, a->height, kEdgeLine);
    switch (item->type) {
    case MENU_ITEM_RADIO:
        Draw_MenuItemBorder(item);
        Draw_MenuItemTopic(item);
        Draw_MenuItemRadioContent(menuId, item);
        break;
    case MENU_ITEM_EDIT_BOX:
        Draw_MenuItemBorder(item);
        Draw_MenuItemTopic(item);
        Draw_MenuItemEditBoxContent(item);
        break;
    case MENU_ITEM_BUTTON:
        // A lone button gives up its caption for good, since the item itself is changed. This must
        // come before the test below, and it also gives the layout the full height to centre in.
        if (item->optionCount == 1) item->topic = nullptr;
        if (item->topic != nullptr) {
            Draw_MenuItemBorder(item);
            Draw_MenuItemTopic(item);
        }
        Draw_MenuItemButtonContent(item);
        break;
    case MENU_ITEM_EMPTY: Draw_MenuItemEmpty(item); break;
    case MENU_ITEM_ACTION_BUTTON: Draw_MenuItemActionButton(item); break;
    // This item and the slope cursor draw border and caption through draw_selector, because their
    // frame encloses only the upper part of the item.
    case MENU_ITEM_CURSOR_PARAM: Draw_MenuItemCursorParam(menuId, item); break;
    case MENU_ITEM_SLOPE_CURSOR: Draw_MenuItemSlopeCursor(menuId, item); break;
    case MENU_ITEM_LABEL: Draw_MenuItemLableInfo(item); break;
    case MENU_ITEM_PROGRESS:
        Draw_MenuItemBorder(item);
        Draw_MenuItemTopic(item);
        Draw_MenuItemProgress(item);
        break;
    case MENU_ITEM_SELECT_BUTTON:
        Draw_MenuItemBorder(item);
        Draw_MenuItemTopic(item);
        Draw_MenuItemSelectButton(item);
        break;
    default: break;
    }
    // The finished item is copied in one go, so the cleared area is not shown in between. An
    // unknown type appears as plain background with the left edge.
    copy_to_screen(a);
}

void Draw_MenuItemMeasureView()
{
    ShowDrawLock lock;
    MenuListParam* list = Get_WholeMenuListParam();
    Menu_ShowHead();
    DsoSetup* d = get_dso_address();
    // The first eight items match the eight measurement slots of the setup by index; the item
    // after them is an ordinary one and is drawn at the end.
    for (int i = 0; i < 8; ++i) {
        MenuItemParam* item = &list->items[static_cast<std::size_t>(i)];
        const MeasureItemSetup& slot = d->measureItem[static_cast<std::size_t>(i)];
        const int kind = slot.item.value;
        const int src = slot.src.value;
        char value[49] = {};
        const char* name = nullptr;
        // An empty slot gets a grey name, and its box stays blank because value was cleared above.
        if (kind == 0) {
            item->topicColor = kGreyed;
            name = GetOtherWordsStr(m_Language, 11);
        } else {
            item->topicColor = src == 0 ? COLOR_CH1_TEXT : COLOR_CH2_TEXT;
            // These two kinds have one colour whichever source the slot names, so this overrides
            // the channel colour set just before.
            if (kind == MEAS_KIND_FRR || kind == MEAS_KIND_FFF) item->topicColor = 30;
            // The kind is also the index of its name on the measure page, so it is checked first.
            // For a kind beyond the options name stays null and no caption is drawn.
            if (kind > 0 && kind < MENU_OPTION_MAX) name = GetMenuItemUnitStr(m_Language, MENU_ID_MEASURE_SET, 1, kind);
            // This buffer gives the value text more room while it is made than the 48 bytes that
            // are kept.
            char made[256] = {};
            Create_MeasureViewData(kind, src, made);
            cut_copy(value, sizeof value, made);
        }
        MenuOptionParam& opt = item->options[0];
        // The edit box takes its text colour from the state, so this sets one colour for the
        // values whatever the channel.
        opt.state = OPT_STATE_BOTH;
        opt.text = value;
        Draw_FillBuf(&item->area, role(1));
        Draw_MenuItemMeasureTopic(item, name);
        Draw_MenuItemEditBoxContent(item);
        if (i == d->measureCurOption.value) Draw_Icon(&item->area, 10, 4, ICON_MEASURE_VIEW_ARROW);
        copy_to_screen(&item->area);
        opt.text = nullptr;  // the value buffer lives only during this drawing
    }
    // This call takes the drawing lock again while it is still held here, so the lock has to allow
    // nesting in one thread.
    Draw_SingleMenuItem(&list->items[8]);
}
