// Every menu page in every language made by the build: each text a page
// shows has a glyph with ink for every character in the language's font, and
// is found whole on the screen where its item draws it (not cut by a label
// limit, not clipped by the menu strip). Messages fit their box uncut, and
// the pass/fail counter box holds its three lines; the system information
// shows each label whole beside its value. Radio options stay clear of their
// item's scroll arrows, and their markers look alike in every language.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "disp/menu_item_disp.h"
#include "disp/menu_item_show.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/encode.h"
#include "opt/Pass_Fail.h"
#include "opt/language_res.h"
#include "opt/save_recall.h"
#include "opt/wave_area_buf_opt.h"
#include "support/glyph_check.h"
#include "support/menu_screen.h"
#include "support/screen_text.h"
#include "support/test_support.h"


namespace {

using testsupport::Region;

constexpr const char* kNames[LANGUAGE_COUNT] = {"English", "Chinese", "Tridchn", "Japan",  "French",  "Russian",
                                                "German",  "Spanish", "Italian", "Korean", "Portugal"};

using testsupport::missing_glyphs;

// A text as a drawer draws it with the given line height (0: its own),
// trimmed to its inked box: blank advance columns may pass the strip's edge.
testsupport::Glyphs render_line(const std::string& text, AreaFont font, int lineHeight)
{
    TextSize size;
    Get_StrLineXYLen(text.c_str(), font, &size);
    if (lineHeight <= 0) lineHeight = size.height;
    const int pad = 16;
    const int width = size.width, height = std::max(size.height, lineHeight) + 2 * pad;
    if (width <= 0) return {};
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width * height), 0);
    DispArea area{scratch.data(), width, height, 0, 0, scratch.size()};
    DispPosition pos{0, pad};
    Draw_OneLineString(text.c_str(), &area, font, 1, &pos, lineHeight);
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (scratch[static_cast<std::size_t>(y * width + x)] != 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    testsupport::Glyphs g;
    if (bottom < top) return g;
    g.width = right - left + 1;
    g.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) g.ink.push_back(scratch[static_cast<std::size_t>(y * width + x)]);
    return g;
}

// The glyphs are on the screen inside the region: every inked pixel in one
// colour and no pixel beside an inked one (left, right, above, below) in that
// colour, so a text is found whole and unmerged while a neighbouring text may
// share its box.
bool text_found(const std::vector<std::uint8_t>& screen, const testsupport::Glyphs& g, const Region& region)
{
    if (g.width <= 0 || g.height <= 0) return false;
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < g.width && y < g.height && g.ink[static_cast<std::size_t>(y * g.width + x)] != 0;
    };
    auto at = [&](int x, int y) { return screen[static_cast<std::size_t>(y) * SCREEN_WIDTH + static_cast<std::size_t>(x)]; };
    int fx = 0;
    while (!ink(fx, 0)) ++fx;
    for (int y = region.top; y + g.height <= region.bottom; ++y)
        for (int x = region.left; x + g.width <= region.right; ++x) {
            const std::uint8_t colour = at(x + fx, y);
            bool match = true;
            for (int r = 0; r < g.height && match; ++r)
                for (int c = 0; c < g.width && match; ++c) {
                    const bool edge = !ink(c, r) && (ink(c - 1, r) || ink(c + 1, r) || ink(c, r - 1) || ink(c, r + 1));
                    if (ink(c, r))
                        match = at(x + c, y + r) == colour;
                    else if (edge)
                        match = at(x + c, y + r) != colour;
                }
            if (match) return true;
        }
    return false;
}

