// The save/recall family of menu pages in English as the build makes it:
// every item has its type and draws the captions and labels of what its key
// does, and every choice marks the option in force.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "disp/menu_item_disp.h"
#include "disp/menu_item_show.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/language_res.h"
#include "opt/save_recall.h"
#include "disp/color_scheme.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/utility_opt.h"
#include "support/menu_screen.h"
#include "support/screen_text.h"
#include "support/test_support.h"

namespace {

using testsupport::Region;


// Puts the built English texts in place and brings the screen up before each test. The helpers
// then read what build leaves behind: the items' option states and their pixels in fb.
class SaveRecallPages : public testsupport::MenuScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::built_languages_up(root, {"English.lan"}));
        screen_up(LANGUAGE_ENGLISH);
    }

    static int state(int k, int j) { return item(k).options[static_cast<std::size_t>(j)].state; }

    // Calls the item's own function from the menu table, taking the page from menuId. The page is
    // not built again, and k is not checked, so it must be an item of the current page.
    static void refresh(int k) { e_show.menu.entry[static_cast<std::size_t>(d().menuId.value)].item[static_cast<std::size_t>(k)](); }

    // An option drawn with the chosen mark, centred on the height of its own text as the radio item does.
    bool shows_marked(int k, const std::string& text) const
    {
        // The expected picture is drawn off screen with the firmware's own marker and text
        // routines, then searched for in the item's area, so marker and text must appear together
        // at the right spacing.
        const AreaFont font = item(k).optionFont;
        TextSize own;
        Get_StrLineXYLen(text.c_str(), font, &own);
        testsupport::Glyphs g{MENU_RADIO_MARKER_WIDTH + own.width, own.height, {}};
        // The buffer gets its full size before area takes the data pointer; resizing it later
        // could leave that pointer dangling.
        g.ink.assign(static_cast<std::size_t>(g.width * g.height), 0);
        DispArea area{g.ink.data(), g.width, g.height, 0, 0, g.ink.size()};
        Draw_MenuRadioMarker(&area, 0, 0, own.height, true, 1);
        DispPosition pos{MENU_RADIO_MARKER_WIDTH, 0};
        Draw_OneLineString(text.c_str(), &area, font, 1, &pos, own.height);
        const DispArea& a = item(k).area;
        return testsupport::text_in_region(fb, SCREEN_WIDTH, g, Region{a.x, a.y, a.x + a.width, a.y + a.height});
    }
};

// One row of the table: the type expected once the page is built and the texts that must be found
// in the item's area. An empty list leaves only the type to check, as in the MENU_ITEM_EMPTY rows.
struct ItemCase {
    int page;
    int item;
    int type;
    std::vector<std::string> texts;  // caption first where the type draws one
};

