// The pages of the channels, horizontal, display, acquire, math, FFT, filter,
// cursors and measurements: what each builder types, greys and selects from
// the setup, and the value texts its items show. With a language file whose
// line n reads "L<n>", every text tells where it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "disp/menu_item_disp.h"
#include "disp/menu_item_show.h"
#include "opt/kernel_physical.h"
#include "opt/key_acq_menu.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/kvx_type.h"
#include "opt/language_res.h"
#include "opt/math_opt.h"
#include "opt/save_recall.h"
#include "opt/fft_peak_analysis.h"
#include "opt/i2c.h"
#include "opt/wave_disp_event.h"
#include "support/drawn_text.h"
#include "support/marker_language.h"
#include "support/menu_screen.h"
#include "support/screen_text.h"
#include "support/test_support.h"

namespace {

// Palette index expected in the leftmost column of a blank item. expect_blank compares raw
// framebuffer bytes with it, so it stands beside role(1), the background of the remaining columns.
constexpr std::uint8_t kEdge = 131;

// Turns a colour role into the palette index held in the framebuffer. The lookup runs on each
// call, so an expectation uses the colour scheme in force at that moment. The result is a byte so
// that it compares directly with the pixels of fb.
std::uint8_t role(int r) { return Show_GetColor(r); }

// Puts the process-wide model into a known state. A null code drops the type and also the class
// that the save/recall code keeps, since resetting one alone would leave the two at odds. A
// non-null code is stored first and then coded, because Code_KvxType takes no argument and works
// on the stored string.
void use_model(const char* code)
{
    if (code == nullptr) {
        Kvx_ResetType();
        SaveRecall_ResetModelClass();
        return;
    }
    Kvx_SetTypeStr(code);
    Code_KvxType();
}

// Fixture that runs the real page builders from the e_show.menu table and then checks two results:
// the item parameters they left behind and the pixels in fb. Setup, model and texts are globals
// shared by the tests, so each test writes the fields its page depends on before it builds.
class MenuPages : public testsupport::MenuScreenTest {
protected:
    // The order matters: the model goes back to its default first, and the marker language file
    // has to exist before screen_up asks for English, or the items would not carry the marker
    // texts.
    void SetUp() override
    {
        use_model(nullptr);
        testsupport::marker_language_file(root);
        screen_up(LANGUAGE_ENGLISH);
        init_show_physicalparam(&dso_group.physical);
        // The display code reaches the measurements and the two reference waves through these
        // pointers. They are aimed at the same dso_group objects the tests write, so that for
        // example a dispFormat set on refWave[REF_A] reaches the cursor page.
        e_show.physical = &dso_group.physical;
        e_show.refA = &dso_group.refWave[REF_A];
        e_show.refB = &dso_group.refWave[REF_B];
    }
    // Puts back the two globals that tests here change beyond the setup: the displayed sampling
    // type and the model. GoogleTest runs this after a failed ASSERT as well, so a test that stops
    // early does not hand its model to the next one.
    void TearDown() override
    {
        set_acq_sps_type_disp(0);
        use_model(nullptr);
    }

    // State of option j of item k as the last build or refresh left it. The page has to be built
    // before this is read.
    static int state(int k, int j) { return item(k).options[static_cast<std::size_t>(j)].state; }
    // Returns the option's pointer itself, not a copy. Some tests compare it by address to learn
    // which buffer an item shows, and its contents change when that buffer is written again.
    static const char* text(int k, int j) { return item(k).options[static_cast<std::size_t>(j)].text; }

    // Builds page id through the menu table. menuId is set before the builder runs, and refresh
    // later uses it to find the same page. A failing ASSERT here returns from this helper alone;
    // the calling test goes on.
    static void build(int id)
    {
        d().menuId.value = id;
        e_show.menu.entry[static_cast<std::size_t>(id)].build();
        ASSERT_EQ(Get_WholeMenuListParam()->menuId, id);
        ASSERT_EQ(Check_MenulistStat(), 1);
    }
    // Runs the handler of item k on the page last built, as a changed setting would, without
    // rebuilding the page from the test. The page is taken from menuId, so calling this before
    // build would act on whatever page was set earlier.
    static void refresh(int k) { e_show.menu.entry[static_cast<std::size_t>(d().menuId.value)].item[static_cast<std::size_t>(k)](); }

    // Reads one pixel. The framebuffer is row after row with SCREEN_WIDTH bytes each, so (3, 2) is
    // byte 2 * SCREEN_WIDTH + 3. Coordinates are not checked against the screen.
    std::uint8_t at(int x, int y) const { return fb[static_cast<std::size_t>(y * SCREEN_WIDTH + x)]; }

    // Only the background and the edge line inside the item's rows.
    void expect_blank(const MenuItemParam& it) const
    {
        // Checks every pixel of the item's area, so leftovers of an earlier page or item are found
        // wherever they lie. ASSERT ends the scan at the first wrong pixel instead of reporting
        // thousands.
        for (int y = it.area.y; y < it.area.y + it.area.height; ++y)
            for (int x = it.area.x; x < it.area.x + it.area.width; ++x)
                ASSERT_EQ(at(x, y), x == it.area.x ? kEdge : role(1)) << "(" << x << ", " << y << ")";
    }

    // `s` drawn alone at (x, y) of an item-sized area inks exactly the pixels
    // of the screen over the text's box.
    // (lineHeight: the height each character is centred in, 0 the text's own).
    void expect_text(const MenuItemParam& it, const char* s, AreaFont font, std::uint8_t colour, int x, int y,
                     int lineHeight = 0) const
    {
        testsupport::expect_text_drawn(fb, SCREEN_WIDTH, it.area, s, font, colour, x, y, lineHeight);
    }

