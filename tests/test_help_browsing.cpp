// The help browser over small databases made here: index paging and
// selection, topics with links across pages, following a link and going
// back, and the failures (no database, an index of its own row only, a topic
// that can't be read).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "init/dso.h"
#include "opt/help_database.h"
#include "opt/help_opt.h"
#include "opt/language_res.h"
#include "support/help_db.h"
#include "support/test_support.h"

namespace {

using Row = testsupport::HelpRow;
using testsupport::make_help_db;

// The index row and entries 2..count named "Entry NN" (sorted by that name).
std::vector<Row> index_rows(int count)
{
    std::vector<Row> rows{{1, "", "Help Index", "the index", "Index"}};
    for (int e = 2; e <= count; ++e) {
        char name[32];
        std::snprintf(name, sizeof name, "Entry %02d", e);
        rows.push_back({100 + e, name, name, std::string("About ") + name + ", see <Index>.", name});
    }
    return rows;
}

class HelpBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        board::set_root(m_root.dir());
        m_setup.languageId = {0, 10, 0};
        set_dso_address(&m_setup);
        Init_Fonts();
        m_Language = 0;
        HelpSys_Reset();
    }
    void TearDown() override { HelpSys_Reset(); }
    void start(const std::vector<Row>& rows)
    {
        make_help_db(m_root, rows);
        ASSERT_EQ(Init_HelpSys(), 0);
        BackToInitHelpSysState();
    }
    const HelpDispPage& page() { return *Get_HelpInfo2Disp(); }
    std::string body_lines() { return page().body; }
    // The text of the current topic page.
    std::string page_text()
    {
        return std::string(page().body + page().pageStart, static_cast<std::size_t>(page().pageEnd - page().pageStart));
    }
    std::string link_text()
    {
        return page_text().substr(static_cast<std::size_t>(page().linkStart),
                                  static_cast<std::size_t>(page().linkEnd - page().linkStart));
    }
    testsupport::TempRoot m_root;
    DsoSetup m_setup{};
};

TEST_F(HelpBrowser, IndexOfThirtyEntriesHasThreePagesAndAShortLast)
{
    start(index_rows(30));
    Create_HelpIndexPage();
    EXPECT_EQ(page().mode, 0);
    EXPECT_EQ(page().pageCount, 3);
    EXPECT_EQ(page().curPage, 0);
    EXPECT_EQ(page().id, 5);
    EXPECT_EQ(page().highLine, 4);
    EXPECT_EQ(body_lines().rfind("Entry 02\n", 0), 0u);
    // Knob back from entry 2 wraps to the last; forward from the last to 2.
    for (int i = 0; i < 3; ++i) TurnHelpIndexPage(1);
    EXPECT_EQ(page().id, 2);
    TurnHelpIndexPage(1);
    EXPECT_EQ(page().id, 30);
    EXPECT_EQ(page().curPage, 2);
    EXPECT_EQ(body_lines(), "Entry 30\n");
    EXPECT_EQ(page().highLine, 1);
    TurnHelpIndexPage(0);
    EXPECT_EQ(page().id, 2);
    EXPECT_EQ(page().curPage, 0);
}

// Page down walks every page, the short last one too, then back to entry 5.
TEST_F(HelpBrowser, PageDownReachesAShortLastPage)
{
    start(index_rows(31));  // pages of 14, 14 and 2 entries
    Create_HelpIndexPage();
    DownOrUpHelpIndexPage(0);
    EXPECT_EQ(page().curPage, 1);
    EXPECT_EQ(page().id, 19);
    DownOrUpHelpIndexPage(0);
    EXPECT_EQ(page().curPage, 2);
    EXPECT_EQ(page().id, 31);
    EXPECT_EQ(body_lines(), "Entry 30\nEntry 31\n");
    DownOrUpHelpIndexPage(0);
    EXPECT_EQ(page().curPage, 0);
    EXPECT_EQ(page().id, 5);
    DownOrUpHelpIndexPage(1);
    EXPECT_EQ(page().id, 31);
}

// The index built in English (14 lines a page) and then shown in Chinese (12
// lines a page) counts and reaches the Chinese pages: 39 entries make 3 pages
// in English and 4 in Chinese, the last of 3 entries.
TEST_F(HelpBrowser, ALanguageChangeCountsTheIndexPagesOfTheLanguageInUse)
{
    start(index_rows(40));
    Create_HelpIndexPage();
    EXPECT_EQ(page().pageCount, 3);
    m_Language = LANGUAGE_CHINESE;
    Create_HelpIndexPage();
    EXPECT_EQ(page().pageCount, 4);
    for (int page_no = 1; page_no <= 3; ++page_no) {
        DownOrUpHelpIndexPage(0);
        EXPECT_EQ(page().curPage, page_no);
        EXPECT_EQ(page().pageCount, 4);
    }
    EXPECT_EQ(body_lines(), "Entry 38\nEntry 39\nEntry 40\n");
    DownOrUpHelpIndexPage(0);
    EXPECT_EQ(page().curPage, 0);
    DownOrUpHelpIndexPage(1);
    EXPECT_EQ(page().curPage, 3);
    EXPECT_EQ(page().id, 40);
}

