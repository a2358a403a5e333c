#include "opt/kernel_pause_disp.h"

#include "opt/mult_frames_manage.h"

namespace {
MultFrames s_PauseMult{};
}  // namespace

MultFrames* Kernel_GetPauseMult()
{
    return &s_PauseMult;
}