    // Option 0 of an edit box, centred in its box.
    void expect_edit_box_text(const MenuItemParam& it, const char* s) const
    {
        // Works out where the text must lie from the item's own box size. The caption takes the
        // top 20 rows, and the box is centred in what is left, starting one row lower. With an
        // area 100 high and a box 24 high, by is (100 - 24 - 20) / 2 + 21 = 49; a text 16 high
        // then starts at 49 + (24 - 18) / 2 = 52. The divisions drop fractions, so the order of
        // the terms matters for odd sizes.
        TextSize size;
        Get_StrLineXYLen(s, it.optionFont, &size);
        const int bx = (it.area.width - it.boxWidth) / 2;
        const int by = (it.area.height - it.boxHeight - 20) / 2 + 21;
        expect_text(it, s, it.optionFont, static_cast<std::uint8_t>(it.options[0].color),
                    bx + (it.boxWidth - size.width) / 2, by + (it.boxHeight - (size.height + 2)) / 2);
    }

    void expect_caption(const MenuItemParam& it, const char* s) const
    {
        // A caption sits on the item's top row, centred in a fixed width of 155 pixels and not in
        // area.width. A caption 55 pixels wide therefore starts at x = 50.
        TextSize size;
        Get_StrLineXYLen(s, it.topicFont, &size);
        expect_text(it, s, it.topicFont, static_cast<std::uint8_t>(it.topicColor), (155 - size.width) / 2, 0);
    }
};

// ---- channel pages -------------------------------------------------------------------------

TEST_F(MenuPages, ChannelPagesSelectTheirOwnChannelsSettings)
{
    // The two channels get different coupling (2 against 1) and probe (3 against 0) values. A page
    // that read the wrong channel would select option 1 or 0, which the NORMAL checks below would
    // catch.
    for (int ch : {0, 1}) {
        ChannelSetup& own = d().ch[ch];
        ChannelSetup& other = d().ch[1 - ch];
        own.coup.value = 2;
        own.fine.value = 1;
        own.probe.value = 3;
        own.rphase.value = 1;
        other.coup.value = 1;
        other.probe.value = 0;
        build(ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2);
        EXPECT_EQ(state(0, 2), OPT_STATE_SELECTED) << ch;
        EXPECT_EQ(state(0, 1), OPT_STATE_NORMAL) << ch;
        EXPECT_EQ(state(2, 1), OPT_STATE_SELECTED) << ch;
        EXPECT_EQ(state(3, 3), OPT_STATE_SELECTED) << ch;
        EXPECT_EQ(state(3, 0), OPT_STATE_NORMAL) << ch;
        EXPECT_EQ(state(4, 1), OPT_STATE_SELECTED) << ch;
        EXPECT_EQ(item(5).type, MENU_ITEM_EMPTY);
        // Building a page lights no item here; the highlight comes with an item's refresh.
        for (int k = 0; k < 6; ++k) EXPECT_NE(item(k).state, ITEM_STATE_ACTIVE) << k;
    }
}

TEST_F(MenuPages, ModelClassZeroGreysTheBandwidthLimitWithItsValueMarked)
{
    // Everything below holds for class 0 only. SetUp reset the model to it, and the ASSERT ends
    // the test if that no longer gives class 0.
    ASSERT_EQ(Get_KvxTypeNum(), 0);
    d().ch[0].bwLimit.value = 0;
    build(MENU_ID_CH1);
    EXPECT_EQ(item(1).state, ITEM_STATE_DISABLED);
    // Greying keeps the held value visible: with the limit at 0, option 0 is the disabled current
    // one and option 1 is plainly disabled.
    EXPECT_EQ(state(1, 0), OPT_STATE_DISABLED_CURRENT);
    EXPECT_EQ(state(1, 1), OPT_STATE_DISABLED);
    // Drawn greyed with the marker of the current value.
    const MenuOptionParam& current = item(1).options[0];
    EXPECT_EQ(current.color, role(13));
    TextSize own;
    Get_StrLineXYLen(current.text, item(1).optionFont, &own);
    // The text begins to the right of the space kept for the radio marker, and it is centred in
    // its own height rather than the font's default line.
    expect_text(item(1), current.text, item(1).optionFont, role(13), current.x + MENU_RADIO_MARKER_WIDTH, current.y,
                own.height);

    // A refresh keeps it greyed and leaves the highlight where it was.
    refresh(0);
    // Item 0 must be lit first, otherwise the check that refreshing the greyed item 1 does not
    // take the highlight away would prove nothing.
    ASSERT_EQ(item(0).state, ITEM_STATE_ACTIVE);
    refresh(1);
    EXPECT_EQ(item(1).state, ITEM_STATE_DISABLED);
    EXPECT_EQ(item(0).state, ITEM_STATE_ACTIVE);

    // The counter-check: on a larger model the same item is usable, and the value 1 is marked as
    // an ordinary selection.
    use_model("kvx2691r");
    d().ch[0].bwLimit.value = 1;
    build(MENU_ID_CH1);
    EXPECT_EQ(item(1).state, ITEM_STATE_NORMAL);
    EXPECT_EQ(state(1, 1), OPT_STATE_SELECTED);
}

// ---- horizontal pages ------------------------------------------------------------------------

TEST_F(MenuPages, HorizontalPageLightsAutoPlayOnlyInTheDualWindow)
{
    struct Case {
        int mulWin, autoPlay, itemState;
    };
    // The four combinations of dual window and auto play. Only the one with both set expects a lit
    // item 2. winSel stays 1 throughout, so in the single view option 0 must be selected in spite
    // of the stored choice.
    for (const Case c : {Case{0, 0, ITEM_STATE_NORMAL}, Case{1, 0, ITEM_STATE_NORMAL}, Case{0, 1, ITEM_STATE_NORMAL},
                         Case{1, 1, ITEM_STATE_ACTIVE}}) {
        d().mulWin.value = c.mulWin;
        d().autoPlayOn = c.autoPlay;
        d().winSel.value = 1;
        build(MENU_ID_HORIZ);
        EXPECT_EQ(item(2).state, c.itemState) << c.mulWin << c.autoPlay;
        // The zoom window chosen shows in the dual view; the single view has the main window alone.
        EXPECT_EQ(state(0, c.mulWin), OPT_STATE_SELECTED) << c.mulWin << c.autoPlay;
        EXPECT_EQ(item(1).type, MENU_ITEM_BUTTON);
        EXPECT_EQ(item(1).boxWidth, 104);
        EXPECT_EQ(item(2).type, MENU_ITEM_BUTTON);
    }
    // Item 2 follows the play state, not the activation rule.
    refresh(0);
    // Lighting item 0 by hand sets up the next step: when play stops, refreshing item 2 must turn
    // it off without drawing the highlight to itself.
    EXPECT_EQ(item(0).state, ITEM_STATE_ACTIVE);
    d().autoPlayOn = 0;
    refresh(2);
    EXPECT_EQ(item(2).state, ITEM_STATE_NORMAL);
    EXPECT_EQ(item(0).state, ITEM_STATE_ACTIVE);
}

TEST_F(MenuPages, HorizontalPage2ShowsTheHoldOffAndThePlayButtonText)
{
    // 123456789 ps is 123.456789 us. The expected text is 123.4us, so the digits past the fourth
    // are cut and not rounded, which would give 123.5us.
    d().trigHoldTime.value = 123456789;  // ps
    d().autoPlayOn = 0;
    d().horizTbFine.value = 1;
    d().horzTimeFineSwi.value = 1;
    build(MENU_ID_HORIZ_PAGE2);
    EXPECT_EQ(item(0).type, MENU_ITEM_EDIT_BOX);
    EXPECT_EQ(item(1).type, MENU_ITEM_ACTION_BUTTON);
    EXPECT_EQ(item(4).type, MENU_ITEM_EMPTY);
    EXPECT_EQ(item(5).type, MENU_ITEM_BUTTON);
    // Compares addresses, not characters: the item must point at the shared value buffer, which is
    // why the later refresh(0) can change the text in place.
    EXPECT_EQ(text(0, 0), m_aucParamStr);
    EXPECT_STREQ(text(0, 0), "123.4us");
    expect_edit_box_text(item(0), "123.4us");
    EXPECT_STREQ(text(1, 0), GetMenuItemUnitStr(m_Language, MENU_ID_HORIZ_PAGE2, 1, 0));
    EXPECT_EQ(state(2, 1), OPT_STATE_SELECTED);
    EXPECT_EQ(state(3, 1), OPT_STATE_SELECTED);

    d().autoPlayOn = 1;
    // 100000000000 ps is 0.1 s, so the text moves to the next unit and reads 100.0ms. The new
    // length is picked up by refresh(0) below, without a rebuild.
    d().trigHoldTime.value = 100000000000;  // 100 ms
    refresh(1);
    EXPECT_STREQ(text(1, 0), GetOtherWordsStr(m_Language, 14));
    // Shows that the play and stop texts really differ. If both came from the same string, the
    // check above could pass with the button never changing.
    EXPECT_STRNE(text(1, 0), GetMenuItemUnitStr(m_Language, MENU_ID_HORIZ_PAGE2, 1, 0));
    refresh(0);
    EXPECT_STREQ(text(0, 0), "100.0ms");
    expect_edit_box_text(item(0), "100.0ms");
}

// ---- display pages ------------------------------------------------------------------------------

TEST_F(MenuPages, DisplayPagesSelectStyleFormatAndTheirSliders)
{
    struct Case {
        int format, option;
    };
    // Three stored formats share two options: format 1 selects option 1, while 0 and 2 both select
    // option 0. The case with 2 guards against using the format directly as an option index.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}}) {
        d().dispFormat.value = c.format;
        d().dispMode.value = 1;
        d().dispPersist.value = 7;
        build(MENU_ID_DISPLAY);
        EXPECT_EQ(state(2, c.option), OPT_STATE_SELECTED) << c.format;
        EXPECT_EQ(state(2, 1 - c.option), OPT_STATE_NORMAL) << c.format;
        EXPECT_EQ(state(0, 1), OPT_STATE_SELECTED);
        EXPECT_EQ(state(1, 7), OPT_STATE_SELECTED);
        EXPECT_EQ(item(1).showArrows, 1);
        EXPECT_EQ(item(3).type, MENU_ITEM_PROGRESS);
        // progressKind tells the sliders apart: 0 here, and 1 and 2 for items 1 and 3 of the
        // second page. A wrong number would tie a slider to another one's value.
        EXPECT_EQ(item(3).progressKind, 0);
        EXPECT_EQ(item(4).type, MENU_ITEM_BUTTON);
    }

