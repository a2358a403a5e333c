// The horizontal pages: the dual window, its marks and the zoom window's auto-play.
#pragma once

// Stops a running auto-play of the zoom window.
void KillAutoPlayPthread();
