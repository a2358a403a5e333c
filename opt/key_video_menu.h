// Video menu: handing the screen and the keys from the scope to the player.
#pragma once

// Suspends the scope before playback starts.
void ExitScopeStatus();
