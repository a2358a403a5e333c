/*
 * Builds the help screen as one display record, holding either a page of the topic index or a page
 * of one topic, from the tables of the help database. Init_HelpSys opens the database and loads
 * the index order; until it succeeds, requests for a page give the "no help" record. Menu, knob
 * and page calls then change the selection or the current link, rebuild the text buffers where
 * needed and refill m_HelpDispPage, which is read through Get_HelpInfo2Disp. The record points
 * into buffers that later pages overwrite, so going back in the history loads the page again from
 * its saved id. All state is in file-level variables without a lock, so the calls must not
 * overlap.
 */
#include "opt/help_opt.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "opt/encode.h"
#include "opt/help_database.h"
#include "opt/language_res.h"

namespace {

// Row id of the index page itself: its topic is the index title, and finding it proves that a
// language has a usable table.
constexpr int kIndexRow = 1;
// Entries count from 1 in index order and the listed ones begin at 2, so 5 is the fourth line of
// the first page.
constexpr int kFirstSelection = 5;
constexpr int kKeywordSize = 200;

// Topic id by page id.
constexpr std::array<int, 64> m_aiHelpIDMenu{
    0,   5,   5,   21,  8,   50,  111, 111, 116, 122, 41,  3,   3,   3,   6,   6,   22,  2,   30,  29,  72, 72,
    319, 319, 2,   7,   2,   2,   2,   2,   2,   2,   2,   2,   49,  49,  10,  64,  320, 320, 21,  22,  324, 325,
    326, 326, 327, 328, 329, 330, 331, 331, 331, 331, 331, 331, 22,  332, 344, 341, 342, 343, 345, 345};

// A half-open range of byte offsets: end is the first byte outside it. Page spans count from the
// start of the text, link spans from the start of their page.
struct Span {
    int start = 0;
    int end = 0;
};

struct IndexInfo {
    int entryCount = 0;
    int pageCount = 0;
    int curPage = -1;   // the page whose lines are in text
    // The table language after the fallback to English, not the language in use; -1 before the
    // first build.
    int builtLanguage = -1;
    int builtLines = 0;  // lines per page of the text built
    // Callers may push this outside 2..last_entry(); Create_OneIndexPage brings it back in range.
    int selected = kFirstSelection;
    std::array<int, HELP_INDEX_MAX> ids{};
    std::array<char, HELP_TITLE_SIZE> title{};
    std::array<char, HELP_TEXT_SIZE> text{};
};

struct HelpTopicPage {
    int id = -1;
    // -1 when the content could not be read, 0 when it was read but is empty.
    int pageCount = -1;
    int curPage = 0;
    int linkCount = 0;
    int curLink = -1;
    int textBytes = 0;
    std::array<Span, HELP_PAGE_MAX> pages{};
    std::array<Span, HELP_LINK_MAX> links{};
    std::array<char, HELP_TITLE_SIZE> title{};
    // Two zero bytes beyond the text end a 16-bit text too.
    std::array<char, HELP_TEXT_SIZE + 2> text{};
    // The link text in the drawing encoding; keywordUtf8 is the same text converted for the alias
    // lookup.
    std::array<char, kKeywordSize> keyword{};
    std::array<char, kKeywordSize * 2> keywordUtf8{};
};

bool m_ready = false;
IndexInfo m_IndexInfo;
HelpTopicPage m_HelpPageInfo;
HelpDispPage m_HelpDispPage;
std::array<HelpDispPage, HELP_HISTORY_MAX> m_HelpInfoStack{};
int m_historyDepth = 0;
int iEnterHelpSysMenuID = 0;
// Topic that show_topic may keep without reading it again; -1 forces a load.
int gPerIndex = -1;
const char* const kNoHelpTitle = "Help";
const char* const kNoHelpText = "No help: help.db is missing or damaged.";

// The language in use sets the text unit and the lines per page, even when the table read is the
// English one because of the fallback in HelpSys_Language.
int language() { return Dso_CheckedLanguageId(m_Language); }
// 16-bit drawing text for every language but English and Chinese.
int unit_bytes() { return language() <= 1 ? 1 : 2; }

// The probe is a real query, so a missing table, a table without row 1 and a closed database all
// give 0.
int CheckTableExit(int lang)
{
    std::array<char, HELP_TITLE_SIZE> probe{};
    return view_table_by_id(probe, HELP_TB_NAME[lang], kIndexRow, "id") == 0 ? 1 : 0;
}

// For a language other than English each call runs the probe query of CheckTableExit, which counts
// in loops.
const char* table() { return HELP_TB_NAME[HelpSys_Language()]; }

int lines_per_page() { return HelpSys_LinesPerIndexPage(); }

// ceiling(a / b) for a >= 0, b > 0.
int ceil_div(int a, int b) { return a <= 0 ? 0 : (a + b - 1) / b; }

// Saves the record on display, so it must run before m_HelpDispPage is refilled. When the stack is
// full the new page is not saved and the older ones stay.
void push_history()
{
    if (m_historyDepth >= HELP_HISTORY_MAX) return;
    m_HelpInfoStack[static_cast<std::size_t>(m_historyDepth++)] = m_HelpDispPage;
}

// Joins the two bytes of a 16-bit unit low byte first, so offset must lie on a unit boundary:
// bytes 3C 00 give '<'.
std::uint16_t unit_at(const char* text, int offset)
{
    if (unit_bytes() == 1) return static_cast<std::uint8_t>(text[offset]);
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[offset]) |
                                      static_cast<std::uint8_t>(text[offset + 1]) << 8);
}

