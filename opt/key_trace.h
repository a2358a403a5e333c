// The trace keys CH1, CH2 and MATH, and switching a trace on or off.
#pragma once

struct KeyEvent;

void link_key_trace(KeyEvent* table);

void DoKeyCh1();
void DoKeyCh2();
void DoKeyMath();
void DoKeyCh(int trace);
void CtrlChOpen(int ch);
void CtrlChClose(int ch);
void CtrlOneChOpen(int ch);
void TurnOnChInStopMode(int ch);
void TurnOffChInStopMode(int ch);
void CtrlChDisSyn();
