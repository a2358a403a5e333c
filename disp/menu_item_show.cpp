// Menu item refresh: option states from the setup, the activation rule and
// the redraw of one item (plus the neighbours whose look depends on it).
#include "disp/menu_item_show.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "disp/color_scheme.h"
#include "disp/menu_item_disp.h"
#include "disp/menu_trig_disp.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/digital_filter.h"
#include "opt/kernel_physical.h"
#include "opt/key_acq_menu.h"
#include "opt/language_res.h"
#include "opt/math_opt.h"
#include "opt/utility_opt.h"
#include "opt/utility_opt_wave.h"

namespace {

// The bounds test is against the table's capacity, not the page's itemCount, so an unused slot
// still gives a pointer. Callers that pass a constant index use the result without a null test and
// rely on that index being below MENU_ITEM_MAX.
MenuItemParam* item_at(int k)
{
    MenuListParam* list = Get_WholeMenuListParam();
    if (k < 0 || k >= MENU_ITEM_MAX) return nullptr;
    return &list->items[static_cast<std::size_t>(k)];
}

// Only the option index is tested, and against the capacity rather than optionCount. The item
// itself must not be null.
MenuOptionParam* option_at(MenuItemParam* item, int v)
{
    if (v < 0 || v >= MENU_OPTION_MAX) return nullptr;
    return &item->options[static_cast<std::size_t>(v)];
}

// The option loop also wipes the mark of the current option, so a caller that wants one shown has
// to select it again afterwards.
void set_item_and_options(MenuItemParam* item, int itemState, int optionState)
{
    item->state = itemState;
    for (int j = 0; j < item->optionCount && j < MENU_OPTION_MAX; ++j)
        item->options[static_cast<std::size_t>(j)].state = optionState;
}

// Declared early because refresh_other and the page functions below call back into it for
// neighbouring items.
void refresh_item(int k);

// Runs another item's refresh without letting it take the highlight.
void refresh_other(int k)
{
    // With the flag at 0, Show_MenuWhenAct draws the item as it stands and leaves the highlight
    // where it is. The old value is saved rather than assumed to be 1, because these calls nest:
    // the cursor type refreshes item 1, which in turn refreshes item 2, and the inner call must
    // put back 0.
    const int loaded = Check_MenulistStat();
    Set_MenulistStat(0);
    refresh_item(k);
    Set_MenulistStat(loaded);
}

void draw_item(int k)
{
    if (MenuItemParam* item = item_at(k)) Draw_SingleMenuItem(item);
}

// ---- what the pages' items take from the setup ---------------------------------------------

void select(int k, int v)
{
    // Changes option states only; the picture follows when refresh_item reaches Show_MenuWhenAct
    // or a caller draws the item.
    if (MenuItemParam* item = item_at(k)) Change_RadioItemState(item, v);
}

// There is no null test here, so k must be a valid item index.
MenuOptionParam& option0(int k) { return item_at(k)->options[0]; }

bool long_record() { return Dso_GetStoreDepthID() > 0; }

// The descriptor n supplies the unit and digits, and only its value is replaced, in a local copy.
// The buffer is cleared to its full 50 bytes first, which lets callers copy the whole array
// without reading stale or uninitialised bytes.
void format_value64(int n, std::int64_t value, char (&out)[50])
{
    std::memset(out, 0, sizeof out);
    PhysicalParam d = Physical_DescriptorOrDefault(n);
    d.value = value;
    show_physicalparam2(&d, out);
}

// The narrower readout takes a 32-bit value, so the input is clamped instead of wrapped:
// 3000000000 is shown as 2147483647.
void format_value32(int n, std::int64_t value, char (&out)[50])
{
    std::memset(out, 0, sizeof out);
    const PhysicalParam d = Physical_DescriptorOrDefault(n);
    const auto v = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
    const PhysicalParam32 d32{d.unitKind, d.zeroPrefix, d.basePrefix, d.digits, v};
    show_physicalparam(&d32, out);
}

// The angular frequency of the displayed trigger frequency (kept in mHz), in
// rad/s through the angular-frequency readout.
void refresh_bode_frequency()
{
    // Cleared before the switch is tested, so the item shows an empty text while the assistant is
    // off.
    std::memset(m_aucParamStr4, 0, sizeof m_aucParamStr4);
    if (dso().bodeAssiantSwi.value == 1) {
        const double hz = static_cast<double>(dso().trigFreq) / 1000.0;
        // A trigFreq of 1000000 mHz gives 1000 Hz and 2 * 3.1416 * 1000 = 6283.2, which the cast
        // below cuts to 6283. The clamp keeps the result non-negative and well inside the 64-bit
        // range, where the cast is defined.
        const double omega = std::clamp(2.0 * 3.1416 * hz, 0.0, 9.0e15);
        char text[50];
        format_value64(83, static_cast<std::int64_t>(omega), text);
        std::memcpy(m_aucParamStr4, text, sizeof text);
    }
    // The option keeps a pointer, not a copy, so the text must live in a buffer that outlasts this
    // call; the local array above would not do.
    if (MenuItemParam* item = item_at(3)) item->options[0].valueText = m_aucParamStr4;
}

// The last amplitude ratio (plain and in dB) and phase difference (in half
// turns and in degrees) of CH2 against CH1. The angular frequency stays in
// the form the item above gives it.
void refresh_bode_results()
{
    char* const texts[4] = {m_aucParamStr, m_aucParamStr1, m_aucParamStr2, m_aucParamStr3};
    // One size serves all four buffers because each is a 50 byte array. Giving one of them another
    // length would make this clear too much or too little.
    for (char* t : texts) std::memset(t, 0, sizeof m_aucParamStr);
    if (dso().bodeAssiantSwi.value == 1) {
        // The start values agree with each other: a ratio of 1 is 0 dB, with no phase difference.
        double values[4] = {1.0, 0.0, 0.0, 0.0};
        GetBodeRatioAndDelay(&values[0], &values[1], &values[2], &values[3]);
        // The order has to match the four results above: plain ratio, dB, half turns, degrees. The
        // plain ratio has no unit, hence the null.
        static constexpr const char* kUnits[4] = {nullptr, "db", "pi", "deg"};
        for (std::size_t j = 0; j < 4; ++j) show_physicalparam3(values[j], texts[j], kUnits[j], 4);
    }
    // The pointers are set even while the assistant is off, when the four buffers are empty
    // strings.
    if (MenuItemParam* item = item_at(4))
        for (std::size_t j = 0; j < 4; ++j) item->options[j].valueText = texts[j];
}

// Both channel pages share this code and differ only in ch. An item number outside 0 to 4 changes
// no state and is simply activated by refresh_item.
void refresh_channel_item(int ch, int k)
{
    const ChannelSetup& c = dso().ch[ch];
    switch (k) {
    case 0: select(0, c.coup.value); break;
    case 1: select(1, c.bwLimit.value); break;
    case 2: select(2, c.fine.value); break;
    case 3: select(3, c.probe.value); break;
    case 4: select(4, c.rphase.value); break;
    default: break;
    }
}

// Item 2 of the horizontal page: lit while the zoom window plays by itself,
// drawn as it is without the activation rule. The auto-play worker clears
// the flag without the display mutex: it is taken whole.
void refresh_auto_play_button()
{
    MenuItemParam* item = item_at(2);
    // ACTIVE stands for "playing" here, not for "highlighted", and it needs the dual view as well
    // as the auto-play flag. The state is worked out afresh at each refresh.
    item->state = Dso_CheckIsDoubleWin() != 0 && Dso_CheckAutoPlay() != 0 ? ITEM_STATE_ACTIVE : ITEM_STATE_NORMAL;
    Draw_SingleMenuItem(item);
}

void refresh_horiz_page2_item(int k)
{
    DsoSetup& d = dso();
    switch (k) {
    case 0:
        // The option's text points into the shared buffer, so it stays right only until something
        // else writes m_aucParamStr.
        format_value64(19, d.trigHoldTime.value, m_aucParamStr);
        option0(0).text = m_aucParamStr;
        break;
    case 1:
        // The caption switches with the auto-play flag: the item's own text while stopped, word 14
        // of the general word list while playing.
        option0(1).text = Dso_CheckAutoPlay() == 0 ? GetMenuItemUnitStr(m_Language, MENU_ID_HORIZ_PAGE2, 1, 0)
                                                   : GetOtherWordsStr(m_Language, 14);
        break;
    case 2: select(2, d.horizTbFine.value); break;
    case 3: select(3, d.horzTimeFineSwi.value); break;
    default: break;
    }
}

void refresh_display_item(int k)
{
    const DsoSetup& d = dso();
    switch (k) {
    case 0: select(0, d.dispMode.value); break;
    case 1: select(1, d.dispPersist.value); break;
    // A stored format outside 0 to 2 leaves the current mark as it was.
    case 2:
        // YT and FFT both show as YT; only XY is the other choice.
        if (d.dispFormat.value == 0 || d.dispFormat.value == 2) select(2, 0);
        else if (d.dispFormat.value == 1) select(2, 1);
        break;
    default: break;
    }
}

void refresh_display_page2_item(int k)
{
    const DsoSetup& d = dso();
    if (k == 0) select(0, d.waveArea.gridKind.value);
    if (k == 2) select(2, d.screenFreshId.value);
}

// The acquire page: the sample-rate type and the mode also re-grey the items below.
void refresh_acq_item(int k)
{
    const DsoSetup& d = dso();
    switch (k) {
    case 0:
        select(0, get_acq_sps_type_disp());
        // This rewrites the states of items 1 to 3, which is why all three are drawn again below.
        // Item 0 is drawn last, by the activation in refresh_item.
        Change_AcqMenuStatus();
        draw_item(1);
        // Has to follow Change_AcqMenuStatus, which may set every depth option back to normal and
        // would undo any greying done before it.
        Menu_CheckLongRecordOptions(item_at(3));
        draw_item(2);
        draw_item(3);
        break;
    case 1:
        select(1, d.acqMode.value);
        Change_AcqMenuStatus();
        draw_item(2);
        break;
    case 2:
        // In the other modes the averages item is greyed, and Change_AcqMenuStatus has already
        // marked the stored count as its disabled current option.
        if (d.acqMode.value == 2) select(2, d.acqAvgCnt.value);
        break;
    case 3:
        // The options are checked before the selection because Change_RadioItemState refuses to
        // mark a disabled option.
        Menu_CheckLongRecordOptions(item_at(3));
        select(3, d.acqStoreDepth.value);
        break;
    default: break;
    }
}

constexpr int kMathFftOption = 6;

// Shared by item 0 of both math pages. The FFT option is greyed before the selection, so with a
// long record and mathMode 6 it stays grey instead of being marked as selected.
void refresh_math_function(MenuItemParam* item)
{
    if (long_record()) item->options[kMathFftOption].state = OPT_STATE_DISABLED;
    Change_RadioItemState(item, dso().mathMode.value);
}

void refresh_math_item(int k)
{
    const DsoSetup& d = dso();
    switch (k) {
    case 0:
        refresh_math_function(item_at(0));
        // Switches the types of the items below between radio and empty, so items 1 to 3 are all
        // redrawn, including those that have just become empty.
        Change_MathMenuStatus();
        for (int j = 1; j <= 3; ++j) draw_item(j);
        break;
    case 1: select(1, d.mathFftSrc.value); break;
    case 2: select(2, d.mathFftWin.value); break;
    default: break;
    }
}

constexpr int kMathMultiply = 3;

void refresh_math_page2_item(int k)
{
    switch (k) {
    case 0: refresh_math_function(item_at(0)); break;
    case 1:
        // The position is widened to 64 bits before the multiplication, so the product cannot
        // overflow an int: a position of 25 gives 1000. The formatter then clamps it to 32 bits.
        format_value32(7, std::int64_t{Dso_GetChVerPos(DSO_CH_MATH)} * 40, m_aucParamStr);
        option0(1).text = m_aucParamStr;
        break;
    case 2: {
        std::int64_t scale = 0;
        Math_GetWaveScale(&scale);
        // The product of two channels uses a different descriptor from the other functions. The
        // text goes into the second buffer because item 1 of the same page still points into
        // m_aucParamStr.
        format_value64(dso().mathMode.value == kMathMultiply ? 91 : 62, scale, m_aucParamStr1);
        option0(2).text = m_aucParamStr1;
        break;
    }
    default: break;
    }
}

void refresh_fft_page2_item(int k)
{
    const DsoSetup& d = dso();
    if (k == 1) select(1, d.mathFftFactor.value);
    if (k == 2) select(2, d.mathFftBase.value);
}

// A corner frequency into option 0 of item k: copied into the option's own
// language slot, or into a value buffer while no language is loaded.
void show_corner(int k, double hertz, char (&fallback)[50])
{
    // Casting a double that is not finite or does not fit into 64 bits is undefined, so such a
    // corner becomes 0. Other values lose their fraction: 1234.9 becomes 1234.
    const std::int64_t whole = std::isfinite(hertz) && std::fabs(hertz) < 9.0e18 ? static_cast<std::int64_t>(hertz) : 0;
    char text[50];
    format_value64(82, whole, text);
    // The slot belongs to the loaded language's text table, so writing the number there replaces
    // the text that the table held for this option.
    char* slot = nullptr;
    if (m_Language >= 0 && m_Language < LANGUAGE_COUNT)
        slot = *GetMenuItemUnitStrPointer(m_Language, MENU_ID_DIGITAL_FILTER, k, 0);
    char* target = slot != nullptr ? slot : fallback;
    static_assert(sizeof text <= LANGUAGE_MENU_SLOT);
    // Copies all 50 bytes, not just the string. format_value64 has zeroed the rest, and the
    // assertion above guarantees that the slot is large enough.
    std::memcpy(target, text, sizeof text);
    option0(k).text = target;
}

void refresh_filter_item(int k)
{
    const DsoSetup& d = dso();
    switch (k) {
    case 0: select(0, d.filterType.value); break;
    case 1: select(1, d.filterCh.value); break;
    case 2:
        // A high pass has only the lower corner: item 2 shows it under item 3's caption.
        if (get_digital_filter_event_address()->_get_cur_filter_type() == 2) {
            item_at(2)->topic = GetMenuItemTopicStr(m_Language, MENU_ID_DIGITAL_FILTER, 3);
            show_corner(2, get_digital_filter_event_address()->_get_filter_down_freq(), m_aucParamStr2);
        } else {
            // The caption is set in this branch too, because a high pass chosen earlier would have
            // left item 3's caption on item 2.
            item_at(2)->topic = GetMenuItemTopicStr(m_Language, MENU_ID_DIGITAL_FILTER, 2);
            show_corner(2, get_digital_filter_event_address()->_get_filter_up_freq(), m_aucParamStr2);
        }
        break;
    case 3: show_corner(3, get_digital_filter_event_address()->_get_filter_down_freq(), m_aucParamStr3); break;
    default: break;
    }
}

// The cursors measure a spectrum: the math FFT in dB, or a reference saved
// from the FFT display.
bool cursor_source_is_spectrum()
{
    const DsoSetup& d = dso();
    const int src = d.cursorSrc.value;
    // A math FFT on a scale other than dB does not count as a spectrum here, while for a reference
    // only the saved display format matters.
    if (src == 2) return d.mathMode.value == kMathFftOption && Dso_CheckFFTBaseIsDb() != 0;
    constexpr int kFftFormat = 2;
    // A reference that is not loaded has a null pointer and counts as an ordinary waveform.
    if (src == 3) return e_show.refA != nullptr && e_show.refA->head.dispFormat == kFftFormat;
    if (src == 4) return e_show.refB != nullptr && e_show.refB->head.dispFormat == kFftFormat;
    // The remaining sources, such as 0 and 1, are never treated as a spectrum.
    return false;
}

void refresh_cursor_type()
{
    const int type = dso().cursorType.value;
    if (type == 0) {
        // With the cursors off only the type choice remains on the page. The items are emptied
        // here and drawn by the refresh_other calls at the end.
        for (int j = 1; j <= 3; ++j) item_at(j)->type = MENU_ITEM_EMPTY;
    } else {
        item_at(1)->type = MENU_ITEM_RADIO;
        item_at(2)->type = MENU_ITEM_CURSOR_PARAM;
        item_at(3)->type = MENU_ITEM_EMPTY;
        // This also removes the old mark from the source list. It comes back when refresh_other(1)
        // below runs refresh_cursor_source, which selects the stored source.
        for (int j = 1; j <= 3; ++j) set_item_and_options(item_at(j), ITEM_STATE_NORMAL, OPT_STATE_NORMAL);
    }
    const bool spectrum = cursor_source_is_spectrum();
    MenuItemParam* types = item_at(0);
    // Options 1 and 2 are named after what the source measures, so the words are chosen again at
    // each refresh and before the item is drawn.
    types->options[1].text = GetOtherWordsStr(m_Language, spectrum ? 7 : 9);
    types->options[2].text = GetOtherWordsStr(m_Language, spectrum ? 8 : 10);
    Change_RadioItemState(types, type);
    // Item 0 takes the highlight first, then the neighbours are redrawn without taking it. Item 2
    // needs no call of its own, since refreshing item 1 refreshes it as well.
    Show_MenuWhenAct(0);
    refresh_other(1);
    refresh_other(3);
}

void refresh_cursor_source()
{
    const DsoSetup& d = dso();
    MenuItemParam* source = item_at(1);
    Create_SourceText(source);
    if (d.cursorType.value != 0) {
        Change_RadioItemState(source, d.cursorSrc.value);
        Show_MenuWhenAct(1);
    } else {
        // With the cursors off refresh_cursor_type has made this item empty, so it is only drawn:
        // nothing is selected and it does not take the highlight.
        draw_item(1);
    }
    // The readouts depend on the source, so item 2 follows each change of item 1 while the
    // highlight stays put.
    refresh_other(2);
}

// The selected measurement slot, or -1 for a setup word outside 0..7.
int measure_slot()
{
    // The result is used directly as an index into measureItem, so each caller has to test for -1
    // first.
    const int slot = dso().measureCurOption.value;
    return slot >= 0 && slot < 8 ? slot : -1;
}

void refresh_measure_set_item(int k)
{
    const int slot = measure_slot();
    if (slot < 0) return;
    const MeasureItemSetup& m = dso().measureItem[static_cast<std::size_t>(slot)];
    if (k == 0) select(0, m.src.value);
    // The function list has marks of its own for measurements already in use, so it does not go
    // through the plain radio rule.
    if (k == 1) Change_RadioItemStateInMeasureSet(item_at(1), m.item.value);
}

// A formatted number into option 0 of item k of the page on show: copied into
// the option's own language slot, or into a value buffer while no language
// is loaded.
void show_number_text(int page, int k, const char* text, char (&fallback)[50])
{
    char* slot = nullptr;
    if (m_Language >= 0 && m_Language < LANGUAGE_COUNT) slot = *GetMenuItemUnitStrPointer(m_Language, page, k, 0);
    char* target = slot != nullptr ? slot : fallback;
    static_assert(sizeof fallback <= LANGUAGE_MENU_SLOT);
    // fallback is a reference to an array, so sizeof gives 50 and not the size of a pointer. The
    // same limit applies to the language slot, and a longer text is cut and still terminated.
    std::snprintf(target, sizeof fallback, "%s", text);
    option0(k).text = target;
}

// Returning the array by reference keeps its length in the type, as the formatters require. Items
// 1 to 3 have a buffer each, while item 0 and everything from 4 up share one, so two such items on
// a page must not both hold a number.
char (&value_buffer(int k))[50]
{
    switch (k) {
    case 1: return m_aucParamStr1;
    case 2: return m_aucParamStr2;
    case 3: return m_aucParamStr3;
    default: return m_aucParamStr;
    }
}

void show_frame_number(int page, int k, int frame)
{
    char text[50];
    std::snprintf(text, sizeof text, "%d", frame);
    show_number_text(page, k, text, value_buffer(k));
}

void show_interval(int page, int k, int ms)
{
    char text[50];
    Menu_FormatInterval(text, sizeof text, ms);
    show_number_text(page, k, text, value_buffer(k));
}

void refresh_pass_fail_item(int page, int k)
{
    const DsoSetup& d = dso();
    switch (page) {
    case MENU_ID_PASS_FAIL_PAGE1:
        if (k == 0) select(0, d.pfEnable.value);
        if (k == 1) select(1, d.pfSrc.value);
        if (k == 3) select(3, d.pfMsgDisp.value);
        break;
    case MENU_ID_PASS_FAIL_PAGE2:
        if (k == 0) select(0, d.pfOutputCond.value);
        if (k == 1) select(1, d.pfStopSet.value);
        break;
    case MENU_ID_PASS_FAIL_REGULAR:
        if (k == 0 || k == 1) {
            char text[50];
            // The two tolerances are kept in different steps: 50 to a division vertically and 40
            // horizontally.
            Menu_FormatTolerance(text, sizeof text, k == 0 ? d.pfRegVert : d.pfRegHoriz, k == 0 ? 50.0 : 40.0);
            show_number_text(page, k, text, value_buffer(k));
        }
        break;
    default: break;
    }
}

void refresh_record_item(int page, int k)
{
    const DsoSetup& d = dso();
    // On the other record pages item 0 is the record mode choice. The two pages excluded here have
    // something else in that place. The return leaves only this function; refresh_item still
    // activates the item.
    if (k == 0 && page != MENU_ID_WAVE_RECORD_PLAY_PAGE2 && page != MENU_ID_SAVE_RECALL_RECORD) {
        select(0, d.recordMode.value);
        return;
    }
    // The record and playback workers store the frame numbers without the
    // display mutex: each is taken whole.
    switch (page) {
    case MENU_ID_WAVE_RECORD_REC:
        if (k == 1) select(1, d.recordOpt2.value);
        // The word is loaded once and the copy is formatted, so the text cannot mix two values if
        // a worker stores a new one meanwhile.
        if (k == 2) show_interval(page, 2, Dso_LoadWord(d.recordInterval));
        if (k == 3) show_frame_number(page, 3, Dso_LoadWord(d.recordEndFrame));
        break;
    case MENU_ID_WAVE_RECORD_PLAY_PAGE1:
        if (k == 1) select(1, d.playOpt.value);
        if (k == 2) show_interval(page, 2, Dso_LoadWord(d.playInterval));
        if (k == 3) show_frame_number(page, 3, Dso_LoadWord(d.playStartFrame));
        if (k == 4) show_frame_number(page, 4, Dso_LoadWord(d.playEndFrame));
        break;
    case MENU_ID_WAVE_RECORD_PLAY_PAGE2:
        if (k == 1) show_frame_number(page, 1, Dso_LoadWord(d.playCurFrame));
        break;
    case MENU_ID_WAVE_RECORD_STORAGE:
        if (k == 1) show_frame_number(page, 1, Dso_LoadWord(d.saveStartFrame));
        if (k == 2) show_frame_number(page, 2, Dso_LoadWord(d.saveEndFrame));
        break;
    case MENU_ID_SAVE_RECALL_RECORD:
        if (k == 0) select(0, d.recordFileOp.value);
        break;
    default: break;
    }
}

// An option index outside the table is ignored, but k must be a valid item, because option_at does
// not test the item pointer.
void set_option_state(int k, int j, int state)
{
    if (MenuOptionParam* o = option_at(item_at(k), j)) o->state = state;
}

void refresh_save_recall_item(int page, int k)
{
    const DsoSetup& d = dso();
    switch (page) {
    case MENU_ID_SAVE_RECALL_SETUP:
    case MENU_ID_SAVE_REGULAR:
        if (k == 0) {
            select(0, page == MENU_ID_SAVE_REGULAR ? d.pfRegMedium.value : d.setupMedium.value);
            // The medium decides whether the location list can be used, so item 1 is rebuilt and
            // redrawn while the highlight stays on item 0.
            refresh_other(1);
        }
        if (k == 1) {
            // Both pages keep the location list in item 1 but take the medium and slot from
            // different setup fields.
            if (page == MENU_ID_SAVE_REGULAR)
                Change_PFReLocationStatus();
            else
                Change_SetupLocationStatus();
        }
        break;
    case MENU_ID_SAVE_RECALL_WAVE:
        if (k == 0) select(0, d.waveSavSrc.value);
        if (k == 1) select(1, 1 - d.waveSavRef.value);  // option 0 is RefA, kept as 1
        break;
    case MENU_ID_SAVE_RECALL_CSV:
        if (k == 0) select(0, d.csvSrc.value);
        if (k == 2) select(2, d.csvFileListOn.value);
        break;
    case MENU_ID_SAVE_WAVE:
        if (k == 0) select(0, d.waveSaveSrc.value);
        if (k == 1) {
            // The media present now; a card taken out greys its option again.
            set_item_and_options(item_at(1), ITEM_STATE_NORMAL, OPT_STATE_NORMAL);
            if (CheckUsbIsVaild() == 0) set_option_state(1, 2, OPT_STATE_DISABLED);
            if (CheckSdIsVaild() == 0) set_option_state(1, 1, OPT_STATE_DISABLED);
            // Selecting after the greying means that a stored medium which is absent stays grey
            // and is not marked as selected.
            select(1, d.waveSaveMedium.value);
        }
        if (k == 2) Create_SaveWaveLoactionStr(&option0(2).text, d.waveSaveFileNum.value);
        break;
    case MENU_ID_SAVE_WAVE_PAGE2:
        if (k == 0) {
            // Option 0 is offered whether or not the file exists. Options 1 and 2 act only on an
            // existing file, and option 3 has a test of its own.
            const bool exists = CheckOperFileIsExit() != 0;
            set_option_state(0, 0, OPT_STATE_NORMAL);
            set_option_state(0, 1, exists ? OPT_STATE_NORMAL : OPT_STATE_DISABLED);
            set_option_state(0, 2, exists ? OPT_STATE_NORMAL : OPT_STATE_DISABLED);
            set_option_state(0, 3, CheckWaveSdToUsbValid() != 0 ? OPT_STATE_NORMAL : OPT_STATE_DISABLED);
        }
        break;
    case MENU_ID_PRINTER_CONFIG:
        if (k == 0) {
            std::snprintf(m_aucParamStr, sizeof m_aucParamStr, "%d", d.printOpt1.value);
            option0(0).text = m_aucParamStr;
        }
        if (k == 1) show_number_text(page, 1, Menu_PrintScaleText(d.printOpt2.value), value_buffer(1));
        break;
    case MENU_ID_VIDEO:
        if (k == 1) select(1, d.videoItem1.value);
        if (k == 2)
            option0(2).text = Dso_CheckVideoPlayIsOn() != 0 ? GetOtherWordsStr(m_Language, 19)
                                                            : GetMenuItemUnitStr(m_Language, MENU_ID_VIDEO, 2, 0);
        break;
    default: break;
    }
}

// A page's refresh of item k, ending with its activation; pages without a
// refresh of their own just activate.
void refresh_item(int k)
{
    MenuListParam* list = Get_WholeMenuListParam();
    // Held for the whole refresh, so states and drawing change together. Show_MenuWhenAct and
    // nested refreshes construct the lock again on the same thread, so it has to allow re-entry.
    ShowDrawLock lock;
    switch (list->menuId) {
    case MENU_ID_CH1: refresh_channel_item(DSO_CH1, k); break;
    case MENU_ID_CH2: refresh_channel_item(DSO_CH2, k); break;
    case MENU_ID_HORIZ:
        // The single view has the main window alone, whichever the dual view had chosen.
        if (k == 0) select(0, Dso_CheckIsDoubleWin() ? dso().winSel.value : 0);
        if (k == 2) {
            // Returning here skips the activation rule, which could otherwise set this button to
            // ACTIVE just for being chosen and make it look as if the zoom window were playing.
            refresh_auto_play_button();
            return;
        }
        break;
    case MENU_ID_HORIZ_PAGE2: refresh_horiz_page2_item(k); break;
    case MENU_ID_DISPLAY: refresh_display_item(k); break;
    case MENU_ID_DISPLAY_PAGE2: refresh_display_page2_item(k); break;
    case MENU_ID_ACQ: refresh_acq_item(k); break;
    case MENU_ID_MATH: refresh_math_item(k); break;
    case MENU_ID_MATH_PAGE2: refresh_math_page2_item(k); break;
    case MENU_ID_MATH_FFT_PAGE2: refresh_fft_page2_item(k); break;
    case MENU_ID_DIGITAL_FILTER: refresh_filter_item(k); break;
    case MENU_ID_MEASURE_SET: refresh_measure_set_item(k); break;
    case MENU_ID_MEASURE_VIEW:
        // Its slots change only by building the page again.
        return;
    case MENU_ID_CURSOR:
        if (k == 0) {
            refresh_cursor_type();
            // The cursor functions do their own activation and drawing, so falling through to the
            // call at the end would repeat it.
            return;
        }
        if (k == 1) {
            refresh_cursor_source();
            return;
        }
        if (k == 2) item_at(2)->curOption = dso().waveArea.cursorSel.value;
        break;
    case MENU_ID_UTILITY:
        if (k == 0 || k == 2) {
            Show_MenuWhenAct(k);
            draw_item(5);
            return;
        }
        if (k == 1 || k == 3) {
            // The activation has to come first: the refresh of item 4 looks at whether item 1 or 3
            // is ACTIVE to decide if the confirmation button appears.
            Show_MenuWhenAct(k);
            refresh_other(4);
            return;
        }
        if (k == 4) {
            // The confirmation button shows while an action is chosen or waits.
            const int pending = dso().utilityPendingAction;
            if (item_at(1)->state == ITEM_STATE_ACTIVE || item_at(3)->state == ITEM_STATE_ACTIVE || pending == 1 ||
                pending == 3)
                item_at(4)->type = MENU_ITEM_BUTTON;
        }
        if (k == 5) {
            item_at(5)->type = MENU_ITEM_BUTTON;
            // Drawn directly, so item 5 never takes the highlight through this path.
            draw_item(5);
            return;
        }
        break;
    case MENU_ID_UTILITY_PAGE2:
        if (k == 0) select(0, dso().buzzer.value);
        if (k == 1) option0(1).text = GetLanguageStr(m_Language, 0);
        if (k == 3) option0(2).text = GetSysSkinStr(m_Language, m_dso_color);
        break;
    case MENU_ID_PROBE_CHECK:
        if (k == 0) select(0, dso().probeCheckItem.value);
        break;
    case MENU_ID_BODE_ASSIANT:
        if (k == 0) select(0, dso().bodeAssiantSwi.value);
        if (k == 3) refresh_bode_frequency();
        if (k == 4) refresh_bode_results();
        break;
    case MENU_ID_SAVE_RECALL_SETUP:
    case MENU_ID_SAVE_REGULAR:
    case MENU_ID_SAVE_RECALL_WAVE:
    case MENU_ID_SAVE_RECALL_CSV:
    case MENU_ID_SAVE_WAVE:
    case MENU_ID_SAVE_WAVE_PAGE2:
    case MENU_ID_PRINTER_CONFIG:
    case MENU_ID_VIDEO: refresh_save_recall_item(list->menuId, k); break;
    case MENU_ID_PASS_FAIL_PAGE1:
    case MENU_ID_PASS_FAIL_PAGE2:
    case MENU_ID_PASS_FAIL_REGULAR: refresh_pass_fail_item(list->menuId, k); break;
    case MENU_ID_WAVE_RECORD_CLOSE:
    case MENU_ID_WAVE_RECORD_REC:
    case MENU_ID_WAVE_RECORD_PLAY_PAGE1:
    case MENU_ID_WAVE_RECORD_PLAY_PAGE2:
    case MENU_ID_WAVE_RECORD_STORAGE:
    case MENU_ID_SAVE_RECALL_RECORD: refresh_record_item(list->menuId, k); break;
    // Any page not named above is handed to the trigger menu's refresh.
    default: Menu_RefreshTrigItem(list->menuId, k); break;
    }
    // Reached by every case that did not return, so an item is drawn even when its page function
    // had nothing to update.
    Show_MenuWhenAct(k);
}

}  // namespace

