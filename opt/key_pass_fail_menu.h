// The pass/fail pages: what the multi-purpose knob reads of them.
#pragma once

// Which tolerance the knob changes on the rule page: 1 vertical, 2 horizontal.
int Key_GetPassFailRuleSel();
void Key_SetPassFailRuleSel(int sel);
