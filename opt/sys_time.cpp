#include "opt/sys_time.h"

#include "init/startup_trace.h"

void InitRtcTime()
{
    Startup_RecordLeast("InitRtcTime");
}
