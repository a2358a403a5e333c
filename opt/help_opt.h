// The help browser.
#pragma once

// Start-up step of the help browser; no database is opened, so it only
// records the step and returns 0.
int Init_HelpSys();
// The help pages turned by the multi-purpose knob (0 on, 1 back); the
// help has no pages, so nothing turns.
void TurnHelpIndexPage(int direction);
void TurnHelpContentPage(int direction);

// The help pages: the history cleared on entering, the content page of a menu
// page, of the selected index line and of the selected link, the index page
// and its turning, one page back in the history (non-zero when a content page
// was taken from it) and the page the help was opened from. The help has no
// pages, so nothing is prepared and the way back is the page saved on entry.
void BackToInitHelpSysState();
void Create_HelpContentPageForOneMenu(int menuId);
void Create_HelpContentPageForOneIndex();
void Create_HelpContentPageForOneKeyword();
void Create_HelpIndexPage();
void DownOrUpHelpIndexPage(int direction);
int Back_ToPreviousHelpPage();
int ReturnMenuID_WhenExitHelpSys();
