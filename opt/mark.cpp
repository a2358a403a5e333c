#include "opt/mark.h"

#include "init/startup_trace.h"

void Mark_Init()
{
    Startup_RecordLeast("Mark_Init");
}