void Show_MenuItem0() { refresh_item(0); }
void Show_MenuItem1() { refresh_item(1); }
void Show_MenuItem2() { refresh_item(2); }
void Show_MenuItem3() { refresh_item(3); }
void Show_MenuItem4() { refresh_item(4); }
void Show_MenuItem5() { refresh_item(5); }

// The index is the item number, so the order of the entries must stay 0 to 5. The table holds
// functions without arguments, hence the small wrappers above.
const std::array<void (*)(), MENU_SHOW_ITEMS> apMenuItemShowArray{
    Show_MenuItem0, Show_MenuItem1, Show_MenuItem2, Show_MenuItem3, Show_MenuItem4, Show_MenuItem5,
};

// Draws item k and, where allowed, moves the highlight to it. The caller must have set the item's
// type, texts and option states beforehand.
void Show_MenuWhenAct(int k)
{
    MenuItemParam* item = item_at(k);
    if (item == nullptr) return;
    ShowDrawLock lock;
    // These items are drawn as they are: a disabled item cannot take the highlight, an active one
    // already has it, and a menu list flag of 0 forbids moving it.
    if (item->state == ITEM_STATE_DISABLED || Check_MenulistStat() == 0 || item->state == ITEM_STATE_ACTIVE) {
        Draw_SingleMenuItem(item);
        return;
    }
    MenuListParam* list = Get_WholeMenuListParam();
    // Each item that was active goes back to normal and is redrawn, so one highlight remains at
    // the end. Item k cannot be hit by this loop, since the test above has already returned if it
    // was active.
    for (int j = 0; j < list->itemCount && j < MENU_ITEM_MAX; ++j) {
        MenuItemParam* other = item_at(j);
        if (other->state != ITEM_STATE_ACTIVE) continue;
        other->state = ITEM_STATE_NORMAL;
        Draw_SingleMenuItem(other);
    }
    item->state = ITEM_STATE_ACTIVE;
    Draw_SingleMenuItem(item);
}

