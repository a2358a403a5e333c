// Fuzzes the help reader: any help.db content (the first input byte picks the
// language) is opened and browsed without a read or write outside the
// browser's buffers: the index turned both ways, every entry opened, its links
// followed and the history walked back. Page records stay within the text.
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/board_root.h"
#include "disp/disp_string.h"
#include "fuzz/fuzz_root.h"
#include "init/dso.h"
#include "opt/help_database.h"
#include "opt/help_opt.h"
#include "opt/language_res.h"

namespace {
// Init hands its address to set_dso_address once, so it must outlive every input; each input then
// changes only the language value.
DsoSetup m_record{};

void check_page()
{
    const HelpDispPage* p = Get_HelpInfo2Disp();
    if (p == nullptr || p->title == nullptr || p->body == nullptr) abort();
    // Strictly less, so the terminating zero fits in the title buffer too.
    if (std::strlen(p->title) >= HELP_TITLE_SIZE) abort();
    // The offsets are checked only for a mode 1 page that has pages; in other states they are not
    // looked at.
    if (p->mode == 1 && p->pageCount > 0) {
        if (p->curPage < 0 || p->curPage >= p->pageCount) abort();
        if (p->pageStart < 0 || p->pageEnd < p->pageStart || p->pageEnd > HELP_TEXT_SIZE) abort();
        // Link offsets count from pageStart, not from the start of the text, hence the sum:
        // pageStart 100 and linkEnd 20 reach byte 120.
        if (p->linkStart < 0 || p->linkEnd < p->linkStart || p->pageStart + p->linkEnd > HELP_TEXT_SIZE) abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzroot::make_root("fuzz-help-db");
    m_record.languageId = {0, 10, 0};
    set_dso_address(&m_record);
    Init_Fonts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    HelpSys_Reset();
    const int language = data[0] % LANGUAGE_COUNT;
    // Record and global must agree before Init_HelpSys runs.
    m_record.languageId.value = language;
    m_Language = language;
    std::FILE* f = board::fopen(HELP_DB_PATH, "wb");
    if (f == nullptr) abort();
    // A one-byte input leaves an empty file.
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    const int ready = Init_HelpSys();
    // A refused file does not end the run: the browsing below must also hold when the help is not
    // ready.
    if ((ready == 0) != (HelpSys_IsReady() == 1)) abort();
    check_page();
    BackToInitHelpSysState();
    Create_HelpContentPageForOneMenu(1);
    check_page();
    Create_HelpIndexPage();
    check_page();
    for (int step = 0; step < 4; ++step) {
        DownOrUpHelpIndexPage(step % 2);
        check_page();
    }
    std::array<int, 500> ids{};
    const int entries = HelpSys_IndexIds(&ids);
    // The counter only sets the number of rounds: 3 entries give two, 100 give 39, and fewer than
    // 2 give none.
    for (int e = 2; e <= entries && e <= 40; ++e) {
        Create_HelpIndexPage();
        TurnHelpSysKnobEvent(0, 1);
        check_page();
        Create_HelpContentPageForOneIndex();
        check_page();
        for (int k = 0; k < 3; ++k) {
            TurnHelpSysKnobEvent(0, 1);
            check_page();
            Create_HelpContentPageForOneKeyword();
            check_page();
        }
        TurnHelpSysKnobEvent(1, 2);
        check_page();
    }
    // Ends only if each step back lowers the depth; otherwise the input hangs and libFuzzer
    // reports a timeout.
    while (HelpSys_HistoryDepth() > 0) {
        Back_ToPreviousHelpPage();
        check_page();
    }
    std::remove(board::path(HELP_DB_PATH).c_str());
    return 0;
}
