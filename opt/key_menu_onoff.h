// MENU ON/OFF: the menu strip shown or hidden (the multi-purpose knob's
// function parked while it is hidden), and the text-window modes.
#pragma once

struct KeyEvent;

// MENU ON/OFF on every page.
void link_key_menu_onoff(KeyEvent* table);

void DoKeyCtrlMenuDisp();
void CtrlMenuDisp();
void SetMenuOn();
void DoMenuOnProcess();
void ShowCurrMenuList();
int Key_GetSavedMultKnobParam();  // the function kept while the menu is hidden

// Text-window modes.
void EnterHelpSys();
void ExitHelpSys();
void EnterSetupFileList();
void EnterHighClass();