class LanguagePages : public testsupport::MenuScreenTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::built_languages_up(root));
        screen_up(LANGUAGE_ENGLISH);
        use_language(GetParam());
    }

    void use_language(int language)
    {
        ASSERT_EQ(changeLanguageRes(GetSelectLan(language, 1)), language) << kNames[language];
        m_Language = language;
        dso_group.setup.languageId.value = language;
    }

    // A text the page shows, with the marker a radio option draws before it.
    struct Shown {
        std::string what;
        std::string text;
        AreaFont font;
        Region region;
        int lineHeight = 0;  // 0: the text's own height
    };

    // The radio options an item shows, each with the size of its text.
    template <class Each>
    static void each_shown_option(int menuId, const MenuItemParam& item, Each each)
    {
        const OptionWindow w = Menu_RadioVisibleOptions(menuId, &item);
        for (int j = w.first; j <= w.last; ++j) {
            const MenuOptionParam& o = item.options[static_cast<std::size_t>(j)];
            if (o.text == nullptr || o.text[0] == '\0') continue;
            TextSize own;
            Get_StrLineXYLen(o.text, item.optionFont, &own);
            each(j, o, own);
        }
    }

    static Region region_of(const DispArea& a) { return {a.x, a.y, a.x + a.width, a.y + a.height}; }

    // What each item of the page on show draws, by its type.
    std::vector<Shown> shown_texts(int menuId) const
    {
        const MenuListParam& list = *Get_WholeMenuListParam();
        std::vector<Shown> out;
        const std::string page = "page " + std::to_string(menuId);
        if (list.headText != nullptr) out.push_back({page + " title", list.headText, list.headFont, region_of(list.headArea)});
        const int items = menuId == MENU_ID_MEASURE_VIEW ? list.itemCount : std::min(list.itemCount, MENU_SHOW_ITEMS);
        for (int k = 0; k < items; ++k) {
            const MenuItemParam& item = list.items[static_cast<std::size_t>(k)];
            const Region at = region_of(item.area);
            const std::string where = page + " item " + std::to_string(k);
            auto option = [&](int j) -> const char* { return item.options[static_cast<std::size_t>(j)].text; };
            auto add = [&](const std::string& what, const char* text, AreaFont font, int lineHeight = 0) {
                if (text != nullptr && text[0] != '\0') out.push_back({where + " " + what, text, font, at, lineHeight});
            };
            if (menuId == MENU_ID_MEASURE_VIEW && k < 8) {
                const int kind = dso_group.setup.measureItem[static_cast<std::size_t>(k)].item.value;
                add("name", kind == 0 ? GetOtherWordsStr(m_Language, 11)
                                      : GetMenuItemUnitStr(m_Language, MENU_ID_MEASURE_SET, 1, kind),
                    item.topicFont);
                continue;
            }
            switch (item.type) {
            case MENU_ITEM_RADIO:
            case MENU_ITEM_CURSOR_PARAM:
            case MENU_ITEM_SLOPE_CURSOR: {
                add("caption", item.topic, item.topicFont);
                // The text after its marker, centred on its own height.
                each_shown_option(menuId, item, [&](int j, const MenuOptionParam& o, const TextSize& own) {
                    out.push_back({where + " option " + std::to_string(j), o.text, item.optionFont, at, own.height});
                });
                break;
            }
            case MENU_ITEM_EDIT_BOX:
                add("caption", item.topic, item.topicFont);
                add("option 0", option(0), item.optionFont);
                break;
            case MENU_ITEM_BUTTON:
                add("caption", item.topic, item.topicFont);
                for (int j = 0; j < item.optionCount; ++j) add("button " + std::to_string(j), option(j), item.optionFont);
                break;
            case MENU_ITEM_SELECT_BUTTON:
                add("caption", item.topic, item.topicFont);
                add("button", option(0), item.optionFont);
                break;
            case MENU_ITEM_ACTION_BUTTON: {
                const int j = std::max(item.optionCount - 1, 0);
                if (item.optionCount >= 2) add("head", option(0), item.optionFont);
                const char* label = option(j);
                if (label == nullptr || label[0] == '\0') break;
                TextSize size;
                Get_StrLineXYLen(label, item.optionFont, &size);
                if (size.width < item.boxWidth) {
                    add("label", label, item.optionFont);
                } else {
                    // Too wide for its button: drawn as two lines split at a space.
                    char line1[50] = {}, line2[50] = {};
                    Split_ButtonMutiLineStr(label, line1, line2);
                    if (line1[0] == '\0') out.push_back({where + " label (no space to split at)", label, item.optionFont, {0, 0, 0, 0}});
                    add("label line 1", line1, item.optionFont);
                    add("label line 2", line2, item.optionFont);
                }
                break;
            }
            case MENU_ITEM_PROGRESS:
                add("caption", item.topic, item.topicFont);
                // The contrast slider is named by its word, the others by their item.
                add("word", item.progressKind == 0 ? GetOtherWordsStr(m_Language, 13) : item.topic, item.optionFont);
                break;
            case MENU_ITEM_LABEL:
                for (int j = 0; j < item.optionCount; ++j) add("label " + std::to_string(j), option(j), item.optionFont);
                break;
            default: break;
            }
        }
        return out;
    }

    // Every text of the page model, shown now or not: its glyphs.
    void expect_glyphs_of_model(int menuId) const
    {
        const MenuListParam& list = *Get_WholeMenuListParam();
        const std::string page = std::string(kNames[m_Language]) + " page " + std::to_string(menuId);
        if (list.headText != nullptr) {
            EXPECT_EQ(missing_glyphs(list.headText, list.headFont), "") << page << " title";
        }
        for (int k = 0; k < list.itemCount; ++k) {
            const MenuItemParam& item = list.items[static_cast<std::size_t>(k)];
            const char* topic = GetMenuItemTopicStr(m_Language, menuId, k);
            EXPECT_EQ(missing_glyphs(topic, item.topicFont), "") << page << " caption " << k;
            for (int j = 0; j < GetCurMenuUnitCnt(menuId, k); ++j)
                EXPECT_EQ(missing_glyphs(GetMenuItemUnitStr(m_Language, menuId, k, j), item.optionFont), "")
                    << page << " item " << k << " option " << j;
        }
    }

    // No radio option, marker to last character, lies under the scroll
    // arrows of its item (11 x 11 icons at column 132).
    void expect_options_clear_of_arrows(int menuId) const
    {
        const MenuListParam& list = *Get_WholeMenuListParam();
        for (int k = 0; k < std::min(list.itemCount, MENU_SHOW_ITEMS); ++k) {
            const MenuItemParam& item = list.items[static_cast<std::size_t>(k)];
            if (item.type != MENU_ITEM_RADIO || item.showArrows == 0) continue;
            const int up = (item.area.height - 60) / 2;
            each_shown_option(menuId, item, [&](int j, const MenuOptionParam& o, const TextSize& own) {
                const int right = o.x + MENU_RADIO_MARKER_WIDTH + own.width;
                for (const int top : {up, up + 80})
                    EXPECT_FALSE(right > 132 && o.y < top + 11 && o.y + own.height > top)
                        << kNames[m_Language] << " page " << menuId << " item " << k << " option " << j << " \""
                        << o.text << "\" at (" << o.x << ", " << o.y << ") to column " << right
                        << " lies under an arrow at row " << top;
            });
        }
    }

    // No option ink, marker or text, on a radio item's bottom border or on
    // the row above it: the screen there shows only the item's background
    // and border colours.
    void expect_options_clear_of_bottom_border(int menuId) const
    {
        const MenuListParam& list = *Get_WholeMenuListParam();
        const std::set<std::uint8_t> frame{Show_GetColor(1), Show_GetColor(57), Show_GetColor(58),
                                           Show_GetColor(59), Show_GetColor(60)};
        for (int k = 0; k < std::min(list.itemCount, MENU_SHOW_ITEMS); ++k) {
            const MenuItemParam& item = list.items[static_cast<std::size_t>(k)];
            // The cursor and slope-level selectors draw their radio list as
            // items of 125 and 86 rows above their readouts.
            const int height = item.type == MENU_ITEM_RADIO           ? item.area.height
                               : item.type == MENU_ITEM_CURSOR_PARAM ? std::min(125, item.area.height)
                               : item.type == MENU_ITEM_SLOPE_CURSOR ? std::min(86, item.area.height)
                                                                     : 0;
            if (height == 0) continue;
            const DispArea& a = item.area;
            for (int y = height - 3; y < height; ++y)
                for (int x = 1; x < a.width; ++x) {
                    const std::uint8_t c =
                        fb[static_cast<std::size_t>(a.y + y) * SCREEN_WIDTH + static_cast<std::size_t>(a.x + x)];
                    EXPECT_TRUE(frame.contains(c))
                        << kNames[m_Language] << " page " << menuId << " item " << k << " has colour " << int(c)
                        << " at (" << x << ", " << y << "), " << height - 2 - y
                        << " rows from the top row of its bottom border";
                    if (!frame.contains(c)) return;
                }
        }
    }

    void expect_page_on_screen(int menuId)
    {
        dso_group.setup.menuId.value = menuId;
        e_show.menu.entry[static_cast<std::size_t>(menuId)].build();
        expect_glyphs_of_model(menuId);
        expect_options_clear_of_arrows(menuId);
        expect_options_clear_of_bottom_border(menuId);
        for (const Shown& s : shown_texts(menuId)) {
            EXPECT_EQ(missing_glyphs(s.text, s.font), "") << kNames[m_Language] << " " << s.what;
            EXPECT_TRUE(text_found(fb, render_line(s.text, s.font, s.lineHeight), s.region))
                << kNames[m_Language] << " " << s.what << ": \"" << s.text << "\" is not drawn whole";
        }
    }
};