TEST_F(SaveRecallPages, EveryItemDrawsWhatItsKeyDoes)
{
    const std::vector<ItemCase> cases = {
        {MENU_ID_SAVE_RECALL, 0, MENU_ITEM_ACTION_BUTTON, {"Ref Waves"}},  // F1 opens the reference page
        {MENU_ID_SAVE_RECALL, 1, MENU_ITEM_ACTION_BUTTON, {"Setups"}},
        {MENU_ID_SAVE_RECALL, 2, MENU_ITEM_ACTION_BUTTON, {"CSV"}},
        {MENU_ID_SAVE_RECALL, 3, MENU_ITEM_ACTION_BUTTON, {"Ratio", "Phase"}},  // F4 measures ratio and phase, on two lines
        {MENU_ID_SAVE_RECALL_CSV, 0, MENU_ITEM_RADIO, {"Source", "CH1", "CH2"}},
        {MENU_ID_SAVE_RECALL_CSV, 1, MENU_ITEM_BUTTON, {"Operation", "Save", "Recall", "Delete"}},
        {MENU_ID_SAVE_RECALL_CSV, 2, MENU_ITEM_RADIO, {"File List", "Off", "On"}},
        {MENU_ID_SAVE_RECALL_CSV, 3, MENU_ITEM_BUTTON, {"Back"}},
        {MENU_ID_SAVE_RECALL_SETUP, 0, MENU_ITEM_RADIO, {"Location", "Internal", "USB"}},
        {MENU_ID_SAVE_RECALL_SETUP, 1, MENU_ITEM_RADIO, {"Setup", "No.1", "No.2"}},
        {MENU_ID_SAVE_RECALL_SETUP, 2, MENU_ITEM_BUTTON, {"Operation", "Save", "Recall"}},
        {MENU_ID_SAVE_RECALL_SETUP, 3, MENU_ITEM_BUTTON, {"Back"}},
        {MENU_ID_SAVE_RECALL_WAVE, 0, MENU_ITEM_RADIO, {"Source", "CH1", "CH2"}},
        {MENU_ID_SAVE_RECALL_WAVE, 1, MENU_ITEM_RADIO, {"Ref", "A", "B"}},
        {MENU_ID_SAVE_RECALL_WAVE, 2, MENU_ITEM_BUTTON, {"Operation", "Save", "Show", "Close"}},
        {MENU_ID_SAVE_RECALL_WAVE, 3, MENU_ITEM_BUTTON, {"Back"}},
        {MENU_ID_SAVE_REGULAR, 0, MENU_ITEM_RADIO, {"Location", "Internal", "USB"}},
        {MENU_ID_SAVE_REGULAR, 1, MENU_ITEM_RADIO, {"Rule", "No.1"}},
        {MENU_ID_SAVE_REGULAR, 2, MENU_ITEM_BUTTON, {"Operation", "Save", "Recall"}},
        {MENU_ID_SAVE_REGULAR, 3, MENU_ITEM_BUTTON, {"Back"}},
        {MENU_ID_VIDEO, 0, MENU_ITEM_BUTTON, {"File", "Play", "To SD", "To USB", "Delete"}},
        {MENU_ID_VIDEO, 1, MENU_ITEM_RADIO, {"Medium", "SD", "USB"}},
        {MENU_ID_VIDEO, 2, MENU_ITEM_BUTTON, {"Exit"}},
        {MENU_ID_PRINTER_CONFIG, 0, MENU_ITEM_EDIT_BOX, {"Copies"}},
        {MENU_ID_PRINTER_CONFIG, 1, MENU_ITEM_EDIT_BOX, {"Scale"}},
        {MENU_ID_PRINTER_CONFIG, 2, MENU_ITEM_EMPTY, {}},
        {MENU_ID_PRINTER_CONFIG, 3, MENU_ITEM_EMPTY, {}},
        {MENU_ID_PRINTER_CONFIG, 4, MENU_ITEM_BUTTON, {"Back"}},
        {MENU_ID_SAVE_WAVE, 0, MENU_ITEM_RADIO, {"Source", "CH1", "CH2"}},
        {MENU_ID_SAVE_WAVE, 1, MENU_ITEM_RADIO, {"Medium", "Internal", "SD", "USB"}},
        {MENU_ID_SAVE_WAVE, 2, MENU_ITEM_SELECT_BUTTON, {"File No."}},
        {MENU_ID_SAVE_WAVE, 3, MENU_ITEM_EMPTY, {}},
        {MENU_ID_SAVE_WAVE, 4, MENU_ITEM_BUTTON, {"1/2"}},
        {MENU_ID_SAVE_WAVE_PAGE2, 0, MENU_ITEM_BUTTON, {"File", "Save", "Recall", "Delete", "To USB"}},
        {MENU_ID_SAVE_WAVE_PAGE2, 1, MENU_ITEM_EMPTY, {}},
        {MENU_ID_SAVE_WAVE_PAGE2, 2, MENU_ITEM_BUTTON, {"2/2"}},
    };
    // Each row builds its page afresh. The checks are EXPECTs, so one missing caption does not
    // hide the others.
    for (const ItemCase& c : cases) {
        build(c.page);
        const std::string where = "page " + std::to_string(c.page) + " item " + std::to_string(c.item);
        EXPECT_EQ(item(c.item).type, c.type) << where;
        for (const std::string& text : c.texts) EXPECT_TRUE(shows(c.item, text)) << where << ": \"" << text << "\"";
    }
}

struct ChoiceCase {
    const char* what;
    int page;
    std::function<void(DsoSetup&)> set;
    int item;
    int option;
    const char* text;  // drawn with the mark; null: greyed, not drawn as chosen
};

