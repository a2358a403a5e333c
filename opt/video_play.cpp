#include "opt/video_play.h"

#include "init/startup_trace.h"

void InitVideoCtlPic()
{
    Startup_RecordLeast("InitVideoCtlPic");
}
