// The trigger pages: what their builders set on top of the common start and
// what each item's refresh takes from the setup. The pages of the trigger in
// use show DsoSetup.trig; the alternate-trigger channel pages show their
// channel's block.
#include "disp/menu_trig_disp.h"

#include <cstdint>
#include <cstring>

#include "disp/menu_disp.h"
#include "disp/menu_item_show.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"

namespace {

// Option of the type item that stands for alternate triggering. It is chosen by DsoSetup.swapTrig,
// not by the stored trigger type.
constexpr int TYPE_SWAP_OPTION = 5;
// Last option of the source item, and so the upper end of the disabling loop in source_item.
constexpr int SOURCE_AC_LINE = 4;

void disable_option(int k, int j)
{
    MenuItemParam& item = Menu_PageItem(k);
    // An option number that is negative, past the item's count or past the array is ignored, so
    // callers may loop over a fixed range even when the item has fewer options. The item number k
    // is not checked here.
    if (j >= 0 && j < item.optionCount && j < MENU_OPTION_MAX) item.options[static_cast<std::size_t>(j)].state = OPT_STATE_DISABLED;
}

void select(int k, int v) { Change_RadioItemState(&Menu_PageItem(k), v); }

void build(int id, void (*shape)())
{
    Init_CurrMenuList(id);
    // The shape step runs between start and draw, so it adjusts a page that is already current and
    // its changes are in the first drawing. A null shape means the common start is enough, as on
    // the video page.
    if (shape != nullptr) shape();
    Menu_DrawWholePage();
}

// The value text of an edit box: a time in picoseconds through descriptor n
// (numbered from 1) of the physical-value table, into m_aucParamStr.
void time_text(int k, int n, std::int64_t ps)
{
    // The value goes into a local descriptor, so the time shown is not stored back through it.
    PhysicalParam d = Physical_DescriptorOrDefault(n);
    d.value = ps;
    // Clearing the whole buffer first keeps the tail of a longer earlier text from staying behind
    // a shorter one.
    std::memset(m_aucParamStr, 0, sizeof m_aucParamStr);
    show_physicalparam2(&d, m_aucParamStr);
    // The option points at the shared buffer and holds no copy. A second call rewrites the text
    // that the first item still points to, so only the latest value text can be relied on.
    Menu_PageItem(k).options[0].text = m_aucParamStr;
}

// Item 0 of the pages of the trigger in use.
void type_item()
{
    const DsoSetup& d = dso();
    // Alternate triggering takes precedence: with swapTrig at 1 the item shows option 5 whatever
    // trig.type holds.
    select(0, d.swapTrig == 1 ? TYPE_SWAP_OPTION : d.trig.type.value);
    // This comes after the selection, so with a digital filter set option 5 ends up disabled even
    // if it was the one just selected.
    if (d.filterType.value != 0) disable_option(0, TYPE_SWAP_OPTION);
    // The types the model does not have (above the item's maximum).
    for (int j = d.trig.type.max + 1; j <= TYPE_SWAP_OPTION; ++j) disable_option(0, j);
}

// Item 1: the source, with the options the page's type cannot use disabled.
void source_item(int firstDisabled)
{
    // A first option of 2 disables 2, 3 and 4, and 4 disables the AC line alone. With 5 the loop
    // does not run and every source stays as it was.
    for (int j = firstDisabled; j <= SOURCE_AC_LINE; ++j) disable_option(1, j);
    select(1, dso().trigSrc.value);
}

// Answers whether menuId is one of the pages handled here, not whether item k had anything to
// refresh. An item without a rule still gives true, which keeps Menu_RefreshTrigItem from trying
// the channel pages.
bool refresh_main_page(int menuId, int k)
{
    DsoSetup& d = dso();
    const TrigTypeSetup& t = d.trig;
    switch (menuId) {
    case MENU_ID_TRIG_EDGE:
    case MENU_ID_TRIG_PULSE:
    case MENU_ID_TRIG_SLOPE:
        if (k == 0) type_item();
        // Only the edge page keeps the AC line: it passes 5, one past the last source, so nothing
        // is disabled.
        if (k == 1) source_item(menuId == MENU_ID_TRIG_EDGE ? SOURCE_AC_LINE + 1 : SOURCE_AC_LINE);
        // Item 2 has the same place on the three pages but a different setting behind it. The
        // slope page reads its own field of DsoSetup, outside the trig block.
        if (k == 2)
            select(2, menuId == MENU_ID_TRIG_EDGE    ? t.edgeSlope.value
                      : menuId == MENU_ID_TRIG_PULSE ? t.pulseNeg.value
                                                     : d.trigSlopeSet.value);
        if (k == 3) select(3, d.trigMode.value);
        if (k == 4) select(4, t.coupling.value);
        return true;
    case MENU_ID_TRIG_PULSE_PAGE2:
        if (k == 1) select(1, t.pulseWhen.value);
        if (k == 2) time_text(2, 8, t.pulseTime.value);
        return true;
    case MENU_ID_TRIG_VIDEO:
        if (k == 0) type_item();
        if (k == 1) source_item(SOURCE_AC_LINE);
        if (k == 2) select(2, t.videoNeg.value);
        if (k == 3) select(3, t.videoPal.value);
        if (k == 4) select(4, t.videoSyn.value);
        return true;
    case MENU_ID_HOLDOFF:
        if (k == 0) time_text(0, 19, d.trigHoldTime.value);
        return true;
    case MENU_ID_TRIG_SLOPE_PAGE2:
        // This item is a slope cursor, not a radio item, so its option is set directly instead of
        // through select.
        if (k == 1) Menu_PageItem(1).curOption = d.waveArea.slopeWin.value;
        if (k == 2) select(2, d.trigSlopeWhen.value);
        if (k == 3) time_text(3, 13, d.trigSlopeTime.value);
        return true;
    case MENU_ID_TRIG_SWAP:
        if (k == 0) type_item();
        return true;
    case MENU_ID_TRIG_OVERTIME:
        if (k == 0) type_item();
        // Over-time leaves only sources 0 and 1 open.
        if (k == 1) source_item(2);
        if (k == 2) select(2, t.overtimeNeg.value);
        if (k == 3) select(3, d.trigMode.value);
        if (k == 4) time_text(4, 14, t.overtimeTime.value);
        return true;
    case MENU_ID_TRIG_OVERTIME_PAGE2:
        if (k == 1) select(1, t.coupling.value);
        return true;
    default: return false;
    }
}

bool refresh_channel_page(int menuId, int k)
{
    if (menuId < MENU_ID_SWAP_CH1_EDGE || menuId > MENU_ID_SWAP_CH2_OVERTIME) return false;
    // This and the next line need the eight ids to be consecutive: edge, pulse, video and
    // over-time of channel 1, then the same four of channel 2. Offset 3 is channel 1 over-time,
    // and offset 5 is channel 2 with 5 % 4 = 1, pulse. A new id put in between would shift the
    // kinds.
    const int ch = menuId < MENU_ID_SWAP_CH2_EDGE ? 0 : 1;
    const int kind = (menuId - MENU_ID_SWAP_CH1_EDGE) % 4;  // 0 edge, 1 pulse, 2 video, 3 over-time
    const TrigTypeSetup& b = dso().swapTrigCh[ch];
    // On the over-time pages the option is one below the stored type: a stored 4 selects option 3.
    // The other kinds use the stored number as it is.
    if (k == 0) select(0, kind == 3 ? b.type.value - 1 : b.type.value);
    switch (kind) {
    case 0:
        if (k == 1) select(1, b.edgeSlope.value);
        if (k == 2) select(2, b.coupling.value);
        break;
    case 1:
        if (k == 1) select(1, b.pulseNeg.value);
        if (k == 2) select(2, b.pulseWhen.value);
        // The pulse time has a descriptor for each channel, 9 and 10, while the over-time value
        // below uses 14 for both.
        if (k == 3) time_text(3, ch == 0 ? 9 : 10, b.pulseTime.value);
        if (k == 4) select(4, b.coupling.value);
        break;
    case 2:
        if (k == 1) select(1, b.videoNeg.value);
        if (k == 2) select(2, b.videoPal.value);
        if (k == 3) select(3, b.videoSyn.value);
        break;
    // The remainder of a non-negative offset is 0 to 3, so only kind 3, over-time, arrives here.
    default:
        if (k == 1) select(1, b.overtimeNeg.value);
        if (k == 2) time_text(2, 14, b.overtimeTime.value);
        if (k == 3) select(3, b.coupling.value);
        break;
    }
    return true;
}

// The four channel shapes are handed to build by the pages of both channels, so a change to one
// alters two pages. Item numbers here must agree with those in refresh_channel_page.
void shape_channel_edge()
{
    Menu_PageItem(2).showArrows = 1;
    Menu_SetItemType(3, MENU_ITEM_EMPTY);
    Menu_SetItemType(4, MENU_ITEM_BUTTON, 100, 25);
}

void shape_channel_pulse()
{
    // Item 3 is the edit box because refresh_channel_page puts the pulse time text there.
    Menu_SetItemType(3, MENU_ITEM_EDIT_BOX, 80, 25);
    Menu_SetItemType(5, MENU_ITEM_BUTTON, 100, 25);
}

void shape_channel_video()
{
    Menu_PageItem(3).showArrows = 1;
    Menu_SetItemType(4, MENU_ITEM_BUTTON, 100, 25);
}

void shape_channel_overtime()
{
    // The time stands at item 2 here, not at item 3 as on the pulse page, and the refresh follows
    // the same numbering.
    Menu_SetItemType(2, MENU_ITEM_EDIT_BOX, 80, 25);
    Menu_PageItem(3).showArrows = 1;
    Menu_SetItemType(4, MENU_ITEM_BUTTON, 100, 25);
}

}  // namespace

