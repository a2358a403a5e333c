#include "opt/kernel_measure_sync.h"

#include <cerrno>
#include <cstddef>

#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/key_event.h"
#include "opt/measure_wave.h"
#include "opt/pthread_event.h"
#include "opt/register_run_queue.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int kAutosetResultPage = 13;

void build_page(int id)
{
    if (id >= 0 && id < MENU_SHOW_ENTRIES) e_show.menu.entry[static_cast<std::size_t>(id)].build();
}

void autoset_result_refresh()
{
    const DsoSetup& d = *get_dso_address();
    const int ch = d.trigSrc.value == 0 ? 0 : 1;
    if (CheckSysStateIsStop() && d.autoSetKind != 1) {
        ShowWaveAreaIconItem(WAVE_ICON_AUTOSET_TEXT);
        return;
    }
    WaveWinParam w;
    if (!GetWindowWaveParamFromDisp(&w, ch)) return;
    if (d.autoSetKind == 1) {
        if (Dso_CheckIsMenuOn()) {
            Cal_MeasureAutosetData(w.first, w.count, ch);
            build_page(kAutosetResultPage);
        }
    } else {
        Cal_MeasureAutosetData(w.first, w.count, ch);
        e_show.other.createAutoSetTextArea();
        ShowWaveAreaIconItem(WAVE_ICON_AUTOSET_TEXT);
    }
    DoAutoSetQueue();
}

}  // namespace

void Kernel_SyncMeasureDisp()
{
    if (CheckIsShowMeasure() && Dso_CheckIsMenuOn()) {
        MeasureWave_SyncMeasureDisp();
        return;
    }
    if (CheckIsShowAutoset()) autoset_result_refresh();
}

void ForceSyncMeasureDispInStopMode()
{
    // The acquisition thread calls this after a single frame: the setup, the
    // measurements and the page belong to the key thread, so it takes the key
    // mutex (first of the lock order; it holds nothing else here). RUN/STOP
    // calls it from the key thread, which holds it already.
    pthread_mutex_t* key = Key_OnMutex();
    const int rc = Pth_LockUnlessStopped(key);
    if (rc != 0 && rc != EDEADLK) return;  // stopping
    MeasureWave_ForceSyncMeasureDispInStopMode();
    if (rc == 0) pthread_mutex_unlock(key);
}