// Moves the mark to option v without drawing. An index outside the option table changes nothing.
void Change_RadioItemState(MenuItemParam* item, int v)
{
    MenuOptionParam* chosen = option_at(item, v);
    if (chosen == nullptr) return;
    const int menuId = Get_WholeMenuListParam()->menuId;
    int first = 0, last = item->optionCount - 1;
    if ((menuId == MENU_ID_MATH || menuId == MENU_ID_MATH_PAGE2) && item->optionCount == 7) {
        // The seven math functions are handled through a window of five that ends at the current
        // type once it passes 4: type 3 gives options 0 to 4, type 6 gives options 2 to 6.
        const int m = Dso_GetMathType();
        first = m < 5 ? 0 : m - 4;
        last = m < 5 ? 4 : m;
    }
    // A greyed item still shows its stored value, through a separate disabled mark. Other options
    // are not touched, so the caller must have reset them, as set_item_and_options does.
    if (item->state == ITEM_STATE_DISABLED) {
        chosen->state = OPT_STATE_DISABLED_CURRENT;
        return;
    }
    // For a disabled option the function stops before the loop, so the earlier mark stays where it
    // was.
    if (chosen->state == OPT_STATE_SELECTED || chosen->state == OPT_STATE_DISABLED) return;
    for (int j = first; j <= last; ++j) {
        MenuOptionParam* o = option_at(item, j);
        // Only a selected option is set back to normal; greyed ones in the range keep their state.
        if (o != nullptr && o->state == OPT_STATE_SELECTED) o->state = OPT_STATE_NORMAL;
    }
    chosen->state = OPT_STATE_SELECTED;
}