TEST_F(SaveRecallPages, EveryChoiceMarksTheOptionInForce)
{
    // Slots count from zero, so setupSlot 2 is option 2, drawn as No.3, and pfRegSlot 3 is No.4.
    // waveSavRef runs the other way round from its options: 1 marks option 0, A, and 0 marks
    // option 1, B.
    const std::vector<ChoiceCase> cases = {
        {"setup medium", MENU_ID_SAVE_RECALL_SETUP, [](DsoSetup& s) { s.setupMedium.value = 1; }, 0, 1, "USB"},
        {"setup location", MENU_ID_SAVE_RECALL_SETUP, [](DsoSetup& s) { s.setupSlot.value = 2; }, 1, 2, "No.3"},
        {"setup location on USB", MENU_ID_SAVE_RECALL_SETUP,
         [](DsoSetup& s) {
             // With the USB medium the slot item is greyed, yet slot 2 must still be marked as the
             // current one, so this row takes the null-text branch below.
             s.setupMedium.value = 1;
             s.setupSlot.value = 2;
         },
         1, 2, nullptr},
        {"reference source", MENU_ID_SAVE_RECALL_WAVE, [](DsoSetup& s) { s.waveSavSrc.value = 1; }, 0, 1, "CH2"},
        {"reference A", MENU_ID_SAVE_RECALL_WAVE, [](DsoSetup& s) { s.waveSavRef.value = 1; }, 1, 0, "A"},
        {"reference B", MENU_ID_SAVE_RECALL_WAVE, [](DsoSetup& s) { s.waveSavRef.value = 0; }, 1, 1, "B"},
        {"CSV source", MENU_ID_SAVE_RECALL_CSV, [](DsoSetup& s) { s.csvSrc.value = 1; }, 0, 1, "CH2"},
        {"CSV file list", MENU_ID_SAVE_RECALL_CSV, [](DsoSetup& s) { s.csvFileListOn.value = 1; }, 2, 1, "On"},
        {"rule medium", MENU_ID_SAVE_REGULAR, [](DsoSetup& s) { s.pfRegMedium.value = 1; }, 0, 1, "USB"},
        {"rule location", MENU_ID_SAVE_REGULAR, [](DsoSetup& s) { s.pfRegSlot.value = 3; }, 1, 3, "No.4"},
        {"video medium", MENU_ID_VIDEO, [](DsoSetup& s) { s.videoItem1.value = 1; }, 1, 1, "USB"},
        {"waveform-file source", MENU_ID_SAVE_WAVE, [](DsoSetup& s) { s.waveSaveSrc.value = 1; }, 0, 1, "CH2"},
        {"waveform-file medium", MENU_ID_SAVE_WAVE, [](DsoSetup& s) { s.waveSaveMedium.value = 0; }, 1, 0, "Internal"},
    };
    for (const ChoiceCase& c : cases) {
        // Recalling the defaults keeps a setting of the previous row from leaking into this one.
        // dispMenu and the row's own setting come after the recall, which could overwrite them,
        // and before build, whose result is checked.
        RecallDefaultSetup_1();
        d().dispMenu.value = 1;
        c.set(d());
        build(c.page);
        const MenuItemParam& it = item(c.item);
        // Every option is compared, not just the expected one, so a second marked option fails as
        // well as a missing one. Either kind of mark passes here; the branches below settle which
        // one it must be.
        for (int j = 0; j < it.optionCount; ++j) {
            const int s = state(c.item, j);
            const bool marked = s == OPT_STATE_SELECTED || s == OPT_STATE_DISABLED_CURRENT;
            EXPECT_EQ(marked, j == c.option) << c.what << ": option " << j;
        }
        if (c.text != nullptr) {
            EXPECT_EQ(state(c.item, c.option), OPT_STATE_SELECTED) << c.what;
            EXPECT_TRUE(shows_marked(c.item, c.text)) << c.what;
        } else {
            EXPECT_EQ(it.state, ITEM_STATE_DISABLED) << c.what;
            EXPECT_EQ(state(c.item, c.option), OPT_STATE_DISABLED_CURRENT) << c.what;
        }
    }
}

TEST_F(SaveRecallPages, ValueBoxesShowTheSettingsAndFollowThem)
{
    struct ValueCase {
        const char* what;
        int page;
        int item;
        std::function<void(DsoSetup&)> set;
        const char* text;
    };
    // printOpt2 works as a flag here, 1 showing 100% and 0 showing 50%, while printOpt1 and
    // waveSaveFileNum appear as the number itself.
    const std::vector<ValueCase> cases = {
        {"copies", MENU_ID_PRINTER_CONFIG, 0, [](DsoSetup& s) { s.printOpt1.value = 3; }, "3"},
        {"full scale", MENU_ID_PRINTER_CONFIG, 1, [](DsoSetup& s) { s.printOpt2.value = 1; }, "100%"},
        {"half scale", MENU_ID_PRINTER_CONFIG, 1, [](DsoSetup& s) { s.printOpt2.value = 0; }, "50%"},
        {"file number", MENU_ID_SAVE_WAVE, 2, [](DsoSetup& s) { s.waveSaveFileNum.value = 42; }, "42"},
    };
    for (const ValueCase& c : cases) {
        RecallDefaultSetup_1();
        d().dispMenu.value = 1;
        build(c.page);
        // Unlike in the choice test, the setting changes after the page is built, and only refresh
        // runs before the checks. A box that read its value just once, at build time, would fail.
        c.set(d());
        refresh(c.item);
        EXPECT_STREQ(item(c.item).options[0].text, c.text) << c.what;
        EXPECT_TRUE(shows(c.item, c.text)) << c.what;
    }
}

