// Whom the test's video player tells.
#pragma once

namespace fake {
extern void (*g_onStartVideoPlay)();  // called by start_video_play
}  // namespace fake
