#include "opt/key_horiz_menu.h"

// No auto-play thread is ever started, so there is none to stop.
void KillAutoPlayPthread() {}
