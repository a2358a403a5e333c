// The video player.
#pragma once

// Start-up step of the video player; it has no control bitmaps, so it only
// records the step.
void InitVideoCtlPic();
// 1 while a video file is being chosen from the list.
int CheckIsSelFile();
// Resets the selected medium's file list.
void init_video_play_param();
