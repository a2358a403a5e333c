// The video player.
#pragma once

// Start-up step of the video player; it has no control bitmaps, so it only
// records the step.
void InitVideoCtlPic();
// 1 while a video file is being chosen from the list.
int CheckIsSelFile();
// Resets the selected medium's file list.
void init_video_play_param();

// Playback: the LCD switched to the video colour depth and the player pipe.
void start_video_play();
// Copies control bitmap `index` to the frame buffer.
void DrawVideoCtlPic(int index);
// Sets the playback volume (level 0..3).
void video_play_change_voice(int level, int zero);
// The player thread: runs the player until told to stop.
void* pth_play_video(void*);
// The file list focus moved (0 down, 1 up); there is no file list.
void video_play_select_file(int direction);