TEST_P(LanguagePages, EveryPageShowsEveryTextWhole)
{
    DsoSetup& d = dso_group.setup;
    for (int id = 1; id < MENU_COUNT; ++id) expect_page_on_screen(id);
    // The pages whose shown options follow a setting, in each of its states:
    // the measurement kinds and the math operations scroll their lists, the
    // filter and cursor types change the items drawn.
    DataItem& kind = d.measureItem[static_cast<std::size_t>(d.measureCurOption.value)].item;
    for (kind.value = kind.min; kind.value <= kind.max; ++kind.value) expect_page_on_screen(MENU_ID_MEASURE_SET);
    for (d.mathMode.value = d.mathMode.min; d.mathMode.value <= d.mathMode.max; ++d.mathMode.value) {
        expect_page_on_screen(MENU_ID_MATH);
        expect_page_on_screen(MENU_ID_MATH_PAGE2);
    }
    for (d.filterType.value = d.filterType.min; d.filterType.value <= d.filterType.max; ++d.filterType.value)
        expect_page_on_screen(MENU_ID_DIGITAL_FILTER);
    for (d.cursorType.value = d.cursorType.min; d.cursorType.value <= d.cursorType.max; ++d.cursorType.value)
        expect_page_on_screen(MENU_ID_CURSOR);
    // The skin button names the colour scheme in use, each in its turn.
    const int scheme = m_dso_color;
    for (m_dso_color = 0; m_dso_color < 5; ++m_dso_color) expect_page_on_screen(MENU_ID_UTILITY_PAGE2);
    m_dso_color = scheme;
    // The frequency-response readouts are items only while the assistant is on.
    d.bodeAssiantSwi.value = 1;
    expect_page_on_screen(MENU_ID_BODE_ASSIANT);
    d.bodeAssiantSwi.value = 0;
}