    d().waveArea.gridKind.value = 2;
    d().screenFreshId.value = 3;
    build(MENU_ID_DISPLAY_PAGE2);
    EXPECT_EQ(state(0, 2), OPT_STATE_SELECTED);
    EXPECT_EQ(state(2, 3), OPT_STATE_SELECTED);
    EXPECT_EQ(item(2).showArrows, 1);
    EXPECT_EQ(item(1).type, MENU_ITEM_PROGRESS);
    EXPECT_EQ(item(1).progressKind, 1);
    EXPECT_EQ(item(3).type, MENU_ITEM_PROGRESS);
    EXPECT_EQ(item(3).progressKind, 2);
    EXPECT_EQ(item(4).type, MENU_ITEM_BUTTON);
}

// ---- acquire page -----------------------------------------------------------------------------------

TEST_F(MenuPages, ModelClassZeroGreysRateTypeAndRecordLengthWithOption0Current)
{
    ASSERT_EQ(Get_KvxTypeNum(), 0);
    d().acqStoreDepth.value = 0;
    build(MENU_ID_ACQ);
    EXPECT_EQ(item(0).state, ITEM_STATE_DISABLED);
    EXPECT_EQ(state(0, 0), OPT_STATE_DISABLED_CURRENT);
    EXPECT_EQ(state(0, 1), OPT_STATE_DISABLED);
    EXPECT_EQ(item(3).state, ITEM_STATE_DISABLED);
    EXPECT_EQ(state(3, 0), OPT_STATE_DISABLED_CURRENT);
    // Options 1 to 5 are greyed without the current mark, so the record length held (id 0) stays
    // the one recognisable choice in the greyed item.
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(state(3, j), OPT_STATE_DISABLED) << j;
    EXPECT_EQ(item(2).showArrows, 1);
    EXPECT_EQ(item(4).type, MENU_ITEM_EMPTY);
    EXPECT_EQ(item(3).options[0].color, role(13));
}

