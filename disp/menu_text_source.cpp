// Weak stand-ins of the language-table accessors, used only while the text
// module is absent from the tree; its own definitions replace them.
#include "disp/menu_text_source.h"

#if !DSO_MENU_HAS_LANGUAGE_RES
__attribute__((weak)) const char* GetMenuListHeadStr(int, int) { return nullptr; }
__attribute__((weak)) const char* GetMenuItemTopicStr(int, int, int) { return nullptr; }
__attribute__((weak)) const char* GetMenuItemUnitStr(int, int, int, int) { return nullptr; }
__attribute__((weak)) const char* GetOtherWordsStr(int, int) { return nullptr; }
#endif
