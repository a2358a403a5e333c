// The CH1 and CH2 pages: coupling, 20 MHz bandwidth limit, fine or coarse
// volts/div, probe factor and invert; both pages share one operation per option.
#pragma once

struct KeyEvent;

void link_key_channel_menu(KeyEvent* table);

void DoKeyOption1InMenuCh(int ch);
void Do20MBwLimitChange(int ch);
void DoChangeFineCoastVoltAdjust(int ch);
void ChangeProbeFactor(int ch);
void ChangeChReversedPhase(int ch);