// On every model, with the board RAM the model is built with, the record
// lengths the page offers are the ones the record-length key steps through
// from 4K: 20K on none of them (a PC write or a recall sets it), 40K to 1M
// on all but the smallest, 2M with the larger RAM only.
TEST_F(MenuPages, AcquirePageOffersTheRecordLengthsItsKeyReaches)
{
    // One model with its board RAM setting and the record length ids its key should visit, in
    // order. Id 1, the 20K length, is in none of the lists.
    struct Model {
        const char* code;
        const char* buf;
        std::vector<int> reached;
    };
    const Model models[] = {
        {"kvx1589r", "2", {0}},
        {"kvx2691r", "2", {0, 2, 3, 4}},
        {"kvx9367r", "3", {0, 2, 3, 4, 5}},
        {"kvx2718r", "3", {0, 2, 3, 4, 5}},
    };
    for (const Model& m : models) {
        SCOPED_TRACE(m.code);
        use_model(m.code);
        I2c_SetHardwareVersionItem(HW_ITEM_BUF, m.buf);
        // The recall comes after the model and board RAM are set and before the fields below,
        // because it loads a whole default setup and would overwrite them if it ran later.
        RecallDefaultSetup_1();
        d().dispMenu.value = 1;
        d().languageId.value = 0;
        d().acqStoreDepth.value = 0;
        d().acqMode.value = 0;
        d().ch[0].disp.value = 1;  // one channel, no math: the longest records allowed
        d().ch[1].disp.value = 0;
        d().ch[2].disp.value = 0;
        d().horizWinTb.value = 10;
        std::vector<int> reached{0};
        // Presses the key as long as a change is allowed and records each stop. For kvx2691r that
        // gives 0, 2, 3, 4, and a return to 0 ends the walk. The limit of 12 presses ends the loop
        // even if the key never comes back to 0; the comparison below then fails instead of the
        // test hanging.
        for (int press = 0; press < 12 && check_depth_change_valid() != 0; ++press) {
            change_store_depthid();
            if (d().acqStoreDepth.value == 0) break;
            reached.push_back(d().acqStoreDepth.value);
        }
        EXPECT_EQ(reached, m.reached);
        // The walk can also end on a refused change with a longer record still set, so the page is
        // built from the 4K length again.
        d().acqStoreDepth.value = 0;
        build(MENU_ID_ACQ);
        for (int j = 0; j <= 5; ++j) {
            // Each id must be offered exactly when the key reached it, so page and key cannot
            // drift apart. A disabled current option counts as offered, which lets id 0 pass on
            // the smallest model.
            const bool offered = std::find(reached.begin(), reached.end(), j) != reached.end();
            // The smallest model greys the whole item, the 4K it holds too.
            EXPECT_EQ(state(3, j) != OPT_STATE_DISABLED, offered) << "record length id " << j;
        }
    }
    // TearDown does not restore the board RAM item, so it is put back here. The checks in the loop
    // are EXPECTs, or ASSERTs inside build, and neither leaves the test early, so this line is
    // reached after a failure too.
    I2c_SetHardwareVersionItem(HW_ITEM_BUF, "");
}

TEST_F(MenuPages, AcquirePageGreysTheLongRecordsTheSettingsForbid)
{
    use_model("kvx8256r");
    // This test sets no board RAM, so the upper limit of the record length is written by hand.
    // With 5, what greys the long records below is the channel and mode settings.
    d().acqStoreDepth.max = 5;
    d().acqStoreDepth.value = 2;
    d().acqMode.value = 0;
    d().ch[0].disp.value = 1;
    d().ch[1].disp.value = 1;  // both channels: no 1M or 2M
    d().ch[2].disp.value = 0;
    d().horizWinTb.value = 10;
    build(MENU_ID_ACQ);
    EXPECT_EQ(item(0).state, ITEM_STATE_NORMAL);
    EXPECT_EQ(state(0, 0), OPT_STATE_SELECTED);
    EXPECT_EQ(item(3).state, ITEM_STATE_NORMAL);
    EXPECT_EQ(state(3, 1), OPT_STATE_DISABLED);  // 20K on the larger models
    EXPECT_EQ(state(3, 2), OPT_STATE_SELECTED);
    EXPECT_EQ(state(3, 3), OPT_STATE_NORMAL);
    EXPECT_EQ(state(3, 4), OPT_STATE_DISABLED);
    EXPECT_EQ(state(3, 5), OPT_STATE_DISABLED);
    EXPECT_EQ(item(2).state, ITEM_STATE_DISABLED) << "sample mode has no averages";

    // Average mode at 40K: 512K greyed too, averages above 16 not offered.
    d().ch[1].disp.value = 0;
    // Average mode with one channel separates this rule from the two-channel one: id 3 was usable
    // a moment ago with both channels on and is now greyed by the mode.
    d().acqMode.value = 2;
    d().acqAvgCnt.value = 1;
    build(MENU_ID_ACQ);
    EXPECT_EQ(state(3, 3), OPT_STATE_DISABLED);
    EXPECT_EQ(state(3, 4), OPT_STATE_DISABLED);
    EXPECT_EQ(item(2).state, ITEM_STATE_NORMAL);
    EXPECT_EQ(state(2, 1), OPT_STATE_SELECTED);
    EXPECT_EQ(state(2, 2), OPT_STATE_NORMAL);
    // Option 2 is the last usable average count at 40K; 3 to 5 are greyed while the item itself
    // stays usable.
    for (int j = 3; j <= 5; ++j) EXPECT_EQ(state(2, j), OPT_STATE_DISABLED) << j;
    EXPECT_EQ(state(1, 2), OPT_STATE_SELECTED);

    // Sample mode, one channel, a window time base of neither 15 nor 16:
    // every long record allowed.
    d().acqMode.value = 0;
    d().horizWinTb.value = 10;
    build(MENU_ID_ACQ);
    for (int j : {3, 4, 5}) EXPECT_EQ(state(3, j), OPT_STATE_NORMAL) << j;
}

