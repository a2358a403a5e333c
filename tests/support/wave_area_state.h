// The wave-area tests' common start: the display settings they assume (single
// YT window, dot grid, vectors, no persistence, 1 ms time base) and cleared
// window buffers; and the display pass's own start. Header only.
#pragma once

#include <cstdint>
#include <cstring>

#include "init/dso.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_grid.h"

namespace testsupport {

inline void wave_area_start_state(DsoSetup& d)
{
    d.dispMenu.value = 1;
    d.waveArea.gridKind.value = GRID_KIND_DOT;
    d.waveArea.gridBright.value = 5;
    d.waveArea.areaItem0.value = 1;
    d.waveArea.chColor.value = 12;
    d.dispFormat.value = 0;
    d.dispMode.value = 0;
    d.mulWin.value = 0;
    d.winSel.value = 0;
    d.acqScan.value = 0;
    d.dispPersist.value = 0;
    d.horizTbFine.value = 0;
    d.horizTb.value = 10;
    ClrRefChangeFlag();
    ClrMarkChangeFlag();
    for (std::uint8_t* b : {WaveArea_MainDispBuf(), WaveArea_MainBkgndBuf()})
        std::memset(b, 0, WAVE_MAIN_ROWS * WAVE_BUF_PITCH);
    for (std::uint8_t* b : {WaveArea_MinorDispBuf(), WaveArea_MinorBkgndBuf()})
        std::memset(b, 0, WAVE_MINOR_ROWS * WAVE_BUF_PITCH);
    std::memset(WaveArea_IconBuf(), 0, WAVE_ICON_ROWS * WAVE_BUF_PITCH);
}

// The display pass linked and started afresh, drawing into `fb`, with both
// windows showing record points 0 to `len` and the panel the right way up.
inline void wave_display_up(std::uint8_t* fb, int len)
{
    link_disp_wave_event(&e_wav_disp);
    InitLcdAreaParam();
    WDisp_InitWaveDispParam();
    e_wav_disp.fbAddr = fb;
    g_dispWindows = DispWindows{};
    g_dispWindows.mainDisp = g_dispWindows.mainData = {0, len};
    g_dispWindows.winBDisp = g_dispWindows.winBData = {0, len};
    WDisp_ResetState();
    WaveArea_SetPanelRotated(false);
}

}  // namespace testsupport
