// Pages, boxes and windows as the build's language files make them: every
// caption beside a key names what that key does (pass/fail, playback, record
// storage and autoset pages, the display sliders), the autoset result box
// labels its values, a level of a clipped trace is marked, the clear-marks
// prompt and the no-help text are drawn in the language in use, titles fit
// beside the close icon, window texts wrap at blanks and each video file
// takes one row; in English and German, some in every language.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "disp/menu_item_show.h"
#include "disp/msg_disp.h"
#include "disp/other_show_event.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/help_opt.h"
#include "opt/key_launch.h"
#include "opt/language_res.h"
#include "opt/measure_wave.h"
#include "opt/save_recall.h"
#include "opt/video_play.h"
#include "opt/wave_icon_ctrl.h"
#include "support/menu_screen.h"
#include "support/screen_text.h"
#include "support/test_support.h"

namespace {

using testsupport::Region;

class MenuPageCaptions : public testsupport::MenuScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::built_languages_up(
            root, {"English.lan", "Chinese.lan", "Tridchn.lan", "Japan.lan", "French.lan", "Russian.lan", "German.lan",
                   "Spanish.lan", "Italian.lan", "Korean.lan", "Portugal.lan"}));
        screen_up(LANGUAGE_ENGLISH);
        Init_MsgOtherShowEventParm();
    }

    static void use_language(int language)
    {
        language_up(language);
        Init_MsgOtherShowEventParm();
    }
};

struct ItemCase {
    int language;
    int page;
    int item;
    int type;
    std::vector<std::string> texts;  // caption first where the type draws one
};

