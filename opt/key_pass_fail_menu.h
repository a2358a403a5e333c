// The pass/fail pages: enable, source, start and stop, the counter box; the
// output condition and stop on output; the tolerances, the mask and the rule.
#pragma once

struct KeyEvent;

void link_key_pass_fail_menu(KeyEvent* table);

// Which tolerance the knob changes on the rule page: 1 vertical, 2 horizontal.
int Key_GetPassFailRuleSel();
void Key_SetPassFailRuleSel(int sel);

void DoKeyOption1InMenuPassFail1();
void DoKeyOption2InMenuPassFail1();
void DoKeyOption3InMenuPassFail1();
void DoKeyOption4InMenuPassFail1();
void DoKeyOption5InMenuPassFail1();
void DoKeyOption6InMenuPassFail1();
void DoKeyOption1InMenuPassFail2();
void DoKeyOption2InMenuPassFail2();
void DoKeyOption3InMenuPassFail2();
void DoKeyOption4InMenuPassFail2();
void DoKeyOption6InMenuPassFail2();
void DoKeyOption1InMenuPassFailRegular();
void DoKeyOption2InMenuPassFailRegular();
void DoKeyOption3InMenuPassFailRegular();
void DoKeyOption4InMenuPassFailRegular();
void DoKeyOption6InMenuPassFailRegular();
