#include "opt/tdc.h"

#include "init/startup_trace.h"

void Init_Tdc()
{
    Startup_RecordLeast("Init_Tdc");
}

void EnterCreateTdc() {}
