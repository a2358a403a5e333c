// Language texts: directory scan, choice of the language and loading of its file.
#include "opt/language_res.h"


#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "disp/menu_disp.h"
#include "init/dso.h"
#include "opt/file_opt.h"
#include "opt/kvx_type.h"
#include "opt/module_table.h"

// Indexed by LanguageId, so the order here must match that enum; the name is also the file name
// without its ".lan" ending.
std::array<LanguageFileInfo, LANGUAGE_COUNT> languageFileInfo = {{
    {"English", 0, nullptr}, {"Chinese", 0, nullptr}, {"Tridchn", 0, nullptr}, {"Japan", 0, nullptr},
    {"French", 0, nullptr},  {"Russian", 0, nullptr}, {"German", 0, nullptr},  {"Spanish", 0, nullptr},
    {"Italian", 0, nullptr}, {"Korean", 0, nullptr},  {"Portugal", 0, nullptr},
}};
// CheckLanguageFilesInfo sets max to the number of present files less one, so -1 means that none
// was found.
DataItem curlan = {0, -1, 0};
int m_Language = 0;

namespace {

using MenuSlot = std::array<char, LANGUAGE_MENU_SLOT>;
using OtherSlot = std::array<char, LANGUAGE_OTHER_SLOT>;

// Slot pointers by language; only the loaded language's are set.
std::array<std::array<char*, LANGUAGE_MENU_PAGES>, LANGUAGE_COUNT> m_apucMenuListHead{};
std::array<std::array<std::array<char*, LANGUAGE_MENU_ITEMS>, LANGUAGE_MENU_PAGES>, LANGUAGE_COUNT>
    m_apucMenuItemTopic{};
// Option slots [language][menu][item][option], flat and made on first use.
constexpr std::size_t MENU_UNIT_SLOTS = std::size_t{LANGUAGE_COUNT} * LANGUAGE_MENU_PAGES * LANGUAGE_MENU_ITEMS * LANGUAGE_MENU_OPTIONS;
// Holds 11 x 64 x 10 x 35 = 246400 pointers. The vector is never resized, so the addresses that
// GetMenuItemUnitStrPointer returns into it stay valid.
std::vector<char*>& m_apucMenuUnit()
{
    static std::vector<char*> slots(MENU_UNIT_SLOTS, nullptr);
    return slots;
}
// One flat row per language: a text's place is its table's entry in m_otherOffset plus its index
// in that table.
std::array<std::array<char*, LANGUAGE_OTHER_LINES>, LANGUAGE_COUNT> m_apucOther{};
// The derived system-information texts [language][2].
std::array<std::array<std::string, 2>, LANGUAGE_COUNT>& m_apucSysParamText()
{
    static std::array<std::array<std::string, 2>, LANGUAGE_COUNT> texts;
    return texts;
}

// The two text stores.
std::vector<MenuSlot> m_menuStore;
// The stores own the text bytes and the pointer tables above only point into them, so replacing a
// store means setting the pointers again, as alloc_bufs does.
std::vector<OtherSlot> m_otherStore;

// Running sums of the text counts: 20, 121, 3 give the starts 0, 20, 141, 144. The extra last
// entry is the total.
constexpr std::array<int, LAN_OTHER_TABLE_COUNT + 1> other_offsets()
{
    std::array<int, LAN_OTHER_TABLE_COUNT + 1> o{};
    for (int t = 0; t < LAN_OTHER_TABLE_COUNT; ++t) o[t + 1] = o[t] + LANGUAGE_OTHER_COUNTS[t];
    return o;
}
constexpr std::array<int, LAN_OTHER_TABLE_COUNT + 1> m_otherOffset = other_offsets();
// A change to a table's count that is not matched in LANGUAGE_OTHER_LINES stops the build here,
// before slots and file lines can drift apart.
static_assert(m_otherOffset[LAN_OTHER_TABLE_COUNT] == LANGUAGE_OTHER_LINES);

bool valid_language(int language) { return language >= 0 && language < LANGUAGE_COUNT; }
// Accepts page 0, though the load loops start at 1: its pointers stay null and its texts read as
// "".
bool valid_menu(int menu) { return menu >= 0 && menu < LANGUAGE_MENU_PAGES; }

const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

// Asks the menu tables only about pages 1 to MENU_COUNT - 1; other pages count as having no items,
// so loops over them do nothing.
int page_items(int menu) { return menu >= 1 && menu < MENU_COUNT ? GetCurMenuItemCnt(menu) : 0; }
int item_options(int menu, int item) { return GetCurMenuUnitCnt(menu, item); }

std::string language_path(int language)
{
    return std::string(LANGUAGE_DIR) + "/" + languageFileInfo[static_cast<std::size_t>(language)].name + ".lan";
}

// 1. Fresh empty slots for every text, whether or not a file follows.
void alloc_bufs(int language)
{
    // The pointers of all languages are cleared, not just this one's, because both stores are
    // about to be refilled and a language loaded earlier would otherwise show the new texts as its
    // own.
    for (auto& l : m_apucMenuListHead) l.fill(nullptr);
    for (auto& l : m_apucMenuItemTopic)
        for (auto& p : l) p.fill(nullptr);
    // One clear of the quarter-million option pointers (null is all zero bits
    // here); an element loop cost more than the rest of a file load.
    std::vector<char*>& units = m_apucMenuUnit();
    std::memset(units.data(), 0, units.size() * sizeof(char*));
    for (auto& l : m_apucOther) l.fill(nullptr);
    for (auto& l : m_apucSysParamText()) l = {};
    m_menuStore.assign(LANGUAGE_MENU_LINES, MenuSlot{});
    m_otherStore.assign(LANGUAGE_OTHER_LINES, OtherSlot{});

    // Slots are handed out in the order title, item caption, options of that item. readInfos walks
    // the tables the same way.
    std::size_t slot = 0;
    for (int menu = 1; menu < MENU_COUNT; ++menu) {
        DSO_CHECK(slot < m_menuStore.size());
        *GetMenuListHeadStrPointer(language, menu) = m_menuStore[slot++].data();
        for (int item = 0; item < page_items(menu); ++item) {
            DSO_CHECK(slot < m_menuStore.size());
            *GetMenuItemTopicStrPointer(language, menu, item) = m_menuStore[slot++].data();
            for (int option = 0; option < item_options(menu, item); ++option) {
                DSO_CHECK(slot < m_menuStore.size());
                *GetMenuItemUnitStrPointer(language, menu, item, option) = m_menuStore[slot++].data();
            }
        }
    }
    // The menu tables must use up exactly LANGUAGE_MENU_LINES slots, so adding or removing an item
    // or option means changing that constant and the line count of every language file.
    DSO_CHECK(slot == m_menuStore.size());
    for (std::size_t i = 0; i < m_otherStore.size(); ++i)
        m_apucOther[static_cast<std::size_t>(language)][i] = m_otherStore[i].data();
}

// One line into the slot, cut at the slot's bytes less one (and back to the
// start of a cut character, so a cut text stays valid UTF-8). False at the
// end of the file with nothing read.
bool read_line(std::FILE* f, std::string& line)
{
    // An empty line returns true with empty text, and so does a last line without a newline return
    // true with its text; only an immediate end of file returns false. That lets the reader tell a
    // blank text from a missing one.
    line.clear();
    int c = std::getc(f);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
        c = std::getc(f);
    }
    return true;
}