TEST_F(HelpBrowser, AnIndexOfItsOwnRowOnlyListsNothingAndNeverDivides)
{
    start({{1, "", "Help Index", "nothing here", "Index"}});
    Create_HelpContentPageForOneMenu(MENU_ID_CH1);  // no such topic
    Create_HelpIndexPage();
    EXPECT_EQ(page().mode, 0);
    EXPECT_EQ(page().pageCount, 0);
    EXPECT_STREQ(page().body, "");
    for (int type : {0, 1, 2}) TurnHelpIndexPage(type);
    DownOrUpHelpIndexPage(0);
    DownOrUpHelpIndexPage(1);
    Create_HelpContentPageForOneIndex();
    EXPECT_EQ(page().mode, 0);
    EXPECT_EQ(Back_ToPreviousHelpPage(), 1);
    EXPECT_EQ(page().id, 5);
    EXPECT_EQ(page().pageCount, -1);
}

TEST_F(HelpBrowser, LinkOpensItsTopicAndBackReturns)
{
    start({{1, "", "Help Index", "start", "Index"},
           {5, "Channels", "CH1 and CH2", "Coupling is set here. See <Trigger> and <Probe's check>.", "Channel"},
           {50, "Trigger", "Edge Trigger", "Back to <Channel>.", "Trigger"},
           {64, "Probe", "Probe Check", "Probes.", "Probe's check"}});
    Create_HelpContentPageForOneMenu(MENU_ID_CH1);
    EXPECT_EQ(ReturnMenuID_WhenExitHelpSys(), MENU_ID_CH1);
    EXPECT_EQ(page().mode, 1);
    EXPECT_EQ(page().id, 5);
    EXPECT_STREQ(page().title, "CH1 and CH2");
    EXPECT_EQ(page().pageCount, 1);
    EXPECT_EQ(link_text(), "Trigger");
    // The first knob step loads the topic once more and keeps the first link.
    TurnHelpContentPage(0);
    EXPECT_EQ(link_text(), "Trigger");
    TurnHelpContentPage(0);
    EXPECT_EQ(link_text(), "Probe's check");
    TurnHelpContentPage(0);  // the last link of the last page stays
    EXPECT_EQ(link_text(), "Probe's check");
    EXPECT_EQ(Create_HelpContentPageForOneKeyword(), 0);
    EXPECT_EQ(page().id, 64);
    Create_HelpContentPageForOneMenu(MENU_ID_HELP_TOPIC);  // help on help keeps the return page
    EXPECT_EQ(ReturnMenuID_WhenExitHelpSys(), MENU_ID_CH1);
    EXPECT_EQ(Back_ToPreviousHelpPage(), 1);
    EXPECT_EQ(page().id, 5);
    TurnHelpContentPage(2);  // a push follows the highlighted link
    EXPECT_EQ(page().id, 50);
    EXPECT_EQ(Back_ToPreviousHelpPage(), 1);
    EXPECT_EQ(page().id, 5);
}

