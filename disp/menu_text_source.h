// Where the menu reads its texts: the language tables when the text module is
// present, otherwise weak stand-ins that answer "no text" for every slot.
#pragma once

#if __has_include("opt/language_res.h")
#include "opt/language_res.h"
#define DSO_MENU_HAS_LANGUAGE_RES 1
#else
#define DSO_MENU_HAS_LANGUAGE_RES 0
const char* GetMenuListHeadStr(int language, int menu);
const char* GetMenuItemTopicStr(int language, int menu, int item);
const char* GetMenuItemUnitStr(int language, int menu, int item, int option);
const char* GetOtherWordsStr(int language, int index);
#endif
