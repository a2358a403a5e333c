// The PRINT key and the utility options that print, update the firmware, set
// the clock and choose the interface language, and the printer configuration page.
#pragma once

struct KeyEvent;

// Fills the slots of these handlers.
void link_key_utility(KeyEvent* table);

void DoKeyPrint();
// A firmware update to its end: 1 installed, 0 an error or a cancel.
int DoKeyUpdateSoft();

// Page 10, option 1: the system information window, closed by a second press.
void DoKeyOption1InMenuUtility();
void DoKeyOption2InMenuUtility();
void DoKeyOption3InMenuUtility();
void DoKeyOption4InMenuUtility();
void DoKeyOption5InMenuUtility();
// Page 42, option 2: the next language whose file is present, its texts
// loaded, kept in the setup, the page and the wave area drawn again.
void DoKeyOption2InMenuUtility1();
void DoKeyOption4InMenuUtility1();
// Page 42: key beep, colour scheme, the running-state window (a second press closes it).
void DoKeyOption1InMenuUtility1();
void DoKeyOption3InMenuUtility1();
void DoKeyOption5InMenuUtility1();
// Page 43: the pass/fail and record pages; page 60: the video player and the
// XY colour.
void DoKeyOption1InMenuUtility3();
void DoKeyOption2InMenuUtility3();
void DoKeyOption1InMenuUtilityOption();
void DoKeyOption5InMenuUtilityOption();
void DoKeyOption4InMenuUtility3();
void DoKeyOption1InMenuPrinterConfig();
void DoKeyOption2InMenuPrinterConfig();
void DoKeyOption6InMenuPrinterConfig();

// The process's end after an installed update (tests put their own).
void Key_SetUpdateExit(void (*exitAfterUpdate)(int status));