TEST_F(MenuPages, DisplayedEquivalentTimeGreysModeAndRecordLength)
{
    // A larger model is needed, since the smallest one greys the rate type and record length by
    // itself and would hide the effect tested here.
    use_model("kvx8256r");
    d().acqMode.value = 1;
    d().acqStoreDepth.value = 2;
    // Sets only what is displayed as the sampling type. The stored mode (1) and record length (2)
    // are untouched, so they show as the disabled current options and come back as selected once
    // the flag is cleared.
    set_acq_sps_type_disp(1);
    build(MENU_ID_ACQ);
    EXPECT_EQ(state(0, 1), OPT_STATE_SELECTED);
    for (int k : {1, 2, 3}) EXPECT_EQ(item(k).state, ITEM_STATE_DISABLED) << k;
    EXPECT_EQ(state(1, 1), OPT_STATE_DISABLED_CURRENT);
    EXPECT_EQ(state(1, 0), OPT_STATE_DISABLED);
    EXPECT_EQ(state(3, 2), OPT_STATE_DISABLED_CURRENT);

    // Back to real time through item 0's refresh: item 0 lit, the others usable again.
    set_acq_sps_type_disp(0);
    // One refresh of item 0 has to bring items 1 and 3 back as well, because the sampling type
    // decides whether they can be used.
    refresh(0);
    EXPECT_EQ(item(0).state, ITEM_STATE_ACTIVE);
    EXPECT_EQ(state(0, 0), OPT_STATE_SELECTED);
    EXPECT_EQ(state(0, 1), OPT_STATE_NORMAL);
    EXPECT_EQ(item(1).state, ITEM_STATE_NORMAL);
    EXPECT_EQ(state(1, 1), OPT_STATE_SELECTED);
    EXPECT_EQ(item(3).state, ITEM_STATE_NORMAL);
    EXPECT_EQ(state(3, 2), OPT_STATE_SELECTED);
}

// ---- math, FFT and filter pages ---------------------------------------------------------------------

TEST_F(MenuPages, MathPageShowsTheFftItemsOnlyInFftAndNotAtLongRecords)
{
    struct Case {
        int depth, mode;
        int item1Type, item3Type;
        int itemsState;  // of items 1 and 2
    };
    // The order is part of the test: the case with depth 2 and mode 0 follows an FFT case that
    // filled items 1 to 3, so expect_blank there proves that emptied items are wiped. It also
    // shows that an empty item can carry the disabled state.
    const Case cases[] = {
        {0, 0, MENU_ITEM_EMPTY, MENU_ITEM_EMPTY, ITEM_STATE_NORMAL},
        {0, 3, MENU_ITEM_EMPTY, MENU_ITEM_EMPTY, ITEM_STATE_NORMAL},
        {0, 6, MENU_ITEM_RADIO, MENU_ITEM_BUTTON, ITEM_STATE_NORMAL},
        {2, 0, MENU_ITEM_EMPTY, MENU_ITEM_EMPTY, ITEM_STATE_DISABLED},
        {2, 6, MENU_ITEM_RADIO, MENU_ITEM_BUTTON, ITEM_STATE_DISABLED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << c.depth << " function " << c.mode);
        d().acqStoreDepth.value = c.depth;
        d().mathMode.value = c.mode;
        d().mathFftSrc.value = 1;
        d().mathFftWin.value = 3;
        build(MENU_ID_MATH);
        EXPECT_EQ(item(0).showArrows, 1);
        EXPECT_EQ(item(1).type, c.item1Type);
        EXPECT_EQ(item(2).type, c.item1Type);
        EXPECT_EQ(item(3).type, c.item3Type);
        EXPECT_EQ(item(1).state, c.itemsState);
        EXPECT_EQ(item(2).state, c.itemsState);
        const bool longRecord = c.depth > 0;
        // Multiply and FFT must be greyed exactly when the record is longer than 4K. Comparing the
        // two booleans checks both directions in one line.
        EXPECT_EQ(state(0, 3) == OPT_STATE_DISABLED, longRecord) << "multiply";
        EXPECT_EQ(state(0, 6) == OPT_STATE_DISABLED, longRecord) << "FFT";
        if (!longRecord) {
            EXPECT_EQ(state(0, c.mode), OPT_STATE_SELECTED);
        }
        if (c.mode == 6) {
            EXPECT_EQ(state(1, 1), longRecord ? OPT_STATE_DISABLED_CURRENT : OPT_STATE_SELECTED);
            EXPECT_EQ(state(2, 3), longRecord ? OPT_STATE_DISABLED_CURRENT : OPT_STATE_SELECTED);
            EXPECT_EQ(state(2, 0), longRecord ? OPT_STATE_DISABLED : OPT_STATE_NORMAL);
        } else {
            // In the other modes nothing of the FFT items may remain on the screen, not even a
            // caption.
            for (int k : {1, 2, 3}) expect_blank(item(k));
        }
    }
}

TEST_F(MenuPages, FftPage2AndFilterPageGreyTheirItemsAtLongRecords)
{
    for (int depth : {0, 3}) {
        SCOPED_TRACE(depth);
        const bool longRecord = depth > 0;
        d().acqStoreDepth.value = depth;
        d().mathFftFactor.value = 2;
        d().mathFftBase.value = 1;
        build(MENU_ID_MATH_FFT_PAGE2);
        EXPECT_EQ(item(0).type, MENU_ITEM_EMPTY);
        EXPECT_EQ(item(3).type, MENU_ITEM_BUTTON);
        for (int k : {1, 2}) EXPECT_EQ(item(k).state, longRecord ? ITEM_STATE_DISABLED : ITEM_STATE_NORMAL) << k;
        // A greyed item keeps its held value marked: factor 2 is selected at 4K and the disabled
        // current option at depth 3. The other options change from normal to disabled.
        EXPECT_EQ(state(1, 2), longRecord ? OPT_STATE_DISABLED_CURRENT : OPT_STATE_SELECTED);
        EXPECT_EQ(state(1, 0), longRecord ? OPT_STATE_DISABLED : OPT_STATE_NORMAL);
        EXPECT_EQ(state(2, 1), longRecord ? OPT_STATE_DISABLED_CURRENT : OPT_STATE_SELECTED);

        // Type 3 is the one filter type that gives items 1 to 3 a type of their own, so the
        // greying of the whole page can be checked on items that are really drawn.
        d().filterType.value = 3;
        d().filterCh.value = 1;
        build(MENU_ID_DIGITAL_FILTER);
        for (int k = 0; k <= 3; ++k)
            EXPECT_EQ(item(k).state, longRecord ? ITEM_STATE_DISABLED : ITEM_STATE_NORMAL) << k;
        EXPECT_EQ(state(0, 3), longRecord ? OPT_STATE_DISABLED_CURRENT : OPT_STATE_SELECTED);
        EXPECT_EQ(state(1, 1), longRecord ? OPT_STATE_DISABLED_CURRENT : OPT_STATE_SELECTED);
        if (longRecord) {
            EXPECT_EQ(item(0).topicColor, role(10));
        }
    }
}

