// Recall re-initialisation: after the setup record changed wholesale every
// module is brought back into line with it, in one fixed order.
#pragma once

// Leaves alternate trigger first when it is on, then re-initialises.
void Main_RecallInit();
// The re-initialisation itself. Safe from any thread: it takes the key and the
// display mutex in lock order unless the calling thread already holds them.
void Dso_RecallInit();
// The same for a setup written while stopped (the PC's settings write): the
// frame held when it came stays the held frame when the new setup is stopped
// too, drawn again with the new settings.
void Dso_RecallInitKeepingHeldFrame();

// The window bar of the status line: marked for redraw, drawn when marked
// (single window only), drawn now.
void Set_WinBarChange();
int Check_WinBarChange();
void Clear_WinBarChange();
void ShowStatWinBarPro();
void ForceShowWinBar();
// Redraws item 0..5 of a menu page, or the whole page for item 6, when that
// page is the one on screen; otherwise nothing.
void Sync_UpdateMenuItem(int menuId, int item);
// A recalled or PC-written setup's record length limited to the model and to
// what its shown channels allow (1M and 2M take one channel), its shown flags to 0/1.
void Kernel_CheckRecalledStore();
// The acquisition type of a recalled or PC-written setup: bounded by the
// model (equivalent time only on the models with it), anything else real time.
void Kernel_CheckRecalledAcqType();
// The views the panel keeps apart stay apart: alternate trigger or the fine
// time base with the dual view.
void Kernel_CheckRecalledViews();
