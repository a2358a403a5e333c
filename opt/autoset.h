// The automatic setup.
#pragma once

// Start-up step of the automatic setup; it keeps no wiring, so it only
// records the step.
void Init_AutoSet();
