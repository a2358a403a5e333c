// The help browser.
#pragma once

// Start-up step of the help browser; no database is opened, so it only
// records the step and returns 0.
int Init_HelpSys();
