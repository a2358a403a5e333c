#include "opt/mark.h"

#include "init/startup_trace.h"

void Mark_Init()
{
    Startup_RecordLeast("Mark_Init");
}

// No mark is ever set.
int CheckHaveMarkPoint() { return 0; }
