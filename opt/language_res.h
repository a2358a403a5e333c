// Language texts: one file per language in "OurLanguages/", one text per
// line in the order of the menu tables, then the other text tables. Only the
// current language's texts are held; every accessor returns a text ("" when
// absent), never a null pointer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>

#include "opt/data_event.h"

inline constexpr int LANGUAGE_COUNT = 11;
inline constexpr int LANGUAGE_MENU_PAGES = 64;
inline constexpr int LANGUAGE_MENU_ITEMS = 10;
inline constexpr int LANGUAGE_MENU_OPTIONS = 35;
inline constexpr std::size_t LANGUAGE_MENU_SLOT = 50;    // 49 bytes and the zero
inline constexpr std::size_t LANGUAGE_OTHER_SLOT = 400;  // 399 bytes and the zero
inline constexpr int LANGUAGE_MENU_LINES = 1008;
inline constexpr int LANGUAGE_OTHER_LINES = 226;
inline constexpr const char* LANGUAGE_DIR = "/OurLanguages";

enum LanguageId : int {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_CHINESE = 1,
    LANGUAGE_TRIDCHN = 2,
    LANGUAGE_JAPAN = 3,
    LANGUAGE_FRENCH = 4,
    LANGUAGE_RUSSIAN = 5,
    LANGUAGE_GERMAN = 6,
    LANGUAGE_SPANISH = 7,
    LANGUAGE_ITALIAN = 8,
    LANGUAGE_KOREAN = 9,
    LANGUAGE_PORTUGAL = 10,
};

struct LanguageFileInfo {
    const char* name;  // file "OurLanguages/<name>.lan"
    int present;
    std::FILE* file;   // open only while loading
};

extern std::array<LanguageFileInfo, LANGUAGE_COUNT> languageFileInfo;
extern DataItem curlan;  // position of the current language among the present files
extern int m_Language;   // mirror of the setup's language

// The other tables, in file order, with their text counts.
enum LanguageOtherTable : int {
    LAN_OTHER_WORDS, LAN_MSG_TEXT, LAN_UPDATE_1, LAN_UPDATE_2, LAN_UPDATE_3, LAN_UPDATE_4, LAN_UPDATE_5,
    LAN_AUTOCHECK_1, LAN_AUTOCHECK_2, LAN_AUTOCHECK_3, LAN_AUTOCHECK_4, LAN_AUTOCHECK_5, LAN_PROBE_CHECK,
    LAN_CLR_MARK, LAN_ALTER_SYS_PARAM, LAN_HIGH_CLASS, LAN_OTHER_STR, LAN_SETUP_TEXT, LAN_AUTOSET_TEXT,
    LAN_UPDATE_ERR, LAN_RTC_LOW_POWER, LAN_HIGH_CLASS_HELP, LAN_SKIN, LAN_LANGUAGE_NAME, LAN_MENU_DISP,
    LAN_SYS_PARAM_OTHERS, LAN_PASS_FAIL, LAN_KEY_CAPTION, LAN_OTHER_TABLE_COUNT
};
inline constexpr std::array<int, LAN_OTHER_TABLE_COUNT> LANGUAGE_OTHER_COUNTS = {
    20, 121, 3, 3, 3, 2, 3, 3, 3, 2, 3, 3, 3, 3, 7, 2, 9, 1, 10, 7, 1, 1, 5, 1, 1, 1, 4, 1};

int init_language_res();
int changeLanguageRes(int position);
int CheckLanguageFilesInfo();
int GetSelectLan(int value, int flag);

// Lines of one page in the file: title, then per item its caption and options.
int LanguageMenuPageLines(int menu);

const char* GetMenuListHeadStr(int language, int menu);
const char* GetMenuItemTopicStr(int language, int menu, int item);
const char* GetMenuItemUnitStr(int language, int menu, int item, int option);
char** GetMenuListHeadStrPointer(int language, int menu);
char** GetMenuItemTopicStrPointer(int language, int menu, int item);
char** GetMenuItemUnitStrPointer(int language, int menu, int item, int option);

const char* GetLanguageOtherStr(int table, int language, int index);
const char* GetOtherWordsStr(int language, int index);
const char* GetMsgTextStr(int language, int index);
const char* GetUpdateStartWinStr(int language, int index);
const char* GetUpdatingWinStr(int language, int index);
const char* GetUpdateEndWinStr1(int language, int index);
const char* GetUpdateEndWinStr2(int language, int index);
const char* GetUpdateEndWinStr3(int language, int index);
const char* GetAutoChkStartWinStr(int language, int index);
const char* GetAutoChkingWinStr(int language, int index);
const char* GetAutoChkEndWinStr1(int language, int index);
const char* GetAutoChkEndWinStr2(int language, int index);
const char* GetAutoChkEndWinStr3(int language, int index);
const char* GetProbeCkWinStr(int language, int index);
const char* GetClrMarkWinStr(int language, int index);
const char* GetSysParamTextStr(int language, int index);  // 0 title, 1 the six labels joined
const char* GetHighClassWinStr(int language, int index);
const char* GetOtherStr(int language, int index);
const char* GetSetUpTextStr(int language, int index);
const char* GetAutosetStr(int language, int index);
const char* GetUpdateErrStr(int language, int index);
const char* GetRtcLowPowerStr(int language, int index);
const char* GetHighClassHelpStr(int language, int index);
const char* GetSysSkinStr(int language, int index);
const char* GetLanguageStr(int language, int index);
const char* GetMenuDispStr(int language, int index);
const char* GetSysParamTextOthersStr(int language, int index);
const char* GetPassFailStr(int language, int index);
// Captions of keys that have no item on the page: 0 the key that leaves the dual view.
const char* GetKeyCaptionStr(int language, int index);
