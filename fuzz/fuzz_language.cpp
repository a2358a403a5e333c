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
#include "fuzz/fuzz_root.h"
#include "init/dso.h"
#include "opt/language_res.h"

namespace {
DsoSetup m_record{};
// The one language file in the folder, so the scan sees only the chosen one.
std::string m_written;

std::string file_of(int language)
{
    return std::string(LANGUAGE_DIR) + "/" + languageFileInfo[static_cast<std::size_t>(language)].name + ".lan";
}

// Every text of the loaded language lies within its slot. With all_slots the
// slots past a page's items and an item's options are read too: they come
// out of the loader empty whatever the file holds, so that is done once per
// language at start, not per input.
void check_texts(int language, bool all_slots)
{
    for (int menu = 0; menu < MENU_COUNT; ++menu) {
        if (std::strlen(GetMenuListHeadStr(language, menu)) >= LANGUAGE_MENU_SLOT) abort();
        const int items = all_slots || menu == 0 ? LANGUAGE_MENU_ITEMS : GetCurMenuItemCnt(menu);
        for (int item = 0; item < items; ++item) {
            if (std::strlen(GetMenuItemTopicStr(language, menu, item)) >= LANGUAGE_MENU_SLOT) abort();
            const int options = all_slots || menu == 0 ? LANGUAGE_MENU_OPTIONS : GetCurMenuUnitCnt(menu, item);
            for (int o = 0; o < options; ++o)
                if (std::strlen(GetMenuItemUnitStr(language, menu, item, o)) >= LANGUAGE_MENU_SLOT) abort();
        }
    }
    for (int t = 0; t < LAN_OTHER_TABLE_COUNT; ++t)
        for (int k = 0; k < LANGUAGE_OTHER_COUNTS[static_cast<std::size_t>(t)]; ++k)
            if (std::strlen(GetLanguageOtherStr(t, language, k)) >= LANGUAGE_OTHER_SLOT) abort();
    (void)std::strlen(GetSysParamTextStr(language, 1));
}

// Replaces the folder's one file by the language's file with these bytes.
void write_language_file(int language, const std::uint8_t* data, std::size_t size)
{
    const std::string path = file_of(language);
    if (!m_written.empty() && m_written != path) std::remove(board::path(m_written).c_str());
    m_written = path;
    std::FILE* f = board::fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void load(int language, const std::uint8_t* data, std::size_t size)
{
    write_language_file(language, data, size);
    m_record.languageId = {language, 10, 0};
    init_language_res();
    if (m_Language != language) abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzroot::make_root("fuzz-language");
    std::filesystem::create_directories(board::path(LANGUAGE_DIR));
    set_dso_address(&m_record);
    static const std::uint8_t kMarkOnly[] = {0xEF, 0xBB, 0xBF, '\n'};
    for (int language = 0; language < LANGUAGE_COUNT; ++language) {
        load(language, kMarkOnly, sizeof kMarkOnly);
        check_texts(language, true);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const int language = data[0] % LANGUAGE_COUNT;
    load(language, data + 1, size - 1);
    check_texts(language, false);
    return 0;
}
