#include "opt/help_opt.h"

#include "init/startup_trace.h"

int Init_HelpSys()
{
    Startup_RecordLeast("Init_HelpSys");
    return 0;
}

void TurnHelpIndexPage(int) {}
void TurnHelpContentPage(int) {}
