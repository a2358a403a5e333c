#include "opt/help_opt.h"

#include "init/dso.h"
#include "init/startup_trace.h"
#include "opt/key_event.h"

int Init_HelpSys()
{
    Startup_RecordLeast("Init_HelpSys");
    return 0;
}

void TurnHelpIndexPage(int) {}
void TurnHelpContentPage(int) {}

void BackToInitHelpSysState() {}
void Create_HelpContentPageForOneMenu(int) {}
void Create_HelpContentPageForOneIndex() {}
void Create_HelpContentPageForOneKeyword() {}
void Create_HelpIndexPage() {}
void DownOrUpHelpIndexPage(int) {}
int Back_ToPreviousHelpPage() { return 0; }
int ReturnMenuID_WhenExitHelpSys() { return Dso_CheckedMenuId(RetHelpMenuId()); }