// Entries the index lists: 2 to the count (the first in index order is the
// index page itself).
int last_entry() { return std::min(m_IndexInfo.entryCount, HELP_INDEX_MAX); }

// Index pages in the lines per page of the language in use, which a language
// change after start-up may have changed.
int index_pages() { return ceil_div(last_entry() - 1, lines_per_page()); }

// Runs from Init_HelpSys alone: after a language change the index keeps these ids and looks up
// their lines in the new table. A failed query leaves entryCount at -1, which index_pages turns
// into 0 pages.
void InitIndexPage()
{
    m_IndexInfo.entryCount = order_table(m_IndexInfo.ids, table());
    m_IndexInfo.pageCount = index_pages();
    m_IndexInfo.curPage = -1;
    m_IndexInfo.selected = kFirstSelection;
}

void Create_OneIndexPage(bool history)
{
    const int lpp = lines_per_page();
    const int last = last_entry();
    if (last < 2) {
        // An index with only its own row: nothing to list or select.
        m_IndexInfo.selected = 1;
        if (history && m_HelpDispPage.mode != 0) push_history();
        m_IndexInfo.text[0] = '\0';
        if (view_table_by_id(m_IndexInfo.title, table(), kIndexRow, "topic") != 0) m_IndexInfo.title[0] = '\0';
        m_IndexInfo.curPage = 0;
        m_HelpDispPage = HelpDispPage{0, 0, 0, m_IndexInfo.title.data(), m_IndexInfo.text.data(), 0, 0, 0, 0, 0, 1};
        return;
    }
    int& sel = m_IndexInfo.selected;
    // Wraps to the opposite end however far the knob overshot: with 30 entries, 29 + 5 gives 34
    // and selects entry 2.
    if (sel < 2) sel = last;
    else if (sel > last) sel = 2;
    // Entry 1 is not listed, hence sel - 1. With 14 lines, entry 15 gives ceil(14 / 14) - 1 = page
    // 0 and entry 16 gives ceil(15 / 14) - 1 = page 1.
    const int page = ceil_div(sel - 1, lpp) - 1;
    m_IndexInfo.pageCount = index_pages();
    // Moving within a built page changes the selected line alone, with no line queries and no
    // history entry. A record in topic mode counts as a change, so that the topic being left is
    // saved.
    const bool changed = page != m_IndexInfo.curPage || m_IndexInfo.builtLanguage != HelpSys_Language() ||
                         m_IndexInfo.builtLines != lpp || m_HelpDispPage.mode != 0;
    if (changed) {
        if (history) push_history();
        if (view_table_by_id(m_IndexInfo.title, table(), kIndexRow, "topic") != 0) m_IndexInfo.title[0] = '\0';
        // With 14 lines and 20 entries, page 1 starts at entry 16 and holds min(14, 5) = 5 lines.
        const int first = page * lpp + 2;
        const int count = std::min(lpp, last - first + 1);
        std::string lines;
        std::array<char, HELP_TITLE_SIZE> line{};
        for (int e = first; e < first + count; ++e) {
            // A failed query leaves the buffer as it was, so without this the previous line would
            // show twice. The empty line is still added, which keeps the lines in step with the
            // entry numbers.
            line[0] = '\0';
            view_table_by_id(line, table(), m_IndexInfo.ids[static_cast<std::size_t>(e - 1)], "nindex");
            lines += line.data();
            lines += '\n';
        }
        const std::size_t n = std::min(lines.size(), m_IndexInfo.text.size() - 1);
        std::memcpy(m_IndexInfo.text.data(), lines.data(), n);
        m_IndexInfo.text[n] = '\0';
        m_IndexInfo.curPage = page;
        m_IndexInfo.builtLanguage = HelpSys_Language();
        m_IndexInfo.builtLines = lpp;
    }
    const int line = (sel - 1) % lpp;
    m_HelpDispPage = HelpDispPage{0,  m_IndexInfo.pageCount, page, m_IndexInfo.title.data(), m_IndexInfo.text.data(),
                                  0,  0, 0, 0, line == 0 ? lpp : line, sel};
}