// A radio option's marker, the current value's and another's, is drawn at
// the same size and shape in every language as in English.
TEST_P(LanguagePages, RadioMarkersAreAlikeInEveryLanguage)
{
    auto markers = [&] {
        dso_group.setup.menuId.value = MENU_ID_DISPLAY;
        dso_group.setup.dispMode.value = 0;
        e_show.menu.entry[MENU_ID_DISPLAY].build();
        const MenuItemParam& item = Get_WholeMenuListParam()->items[0];
        // Each marker's inked pixels, from its top inked row (line heights
        // differ between the languages' fonts).
        std::vector<std::vector<bool>> ink;
        for (int j : {0, 1}) {
            const MenuOptionParam& o = item.options[static_cast<std::size_t>(j)];
            TextSize own;
            Get_StrLineXYLen(o.text, item.optionFont, &own);
            std::vector<bool> rows;
            for (int y = item.area.y + o.y; y < item.area.y + o.y + own.height; ++y)
                for (int x = item.area.x + o.x; x < item.area.x + o.x + MENU_RADIO_MARKER_WIDTH; ++x)
                    rows.push_back(fb[static_cast<std::size_t>(y) * SCREEN_WIDTH + static_cast<std::size_t>(x)] ==
                                   static_cast<std::uint8_t>(o.color));
            const auto first = std::find(rows.begin(), rows.end(), true);
            const auto from = first - (first - rows.begin()) % MENU_RADIO_MARKER_WIDTH;
            const auto last = std::find(rows.rbegin(), rows.rend(), true).base();
            ink.emplace_back(from, last);
        }
        return ink;
    };
    const int language = GetParam();
    use_language(LANGUAGE_ENGLISH);
    const auto english = markers();
    use_language(language);
    const auto own = markers();
    ASSERT_EQ(english.size(), 2U);
    EXPECT_GT(std::count(english[0].begin(), english[0].end(), true), 20);
    EXPECT_NE(english[0], english[1]) << "the current value's marker and another's look alike";
    EXPECT_EQ(own, english) << kNames[language];
}

