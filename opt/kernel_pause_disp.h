// The stop-mode redraw's own frame stack: the frame it drew last stays on it
// until the next redraw returns its buffers.
#pragma once

struct MultFrames;

MultFrames* Kernel_GetPauseMult();