void Change_RadioItemStateInMeasureSet(MenuItemParam* item, int kind)
{
    DsoSetup* d = get_dso_address();
    const int slot = d->measureCurOption.value;
    if (slot < 0 || slot >= 8) return;
    const int channel = d->measureItem[static_cast<std::size_t>(slot)].src.value;
    const int mark = channel == 0 ? OPT_STATE_MEAS_CH1 : OPT_STATE_MEAS_CH2;
    const int v = d->measureItem[static_cast<std::size_t>(slot)].item.value;
    // A window of 16 options that ends at the current function once it passes 15: function 10
    // gives 0 to 15, function 18 gives 3 to 18.
    const int first = v < 16 ? 0 : v - 15;
    const int last = v < 16 ? 15 : v;
    for (int j = first; j <= last; ++j) {
        MenuOptionParam* o = option_at(item, j);
        if (o == nullptr) continue;
        o->state = OPT_STATE_NORMAL;
        // An option gets the channel's mark if some measurement slot already shows that function
        // on the same channel. The same function measured on another channel leaves it normal.
        for (const MeasureItemSetup& s : d->measureItem) {
            if (s.item.value == j && s.src.value == channel) {
                o->state = mark;
                break;
            }
        }
    }
    // Done last, so the selection replaces the channel mark that the loop normally gave this same
    // option.
    if (MenuOptionParam* o = option_at(item, kind)) o->state = OPT_STATE_SELECTED;
}