TEST_F(MenuPages, MathPage2ShowsPositionAndScale)
{
    d().ch[0].vb.value = 8;  // 1 V
    d().ch[1].vb.value = 8;
    d().ch[0].probe.value = 0;
    d().ch[1].probe.value = 0;
    d().ch[0].cntFine.value = 0;
    d().ch[1].cntFine.value = 0;
    // Both channels must give 1000000 uV, that is 1 V per division, before the scales are
    // compared. The scale texts in the table are worked out from this.
    ASSERT_EQ(Dso_GetChVbVal(0, nullptr), 1000000);
    ASSERT_EQ(Dso_GetChVbVal(1, nullptr), 1000000);
    struct Case {
        int position, mode;
        const char* positionText;
        const char* scaleText;
    };
    // A division is 25 position steps: 50 / 25 gives 2.00div, -25 gives -1.00div, and 300 gives
    // 12.0div, where one decimal is dropped to keep three digits.
    const Case cases[] = {
        {50, 0, "2.00div", "2.00V"},      // 2 div above the centre; 1 V + 1 V
        {-25, 3, "-1.00div", "1.00VV"},   // 1 V x 1 V
        {0, 4, "0.00div", "1.00V"},       // the divisions show 1 V
        {300, 6, "12.0div", nullptr},     // FFT: no scale of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.positionText);
        d().ch[2].pos.value = c.position;
        d().mathMode.value = c.mode;
        // Writing mathMode directly does not go through the menu option, so the scale has to be
        // worked out again here, after the mode is set and before the page shows it. Otherwise the
        // text would belong to the previous case.
        Math_SetWaveScale();  // as the math type option does
        build(MENU_ID_MATH_PAGE2);
        EXPECT_EQ(item(0).showArrows, 1);
        EXPECT_EQ(item(3).type, MENU_ITEM_EMPTY);
        EXPECT_EQ(state(0, c.mode), OPT_STATE_SELECTED);
        EXPECT_EQ(item(1).type, MENU_ITEM_EDIT_BOX);
        EXPECT_EQ(text(1, 0), m_aucParamStr);
        EXPECT_STREQ(text(1, 0), c.positionText);
        expect_edit_box_text(item(1), c.positionText);
        // The scale has a buffer of its own. Position and scale are on the page together, and with
        // one shared buffer both items would end up showing the text written last.
        EXPECT_EQ(text(2, 0), m_aucParamStr1);
        EXPECT_STREQ(text(2, 0), c.scaleText != nullptr ? c.scaleText : "0.00V");
    }
    // At a long record the FFT choice is greyed here too.
    d().acqStoreDepth.value = 2;
    d().mathMode.value = 0;
    build(MENU_ID_MATH_PAGE2);
    EXPECT_EQ(state(0, 6), OPT_STATE_DISABLED);
}

