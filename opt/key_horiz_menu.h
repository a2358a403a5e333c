// The horizontal pages: page 1 (dual window, marks, page 2) and page 2
// (hold-off, zoom-window auto-play, fine time base, horizontal fine-time switch).
#pragma once

struct KeyEvent;

// Stores the twelve option handlers in their slots of the key table.
void link_key_horiz_menu(KeyEvent* table);

void DoKeyOption1InMenuHoriz();
void DoKeyOption2InMenuHoriz();
void DoKeyOption3InMenuHoriz();
void DoKeyOption4InMenuHoriz();
void DoKeyOption5InMenuHoriz();
void DoKeyOption6InMenuHoriz();
void DoKeyOption1InMenuHorizPage2();
void DoKeyOption2InMenuHorizPage2();
void DoKeyOption3InMenuHorizPage2();
void DoKeyOption4InMenuHorizPage2();
void DoKeyOption5InMenuHorizPage2();
void DoKeyOption6InMenuHorizPage2();

// 0 to the next mark on the right, 1 on the left.
void JumpMarkPointCtrlPor(int direction);
// Auto-play of the zoom window: the worker moves the frame right every 30 ms
// to its end; 1 while it runs.
int CheckAutoPlay();
// Stops a running auto-play of the zoom window (also the key filter, on most keys).
void KillAutoPlayPthread();