// The links of the current page: the spans between "<" and ">".
void find_links()
{
    // Depends on curPage and the page table, so it must run again after each page change, before
    // curLink is chosen.
    HelpTopicPage& t = m_HelpPageInfo;
    t.linkCount = 0;
    if (t.pageCount <= 0 || t.curPage < 0 || t.curPage >= t.pageCount) return;
    const int u = unit_bytes();
    const Span page = t.pages[static_cast<std::size_t>(t.curPage)];
    const char* text = t.text.data();
    int open = -1;
    bool seenOpen = false;
    for (int off = page.start; off < page.end && t.linkCount < HELP_LINK_MAX; off += u) {
        const std::uint16_t c = unit_at(text, off);
        if (c == '<') {
            // The span starts after the bracket. On a page starting at 100, one-byte text with "<"
            // at 110 and ">" at 115 gives {11, 15}. A second "<" before the ">" restarts the span.
            open = off + u;
            seenOpen = true;
        } else if (c == '>') {
            if (open >= 0) {
                t.links[static_cast<std::size_t>(t.linkCount++)] = {open - page.start, off - page.start};
                open = -1;
            } else if (!seenOpen && t.linkCount == 0) {
                // The page start cut this link.
                t.links[static_cast<std::size_t>(t.linkCount++)] = {0, off - page.start};
            }
        }
    }
    if (open >= 0 && t.linkCount < HELP_LINK_MAX) {
        // The page end cut it: it ends at the first ">" beyond.
        int off = page.end;
        while (off < t.textBytes && unit_at(text, off) != '>') off += u;
        // The end may lie beyond the page length here, so that the keyword is whole. If no ">"
        // follows, the link runs to the end of the text.
        t.links[static_cast<std::size_t>(t.linkCount++)] = {open - page.start, off - page.start};
    }
}

