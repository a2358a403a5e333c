// Fuzzes the language loader: any file content loads without a read or write
// outside a text slot, and every text comes back within its slot's bytes.
// The first input byte picks the language (comment lines only for two).
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "board/board_root.h"
#include "disp/menu_disp.h"
#include "init/dso.h"
#include "opt/language_res.h"

namespace {
DsoSetup m_record{};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char templ[] = "/tmp/fuzz-language-XXXXXX";
    if (mkdtemp(templ) == nullptr) abort();
    board::set_root(templ);
    std::filesystem::create_directories(board::path(LANGUAGE_DIR));
    set_dso_address(&m_record);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const int language = data[0] % LANGUAGE_COUNT;
    std::filesystem::remove_all(board::path(LANGUAGE_DIR));
    std::filesystem::create_directories(board::path(LANGUAGE_DIR));
    const std::string path =
        std::string(LANGUAGE_DIR) + "/" + languageFileInfo[static_cast<std::size_t>(language)].name + ".lan";
    if (std::FILE* f = board::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    m_record.languageId = {language, 10, 0};
    init_language_res();
    if (m_Language != language) abort();
    for (int menu = 0; menu < MENU_COUNT; ++menu) {
        if (std::strlen(GetMenuListHeadStr(language, menu)) >= LANGUAGE_MENU_SLOT) abort();
        for (int item = 0; item < LANGUAGE_MENU_ITEMS; ++item) {
            if (std::strlen(GetMenuItemTopicStr(language, menu, item)) >= LANGUAGE_MENU_SLOT) abort();
            for (int o = 0; o < LANGUAGE_MENU_OPTIONS; ++o)
                if (std::strlen(GetMenuItemUnitStr(language, menu, item, o)) >= LANGUAGE_MENU_SLOT) abort();
        }
    }
    for (int t = 0; t < LAN_OTHER_TABLE_COUNT; ++t)
        for (int k = 0; k < LANGUAGE_OTHER_COUNTS[static_cast<std::size_t>(t)]; ++k)
            if (std::strlen(GetLanguageOtherStr(t, language, k)) >= LANGUAGE_OTHER_SLOT) abort();
    (void)std::strlen(GetSysParamTextStr(language, 1));
    return 0;
}