TEST_P(LanguagePages, EveryOtherTextHasItsGlyphs)
{
    const int language = GetParam();
    const AreaFont font{2, 6};
    for (int t = 0; t < LAN_OTHER_TABLE_COUNT; ++t)
        for (int k = 0; k < LANGUAGE_OTHER_COUNTS[static_cast<std::size_t>(t)]; ++k)
            EXPECT_EQ(missing_glyphs(GetLanguageOtherStr(t, language, k), font), "")
                << kNames[language] << " table " << t + 1 << " text " << k;
}

TEST_P(LanguagePages, EveryMessageFitsItsBoxUncut)
{
    const int language = GetParam();
    for (int id = 1; id < LANGUAGE_OTHER_COUNTS[LAN_MSG_TEXT]; ++id) {
        if (id == MSG_CH1_POS || id == MSG_CH2_POS || id == MSG_MATH_POS) continue;  // a readout follows
        const std::string text = GetMsgTextStr(language, id);
        if (text.empty()) continue;
        Create_MsgShowArea(id, 2);
        const WaveAreaTextItem* item = TextInfo_Msg2DispPro();
        ASSERT_NE(item->text, nullptr);
        EXPECT_EQ(std::string(item->text), text) << kNames[language] << " message " << id << " is cut";
    }
}