TEST_F(MenuPageCaptions, PassFailAndPlaybackItemsNameTheirKeys)
{
    const std::vector<ItemCase> cases = {
        // page 1: F1 enable, F2 source, F3/F4 start and stop, F5 the counter box, F6 page 2
        {LANGUAGE_ENGLISH, MENU_ID_PASS_FAIL_PAGE1, 0, MENU_ITEM_RADIO, {"Enable", "Off", "On"}},
        {LANGUAGE_ENGLISH, MENU_ID_PASS_FAIL_PAGE1, 1, MENU_ITEM_RADIO, {"Source", "CH1", "CH2"}},
        {LANGUAGE_ENGLISH, MENU_ID_PASS_FAIL_PAGE1, 2, MENU_ITEM_BUTTON, {"Operate", "Start", "Stop"}},
        {LANGUAGE_ENGLISH, MENU_ID_PASS_FAIL_PAGE1, 3, MENU_ITEM_RADIO, {"Message", "Off", "On"}},
        {LANGUAGE_ENGLISH, MENU_ID_PASS_FAIL_PAGE1, 4, MENU_ITEM_BUTTON, {"1/2"}},
        // page 2: F1/F2 step the output condition, F3 stop on it, F4 rules, F6 back
        {LANGUAGE_ENGLISH, MENU_ID_PASS_FAIL_PAGE2, 0, MENU_ITEM_RADIO,
         {"Output", "Pass", "Fail", "Pass+Beep", "Fail+Beep"}},
        {LANGUAGE_ENGLISH, MENU_ID_PASS_FAIL_PAGE2, 1, MENU_ITEM_RADIO, {"Stop On", "Off", "On"}},
        {LANGUAGE_ENGLISH, MENU_ID_PASS_FAIL_PAGE2, 2, MENU_ITEM_BUTTON, {"Rules"}},
        {LANGUAGE_ENGLISH, MENU_ID_PASS_FAIL_PAGE2, 5, MENU_ITEM_BUTTON, {"2/2"}},
        // playback 1: F2 repeat, F3 interval, F4 start frame, F5 end frame, F6 page 2
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 1, MENU_ITEM_RADIO, {"Repeat", "Once", "Loop"}},
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 2, MENU_ITEM_SELECT_BUTTON, {"Interval", "1 ms"}},
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 3, MENU_ITEM_SELECT_BUTTON, {"Start Frame"}},
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 4, MENU_ITEM_SELECT_BUTTON, {"End Frame"}},
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 5, MENU_ITEM_BUTTON, {"1/2"}},
        // playback 2: F3 the current frame, F4 play, F5 stop, F6 back
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_PLAY_PAGE2, 0, MENU_ITEM_EMPTY, {}},
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_PLAY_PAGE2, 1, MENU_ITEM_SELECT_BUTTON, {"Cur Frame"}},
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_PLAY_PAGE2, 2, MENU_ITEM_BUTTON, {"Operate", "Play", "Stop"}},
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_PLAY_PAGE2, 3, MENU_ITEM_BUTTON, {"2/2"}},
        // storage: F2 start frame, F3 end frame, F4 the file page; file page: F1 the list, F2..F4 the files, F6 back
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_STORAGE, 1, MENU_ITEM_SELECT_BUTTON, {"Start Frame"}},
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_STORAGE, 2, MENU_ITEM_SELECT_BUTTON, {"End Frame"}},
        {LANGUAGE_ENGLISH, MENU_ID_WAVE_RECORD_STORAGE, 3, MENU_ITEM_BUTTON, {"File"}},
        {LANGUAGE_ENGLISH, MENU_ID_SAVE_RECALL_RECORD, 0, MENU_ITEM_RADIO, {"File List", "Off", "On"}},
        {LANGUAGE_ENGLISH, MENU_ID_SAVE_RECALL_RECORD, 1, MENU_ITEM_BUTTON, {"Operation", "Save", "Recall", "Delete"}},
        {LANGUAGE_ENGLISH, MENU_ID_SAVE_RECALL_RECORD, 3, MENU_ITEM_BUTTON, {"Back"}},
        {LANGUAGE_GERMAN, MENU_ID_PASS_FAIL_PAGE1, 2, MENU_ITEM_BUTTON, {"Bedienen", "Start", "Stopp"}},
        {LANGUAGE_GERMAN, MENU_ID_PASS_FAIL_PAGE1, 3, MENU_ITEM_RADIO, {"Meldung", "Aus", "Ein"}},
        {LANGUAGE_GERMAN, MENU_ID_PASS_FAIL_PAGE2, 0, MENU_ITEM_RADIO, {"Ausgang", "Gut", "Schlecht"}},
        {LANGUAGE_GERMAN, MENU_ID_PASS_FAIL_PAGE2, 1, MENU_ITEM_RADIO, {"Stopp bei", "Aus", "Ein"}},
        {LANGUAGE_GERMAN, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 1, MENU_ITEM_RADIO, {"Wiederholen", "Einmal", "Schleife"}},
        {LANGUAGE_GERMAN, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 2, MENU_ITEM_SELECT_BUTTON, {"Intervall"}},
        {LANGUAGE_GERMAN, MENU_ID_WAVE_RECORD_PLAY_PAGE2, 2, MENU_ITEM_BUTTON, {"Bedienen", "Start", "Stopp"}},
    };
    int language = -1;
    for (const ItemCase& c : cases) {
        if (c.language != language) use_language(language = c.language);
        build(c.page);
        const std::string where =
            "language " + std::to_string(c.language) + " page " + std::to_string(c.page) + " item " + std::to_string(c.item);
        EXPECT_EQ(item(c.item).type, c.type) << where;
        for (const std::string& text : c.texts) EXPECT_TRUE(shows(c.item, text)) << where << ": \"" << text << "\"";
    }
}

// The labels of the Start/Stop, Play/Stop, Rules, record-file and file
// operation buttons fit their buttons in every language.
TEST_F(MenuPageCaptions, ButtonLabelsFitTheirButtonsInEveryLanguage)
{
    struct ButtonCase {
        int page;
        int item;
        int options;
    };
    const std::vector<ButtonCase> cases = {
        {MENU_ID_PASS_FAIL_PAGE1, 2, 2},
        {MENU_ID_PASS_FAIL_PAGE2, 2, 1},
        {MENU_ID_WAVE_RECORD_PLAY_PAGE2, 2, 2},
        {MENU_ID_WAVE_RECORD_STORAGE, 3, 1},
        {MENU_ID_SAVE_RECALL_CSV, 1, 3},
        {MENU_ID_SAVE_RECALL_RECORD, 1, 3},
        {MENU_ID_SAVE_RECALL_SETUP, 2, 2},
        {MENU_ID_SAVE_RECALL_WAVE, 2, 3},
        {MENU_ID_SAVE_REGULAR, 2, 2},
        {MENU_ID_SAVE_WAVE_PAGE2, 0, 4},
        {MENU_ID_VIDEO, 0, 4},
        {MENU_ID_PASS_FAIL_REGULAR, 2, 2},
        {MENU_ID_WAVE_RECORD_REC, 4, 2},
    };
    for (int language = LANGUAGE_ENGLISH; language <= LANGUAGE_PORTUGAL; ++language) {
        use_language(language);
        for (const ButtonCase& c : cases) {
            build(c.page);
            for (int j = 0; j < c.options; ++j) {
                const char* label = item(c.item).options[static_cast<std::size_t>(j)].text;
                ASSERT_NE(label, nullptr);
                TextSize size{};
                Get_StrLineXYLen(label, item(c.item).optionFont, &size);
                EXPECT_LT(size.width, item(c.item).boxWidth)
                    << "language " << language << " page " << c.page << " item " << c.item << ": " << label;
                EXPECT_TRUE(shows(c.item, label))
                    << "language " << language << " page " << c.page << " item " << c.item << ": " << label;
            }
        }
    }
}

