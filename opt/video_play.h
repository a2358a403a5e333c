// The video player: the video and audio files of the SD card and the USB disk,
// their copy and delete, and full-screen playback by the outside player
// (mplayer in slave mode, commanded through a named pipe) with a column of
// control buttons drawn from our own 16-bit bitmaps at the right edge.
//
// Threads: the key thread (option handlers, knob, the switch into playback),
// the player thread (runs the player again while it ends early) and a
// detached loader that hands the player its first file. The flags are atomic
// and the selected file is read under a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "opt/utility_opt.h"

inline constexpr int VIDEO_MEDIUM_SD = 0;
inline constexpr int VIDEO_MEDIUM_USB = 1;
inline constexpr int VIDEO_FILE_MAX = 50;        // names kept per medium
inline constexpr std::size_t VIDEO_NAME_SIZE = 100;  // bytes of a full path, terminator included
inline constexpr int VIDEO_ROWS_PER_PAGE = 16;
inline constexpr std::size_t VIDEO_ROW_CHARS = 40;  // a longer row is cut to 37 and "..."
inline constexpr int VIDEO_LIST_COLUMN = 300;     // pixels: a row wider than its column is cut to fit
inline constexpr const char* VIDEO_FIFO = "/tmp/fifofile";
inline constexpr const char* VIDEO_LIST_SD = "/videosavefilesd.tmp";
inline constexpr const char* VIDEO_LIST_USB = "/videosavefile.tmp";
inline constexpr const char* VIDEO_SD_DIR = "/mnt/sd/";
inline constexpr const char* VIDEO_USB_DIR = "/mnt/udisk/";

// ---- control bitmaps ----
inline constexpr int VIDEO_PIC_COUNT = 18;
inline constexpr int VIDEO_PIC_WIDTH = 60;
inline constexpr int VIDEO_PIC_X = 740;
struct VideoPicInfo {
    const std::uint16_t* bitmap = nullptr;  // rows of VIDEO_PIC_WIDTH pixels; null: no bitmap
    int bytesPerRow = 0;
    int rows = 0;
    int x = 0;
    int y = 0;
};
// Start-up step: draws the bitmaps and fills their table.
void InitVideoCtlPic();
// Copies bitmap `index` into the 16-bit frame buffer, all of its rows; an
// index without a bitmap, or a frame buffer not at 16 bits, draws nothing.
void DrawVideoCtlPic(int index);
// The table entry of `index` (an empty entry outside 0..VIDEO_PIC_COUNT-1).
VideoPicInfo Video_GetPicInfo(int index);

// ---- file lists ----
// The names a listing text holds for a medium: one full path a line, only
// those directly in the medium's folder, without control characters or
// quotes, short enough for a name buffer; at most VIDEO_FILE_MAX of them.
std::vector<std::string> Video_ParseListing(std::string_view listing, int medium);
// The rows of one list page: the names without their folder, each cut to
// VIDEO_ROW_CHARS and ending in a line feed.
std::string Video_PageText(std::span<const std::string> names, int page);

void init_video_play_param();
void update_video_play_files();
int video_play_creat_file_page();
void dovideo_play_show_files();
void video_play_show_files();
// Moves the focus (0 down, 1 up) and selects the name in focus.
void video_play_select_file(int direction);
void init_video_file_name();
// 0 copy to the SD card, 1 copy to the USB disk, 2 delete; 1 when done.
int doVideoFileOperate(int operation);
FileListWin* GetVideoFileParam();
FileListWin* Video_GetFileList(int medium);
std::vector<std::string> Video_GetFileNames(int medium);
void set_video_play_id(int medium);
int get_video_play_id();
void set_real_video_play_id(int medium);
int get_real_video_play_id();
void set_is_sel_file();
void clr_is_sel_file();
int CheckIsSelFile();
int CheckIsVideoStop();
int CheckIsVideoPause();
void set_video_file_path(const char* path);
// The file that plays or that copy and delete act on ("" when none).
std::string Video_GetSelectedFile();

// ---- player commands (each one line into the player's pipe) ----
int video_play_change_file(const char* path);
void pause_video_play();
void pause_video_play_after_aframe();
void video_play_change_process(int count, int direction);
void stop_video_play();
void RePlayVideo();
// Play again after the stop button: the selected file from its start.
void Video_Resume();
// Pause or play on: the pause command, and the flag follows the player.
void Video_TogglePause();
void terminal_video_play();
void TermVideoPlay();
int GetPlayerStopFlag();
// Waits (bounded) until the player thread has ended after TermVideoPlay and
// joins it; a player that does not quit is stopped.
void Video_EndPlayer();
// The drawing module's screen pointer follows the frame buffer's new mapping.
void Video_FollowFrameBuffer();
// Sets the playback volume (level 0..3: 0, 35, 70, 78 %).
void video_play_change_voice(int level, int unused);
// The text the player gets for a load: "loadfile" and the quoted path
// relative to the root (the player's working directory); "" for a path
// that must not reach it.
std::string Video_LoadCommand(const char* path);

// ---- playback ----
// 16 bits per pixel and the player's pipe: 0, or the switch's error.
int start_video_play();
// Plays the selected file from the list: the screen at 16 bits, the controls,
// the volume and the file. 0 when the keyboard is not the player's.
int PlaySelectVideo();
void* pth_play_video(void*);
int play_video(const char* path);
void* pth_init_mplayer(void*);
// The player thread is running (between its start and its end).
int Video_PlayerRunning();