void take_keyword()
{
    // Both buffers are zeroed first: without a current link the keyword stays empty, and the copy
    // below relies on the zeros to end it.
    HelpTopicPage& t = m_HelpPageInfo;
    t.keyword.fill('\0');
    t.keywordUtf8.fill('\0');
    if (t.curLink < 0 || t.curLink >= t.linkCount || t.pageCount <= 0) return;
    const Span link = t.links[static_cast<std::size_t>(t.curLink)];
    const int base = t.pages[static_cast<std::size_t>(t.curPage)].start;
    const int u = unit_bytes();
    int from = base + link.start;
    // A link starts after its "<": a span at the page start is the tail of a
    // link the page break cut, and its keyword is the whole link, from just
    // after the "<" on the page before (the tail alone could name another topic).
    if (link.start == 0 && base > 0) {
        // Walks back to the nearest bracket. With one-byte text, the page at 100, "<" at 96 and
        // ">" at 103, the link is {0, 3}, from becomes 97 and n is 6. Meeting a ">" first means no
        // link was open, so the keyword starts at the page start.
        int off = base - u;
        while (off >= 0 && unit_at(t.text.data(), off) != '<' && unit_at(t.text.data(), off) != '>') off -= u;
        if (off >= 0 && unit_at(t.text.data(), off) == '<') from = off + u;
    }
    int n = std::max(0, base + link.end - from);
    // Room for the ending zero (a whole unit in 16-bit text).
    n = std::min(n, kKeywordSize - 2);
    // Never half of a 16-bit unit.
    n -= n % u;
    std::memcpy(t.keyword.data(), t.text.data() + from, static_cast<std::size_t>(n));
    if (u == 1) g2u8(t.keyword.data(), static_cast<std::size_t>(n), t.keywordUtf8.data(), t.keywordUtf8.size() - 1);
    else u2u8(t.keyword.data(), static_cast<std::size_t>(n), t.keywordUtf8.data(), t.keywordUtf8.size() - 1);
}

void topic_record()
{
    // Copies the topic state into a fresh record; without a valid page or link its offsets keep
    // their defaults. Call it after any change of page or link, or the display keeps the old
    // position.
    HelpTopicPage& t = m_HelpPageInfo;
    HelpDispPage r;
    r.mode = 1;
    r.id = t.id;
    r.pageCount = t.pageCount;
    r.curPage = t.curPage;
    r.title = t.title.data();
    r.body = t.text.data();
    if (t.pageCount > 0 && t.curPage >= 0 && t.curPage < t.pageCount) {
        const Span page = t.pages[static_cast<std::size_t>(t.curPage)];
        r.pageStart = page.start;
        r.pageEnd = page.end;
    }
    if (t.curLink >= 0 && t.curLink < t.linkCount) {
        const Span link = t.links[static_cast<std::size_t>(t.curLink)];
        r.linkStart = link.start;
        r.linkEnd = link.end;
    }
    m_HelpDispPage = r;
}

// Reads, converts and pages topic `id`; page 0 with its first link.
void read_topic(int id)
{
    HelpTopicPage& t = m_HelpPageInfo;
    t.id = id;
    t.title.fill('\0');
    t.text.fill('\0');
    t.curPage = 0;
    t.curLink = -1;
    t.linkCount = 0;
    t.textBytes = 0;
    // The title is kept as the database gives it; the content alone is converted to the drawing
    // encoding.
    if (view_table_by_id(t.title, table(), id, "topic") != 0) t.title[0] = '\0';
    std::string content(HELP_TEXT_SIZE, '\0');
    if (view_table_by_id(std::span<char>(content.data(), content.size()), table(), id, "content") != 0) {
        // Marks the topic as unreadable; find_links, take_keyword and move_link test pageCount
        // before they use the page table.
        t.pageCount = -1;
        t.curPage = -1;
        return;
    }
    const std::size_t length = std::strlen(content.c_str());
    const std::size_t room = HELP_TEXT_SIZE;  // the two bytes beyond stay zero
    if (unit_bytes() == 1) {
        u82g(content.c_str(), length, t.text.data(), room);
        t.textBytes = static_cast<int>(std::strlen(t.text.data()));
    } else {
        u82u(content.c_str(), length, t.text.data(), room);
        t.textBytes = std::max(0, strlen_u(t.text.data()));
    }
    t.pageCount = 0;
    for (int start = 0; start < t.textBytes && t.pageCount < HELP_PAGE_MAX;) {
        // The result is used as the byte length of the next page. A result of 0 or less ends the
        // paging, as start would otherwise not advance. Text beyond HELP_PAGE_MAX pages cannot be
        // reached.
        const int n = Cal_OneHelpPageString(t.text.data() + start);
        if (n <= 0) break;
        t.pages[static_cast<std::size_t>(t.pageCount++)] = {start, std::min(start + n, t.textBytes)};
        start += n;
    }
    find_links();
    t.curLink = t.linkCount > 0 ? 0 : -1;
}