// A long topic: its pages cut a link in two; the knob walks links across pages.
TEST_F(HelpBrowser, LinksAcrossPagesAndAPageStartingInsideALink)
{
    std::string content;
    for (int i = 0; i < 60; ++i) content += "Line of text number " + std::to_string(i) + " <Index>\n";
    start({{1, "", "Help Index", "start", "Index"}, {5, "Long", "Long", content, "Long"}});
    Create_HelpContentPageForOneMenu(MENU_ID_CH1);
    ASSERT_GT(page().pageCount, 2);
    const int pages = page().pageCount;
    int steps = 0;
    while (page().curPage == 0 && steps++ < 100) TurnHelpContentPage(0);
    EXPECT_EQ(page().curPage, 1);
    EXPECT_EQ(link_text(), "Index");
    TurnHelpContentPage(1);
    EXPECT_EQ(page().curPage, 0);
    EXPECT_EQ(link_text(), "Index");
    for (int i = 0; i < 2000 && page().curPage < pages - 1; ++i) TurnHelpContentPage(0);
    EXPECT_EQ(page().curPage, pages - 1);
    EXPECT_EQ(Create_HelpContentPageForOneKeyword(), 0);
    EXPECT_EQ(page().id, 1);
    // Back returns to the page the link was followed from.
    EXPECT_EQ(Back_ToPreviousHelpPage(), 1);
    EXPECT_EQ(page().curPage, pages - 1);

    // A link the page end cuts: page 0 highlights to the ">" on the next
    // page, and the next page, beginning inside it, from its start.
    const std::string keyword(2000, 'k');
    start({{1, "", "Help Index", "start", "Index"}, {6, "Cut", "Cut", "<" + keyword + "> end", keyword}});
    Create_HelpContentPageForOneMenu(MENU_ID_CURSOR);
    ASSERT_GE(page().pageCount, 2);
    const int cutPages = page().pageCount;
    EXPECT_EQ(page().linkStart, 1);
    EXPECT_EQ(page().pageStart + page().linkEnd, 2001);
    for (int i = 0; i < 10 && page().curPage < cutPages - 1; ++i) TurnHelpContentPage(0);
    ASSERT_EQ(page().curPage, cutPages - 1);
    EXPECT_EQ(page().linkStart, 0);
    EXPECT_EQ(page().pageStart + page().linkEnd, 2001);
    EXPECT_EQ(page_text().substr(static_cast<std::size_t>(page().linkEnd), 1), ">");
}

// A page that begins inside a link highlights its tail; pushing it follows the
// whole link, not the tail's text (which could be another topic's keyword).
TEST_F(HelpBrowser, ALinkThePageBreakCutIsFollowedWholeFromTheNextPage)
{
    std::string content;
    for (int i = 0; i < 300; ++i) content += std::string(static_cast<std::size_t>(i % 7), 'x') + "<Trigger>";
    start({{1, "", "Help Index", "start", "Index"},
           {5, "Long", "Long", content, "Long"},
           {50, "Trigger", "Edge Trigger", "Edges.", "Trigger"}});
    Create_HelpContentPageForOneMenu(MENU_ID_CH1);
    const int pages = page().pageCount;
    ASSERT_GT(pages, 2);
    int cut = 0;
    for (int p = 1; p < pages; ++p) {
        BackToInitHelpSysState();
        Create_HelpContentPageForOneMenu(MENU_ID_CH1);
        for (int i = 0; i < 400 && page().curPage < p; ++i) TurnHelpContentPage(0);
        ASSERT_EQ(page().curPage, p);
        if (page().linkStart != 0) continue;  // this page begins between links
        ++cut;
        EXPECT_GT(page().linkEnd, 0);
        EXPECT_STREQ(HelpSys_CurrentKeyword(), "Trigger") << "page " << p;
        EXPECT_EQ(Create_HelpContentPageForOneKeyword(), 0) << "page " << p;
        EXPECT_EQ(page().id, 50) << "page " << p;
    }
    EXPECT_GT(cut, 0) << "no page break fell inside a link";
}

TEST_F(HelpBrowser, NoDatabaseShowsAMessageAndEveryOperationIsHarmless)
{
    EXPECT_EQ(Init_HelpSys(), -1);
    EXPECT_FALSE(m_root.exists(HELP_DB_PATH));
    EXPECT_EQ(HelpSys_IsReady(), 0);
    Create_HelpContentPageForOneMenu(MENU_ID_CH1);
    EXPECT_NE(std::string(page().body).find("help.db"), std::string::npos);
    EXPECT_EQ(page().pageCount, -1);
    TurnHelpContentPage(0);
    TurnHelpContentPage(2);
    Create_HelpIndexPage();
    DownOrUpHelpIndexPage(0);
    EXPECT_EQ(Create_HelpContentPageForOneKeyword(), -1);
    EXPECT_EQ(Back_ToPreviousHelpPage(), 0);
    m_root.write_file(HELP_DB_PATH, std::string(5000, 'Z'));
    EXPECT_EQ(Init_HelpSys(), -1);
    EXPECT_EQ(m_root.read_file(HELP_DB_PATH), std::string(5000, 'Z'));
    // A database without the English table.
    make_help_db(m_root, {});
    EXPECT_NE(Init_HelpSys(), 0);
}

TEST_F(HelpBrowser, ATopicThatCantBeReadHasNoPages)
{
    start({{1, "", "Help Index", "start", "Index"}});
    Create_HelpContentPageForOneMenu(MENU_ID_CH1);  // topic 5 is not there
    EXPECT_EQ(page().mode, 1);
    EXPECT_EQ(page().pageCount, -1);
    TurnHelpContentPage(0);
    TurnHelpContentPage(1);
    EXPECT_EQ(Create_HelpContentPageForOneKeyword(), -1);
    EXPECT_EQ(page().pageCount, -1);
}

}  // namespace