void Change_AcqMenuStatus()
{
    DsoSetup* d = get_dso_address();
    MenuListParam* list = Get_WholeMenuListParam();
    // Items 1 to 3 have these meanings only on the acquire page; on another page the code below
    // would grey unrelated items.
    if (list->menuId != MENU_ID_ACQ) return;
    MenuItemParam* mode = item_at(1);
    MenuItemParam* averages = item_at(2);
    MenuItemParam* depth = item_at(3);
    const int shown = get_acq_sps_type_disp();
    // Either the stored type or the type on display is enough, and in that case the mode, averages
    // and depth items are all greyed.
    const bool equivalent = d->acqType.value == 1 || shown == 1;
    if (d->acqMode.value == 0 || d->acqMode.value == 1 || equivalent) {
        set_item_and_options(averages, ITEM_STATE_DISABLED, OPT_STATE_DISABLED);
        // Greying wiped all marks, so the stored count is marked again in its disabled form and
        // stays readable.
        if (MenuOptionParam* o = option_at(averages, d->acqAvgCnt.value)) o->state = OPT_STATE_DISABLED_CURRENT;
    } else if (d->acqMode.value == 2) {
        averages->state = ITEM_STATE_NORMAL;
        // Each count is tested against the present record length. A stored count that fails the
        // test stays grey, because the selection below skips disabled options.
        for (int j = 0; j < averages->optionCount && j < MENU_OPTION_MAX; ++j)
            averages->options[static_cast<std::size_t>(j)].state =
                check_avg_times_valid_bydepth(Dso_GetStoreDepthID(), j) != 0 ? OPT_STATE_NORMAL
                                                                                  : OPT_STATE_DISABLED;
        Change_RadioItemState(averages, d->acqAvgCnt.value);
    }
    if (equivalent) {
        set_item_and_options(mode, ITEM_STATE_DISABLED, OPT_STATE_DISABLED);
        set_item_and_options(depth, ITEM_STATE_DISABLED, OPT_STATE_DISABLED);
        if (MenuOptionParam* o = option_at(mode, d->acqMode.value)) o->state = OPT_STATE_DISABLED_CURRENT;
        if (MenuOptionParam* o = option_at(depth, d->acqStoreDepth.value)) o->state = OPT_STATE_DISABLED_CURRENT;
    } else {
        set_item_and_options(mode, ITEM_STATE_NORMAL, OPT_STATE_NORMAL);
        set_item_and_options(depth, ITEM_STATE_NORMAL, OPT_STATE_NORMAL);
        // Runs after the reset to normal and before the selections. A later reset would wipe any
        // state it sets, and the selection must see the options as they finally stand.
        Limit_DepthStoreByKvxType();
        Change_RadioItemState(mode, d->acqMode.value);
        Change_RadioItemState(depth, d->acqStoreDepth.value);
    }
}