// The current link moved by the knob (from `before`): across pages.
void move_link(int before)
{
    // On entry curLink is already before plus the step and may be out of range. One call crosses
    // at most one page, whatever the step: it lands on the first link going forward and on the
    // last going back. With 3 links, 2 + 1 = 3 opens the next page, or returns to 2 on the last
    // page.
    HelpTopicPage& t = m_HelpPageInfo;
    if (t.pageCount <= 0) {
        t.curLink = -1;
        return;
    }
    const bool forward = t.curLink > before;
    const int lastPage = t.pageCount - 1;
    auto go_page = [&](int page, bool lastLink) {
        t.curPage = page;
        find_links();
        t.curLink = t.linkCount == 0 ? -1 : lastLink ? t.linkCount - 1 : 0;
    };
    if (before < 0) {
        // A page without links: the knob pages.
        if (forward && t.curPage < lastPage) go_page(t.curPage + 1, false);
        else if (!forward && t.curPage > 0) go_page(t.curPage - 1, true);
        else t.curLink = t.linkCount > 0 ? (forward ? t.linkCount - 1 : 0) : -1;
        return;
    }
    if (t.curLink >= t.linkCount) {
        if (t.curPage < lastPage) go_page(t.curPage + 1, false);
        else t.curLink = t.linkCount - 1;
    } else if (t.curLink < 0) {
        if (t.curPage > 0) go_page(t.curPage - 1, true);
        else t.curLink = 0;
    }
}

// Create_OneHelpPageWhenTurn: loads topic id (anew when it is not the one
// loaded last), then moves the link by `step` (0 none).
void show_topic(int id, bool history, bool remember, int step)
{
    // A call either loads or moves: a load ends on page 0 at its first link and does not use step.
    if (id != gPerIndex) {
        if (history) push_history();
        read_topic(id);
        // Without remember the mark stays at -1, so the next call reads the topic again.
        gPerIndex = remember ? id : -1;
    } else if (step != 0 && m_HelpPageInfo.pageCount > 0) {
        const int before = m_HelpPageInfo.curLink;
        m_HelpPageInfo.curLink = before + step;
        move_link(before);
    }
    take_keyword();
    topic_record();
}

void show_no_help()
{
    // Uses mode 1 with a page count of -1, the same shape as a topic that could not be read.
    m_HelpDispPage = HelpDispPage{};
    m_HelpDispPage.mode = 1;
    m_HelpDispPage.pageCount = -1;
    m_HelpDispPage.curPage = -1;
    // In the current language; the English words when the language file has none.
    const char* title = GetMenuListHeadStr(language(), MENU_ID_HELP_INDEX);
    const char* body = GetMsgTextStr(language(), MSG_NO_HELP);
    m_HelpDispPage.title = title != nullptr && title[0] != '\0' ? title : kNoHelpTitle;
    m_HelpDispPage.body = body != nullptr && body[0] != '\0' ? body : kNoHelpText;
}

}  // namespace

int Init_HelpSys()
{
    // Must come first: the texts of show_no_help and the choice of table both depend on
    // m_Language.
    m_Language = Dso_CheckedLanguageId(get_dso_address()->languageId.value);
    m_ready = false;
    m_historyDepth = 0;
    gPerIndex = -1;
    // Gives the display a valid record before anything can fail.
    show_no_help();
    // open_database returns at once when a database is already open, so a second start has to
    // close it to read the file anew.
    close_database();
    if (open_database() != 0) return -1;
    InitIndexPage();
    if (m_IndexInfo.entryCount <= 0) {
        close_database();
        return -2;
    }
    m_ready = true;
    return 0;
}

