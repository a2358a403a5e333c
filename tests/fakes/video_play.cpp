// The video player for tests that watch the hand-over to it: linked in place of
// opt/video_play.cpp (tests/fakes/README.md). Nothing is listed, played or drawn.
#include "fakes/video_play.h"

#include "opt/video_play.h"

namespace fake {
// Null until a test sets it, and start_video_play then only returns 0. The pointer is shared by
// the whole process, so a test that installs a function has to put null back before another test
// runs.
void (*g_onStartVideoPlay)() = nullptr;
}  // namespace fake

void InitVideoCtlPic() {}
void DrawVideoCtlPic(int) {}
VideoPicInfo Video_GetPicInfo(int) { return {}; }
std::vector<std::string> Video_ParseListing(std::string_view, int) { return {}; }
std::string Video_PageText(std::span<const std::string>, int) { return {}; }
void init_video_play_param() {}
void update_video_play_files() {}
int video_play_creat_file_page() { return 0; }
void dovideo_play_show_files() {}
void video_play_show_files() {}
void video_play_select_file(int) {}
void init_video_file_name() {}
int doVideoFileOperate(int) { return 0; }
FileListWin* GetVideoFileParam()
{
    // A static, so the returned pointer stays valid after the call. Video_GetFileList hands out
    // this same list whatever its argument, so what one test writes into it is still there for the
    // next.
    static FileListWin list;
    return &list;
}
FileListWin* Video_GetFileList(int) { return GetVideoFileParam(); }
std::vector<std::string> Video_GetFileNames(int) { return {}; }
void set_video_play_id(int) {}
int get_video_play_id() { return 0; }
void set_real_video_play_id(int) {}
int get_real_video_play_id() { return 0; }
void set_is_sel_file() {}
void clr_is_sel_file() {}
int CheckIsSelFile() { return 0; }
int CheckIsVideoStop() { return 0; }
int CheckIsVideoPause() { return 0; }
void set_video_file_path(const char*) {}
std::string Video_GetSelectedFile() { return {}; }
int video_play_change_file(const char*) { return 0; }
void pause_video_play() {}
void pause_video_play_after_aframe() {}
void video_play_change_process(int, int) {}
void stop_video_play() {}
void RePlayVideo() {}
void Video_Resume() {}
void Video_TogglePause() {}
void terminal_video_play() {}
void TermVideoPlay() {}
int GetPlayerStopFlag() { return 0; }
void Video_EndPlayer() {}
void Video_FollowFrameBuffer() {}
void video_play_change_voice(int, int) {}
std::string Video_LoadCommand(const char*) { return {}; }
int start_video_play()
{
    // The callback runs inside the call, before the 0 is returned, so it sees the caller's state
    // at the moment of the hand-over.
    if (fake::g_onStartVideoPlay) fake::g_onStartVideoPlay();
    return 0;
}
int PlaySelectVideo() { return 0; }
void* pth_play_video(void*) { return nullptr; }
// Answers -1 where start_video_play answers 0. Neither this nor PlaySelectVideo reaches the
// callback; only a direct call of start_video_play does.
int play_video(const char*) { return -1; }
void* pth_init_mplayer(void*) { return nullptr; }
int Video_PlayerRunning() { return 0; }