// Needs a size of at least 1 for the closing zero. With size 50 and a 60-byte text n starts at 49;
// if byte 49 continues a character that began at 47, k steps back to 47 and 47 bytes are kept.
void store(char* slot, std::size_t size, const std::string& text)
{
    std::size_t n = std::min(text.size(), size - 1);
    if (n < text.size()) {
        // step back over continuation bytes, and the lead byte of the cut character
        std::size_t k = n;
        while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
        n = k;
    }
    std::memcpy(slot, text.data(), n);
    slot[n] = '\0';
}

// Hands out the file's texts one by one for readInfos and fillOtherInfos, which share one reader
// so that the second carries on where the first stopped. Once the end is met m_ended stays set, so
// a short file gives empty texts for the rest.
class TextReader {
public:
    // Only the English and Chinese files have their '#' lines skipped; in other languages a line
    // that starts with '#' is a text.
    TextReader(std::FILE* f, int language) : m_file(f), m_comments(language == LANGUAGE_ENGLISH || language == LANGUAGE_CHINESE) {}

    // The next text; empty after the end of the file.
    std::string next()
    {
        std::string line;
        if (m_ended || !read_line(m_file, line)) {
            m_ended = true;
            return {};
        }
        // One '#' line is skipped per text: the line after it is returned as it is, even if it
        // starts with '#' too.
        if (m_comments && !line.empty() && line[0] == '#') {
            if (!read_line(m_file, line)) {
                m_ended = true;
                return {};
            }
        }
        return line;
    }

private:
    std::FILE* m_file;
    bool m_comments;
    bool m_ended = false;
};

