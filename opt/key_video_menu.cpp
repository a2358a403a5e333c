#include "opt/key_video_menu.h"

// The scope keeps its state: nothing is suspended.
void ExitScopeStatus() {}