// The channel pages are tried only when the first call does not know the page. False means that
// neither group owns menuId.
bool Menu_RefreshTrigItem(int menuId, int k) { return refresh_main_page(menuId, k) || refresh_channel_page(menuId, k); }

void Menu_ShowTrigEdge()
{
    // build takes a plain function pointer, so this lambda and the ones below must not capture
    // anything.
    build(MENU_ID_TRIG_EDGE, [] { Menu_SetItemType(5, MENU_ITEM_EMPTY); });
}

void Menu_ShowTrigPluse()
{
    build(MENU_ID_TRIG_PULSE, [] { Menu_SetItemType(5, MENU_ITEM_BUTTON, 100, 25); });
}

void Menu_ShowTrigPlusePage2()
{
    build(MENU_ID_TRIG_PULSE_PAGE2, [] {
        Menu_SetItemType(0, MENU_ITEM_EMPTY);
        Menu_SetItemType(2, MENU_ITEM_EDIT_BOX, 80, 25);
        Menu_SetItemType(3, MENU_ITEM_BUTTON, 100, 25);
    });
}

void Menu_ShowTrigVideo() { build(MENU_ID_TRIG_VIDEO, nullptr); }

void Menu_ShowHoldOff()
{
    build(MENU_ID_HOLDOFF, [] {
        Menu_SetItemType(0, MENU_ITEM_EDIT_BOX, 90, 25);
        Menu_SetItemType(1, MENU_ITEM_EMPTY);
    });
}