TEST_F(MenuPageCaptions, DisplaySlidersAreCaptionedByTheirOwnNames)
{
    struct SliderCase {
        int page;
        int item;
        const char* name;
    };
    const std::vector<SliderCase> cases = {
        {MENU_ID_DISPLAY, 3, "Contrast"},
        {MENU_ID_DISPLAY_PAGE2, 1, "Grid Bright"},
        {MENU_ID_DISPLAY_PAGE2, 3, "Brightness"},
    };
    for (const SliderCase& c : cases) {
        build(c.page);
        const std::string where = "page " + std::to_string(c.page) + " item " + std::to_string(c.item);
        ASSERT_EQ(item(c.item).type, MENU_ITEM_PROGRESS) << where;
        EXPECT_TRUE(shows(c.item, c.name)) << where;
        if (std::string(c.name) != "Contrast") {
            EXPECT_FALSE(shows(c.item, "Contrast")) << where;
        }
    }
}

// A window line that runs out of room ends at the last blank before it: every
// word stays whole on one line.
TEST_F(MenuPageCaptions, WindowTextsWrapAtBlanks)
{
    const std::string text = "Insert the USB disk and press the next key to cancel";
    const AreaFont font{2, 6};
    TextSize head{};
    Get_StrLineXYLen("Insert the USB di", font, &head);  // a cut inside a word
    std::vector<std::uint8_t> pixels(300 * 200, 0);
    DispArea area{pixels.data(), 300, 200, 0, 0, pixels.size()};
    DispPosition pos{0, 0};
    Draw_MultiString(text.c_str(), &area, font, 1, &pos, head.width, 5);
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t blank = text.find(' ', from);
        const std::string word = text.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
        from = blank == std::string::npos ? text.size() : blank + 1;
        EXPECT_TRUE(testsupport::text_in_region(pixels, 300, testsupport::render_text(word, font), Region{0, 0, 300, 200}))
            << "\"" << word << "\" is cut";
    }
}

// A trace cut flat at the converter's range (a +-1 V square at 100 mV/div)
// has no true levels: they are shown marked with "?", its frequency as it is.
TEST_F(MenuPageCaptions, LevelsOfAClippedTraceAreMarked)
{
    init_show_physicalparam(&dso_group.physical);
    Init_MeasureWave();
    constexpr int kN = 6400;
    auto square = [](int high, int low) {
        std::vector<std::int16_t> w(kN);
        for (int i = 0; i < kN; ++i) w[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i / 100) % 2 ? high : low);
        return w;
    };
    auto text = [](int kind) {
        char t[MEASURE_TEXT_SIZE] = {};
        Get_MenuMeasureWave(kind, t, 0);
        return std::string(t);
    };
    struct SlotCase {
        int kind;
        bool markedWhenClipped;
    };
    const std::vector<SlotCase> slots = {
        {MEAS_KIND_PK_PK, true}, {MEAS_KIND_MIN, true}, {MEAS_KIND_MAX, true}, {MEAS_KIND_FREQ, false}};
    d().ch[0].disp.value = 1;
    d().ch[0].pos.value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        d().measureItem[i].item.value = i < slots.size() ? slots[i].kind : MEAS_KIND_NONE;
        d().measureItem[i].src.value = 0;
    }
    for (const bool clipped : {true, false}) {
        const std::vector<std::int16_t> w = clipped ? square(127, -128) : square(50, -50);
        Cal_AllMeasureData(w.data(), kN, 0);
        build(MENU_ID_MEASURE_VIEW);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const std::string value = text(slots[i].kind);
            ASSERT_NE(value, "?") << "slot " << i;
            const bool marked = clipped && slots[i].markedWhenClipped;
            const int k = static_cast<int>(i);
            EXPECT_TRUE(shows(k, marked ? value + "?" : value)) << (clipped ? "clipped" : "whole") << " slot " << i;
            if (!marked) {
                EXPECT_FALSE(shows(k, value + "?")) << (clipped ? "clipped" : "whole") << " slot " << i;
            }
        }
    }
}