// Tests for the UTF-8 byte order mark and consumes it, so that the first text read afterwards
// starts right behind it.
bool CheckIsUnicode(std::FILE* f)
{
    unsigned char mark[3] = {};
    return std::fread(mark, 1, 3, f) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF;
}

// Texts are matched to slots by position alone: one line too many or too few shifts every text
// after it, including the other tables.
void readInfos(TextReader& reader, int language)
{
    for (int menu = 1; menu < MENU_COUNT; ++menu) {
        store(*GetMenuListHeadStrPointer(language, menu), LANGUAGE_MENU_SLOT, reader.next());
        for (int item = 0; item < page_items(menu); ++item) {
            store(*GetMenuItemTopicStrPointer(language, menu, item), LANGUAGE_MENU_SLOT, reader.next());
            for (int option = 0; option < item_options(menu, item); ++option)
                store(*GetMenuItemUnitStrPointer(language, menu, item, option), LANGUAGE_MENU_SLOT, reader.next());
        }
    }
}

void fillOtherInfos(TextReader& reader, int language)
{
    for (char* slot : m_apucOther[static_cast<std::size_t>(language)]) {
        const std::string text = reader.next();
        // A line holding just two quote marks stands for an empty text, which keeps the line count
        // intact.
        store(slot, LANGUAGE_OTHER_SLOT, text == "\"\"" ? std::string() : text);
    }
}

// Must run after fillOtherInfos, since it reads the slots filled there. Of the table's 7 texts,
// number 0 becomes the title and 1 to 6 are joined, each followed by a newline.
void ToSysParamText(int language)
{
    auto& out = m_apucSysParamText()[static_cast<std::size_t>(language)];
    out[0] = GetLanguageOtherStr(LAN_ALTER_SYS_PARAM, language, 0);
    out[1].clear();
    for (int i = 1; i < LANGUAGE_OTHER_COUNTS[LAN_ALTER_SYS_PARAM]; ++i) {
        out[1] += GetLanguageOtherStr(LAN_ALTER_SYS_PARAM, language, i);
        out[1] += '\n';
    }
}

void fillInfos(int language)
{
    LanguageFileInfo& info = languageFileInfo[static_cast<std::size_t>(language)];
    UniqueFile file(board::fopen(language_path(language).c_str(), "rb"));
    // Without a file, or without the mark at its start, the slots stay as alloc_bufs left them:
    // all texts empty.
    if (!file) return;
    // A borrowed copy of the handle, which the UniqueFile keeps owning; it is reset to null before
    // the function returns.
    info.file = file.get();
    if (CheckIsUnicode(file.get())) {
        TextReader reader(file.get(), language);
        readInfos(reader, language);
        fillOtherInfos(reader, language);
        ToSysParamText(language);
    }
    info.file = nullptr;
}

// The slots must exist before the file is read, because store writes through their pointers.
void load_language(int language)
{
    alloc_bufs(language);
    fillInfos(language);
}

// Position of a present language among the present ones, or -1.
int position_of(int language)
{
    int pos = 0;
    for (int l = 0; l < LANGUAGE_COUNT; ++l) {
        if (!languageFileInfo[static_cast<std::size_t>(l)].present) continue;
        if (l == language) return pos;
        ++pos;
    }
    return -1;
}

// The inverse of position_of. With languages 0, 2 and 5 present, position 2 gives language 5, and
// position 3 or a negative one gives -1.
int language_at(int position)
{
    int pos = 0;
    for (int l = 0; l < LANGUAGE_COUNT; ++l) {
        if (!languageFileInfo[static_cast<std::size_t>(l)].present) continue;
        if (pos++ == position) return l;
    }
    return -1;
}

}  // namespace

// Counts as the load loops do: a page with two items of 3 and 0 options takes 1 + (1 + 3) + (1 +
// 0) = 6 lines.
int LanguageMenuPageLines(int menu)
{
    if (menu < 1 || menu >= MENU_COUNT) return 0;
    int lines = 1;
    for (int item = 0; item < page_items(menu); ++item) lines += 1 + item_options(menu, item);
    return lines;
}

int CheckLanguageFilesInfo()
{
    for (LanguageFileInfo& info : languageFileInfo) info.present = 0;
    curlan.max = -1;
    const auto names = board::folder_names(LANGUAGE_DIR);
    // When the folder cannot be listed, every language stays marked absent and max stays -1.
    if (!names) return 0;
    for (const std::string& name : *names) {
        for (LanguageFileInfo& info : languageFileInfo) {
            // The test of present keeps a repeated name from being counted twice in max. The name
            // must match exactly, including case.
            if (!info.present && std::string(info.name) + ".lan" == name) {
                info.present = 1;
                ++curlan.max;
            }
        }
    }
    return 0;
}

