// The video player.
#pragma once

// Start-up step of the video player; it has no control bitmaps, so it only
// records the step.
void InitVideoCtlPic();