TEST_F(MenuPages, FilterPageShowsTheCornersItsTypeHas)
{
    // Corner id k is (k + 1) half-percent steps of the 100 MS/s clock.
    d().filter1UpFreqId.value = 19;   // 10.0 MHz
    d().filter2DownFreqId.value = 9;  // 5.00 MHz
    d().filter3UpFreqId.value = 39;   // 20.0 MHz
    d().filter3DownFreqId.value = 1;  // 1.00 MHz
    // Item types and corner texts expected for one filter type; a null corner means the item has
    // no value to check. Types 1 and 2 have one corner each, in item 2, and type 3 has both.
    struct Case {
        int type;
        int item1, item2, item3;
        const char* corner2;
        const char* corner3;
    };
    const Case cases[] = {
        {0, MENU_ITEM_EMPTY, MENU_ITEM_EMPTY, MENU_ITEM_EMPTY, nullptr, nullptr},
        {1, MENU_ITEM_RADIO, MENU_ITEM_EDIT_BOX, MENU_ITEM_EMPTY, "10.0MHz", nullptr},
        {2, MENU_ITEM_RADIO, MENU_ITEM_EDIT_BOX, MENU_ITEM_EMPTY, "5.00MHz", nullptr},
        {3, MENU_ITEM_RADIO, MENU_ITEM_EDIT_BOX, MENU_ITEM_EDIT_BOX, "20.0MHz", "1.00MHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        d().filterType.value = c.type;
        build(MENU_ID_DIGITAL_FILTER);
        EXPECT_EQ(item(1).type, c.item1);
        EXPECT_EQ(item(2).type, c.item2);
        EXPECT_EQ(item(3).type, c.item3);
        EXPECT_EQ(item(4).type, MENU_ITEM_EMPTY);
        EXPECT_EQ(state(0, c.type), OPT_STATE_SELECTED);
        if (c.corner2 != nullptr) {
            // The text goes into the option's own language slot.
            EXPECT_EQ(text(2, 0), GetMenuItemUnitStr(m_Language, MENU_ID_DIGITAL_FILTER, 2, 0));
            EXPECT_STREQ(text(2, 0), c.corner2);
            expect_edit_box_text(item(2), c.corner2);
        }
        if (c.corner3 != nullptr) {
            EXPECT_STREQ(text(3, 0), c.corner3);
            expect_edit_box_text(item(3), c.corner3);
        }
        // A high pass shows its lower corner under the lower corner's caption.
        const char* caption = GetMenuItemTopicStr(m_Language, MENU_ID_DIGITAL_FILTER, c.type == 2 ? 3 : 2);
        EXPECT_STREQ(item(2).topic, caption);
        // The topic pointer is set even when item 2 is empty, so it is checked for each type
        // above, but the drawn caption exists only when the item has a type.
        if (c.item2 != MENU_ITEM_EMPTY) expect_caption(item(2), caption);
    }
}

// ---- cursor pages ------------------------------------------------------------------------------------

TEST_F(MenuPages, CursorsOffPageGreysEverythingBelowTheType)
{
    build(MENU_ID_CURSOR_OFF);
    for (int k : {1, 2, 3}) EXPECT_EQ(item(k).state, ITEM_STATE_DISABLED) << k;
    // None of the five sources is marked as current: with the cursors off the greyed item shows no
    // choice at all, unlike the greyed items of the acquire page.
    for (int j = 0; j < 5; ++j) EXPECT_EQ(state(1, j), OPT_STATE_DISABLED) << j;
    EXPECT_EQ(item(2).boxWidth, 90);
    EXPECT_EQ(item(3).type, MENU_ITEM_EDIT_BOX);
    EXPECT_EQ(item(3).boxWidth, 120);
    EXPECT_EQ(item(3).boxHeight, 24);
    EXPECT_EQ(item(4).type, MENU_ITEM_EMPTY);
    // A refresh must not wake the greyed source item.
    refresh(1);
    EXPECT_EQ(item(1).state, ITEM_STATE_DISABLED);
}

TEST_F(MenuPages, CursorTypeOffEmptiesTheItemsAndTheSourceTakesNoHighlight)
{
    d().cursorType.value = 0;
    d().cursorSrc.value = 1;
    build(MENU_ID_CURSOR);
    EXPECT_EQ(state(0, 0), OPT_STATE_SELECTED);
    for (int k : {1, 2, 3}) EXPECT_EQ(item(k).type, MENU_ITEM_EMPTY) << k;
    expect_blank(item(1));
    expect_blank(item(2));

    // Item 0 gets the highlight first, so that the next refresh shows whether the empty source
    // item would steal it.
    refresh(0);
    ASSERT_EQ(item(0).state, ITEM_STATE_ACTIVE);
    refresh(1);  // a source knob turn with the cursors off
    EXPECT_NE(item(1).state, ITEM_STATE_ACTIVE);
    EXPECT_EQ(item(0).state, ITEM_STATE_ACTIVE);
    // The stored source is 1, yet option 1 must not appear selected while the cursors are off.
    EXPECT_NE(state(1, 1), OPT_STATE_SELECTED);

    // Cursors on: the page comes back typed, the source selected, item 0 lit.
    d().cursorType.value = 2;
    d().waveArea.cursorSel.value = 1;
    // The refresh of the type item alone has to rebuild the items below it: the source becomes a
    // radio item with the stored source 1 selected, and item 2 takes over cursorSel as its current
    // option.
    refresh(0);
    EXPECT_EQ(item(0).state, ITEM_STATE_ACTIVE);
    EXPECT_EQ(state(0, 2), OPT_STATE_SELECTED);
    EXPECT_EQ(state(0, 0), OPT_STATE_NORMAL);
    EXPECT_EQ(item(1).type, MENU_ITEM_RADIO);
    EXPECT_EQ(item(1).state, ITEM_STATE_NORMAL);
    EXPECT_EQ(state(1, 1), OPT_STATE_SELECTED);
    EXPECT_EQ(item(1).showArrows, 1);
    EXPECT_EQ(item(2).type, MENU_ITEM_CURSOR_PARAM);
    EXPECT_EQ(item(2).curOption, 1);
    EXPECT_EQ(item(3).type, MENU_ITEM_EMPTY);
    // With the cursors on, the same refresh that did nothing before now moves the highlight from
    // item 0 to the source, so one item is lit at a time.
    refresh(1);
    EXPECT_EQ(item(1).state, ITEM_STATE_ACTIVE);
    EXPECT_EQ(item(0).state, ITEM_STATE_NORMAL);
}

TEST_F(MenuPages, CursorTypeNamesFollowASpectrumSource)
{
    d().cursorType.value = 1;
    struct Case {
        int src, mathMode, base, refFormat;
        bool spectrum;
    };
    // Source 2 counts as a spectrum only with math mode 6 and base 1; changing either one turns it
    // off. In the first row the FFT is set up but the source is a channel, so the time names stay.
    // Sources 3 and 4 depend on their reference's format 2 instead.
    const Case cases[] = {
        {0, 6, 1, 0, false}, {2, 6, 1, 0, true}, {2, 6, 0, 0, false}, {2, 0, 1, 0, false},
        {3, 0, 0, 2, true},  {3, 0, 0, 0, false}, {4, 0, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "source " << c.src << " ref format " << c.refFormat);
        d().cursorSrc.value = c.src;
        d().mathMode.value = c.mathMode;
        d().mathFftBase.value = c.base;
        // Only the reference in use gets the case's format and the other one 0, so a page that
        // looked at the wrong reference would show the wrong names.
        dso_group.refWave[REF_A].head.dispFormat = c.src == 3 ? c.refFormat : 0;
        dso_group.refWave[REF_B].head.dispFormat = c.src == 4 ? c.refFormat : 0;
        build(MENU_ID_CURSOR);
        // Options 1 and 2 take their names from one of two pairs: words 7 and 8 for a spectrum, 9
        // and 10 otherwise. Option 0 keeps its own page text in both cases.
        EXPECT_STREQ(text(0, 1), GetOtherWordsStr(m_Language, c.spectrum ? 7 : 9));
        EXPECT_STREQ(text(0, 2), GetOtherWordsStr(m_Language, c.spectrum ? 8 : 10));
        EXPECT_STREQ(text(0, 0), GetMenuItemUnitStr(m_Language, MENU_ID_CURSOR, 0, 0));
    }
}

// ---- measurement pages -----------------------------------------------------------------------------

TEST_F(MenuPages, MeasureSetSelectsTheSlotsSourceAndKind)
{
    // All slots are cleared first, so that the marks on the kind list can come only from the three
    // slots filled below.
    for (MeasureItemSetup& s : d().measureItem) {
        s.item.value = 0;
        s.src.value = 0;
    }
    // The first number of each inner group is the value: kind first, then source, where 1 stands
    // for CH2.
    d().measureItem[1] = {{9, 32, 0}, {1, 1, 0}};   // CH2, kind 9
    d().measureItem[3] = {{5, 32, 0}, {1, 1, 0}};   // the selected slot: CH2, kind 5
    d().measureItem[6] = {{12, 32, 0}, {0, 1, 0}};  // CH1 only
    d().measureCurOption.value = 3;
    Disp_EnableCh(0);
    Disp_EnableCh(1);
    build(MENU_ID_MEASURE_SET);
    EXPECT_STREQ(text(0, 0), "CH1");
    EXPECT_STREQ(text(0, 1), "CH2");
    EXPECT_EQ(state(0, 1), OPT_STATE_SELECTED);
    EXPECT_EQ(state(0, 0), OPT_STATE_NORMAL);
    EXPECT_EQ(state(1, 5), OPT_STATE_SELECTED);
    // Slot 3 is being edited, so its kind 5 is the selected one. Kind 9, measured on the same CH2
    // by slot 1, gets the CH2 mark, while kind 12 stays normal because slot 6 measures it on CH1.
    EXPECT_EQ(state(1, 9), OPT_STATE_MEAS_CH2);
    EXPECT_EQ(state(1, 12), OPT_STATE_NORMAL);
    EXPECT_EQ(item(1).showArrows, 1);
    EXPECT_EQ(item(2).type, MENU_ITEM_BUTTON);
    EXPECT_EQ(item(2).boxWidth, 100);

    // A selected slot outside the eight selects nothing and reads nothing beyond them.
    d().measureCurOption.value = 9;
    build(MENU_ID_MEASURE_SET);
    for (int j = 0; j < 2; ++j) EXPECT_EQ(state(0, j), OPT_STATE_NORMAL) << j;
}

TEST_F(MenuPages, MeasureViewIsRedrawnOnlyByBuildingIt)
{
    build(MENU_ID_MEASURE_VIEW);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(item(k).type, MENU_ITEM_EDIT_BOX) << k;
        EXPECT_EQ(item(k).state, ITEM_STATE_DISPLAY) << k;
    }
    EXPECT_EQ(item(8).type, MENU_ITEM_BUTTON);
    EXPECT_EQ(item(8).boxWidth, 100);
    // A full copy of the screen, so that the comparison after the refreshes covers pixels outside
    // the items too.
    const std::vector<std::uint8_t> before = fb;
    for (int k = 0; k < 6; ++k) refresh(k);
    // Wrapped in EXPECT_TRUE so that a difference does not print two whole screens.
    EXPECT_TRUE(fb == before);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(item(k).state, ITEM_STATE_DISPLAY) << k;
}

