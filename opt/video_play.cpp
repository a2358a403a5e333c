#include "opt/video_play.h"

#include "init/startup_trace.h"

void InitVideoCtlPic()
{
    Startup_RecordLeast("InitVideoCtlPic");
}

// There is no file list: no file is ever being chosen.
int CheckIsSelFile() { return 0; }
void init_video_play_param() {}

// There is no player: nothing is switched, drawn or played, and the player
// thread ends at once.
void start_video_play() {}
void DrawVideoCtlPic(int) {}
void video_play_change_voice(int, int) {}
void* pth_play_video(void*) { return nullptr; }
void video_play_select_file(int) {}
