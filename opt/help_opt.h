// The help browser: the help index (a paged list of topics with one selected
// line) or one topic (its title and its text, paged, with one highlighted
// link), built from the help database for the window drawer, with a history
// of the pages shown. Runs in the key thread.
#pragma once

#include <array>

inline constexpr int HELP_TITLE_SIZE = 200;
inline constexpr int HELP_TEXT_SIZE = 40000;
inline constexpr int HELP_PAGE_MAX = 60;
inline constexpr int HELP_LINK_MAX = 20;
inline constexpr int HELP_HISTORY_MAX = 500;
// The topic of a page id outside the menu table.
inline constexpr int HELP_TOPIC_UNKNOWN_MENU = 911;

// What the help window shows.
struct HelpDispPage {
    int mode = 0;          // 0 index, 1 topic
    int pageCount = 0;     // -1: the topic could not be read
    int curPage = 0;
    const char* title = "";
    const char* body = "";  // index: UTF-8 lines; topic: the whole converted text
    int linkStart = 0;      // topic: highlighted link, bytes from the page start
    int linkEnd = 0;
    int pageStart = 0;      // topic: the current page's bytes in body
    int pageEnd = 0;
    int highLine = 0;       // index: 1 to lines per page
    int id = 0;             // topic id, or the selected index entry
};

// Start-up: opens the database (-1 when it can't) and builds the index
// (-2 when it can't); 0.
int Init_HelpSys();
// 1 while the database is open and the index was built.
int HelpSys_IsReady();
void BackToInitHelpSysState();
void Create_HelpContentPageForOneMenu(int menuId);
int ReturnMenuID_WhenExitHelpSys();
// Knob steps: 0 forward, 1 back, 2 push.
void TurnHelpContentPage(int type);
void TurnHelpIndexPage(int type);
void TurnHelpSysKnobEvent(int type, int count);
void Create_HelpContentPageForOneIndex();
// 1 up, 0 down.
void DownOrUpHelpIndexPage(int direction);
// Follows the highlighted link: 0, or -1 when it names no topic.
int Create_HelpContentPageForOneKeyword();
void Create_HelpIndexPage();
// 1 when a topic page came back, 0 for an index page (or nothing to go back to
// from the index).
int Back_ToPreviousHelpPage();
const HelpDispPage* Get_HelpInfo2Disp();

// The topic id of a page id.
int HelpSys_TopicOfMenu(int menuId);
// The help language: the current one when its table has the index row, else English.
int HelpSys_Language();
int HelpSys_LinesPerIndexPage();
// The index in order (the ids; its length), for tests and the link walk.
int HelpSys_IndexIds(std::array<int, 500>* ids);
// The history depth, the current topic's keyword (converted back to UTF-8).
int HelpSys_HistoryDepth();
const char* HelpSys_CurrentKeyword();
// Forget everything (closes the database).
void HelpSys_Reset();