// Every page title and window title fits beside its close icon (14 pixels
// wide) in every language, so none is drawn under it or cut.
TEST_F(MenuPageCaptions, TitlesFitBesideTheCloseIconInEveryLanguage)
{
    constexpr int kCloseIconWidth = 14;
    const int headRoom = MENU_STRIP_WIDTH - kCloseIconWidth - 4 - 3;
    constexpr int kWindowRoom = 400 - kCloseIconWidth - 6 - 6;
    for (int language = LANGUAGE_ENGLISH; language <= LANGUAGE_PORTUGAL; ++language) {
        use_language(language);
        for (int page = 1; page < MENU_COUNT; ++page) {
            const char* title = GetMenuListHeadStr(language, page);
            if (title == nullptr) continue;
            TextSize size{};
            Get_StrLineXYLen(title, AreaFont{1, 5}, &size);
            EXPECT_LE(size.width, headRoom) << "language " << language << " page " << page << ": " << title << " " << size.width;
        }
        using Getter = const char* (*)(int, int);
        const std::vector<Getter> windows = {GetSysParamTextStr,   GetUpdateStartWinStr, GetUpdatingWinStr,
                                             GetUpdateEndWinStr1,  GetUpdateEndWinStr2,  GetUpdateEndWinStr3,
                                             GetAutoChkStartWinStr, GetAutoChkingWinStr, GetAutoChkEndWinStr1,
                                             GetAutoChkEndWinStr2, GetAutoChkEndWinStr3, GetProbeCkWinStr,
                                             GetClrMarkWinStr,     GetHighClassWinStr,   GetSetUpTextStr};
        for (std::size_t w = 0; w < windows.size(); ++w) {
            const char* title = windows[w](language, 0);
            TextSize size{};
            Get_StrLineXYLen(title, AreaFont{2, 6}, &size);
            EXPECT_LE(size.width, kWindowRoom) << "language " << language << " window " << w << ": " << title;
        }
    }
}

// A window title too long for the bar is cut at a character, clear of the
// close icon's corner.
TEST_F(MenuPageCaptions, OverlongWindowTitleIsCutBeforeTheCloseIcon)
{
    const std::string title = "An overlong window title that no language gives, running past the bar";
    Show_SelfDefineText(title.c_str(), "text");
    const std::string texts = TextInfo_LastWindowTexts();
    const std::string shown = texts.substr(0, texts.find('\n'));
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.size(), title.size());
    EXPECT_EQ(title.rfind(shown, 0), 0u) << shown;
    TextSize size{};
    Get_StrLineXYLen(shown.c_str(), AreaFont{2, 6}, &size);
    EXPECT_LE(size.width, 400 - 6 - 6);
    TurnOffTextWindow();
}

// Long video file names stay on one row of their list column, ending in
// "...", so the highlighted row is the file Play, Copy and Delete act on.
TEST_F(MenuPageCaptions, LongVideoNamesTakeOneRowEach)
{
    const std::vector<std::string> names = {std::string(VIDEO_SD_DIR) + std::string(41, 'W') + ".mpg",
                                            std::string(VIDEO_SD_DIR) + "short.mpg",
                                            std::string(VIDEO_USB_DIR) + std::string(30, 'M') + ".avi"};
    const std::string page = Video_PageText(names, 1);
    std::size_t from = 0;
    std::vector<std::string> rows;
    while (from < page.size()) {
        const std::size_t end = page.find('\n', from);
        rows.push_back(page.substr(from, end - from));
        from = end + 1;
    }
    ASSERT_EQ(rows.size(), names.size()) << page;
    EXPECT_EQ(rows[1], "short.mpg");
    for (const std::string& row : rows) {
        TextSize size{};
        Get_StrLineXYLen(row.c_str(), AreaFont{2, 6}, &size);
        EXPECT_LE(size.width, VIDEO_LIST_COLUMN - 10) << row;
    }
    EXPECT_EQ(rows[0].substr(rows[0].size() - 3), "...") << rows[0];
    EXPECT_EQ(rows[2].substr(rows[2].size() - 3), "...") << rows[2];
}