void Menu_ShowTrigSlope()
{
    build(MENU_ID_TRIG_SLOPE, [] { Menu_SetItemType(5, MENU_ITEM_BUTTON, 100, 25); });
}

void Menu_ShowTrigSlopePage2()
{
    build(MENU_ID_TRIG_SLOPE_PAGE2, [] {
        Menu_SetItemType(0, MENU_ITEM_EMPTY);
        // The refresh writes this item's curOption from slopeWin, and the time text goes to the
        // edit box at item 3.
        Menu_SetItemType(1, MENU_ITEM_SLOPE_CURSOR);
        Menu_SetItemType(3, MENU_ITEM_EDIT_BOX, 90, 25);
        Menu_SetItemType(4, MENU_ITEM_BUTTON, 100, 25);
    });
}

void Menu_ShowTrigSwap()
{
    build(MENU_ID_TRIG_SWAP, [] {
        Menu_SetItemType(1, MENU_ITEM_BUTTON, 50, 25);
        Menu_SetItemType(2, MENU_ITEM_EMPTY);
    });
}

void Menu_ShowTrigOverTime()
{
    build(MENU_ID_TRIG_OVERTIME, [] {
        // Must match the refresh of this page, which writes the over-time value into item 4.
        Menu_SetItemType(4, MENU_ITEM_EDIT_BOX, 90, 25);
        Menu_SetItemType(5, MENU_ITEM_BUTTON, 100, 25);
    });
}

