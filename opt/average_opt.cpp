#include "opt/average_opt.h"

#include "init/startup_trace.h"

int Sync_FlushAvgOpt()
{
    Startup_RecordLeast("Sync_FlushAvgOpt");
    return 0;
}
