#include "opt/utility_opt.h"

#include "init/startup_trace.h"

void Init_Utility()
{
    Startup_RecordLeast("Init_Utility");
}

int Search_SdCard()
{
    Startup_RecordLeast("Search_SdCard");
    return 0;
}

int Search_Udisk() { return 0; }
