// The video player for tests that watch the hand-over to it: linked in place of
// opt/video_play.cpp (tests/fakes/README.md).
#include "fakes/video_play.h"

#include "opt/video_play.h"

namespace fake {
void (*g_onStartVideoPlay)() = nullptr;
}  // namespace fake

void InitVideoCtlPic() {}
int CheckIsSelFile() { return 0; }
void init_video_play_param() {}
void start_video_play()
{
    if (fake::g_onStartVideoPlay) fake::g_onStartVideoPlay();
}
void DrawVideoCtlPic(int) {}
void video_play_change_voice(int, int) {}
void* pth_play_video(void*) { return nullptr; }
void video_play_select_file(int) {}
