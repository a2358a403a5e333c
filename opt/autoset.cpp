#include "opt/autoset.h"

#include "init/startup_trace.h"

void Init_AutoSet()
{
    Startup_RecordLeast("Init_AutoSet");
}

void DoAutoSet() {}