int HelpSys_IsReady() { return m_ready ? 1 : 0; }

void BackToInitHelpSysState()
{
    // Leaves the record on display alone; the next topic is read anew and going back finds no
    // page.
    gPerIndex = -1;
    m_historyDepth = 0;
}

int HelpSys_TopicOfMenu(int menuId)
{
    if (menuId < 0 || menuId >= static_cast<int>(m_aiHelpIDMenu.size())) return HELP_TOPIC_UNKNOWN_MENU;
    return m_aiHelpIDMenu[static_cast<std::size_t>(menuId)];
}

int HelpSys_Language()
{
    // English is the fallback and is not probed itself.
    const int lang = language();
    return (lang != 0 && CheckTableExit(lang) == 1) ? lang : 0;
}

int HelpSys_LinesPerIndexPage() { return language() == 1 ? 12 : 14; }

void Create_HelpContentPageForOneMenu(int menuId)
{
    // The help menus themselves are not stored, so leaving help returns to the menu it was entered
    // from. This is done even when help is not ready, because the exit still needs it.
    if (menuId != MENU_ID_HELP_INDEX && menuId != MENU_ID_HELP_TOPIC) iEnterHelpSysMenuID = menuId;
    if (!m_ready) return show_no_help();
    gPerIndex = -1;
    show_topic(HelpSys_TopicOfMenu(menuId), false, false, 0);
}

int ReturnMenuID_WhenExitHelpSys() { return Dso_CheckedMenuId(iEnterHelpSysMenuID); }

void TurnHelpSysKnobEvent(int type, int count)
{
    // Type 0 moves forward by count and type 1 back. Another type opens the selected entry on an
    // index page, while on a topic page type 2 follows the current link.
    if (!m_ready) return show_no_help();
    if (m_HelpDispPage.mode == 0) {
        if (type == 0) m_IndexInfo.selected += count;
        else if (type == 1) m_IndexInfo.selected -= count;
        else {
            Create_HelpContentPageForOneIndex();
            return;
        }
        Create_OneIndexPage(true);
        return;
    }
    if (type == 2) {
        // Without a link, or with a keyword no topic has, the press shows the current topic again.
        if (Create_HelpContentPageForOneKeyword() != 0) show_topic(m_HelpPageInfo.id, false, true, 0);
        return;
    }
    show_topic(m_HelpPageInfo.id, false, true, type == 0 ? count : -count);
}

void TurnHelpContentPage(int type)
{
    if (m_HelpDispPage.mode != 1) return;
    TurnHelpSysKnobEvent(type, 1);
}

void TurnHelpIndexPage(int type)
{
    if (m_HelpDispPage.mode != 0) return;
    TurnHelpSysKnobEvent(type, 1);
}

void Create_HelpContentPageForOneIndex()
{
    if (!m_ready) return show_no_help();
    const int last = last_entry();
    const int sel = m_IndexInfo.selected;
    // Also refuses the selection of 1 that an index with no listed entries leaves.
    if (sel < 2 || sel > last) return;
    // Forces a load even for the topic shown last; the history entry is made in that branch of
    // show_topic.
    gPerIndex = -1;
    show_topic(m_IndexInfo.ids[static_cast<std::size_t>(sel - 1)], true, false, 0);
}