// Without a help file the help window says so in the language in use.
TEST_F(MenuPageCaptions, NoHelpTextIsInTheLanguageInUse)
{
    struct HelpCase {
        int language;
        const char* title;
        const char* body;
    };
    const std::vector<HelpCase> cases = {
        {LANGUAGE_ENGLISH, "Help", "No help: help.db is missing or damaged."},
        {LANGUAGE_GERMAN, "Hilfe", "Keine Hilfe: help.db fehlt oder ist defekt."},
    };
    for (const HelpCase& c : cases) {
        use_language(c.language);
        ASSERT_FALSE(std::filesystem::exists(root.host("/help.db")));
        Init_HelpSys();
        const HelpDispPage* page = Get_HelpInfo2Disp();
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page->title, c.title) << "language " << c.language;
        EXPECT_STREQ(page->body, c.body) << "language " << c.language;
    }
}

// The step count of a progress window is one word: it wraps as a whole.
TEST_F(MenuPageCaptions, ProgressCountStaysWhole)
{
    for (const int window : {3, SELFCAL_WIN_PROGRESS}) {
        Show_WaveAreaText(window);
        const std::string texts = TextInfo_LastWindowTexts();
        const std::size_t open = texts.find('(');
        ASSERT_NE(open, std::string::npos) << texts;
        const std::string count = texts.substr(open, texts.find(')', open) + 1 - open);
        EXPECT_EQ(count.find(' '), std::string::npos) << count;
        EXPECT_TRUE(testsupport::text_in_region(fb, SCREEN_WIDTH, testsupport::render_text(count, AreaFont{2, 6}),
                                                Region{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}))
            << "window " << window << ": " << count;
        TurnOffTextWindow();
    }
}

TEST_F(MenuPageCaptions, AutosetResultPagesNameTheirKinds)
{
    const std::vector<ItemCase> cases = {
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_SQUARE, 0, MENU_ITEM_ACTION_BUTTON, {"Square", "Multi", "Cycle"}},
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_SQUARE, 1, MENU_ITEM_ACTION_BUTTON, {"Square", "Single", "Cycle"}},
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_SQUARE, 2, MENU_ITEM_ACTION_BUTTON, {"Square", "Rise", "Edge"}},
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_SQUARE, 3, MENU_ITEM_ACTION_BUTTON, {"Square", "Fall", "Edge"}},
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_SQUARE, 5, MENU_ITEM_BUTTON, {"Undo"}},
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_SIN, 0, MENU_ITEM_ACTION_BUTTON, {"Sine", "Multi", "Cycle"}},
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_SIN, 1, MENU_ITEM_ACTION_BUTTON, {"Sine", "Single", "Cycle"}},
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_SIN, 3, MENU_ITEM_BUTTON, {"Undo"}},
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_UNKNOWN, 0, MENU_ITEM_EDIT_BOX, {"Mean"}},
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_UNKNOWN, 1, MENU_ITEM_EDIT_BOX, {"Pk-Pk"}},
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_UNKNOWN, 2, MENU_ITEM_EDIT_BOX, {"Frequency"}},
        {LANGUAGE_ENGLISH, MENU_ID_AUTOSET_UNKNOWN, 4, MENU_ITEM_BUTTON, {"Undo"}},
    };
    use_language(LANGUAGE_ENGLISH);
    for (const ItemCase& c : cases) {
        build(c.page);
        const std::string where = "page " + std::to_string(c.page) + " item " + std::to_string(c.item);
        EXPECT_EQ(item(c.item).type, c.type) << where;
        for (const std::string& text : c.texts) EXPECT_TRUE(shows(c.item, text)) << where << ": \"" << text << "\"";
        // The caption names the signal, the button the kind it sets up; no switch.
        for (const char* word : {"Off", "On"}) EXPECT_FALSE(shows(c.item, word)) << where << ": \"" << word << "\"";
    }
}

