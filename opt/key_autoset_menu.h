// The option handlers of the pages that follow an automatic setup, of the
// default-setup page (its undo), of the two help pages and of the probe-check
// page, and the empty handlers of the page-less state.
#pragma once

struct KeyEvent;

void link_key_autoset_menu(KeyEvent* table);

void DoKeyOption1InMenuNull();
void DoKeyOption2InMenuNull();
void DoKeyOption3InMenuNull();
void DoKeyOption4InMenuNull();
void DoKeyOption5InMenuNull();

// Square-wave result: F1 several periods, F2 one period, F3 rising edge, F4
// falling edge, F6 undo. Sine result: F1 several periods, F2 one, F6 undo.
// No signal recognised: F6 undo.
void DoKeyOption1InMenuAutoSetSquare();
void DoKeyOption2InMenuAutoSetSquare();
void DoKeyOption3InMenuAutoSetSquare();
void DoKeyOption4InMenuAutoSetSquare();
void DoKeyOption6InMenuAutoSetSquare();
void DoKeyOption1InMenuAutoSetSin();
void DoKeyOption2InMenuAutoSetSin();
void DoKeyOption3InMenuAutoSetSin();
void DoKeyOption6InMenuAutoSetSin();
void DoKeyOption6InMenuAutoSetUnknow();

// Default-setup page: F1 gives back the setup from before DEFAULT SETUP.
void DoKeyOption1InMenuDefaultset();
void DoKeyOption2InMenuDefaultset();
void DoKeyOption3InMenuDefaultset();
void DoKeyOption4InMenuDefaultset();
void DoKeyOption5InMenuDefaultset();

// Help index (34) and topic (35) pages.
void DoKeyOption1InMenuHelp1();
void DoKeyOption2InMenuHelp1();
void DoKeyOption3InMenuHelp1();
void DoKeyOption4InMenuHelp1();
void DoKeyOption5InMenuHelp1();
void DoKeyOption1InMenuHelp2();
void DoKeyOption2InMenuHelp2();
void DoKeyOption3InMenuHelp2();
void DoKeyOption4InMenuHelp2();
void DoKeyOption5InMenuHelp2();
void DoKeyRetunHelpPage();
void ExitHelpSysAndRecallPreMenu();

// Probe-check page: F1 the channel and attenuation to check, F2 starts the
// test on the factory setup, F3 accepts (the earlier setup with the checked
// probe factor), F4 cancels (the earlier setup as it was).
void DoKeyOption1InMenuProbeCheck();
void DoKeyOption2InMenuProbeCheck();
void DoKeyOption3InMenuProbeCheck();
void DoKeyOption4InMenuProbeCheck();
// 1 while a probe-check test runs.
int TestProbeChk();
void SetProbeChkFlag();
void ClrProbeChkFlag();