// The frequency-response page: its readout items exist only while the
// assistant is on, and then show the last results and the angular frequency
// of the trigger frequency; off, the value texts are empty again.
TEST_F(MenuPages, FrequencyResponsePageShowsItsReadoutsOnlyWhileOn)
{
    // Inputs chosen for easy results: 0.5 / 1.0 gives the gain 0.500, -6.0206 - 0 gives -6.020db
    // with the last digit cut, and 55 - 10 gives 45.00deg, which is 0.250pi.
    SpectrumPeakResult ch1{}, ch2{};
    ch1.peak.amplitude = 1.0;
    ch2.peak.amplitude = 0.5;
    ch1.peak.levelDb = 0.0;
    ch2.peak.levelDb = -6.0206;
    ch1.peak.phaseDeg = 10.0;
    ch2.peak.phaseDeg = 55.0;
    Kernel_BodeFromSpectra(ch1, ch2, 100000, 100000);
    d().trigFreq = 1000000;  // 1 kHz in mHz

    d().bodeAssiantSwi.value = 1;
    build(MENU_ID_BODE_ASSIANT);
    ASSERT_EQ(item(3).type, MENU_ITEM_LABEL);
    ASSERT_EQ(item(4).type, MENU_ITEM_LABEL);
    // The angular frequency is 2 x pi x 1000 Hz = 6283.19 rad/s, shown in thousands. It comes from
    // trigFreq and not from the two spectra.
    EXPECT_STREQ(item(3).options[0].valueText, "6.283Krad/s");
    const char* const results[4] = {"0.500", "-6.020db", "0.250pi", "45.00deg"};
    for (int j = 0; j < 4; ++j) EXPECT_STREQ(item(4).options[static_cast<std::size_t>(j)].valueText, results[j]) << j;
    // Every label and value is drawn whole inside its item.
    for (int k : {3, 4}) {
        const MenuItemParam& it = item(k);
        // Region holds left, top, right and bottom, not a width and height, so the far edges are
        // added up here.
        const testsupport::Region region{it.area.x, it.area.y, it.area.x + it.area.width, it.area.y + it.area.height};
        for (int j = 0; j < it.optionCount; ++j) {
            const MenuOptionParam& o = it.options[static_cast<std::size_t>(j)];
            EXPECT_TRUE(testsupport::text_in_region(fb, SCREEN_WIDTH, testsupport::render_text(o.text, it.optionFont), region))
                << "item " << k << ": \"" << o.text << "\"";
            // A value too long for its box takes the narrower digits.
            const bool value = testsupport::text_in_region(fb, SCREEN_WIDTH, testsupport::render_text(o.valueText, it.optionFont), region) ||
                               testsupport::text_in_region(fb, SCREEN_WIDTH, testsupport::render_text(o.valueText, AreaFont{it.optionFont.wide, 7}), region);
            EXPECT_TRUE(value) << "item " << k << ": \"" << o.valueText << "\"";
        }
    }

    // The results computed above are still stored; only the switch changes. Blank items and empty
    // buffers therefore show that the page hides the readouts itself.
    d().bodeAssiantSwi.value = 0;
    build(MENU_ID_BODE_ASSIANT);
    for (int k : {3, 4}) {
        EXPECT_EQ(item(k).type, MENU_ITEM_EMPTY);
        expect_blank(item(k));
    }
    for (const char* buffer : {m_aucParamStr, m_aucParamStr1, m_aucParamStr2, m_aucParamStr3, m_aucParamStr4})
        EXPECT_STREQ(buffer, "");
    // The stored results outlive the fixture, so they are cleared for the tests that follow.
    Kernel_ResetBodeResults();
}

}  // namespace