void Menu_ShowTrigOverTimePage2()
{
    build(MENU_ID_TRIG_OVERTIME_PAGE2, [] {
        Menu_SetItemType(0, MENU_ITEM_EMPTY);
        Menu_SetItemType(2, MENU_ITEM_BUTTON, 100, 25);
    });
}

void Menu_ShowSwapCh1TrigEdge() { build(MENU_ID_SWAP_CH1_EDGE, shape_channel_edge); }
void Menu_ShowSwapCh1TrigPulse() { build(MENU_ID_SWAP_CH1_PULSE, shape_channel_pulse); }
void Menu_ShowSwapCh1TrigVideo() { build(MENU_ID_SWAP_CH1_VIDEO, shape_channel_video); }
void Menu_ShowSwapCh1TrigOvertime() { build(MENU_ID_SWAP_CH1_OVERTIME, shape_channel_overtime); }
void Menu_ShowSwapCh2TrigEdge() { build(MENU_ID_SWAP_CH2_EDGE, shape_channel_edge); }
void Menu_ShowSwapCh2TrigPulse() { build(MENU_ID_SWAP_CH2_PULSE, shape_channel_pulse); }
void Menu_ShowSwapCh2TrigVideo() { build(MENU_ID_SWAP_CH2_VIDEO, shape_channel_video); }
void Menu_ShowSwapCh2TrigOvertime() { build(MENU_ID_SWAP_CH2_OVERTIME, shape_channel_overtime); }

void link_menu_trig_disp(MenuShowEvent* table)
{
    // Each id must equal the one its builder gives to build, since Menu_RefreshTrigItem chooses
    // its rules by menu id.
    Menu_SetBuilder(table, MENU_ID_TRIG_EDGE, Menu_ShowTrigEdge);
    Menu_SetBuilder(table, MENU_ID_TRIG_PULSE, Menu_ShowTrigPluse);
    Menu_SetBuilder(table, MENU_ID_TRIG_PULSE_PAGE2, Menu_ShowTrigPlusePage2);
    Menu_SetBuilder(table, MENU_ID_TRIG_VIDEO, Menu_ShowTrigVideo);
    Menu_SetBuilder(table, MENU_ID_HOLDOFF, Menu_ShowHoldOff);
    Menu_SetBuilder(table, MENU_ID_TRIG_SLOPE, Menu_ShowTrigSlope);
    Menu_SetBuilder(table, MENU_ID_TRIG_SLOPE_PAGE2, Menu_ShowTrigSlopePage2);
    Menu_SetBuilder(table, MENU_ID_TRIG_SWAP, Menu_ShowTrigSwap);
    Menu_SetBuilder(table, MENU_ID_TRIG_OVERTIME, Menu_ShowTrigOverTime);
    Menu_SetBuilder(table, MENU_ID_TRIG_OVERTIME_PAGE2, Menu_ShowTrigOverTimePage2);
    Menu_SetBuilder(table, MENU_ID_SWAP_CH1_EDGE, Menu_ShowSwapCh1TrigEdge);
    Menu_SetBuilder(table, MENU_ID_SWAP_CH1_PULSE, Menu_ShowSwapCh1TrigPulse);
    Menu_SetBuilder(table, MENU_ID_SWAP_CH1_VIDEO, Menu_ShowSwapCh1TrigVideo);
    Menu_SetBuilder(table, MENU_ID_SWAP_CH1_OVERTIME, Menu_ShowSwapCh1TrigOvertime);
    Menu_SetBuilder(table, MENU_ID_SWAP_CH2_EDGE, Menu_ShowSwapCh2TrigEdge);
    Menu_SetBuilder(table, MENU_ID_SWAP_CH2_PULSE, Menu_ShowSwapCh2TrigPulse);
    Menu_SetBuilder(table, MENU_ID_SWAP_CH2_VIDEO, Menu_ShowSwapCh2TrigVideo);
    Menu_SetBuilder(table, MENU_ID_SWAP_CH2_OVERTIME, Menu_ShowSwapCh2TrigOvertime);
}