// A nonzero flag turns a language id into its position among the present files; zero turns a
// position into an id. A miss gives 0 either way, the same as a valid first entry.
int GetSelectLan(int value, int flag)
{
    if (flag != 0) {
        const int pos = position_of(value);
        return pos < 0 ? 0 : pos;
    }
    const int language = language_at(value);
    return language < 0 ? 0 : language;
}

int init_language_res()
{
    // The checked id is used as an array index below without a further range test.
    m_Language = Dso_CheckedLanguageId(Dso_GetLanguageID());
    CheckLanguageFilesInfo();
    int chosen = m_Language;
    // The language from the setup wins if its file is present. Otherwise the first present one is
    // taken, unless the brand file selects Russian and that file exists.
    if (!languageFileInfo[static_cast<std::size_t>(chosen)].present) {
        chosen = language_at(0);
        char brand[32] = {};
        GetBrand(brand, sizeof brand, KVX_BRAND_FILE);
        if (std::strcmp(brand, "OLUV") == 0 && languageFileInfo[LANGUAGE_RUSSIAN].present) chosen = LANGUAGE_RUSSIAN;
        if (chosen < 0) {
            // nothing present: every text an empty slot
            alloc_bufs(m_Language);
            curlan.value = 0;
            return 0;
        }
        // The fallback is written back to the setup, so that the setup and m_Language name the
        // language that is loaded.
        Dso_SetLanguageID(chosen);
        m_Language = chosen;
    }
    curlan.value = position_of(chosen);
    load_language(chosen);
    return 0;
}

// Takes a position among the present files, not an id, and rescans first because the files may
// have changed. It returns the id and leaves m_Language, curlan.value and the setup to the caller.
int changeLanguageRes(int position)
{
    CheckLanguageFilesInfo();
    const int language = language_at(position);
    if (language < 0) {
        // No file at that position: the current language gets empty slots, so its earlier texts
        // are gone as well.
        alloc_bufs(Dso_CheckedLanguageId(m_Language));
        return Dso_CheckedLanguageId(m_Language);
    }
    load_language(language);
    return language;
}

// Gives the address of the slot pointer, so alloc_bufs can set it and readInfos can write through
// it. The pointer found there is null for a language that is not loaded.
char** GetMenuListHeadStrPointer(int language, int menu)
{
    DSO_CHECK(valid_language(language) && valid_menu(menu));
    return &m_apucMenuListHead[static_cast<std::size_t>(language)][static_cast<std::size_t>(menu)];
}

char** GetMenuItemTopicStrPointer(int language, int menu, int item)
{
    DSO_CHECK(valid_language(language) && valid_menu(menu) && item >= 0 && item < LANGUAGE_MENU_ITEMS);
    return &m_apucMenuItemTopic[static_cast<std::size_t>(language)][static_cast<std::size_t>(menu)]
                               [static_cast<std::size_t>(item)];
}

char** GetMenuItemUnitStrPointer(int language, int menu, int item, int option)
{
    DSO_CHECK(valid_language(language) && valid_menu(menu) && item >= 0 && item < LANGUAGE_MENU_ITEMS &&
              option >= 0 && option < LANGUAGE_MENU_OPTIONS);
    // The last index runs fastest: language 1, menu 2, item 3, option 4 gives ((1 x 64 + 2) x 10 +
    // 3) x 35 + 4 = 23209.
    const std::size_t index =
        ((static_cast<std::size_t>(language) * LANGUAGE_MENU_PAGES + static_cast<std::size_t>(menu)) * LANGUAGE_MENU_ITEMS +
         static_cast<std::size_t>(item)) * LANGUAGE_MENU_OPTIONS + static_cast<std::size_t>(option);
    return &m_apucMenuUnit()[index];
}

const char* GetMenuListHeadStr(int language, int menu)
{
    // The range is tested here first because the pointer getter checks it with DSO_CHECK, while a
    // text lookup answers a bad index with "".
    if (!valid_language(language) || !valid_menu(menu)) return "";
    return or_empty(*GetMenuListHeadStrPointer(language, menu));
}

const char* GetMenuItemTopicStr(int language, int menu, int item)
{
    if (!valid_language(language) || !valid_menu(menu) || item < 0 || item >= LANGUAGE_MENU_ITEMS) return "";
    return or_empty(*GetMenuItemTopicStrPointer(language, menu, item));
}