TEST_P(LanguagePages, PassFailCounterBoxHoldsItsThreeLines)
{
    const int language = GetParam();
    DsoSetup& d = dso_group.setup;
    init_pass_fail_and_record();
    d.pfEnable.value = 1;
    d.pfMsgDisp.value = 1;
    // Five digits each: the widest counts the box shows.
    const std::array<int, 3> counts{12345, 40000, 52345};  // failed, passed, total
    d.pfFailCnt = static_cast<std::uint16_t>(counts[0]);
    d.pfPassCnt = static_cast<std::uint16_t>(counts[1]);
    d.pfTotalCnt = static_cast<std::uint16_t>(counts[2]);
    std::uint8_t* buf = WaveArea_MainDispBuf();
    std::memset(buf, 0, WAVE_MAIN_ROWS * WAVE_BUF_PITCH);
    DrawPassFailMsg();
    d.pfEnable.value = 0;
    std::vector<std::uint8_t> wave(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    for (int y = 0; y < WAVE_MAIN_ROWS; ++y)
        std::memcpy(wave.data() + static_cast<std::size_t>(y) * SCREEN_WIDTH, WaveArea_Row(buf, y), SCREEN_WIDTH);
    // The box is 200 x 75 at column 15, row 321: a line of 25 rows per count.
    for (int line = 0; line < 3; ++line) {
        const std::string text = std::string(GetPassFailStr(language, line)) + ":   " +
                                 std::to_string(counts[static_cast<std::size_t>(line)]) + " " +
                                 GetPassFailStr(language, 3);
        const Region region{15, 321 + 25 * line, 215, 346 + 25 * line};
        TextSize size;
        Get_StrLineXYLen(text.c_str(), AreaFont{2, 6}, &size);
        EXPECT_TRUE(text_found(wave, render_line(text, AreaFont{2, 6}, 0), region))
            << kNames[language] << " counter line " << line << ": \"" << text << "\" (" << size.width
            << " pixels wide) is not drawn whole in its box";
    }
}

TEST_P(LanguagePages, SystemInformationShowsEveryLabelWhole)
{
    const int language = GetParam();
    Show_WaveAreaText(1);
    dso_group.setup.textWinOn = 0;
    std::istringstream labels(GetSysParamTextStr(language, 1));
    int lines = 0;
    for (std::string label; std::getline(labels, label); ++lines)
        EXPECT_TRUE(text_found(fb, render_line(label, AreaFont{2, 6}, 0), {0, 28, 656, 450}))
            << kNames[language] << " label \"" << label << "\" is not drawn whole (cut by its value box?)";
    EXPECT_EQ(lines, 6) << kNames[language];
}

// The dual view's bar captions F7, which leaves the dual view: drawn whole in
// its cell between the zoom factor and the date (the cell clips what is wider).
TEST_P(LanguagePages, DualViewBarCaptionsTheKeyThatLeavesIt)
{
    const int language = GetParam();
    DsoSetup& d = dso_group.setup;
    d.mulWin.value = 1;
    d.dispFormat.value = 0;
    d.textWinOn = 0;
    Zoom_InitShow();
    const std::string caption = GetKeyCaptionStr(language, 0);
    ASSERT_NE(caption.find("F7"), std::string::npos) << kNames[language] << " \"" << caption << "\" names no key";
    TextSize size;
    Get_StrLineXYLen(caption.c_str(), AreaFont{2, 6}, &size);
    EXPECT_TRUE(text_found(fb, render_line(caption, AreaFont{2, 6}, 0), {295, 169, 485, 198}))
        << kNames[language] << " \"" << caption << "\" (" << size.width << " pixels wide) is not drawn whole in its cell";
    d.mulWin.value = 0;
}

// The date and time window: each field's label whole, with a gap before its
// value box.
TEST_P(LanguagePages, DateTimeLabelsStandClearOfTheirBoxes)
{
    const int language = GetParam();
    Show_WaveAreaText(11);
    dso_group.setup.textWinOn = 0;
    for (int i = 0; i < 6; ++i) {
        const std::string label = GetOtherStr(language, i + 2);
        const testsupport::Glyphs g = render_line(label, AreaFont{2, 6}, 0);
        const auto spot = testsupport::text_spot(fb, SCREEN_WIDTH, g, {0, 28, 656, 450});
        ASSERT_TRUE(spot.has_value()) << kNames[language] << " label \"" << label << "\" is not drawn whole";
        for (int y = spot->y; y < spot->y + g.height; ++y)
            for (int x = spot->x + g.width; x < spot->x + g.width + 4; ++x)
                for (int s = 0; s < 4; ++s)
                    ASSERT_NE(fb[static_cast<std::size_t>(y) * SCREEN_WIDTH + static_cast<std::size_t>(x)],
                              Show_GetColor(28 + s))
                        << kNames[language] << " label \"" << label << "\" touches its box";
    }
}

// The glyph check itself: it names what a language's font cannot draw.
TEST(LanguageGlyphCheck, NamesTheCharactersAFontLacks)
{
    DsoSetup setup{};
    set_dso_address(&setup);
    Init_Fonts();
    const AreaFont font{2, 6};
    struct Case {
        int language;
        const char* text;
        const char* missing;
    };
    const Case cases[] = {
        {LANGUAGE_GERMAN, "Grüße", ""},
        {LANGUAGE_GERMAN, "5 \u20AC", "U+20AC "},          // no euro sign among the Latin-1 letters
        {LANGUAGE_SPANISH, "\u00BFQu\u00E9?", "U+00BF "},  // the inverted question mark is below the range
        {LANGUAGE_KOREAN, "\uD55C\uAE00", ""},
        {LANGUAGE_KOREAN, "\u6F22", "U+6F22 "},            // no ideographs in the Korean font
        {LANGUAGE_TRIDCHN, "\u6E2C\uFF0C", "U+FF0C "},     // no full-width comma in the traditional font
        {LANGUAGE_RUSSIAN, "\u2116", "U+2116 "},           // the numero sign is past the Cyrillic range
        {LANGUAGE_CHINESE, "\u4E2D\u6587", ""},
    };
    for (const Case& c : cases) {
        m_Language = c.language;
        EXPECT_EQ(missing_glyphs(c.text, font), c.missing) << kNames[c.language] << " " << c.text;
    }
    m_Language = LANGUAGE_CHINESE;
    EXPECT_NE(missing_glyphs("\u20AC", font), "") << "not in GB2312";
    m_Language = LANGUAGE_ENGLISH;
    set_dso_address(nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, LanguagePages, ::testing::Range(0, LANGUAGE_COUNT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kNames[info.param]); });

}  // namespace
