// The automatic setup.
#pragma once

// Start-up step of the automatic setup; it keeps no wiring, so it only
// records the step.
void Init_AutoSet();
// Runs the automatic setup of the kind set last (SetupAutoSetKind); the setup
// in force before the run goes to the setup bank, the undo of the result pages.
// Nothing is analysed, so the setup stays as it is.
void DoAutoSet();