const char* GetMenuItemUnitStr(int language, int menu, int item, int option)
{
    if (!valid_language(language) || !valid_menu(menu) || item < 0 || item >= LANGUAGE_MENU_ITEMS || option < 0 ||
        option >= LANGUAGE_MENU_OPTIONS)
        return "";
    return or_empty(*GetMenuItemUnitStrPointer(language, menu, item, option));
}

const char* GetLanguageOtherStr(int table, int language, int index)
{
    if (table < 0 || table >= LAN_OTHER_TABLE_COUNT || !valid_language(language) || index < 0 ||
        index >= LANGUAGE_OTHER_COUNTS[static_cast<std::size_t>(table)])
        return "";
    return or_empty(m_apucOther[static_cast<std::size_t>(language)]
                               [static_cast<std::size_t>(m_otherOffset[static_cast<std::size_t>(table)] + index)]);
}

// The pointer belongs to a string that the next load resets or rebuilds, so fetch it again after a
// change of language.
const char* GetSysParamTextStr(int language, int index)
{
    if (!valid_language(language) || index < 0 || index > 1) return "";
    return m_apucSysParamText()[static_cast<std::size_t>(language)][static_cast<std::size_t>(index)].c_str();
}

// Each accessor fixes the table number and inherits the range checks and the "" result of
// GetLanguageOtherStr.
#define DSO_LANGUAGE_ACCESSOR(name, table) \
    const char* name(int language, int index) { return GetLanguageOtherStr(table, language, index); }

DSO_LANGUAGE_ACCESSOR(GetOtherWordsStr, LAN_OTHER_WORDS)
DSO_LANGUAGE_ACCESSOR(GetMsgTextStr, LAN_MSG_TEXT)
DSO_LANGUAGE_ACCESSOR(GetUpdateStartWinStr, LAN_UPDATE_1)
DSO_LANGUAGE_ACCESSOR(GetUpdatingWinStr, LAN_UPDATE_2)
DSO_LANGUAGE_ACCESSOR(GetUpdateEndWinStr1, LAN_UPDATE_3)
DSO_LANGUAGE_ACCESSOR(GetUpdateEndWinStr2, LAN_UPDATE_4)
DSO_LANGUAGE_ACCESSOR(GetUpdateEndWinStr3, LAN_UPDATE_5)
DSO_LANGUAGE_ACCESSOR(GetAutoChkStartWinStr, LAN_AUTOCHECK_1)
DSO_LANGUAGE_ACCESSOR(GetAutoChkingWinStr, LAN_AUTOCHECK_2)
DSO_LANGUAGE_ACCESSOR(GetAutoChkEndWinStr1, LAN_AUTOCHECK_3)
DSO_LANGUAGE_ACCESSOR(GetAutoChkEndWinStr2, LAN_AUTOCHECK_4)
DSO_LANGUAGE_ACCESSOR(GetAutoChkEndWinStr3, LAN_AUTOCHECK_5)
DSO_LANGUAGE_ACCESSOR(GetProbeCkWinStr, LAN_PROBE_CHECK)
DSO_LANGUAGE_ACCESSOR(GetClrMarkWinStr, LAN_CLR_MARK)
DSO_LANGUAGE_ACCESSOR(GetHighClassWinStr, LAN_HIGH_CLASS)
DSO_LANGUAGE_ACCESSOR(GetOtherStr, LAN_OTHER_STR)
DSO_LANGUAGE_ACCESSOR(GetSetUpTextStr, LAN_SETUP_TEXT)
DSO_LANGUAGE_ACCESSOR(GetAutosetStr, LAN_AUTOSET_TEXT)
DSO_LANGUAGE_ACCESSOR(GetUpdateErrStr, LAN_UPDATE_ERR)
DSO_LANGUAGE_ACCESSOR(GetRtcLowPowerStr, LAN_RTC_LOW_POWER)
DSO_LANGUAGE_ACCESSOR(GetHighClassHelpStr, LAN_HIGH_CLASS_HELP)
DSO_LANGUAGE_ACCESSOR(GetSysSkinStr, LAN_SKIN)
DSO_LANGUAGE_ACCESSOR(GetLanguageStr, LAN_LANGUAGE_NAME)
DSO_LANGUAGE_ACCESSOR(GetMenuDispStr, LAN_MENU_DISP)
DSO_LANGUAGE_ACCESSOR(GetSysParamTextOthersStr, LAN_SYS_PARAM_OTHERS)
DSO_LANGUAGE_ACCESSOR(GetPassFailStr, LAN_PASS_FAIL)
DSO_LANGUAGE_ACCESSOR(GetKeyCaptionStr, LAN_KEY_CAPTION)

#undef DSO_LANGUAGE_ACCESSOR