void Change_MathMenuStatus()
{
    MenuListParam* list = Get_WholeMenuListParam();
    list->items[0].showArrows = 1;
    // Only types change here; the caller redraws. Mode 6 turns items 1 and 2 into radio lists and
    // leaves item 3 alone, while any other mode empties items 1 to 3.
    if (get_dso_address()->mathMode.value == 6) {
        list->items[1].type = MENU_ITEM_RADIO;
        list->items[2].type = MENU_ITEM_RADIO;
    } else {
        for (int j = 1; j <= 3; ++j) list->items[static_cast<std::size_t>(j)].type = MENU_ITEM_EMPTY;
    }
}

namespace {

void location_status(int medium, int slot)
{
    MenuItemParam* locations = item_at(1);
    // On the USB disk the locations are greyed with the stored one still marked.
    if (medium == 1)
        set_item_and_options(locations, ITEM_STATE_DISABLED, OPT_STATE_DISABLED);
    else
        set_item_and_options(locations, ITEM_STATE_NORMAL, OPT_STATE_NORMAL);
    // The item state set above decides the kind of mark: the slot becomes the disabled current
    // option on medium 1 and a normal selection on any other.
    Change_RadioItemState(locations, slot);
}

}  // namespace

void Change_SetupLocationStatus()
{
    const DsoSetup* d = get_dso_address();
    location_status(d->setupMedium.value, d->setupSlot.value);
}