TEST_F(SaveRecallPages, FileOperationsWithoutTheirFileAreGreyed)
{
    // No numbered file, no SD card, no USB disk in a fresh board root.
    d().waveSaveMedium.value = 0;
    // Medium 0 is the internal one. Saving needs no existing file, so option 0 stays usable, while
    // recall, delete and the copy to USB, options 1 to 3, have nothing to work on.
    build(MENU_ID_SAVE_WAVE_PAGE2);
    EXPECT_EQ(state(0, 0), OPT_STATE_NORMAL) << "save";
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(state(0, j), OPT_STATE_DISABLED) << "button " << j;

    build(MENU_ID_SAVE_WAVE);
    EXPECT_EQ(state(1, 1), OPT_STATE_DISABLED) << "SD card";
    EXPECT_EQ(state(1, 2), OPT_STATE_DISABLED) << "USB disk";
    EXPECT_EQ(state(1, 0), OPT_STATE_SELECTED);
}

TEST_F(SaveRecallPages, FileListWindowIsTitledAsAList)
{
    Show_SetupFileUSB();
    const std::string texts = TextInfo_LastWindowTexts();
    // The window's texts come as lines, title first. With a single line, find gives npos and
    // substr returns the whole string, so the comparison still works.
    EXPECT_EQ(texts.substr(0, texts.find('\n')), "File List");
    EXPECT_TRUE(testsupport::text_in_region(fb, SCREEN_WIDTH, testsupport::render_text("File List", AreaFont{2, 6}),
                                            Region{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}));
    d().textWinOn = 0;
}

// The file list's page bar: "page/pages" at the foot of the window inside
// its right edge (not in the title bar under the close icon), and a thumb
// of one row's share of the track at the focus row.
TEST_F(SaveRecallPages, FileListShowsItsPageAndFocusBesideTheList)
{
    save_recall_param_reinit(MENU_ID_SAVE_RECALL_SETUP);
    ASSERT_NE(GetSetupFileUSBParam(), nullptr);
    FileListWin& list = *GetSetupFileUSBParam();
    // list refers to the firmware's own record, not a copy, so its contents are kept here and put
    // back at the end of the test.
    const FileListWin kept = list;
    // 30 files at 14 rows a page make 3 pages, and page 2 gives the text 2/3. Two names are enough
    // in pageText because the expected thumb follows from focus alone.
    list.fileCnt = 30;
    list.pageCnt = 3;
    list.curPage = 2;
    list.pageText = "a.set\nb.set\n";
    constexpr int kWidth = 400, kHeight = 350, kTrack = kHeight - 55;
    // top is 71 / 2 + 28 = 63 in integer arithmetic. The track starts 25 rows below it and is 295
    // rows high, so it covers rows 88 to 382, and the page text must start at row 383 or lower.
    const int left = (WINC_AREA_XLEN - kWidth) / 2 + 15, top = (421 - kHeight) / 2 + 28;
    for (const int focus : {1, 8, 14}) {
        SCOPED_TRACE(focus);
        list.focus = focus;
        Show_SetupFileUSB();
        const auto spot = testsupport::text_spot(fb, SCREEN_WIDTH, testsupport::render_text("2/3", AreaFont{2, 6}),
                                                 Region{left, top, left + kWidth, top + kHeight});
        ASSERT_TRUE(spot.has_value()) << "no page text in the window";
        EXPECT_GE(spot->y, top + kHeight - 30) << "the page text is not at the window's foot";
        EXPECT_LT(spot->x, left + kWidth - 15);
        // The thumb's rows in the track's column.
        const float thumb = static_cast<float>(kTrack) / 14.0f;
        // One row's share is 295 / 14, about 21.07. Focus 1 puts the thumb at row 88; focus 8 adds
        // 7 * 273.93 / 14 = 136.96, cut to 136, giving 224; focus 14 gives 342. Rounding instead
        // of cutting would move the expected edge by a row at focus 8.
        const int first = top + 25 + static_cast<int>(static_cast<float>(focus - 1) * (kTrack - thumb) / 14.0f);
        const int x = left + kWidth - 10 - 2;
        std::vector<int> rows;
        // Scans one pixel column over the track's full height. The first and last rows in the
        // thumb's colour are its edges: for focus 1 they are 88 and 88 + 21 - 1 = 108.
        for (int y = top + 25; y < top + 25 + kTrack; ++y)
            if (fb[static_cast<std::size_t>(y) * SCREEN_WIDTH + static_cast<std::size_t>(x)] == Show_GetColor(53))
                rows.push_back(y);
        ASSERT_FALSE(rows.empty()) << "no thumb";
        EXPECT_EQ(rows.front(), first);
        EXPECT_EQ(rows.back(), first + static_cast<int>(thumb) - 1);
    }
    list = kept;
    d().textWinOn = 0;
}

}  // namespace
