// The help browser.
#pragma once

// Start-up step of the help browser; no database is opened, so it only
// records the step and returns 0.
int Init_HelpSys();
// The help pages turned by the multi-purpose knob (0 on, 1 back); the
// help has no pages, so nothing turns.
void TurnHelpIndexPage(int direction);
void TurnHelpContentPage(int direction);