void DownOrUpHelpIndexPage(int direction)
{
    if (!m_ready) return show_no_help();
    const int lpp = lines_per_page();
    const int pages = index_pages();
    const int last = last_entry();
    const int p = std::max(0, m_IndexInfo.curPage);
    if (pages <= 0) {
        Create_OneIndexPage(true);
        return;
    }
    // Direction 1 goes back and ends at the last entry when on page 0; other values go forward and
    // wrap to the first page. With 14 lines, forward from page 0 gives 14 + 5 = 19, again the
    // fourth line.
    int& sel = m_IndexInfo.selected;
    if (direction == 1) sel = p > 0 ? (p - 1) * lpp + kFirstSelection : last;
    else sel = p < pages - 1 ? (p + 1) * lpp + kFirstSelection : kFirstSelection;
    // A short last page: its last entry rather than a wrap back to the first page.
    sel = std::min(sel, last);
    Create_OneIndexPage(true);
}

int Create_HelpContentPageForOneKeyword()
{
    if (!m_ready) return -1;
    const HelpTopicPage& t = m_HelpPageInfo;
    if (t.curLink < 0 || t.curLink >= t.linkCount) return -1;
    // The lookup comes before any change, so a failure leaves the page and the history as they
    // were. It also has to precede read_topic and take_keyword, which replace the keyword.
    const int id = view_id_by_alias(table(), t.keywordUtf8.data());
    if (id < 0) return -1;
    push_history();
    read_topic(id);
    // Lets the next knob turn move the link instead of loading the topic again.
    gPerIndex = id;
    take_keyword();
    topic_record();
    return 0;
}

void Create_HelpIndexPage()
{
    if (!m_ready) return show_no_help();
    Create_OneIndexPage(true);
}

int Back_ToPreviousHelpPage()
{
    if (!m_ready) {
        show_no_help();
        return 0;
    }
    // Returns 1 when a topic is on display and 0 for the index; with an empty history the page
    // stays.
    if (m_historyDepth == 0) return m_HelpDispPage.mode == 1 ? 1 : 0;
    const HelpDispPage back = m_HelpInfoStack[static_cast<std::size_t>(--m_historyDepth)];
    if (back.mode == 1) {
        // The saved pointers refer to buffers that now hold a later page, so just the id and the
        // page number are used. The link is not restored: the page opens at its first link.
        read_topic(back.id);
        gPerIndex = back.id;
        HelpTopicPage& t = m_HelpPageInfo;
        // The page it was left on, when the text still has it.
        if (back.curPage > 0 && back.curPage < t.pageCount) {
            t.curPage = back.curPage;
            find_links();
            t.curLink = t.linkCount > 0 ? 0 : -1;
        }
        take_keyword();
        topic_record();
        return 1;
    }
    m_IndexInfo.selected = back.id;
    // Forces the lines to be built again; passing false keeps this step back out of the history.
    m_IndexInfo.curPage = -1;
    Create_OneIndexPage(false);
    return 0;
}

// The same record at each call, rewritten in place by the operations above.
const HelpDispPage* Get_HelpInfo2Disp() { return &m_HelpDispPage; }

int HelpSys_IndexIds(std::array<int, 500>* ids)
{
    // Copies the whole array; the count returned tells how many are valid, the index page's own
    // row included. A null pointer asks for the count alone.
    if (ids != nullptr) *ids = m_IndexInfo.ids;
    return m_ready ? last_entry() : 0;
}

int HelpSys_HistoryDepth() { return m_historyDepth; }
// Points into the live buffer: the text changes with the current link and is empty when there is
// none.
const char* HelpSys_CurrentKeyword() { return m_HelpPageInfo.keywordUtf8.data(); }

void HelpSys_Reset()
{
    // Returns to the state before Init_HelpSys, except that m_Language stays; show_no_help comes
    // last so that the record no longer points into the page buffers.
    close_database();
    m_ready = false;
    m_IndexInfo.entryCount = 0;
    m_IndexInfo.pageCount = 0;
    m_IndexInfo.curPage = -1;
    m_IndexInfo.builtLanguage = -1;
    m_IndexInfo.selected = kFirstSelection;
    m_HelpPageInfo.id = -1;
    m_HelpPageInfo.pageCount = -1;
    m_historyDepth = 0;
    iEnterHelpSysMenuID = 0;
    gPerIndex = -1;
    show_no_help();
}
