#include "opt/Pass_Fail.h"

#include "init/startup_trace.h"

void init_pass_fail_and_record()
{
    Startup_RecordLeast("init_pass_fail_and_record");
}

// The test is never on: no mask and no counter box are drawn.
void DrawPassFail(const DispColumnStep*) {}
void DrawPassFailMsg() {}
