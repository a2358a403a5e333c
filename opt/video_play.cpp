#include "opt/video_play.h"

#include "init/startup_trace.h"

void InitVideoCtlPic()
{
    Startup_RecordLeast("InitVideoCtlPic");
}

// There is no file list: no file is ever being chosen.
int CheckIsSelFile() { return 0; }
void init_video_play_param() {}
