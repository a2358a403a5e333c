/*
 * Helpers the key handlers share to show messages and pages, redraw single items and restart
 * acquisition. The setup's menuId is the page on show and indexes the table of page builders, so
 * page and item numbers are range-checked before a builder is called.
 */
#include "opt/key_area.h"

#include <cstddef>

#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_pause_disp.h"
#include "opt/key_disp_mode.h"
#include "opt/signal_analysis.h"
#include "opt/key_swap_trig.h"

void Key_ShowMsg(int id) { e_show.msg.createMsgShowArea(id, 1); }

int Key_MenuId() { return Dso_CheckedIndex((*get_dso_address()).menuId.value, MENU_SHOW_ENTRIES, 0); }

void Key_ShowPage(int page)
{
    // A page out of range is dropped before the store, so menuId keeps the old page.
    if (page < 0 || page >= MENU_SHOW_ENTRIES) return;
    (*get_dso_address()).menuId.value = page;
    e_show.menu.entry[static_cast<std::size_t>(page)].build();
}

void Key_RedrawItem(int page, int item)
{
    if (Key_MenuId() != page || !Dso_CheckIsMenuOn()) return;
    if (item < 0 || item >= 6) return;
    e_show.menu.entry[static_cast<std::size_t>(page)].item[static_cast<std::size_t>(item)]();
}

void Key_ShowChField(int ch) { (ch == 0 ? e_show.measure.showCh1 : e_show.measure.showCh2)(); }

void Key_RestartFrames() { ResetAutoAcqDisp(); }

void Key_RestartAcquisition()
{
    if (Dso_CheckIsSwapTrig()) {
        // Both channels' frames are in flight: the longer throw-away.
        Key_RestartFrames();
        SwapTrigThrowAwayWave();
        return;
    }
    Key_RestartFrames();
    DelayThrowAwayWave();
    InitExtremeQueue();
}

void Key_ResetPersist()
{
    if (!Dso_CheckIsAutoPersist()) ResetPersist();
}

void Key_PauseModeRedraw() { DoPauseModeWaveDisp(); }

// The save must come before `change` and the recall after it; a recall result of 0 skips the
// drawing.
void Key_ChangeViewKeepingHeldFrame(void (*change)())
{
    SaveWaveDataInStopMode();
    change();
    Key_RestartFrames();
    DelayThrowAwayWave();
    if (RecallWaveDataInStopMode() != 0) FlushWaveAreaInStopMode();
}