void Change_PFReLocationStatus()
{
    const DsoSetup* d = get_dso_address();
    location_status(d->pfRegMedium.value, d->pfRegSlot.value);
}

// The caller receives a pointer into the shared buffer, which holds the number only until the
// buffer is next written.
void Create_SaveWaveLoactionStr(const char** text, int n)
{
    std::memset(m_aucParamStr, 0, sizeof m_aucParamStr);
    std::snprintf(m_aucParamStr, sizeof m_aucParamStr, "%d", n);
    *text = m_aucParamStr;
}

void Menu_FormatInterval(char* out, std::size_t size, int ms)
{
    if (ms <= 999)
        std::snprintf(out, size, "%d ms", ms);
    else
        std::snprintf(out, size, "%0.3f s", ms / 1000.0);
}

// A tolerance of 25 at 50 per division gives "0.500div", and 10 at 40 per division gives
// "0.250div". perDivision must not be zero.
void Menu_FormatTolerance(char* out, std::size_t size, int tolerance, double perDivision)
{
    std::snprintf(out, size, "%0.3fdiv", tolerance / perDivision);
}

// Any setting other than 1 reads as 50%. The result is a string literal, so it needs no buffer and
// stays valid.
const char* Menu_PrintScaleText(int setting) { return setting == 1 ? "100%" : "50%"; }