TEST_F(MenuPageCaptions, UnknownSignalPageShowsItsMeasurements)
{
    d().autoSetKind = 1;
    build(MENU_ID_AUTOSET_UNKNOWN);
    const char* measured = Get_UnKnowAutoSetWaveMeasure();
    for (int k = 0; k <= 2; ++k) {
        const std::string value = measured + k * 20;
        ASSERT_FALSE(value.empty()) << "measurement " << k;
        EXPECT_EQ(std::string(item(k).options[0].text), value) << "item " << k;
        EXPECT_TRUE(shows(k, value)) << "item " << k << ": \"" << value << "\"";
    }
}

// The label of each field of the autoset box lies in its own column, left of
// the value box; every language's labels fit that column.
TEST_F(MenuPageCaptions, AutosetBoxLabelsTheirValues)
{
    struct BoxCase {
        int kind;
        std::vector<std::string> labels;
    };
    const std::vector<BoxCase> cases = {
        {2, {"Pk-Pk", "RMS", "Freq", "Period"}},
        {3, {"Pk-Pk", "Mean"}},
        {5, {"Min", "Max", "Mean", "+Width"}},
        {6, {"Pk-Pk", "Rise"}},
        {7, {"Pk-Pk", "Fall"}},
    };
    for (const BoxCase& c : cases) {
        d().autoSetKind = c.kind;
        Create_AutoSetTextArea();
        const WaveAreaTextItem* box = TextInfo_AutosetText2DispPro();
        ASSERT_EQ(box->width, static_cast<int>(c.labels.size()) * AUTOSET_FIELD_WIDTH + 10) << "kind " << c.kind;
        const std::vector<std::uint8_t> pixels(box->pixels, box->pixels + box->width * box->height);
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            const int left = AUTOSET_FIELD_WIDTH * static_cast<int>(i);
            EXPECT_TRUE(testsupport::text_in_region(pixels, box->width, testsupport::render_text(c.labels[i], box->font),
                                                    Region{left, 0, left + 75, box->height}))
                << "kind " << c.kind << " field " << i << ": \"" << c.labels[i] << "\"";
        }
    }
    for (int language = LANGUAGE_ENGLISH; language <= LANGUAGE_PORTUGAL; ++language) {
        use_language(language);
        for (int id = 0; id < 10; ++id) {
            TextSize size{};
            Get_StrLineXYLen(GetAutosetStr(language, id), AreaFont{2, 6}, &size);
            EXPECT_LE(size.width, 75) << "language " << language << " label " << id << ": " << GetAutosetStr(language, id);
        }
    }
}

TEST_F(MenuPageCaptions, ClearMarksPromptIsDrawnAndNamesItsKey)
{
    Show_WaveAreaText(12);
    EXPECT_EQ(TextInfo_LastWindowTexts(), "Clear Marks\nClear all marks of the record?\nPress F4 to clear");
    for (const char* text : {"Clear Marks", "Press F4 to clear"})
        EXPECT_TRUE(testsupport::text_in_region(fb, SCREEN_WIDTH, testsupport::render_text(text, AreaFont{2, 6}),
                                                Region{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}))
            << text;
    EXPECT_EQ(d().textWinOn, 1);
    TurnOffTextWindow();
    EXPECT_EQ(d().textWinOn, 0);
}

// Closing a window hides the message it may have covered and draws the
// dual window's zoom bar anew over what the window left there.
TEST_F(MenuPageCaptions, ClosingAWindowHidesTheMessageAndRedrawsTheZoomBar)
{
    d().mulWin.value = 1;
    Show_WaveAreaText(1);
    ShowWaveAreaIconItem(WAVE_ICON_MSG);
    constexpr std::uint8_t kLeftOver = 77;
    const Region bar{15, 169, 15 + 641, 169 + 29};
    for (int y = bar.top; y < bar.bottom; ++y)
        for (int x = bar.left; x < bar.right; ++x) fb[static_cast<std::size_t>(y * SCREEN_WIDTH + x)] = kLeftOver;
    TurnOffTextWindow();
    EXPECT_EQ(GetWaveAreaIconItem(WAVE_ICON_MSG), 0);
    int left = 0;
    for (int y = bar.top; y < bar.bottom; ++y)
        for (int x = bar.left; x < bar.right; ++x) left += fb[static_cast<std::size_t>(y * SCREEN_WIDTH + x)] == kLeftOver;
    EXPECT_EQ(left, 0) << "pixels of the window left in the zoom bar";
}

}  // namespace
