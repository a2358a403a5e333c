#include "opt/key_pass_fail_menu.h"

#include <atomic>

namespace {

std::atomic<int> vertiSel{1};

}  // namespace

int Key_GetPassFailRuleSel() { return vertiSel.load(); }

void Key_SetPassFailRuleSel(int sel)
{
    if (sel == 1 || sel == 2) vertiSel.store(sel);
}
