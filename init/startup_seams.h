// Start-up steps whose modules are not built yet, and the least module tables
// for those modules. Each seam records that it ran, so the start-up order can
// be checked; each is replaced by its module's real function when that module
// lands (the seam is then deleted here and the start-up calls the real one).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disp/show_unwavearea_lcd_event.h"
#include "opt/autocheck_param.h"
#include "opt/calculation_dac_volt.h"
#include "opt/io_event.h"
#include "opt/key_event.h"
#include "opt/module_table.h"
#include "opt/pc_uart.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_disp_event.h"

// ---- the start-up trace -----------------------------------------------------
// Every start-up step appends its name; a seam appends "seam:" + its name too.
void Startup_Record(std::string_view step);
std::vector<std::string> Startup_Trace();
void Startup_ClearTrace();

// The text window of the error box at step 36 (seam until the text windows
// exist): what was asked to be shown.
struct SeamTextWindow {
    bool shown = false;
    std::string title;
    std::string text;
};
SeamTextWindow Seam_LastTextWindow();

// ---- least module tables (seam until each module's own table lands) ---------
// Slot order as far as the Parts name the slots; every slot nop-filled.

struct WaveSoftEvent {  // e_wav_soft: software processing
    int (*avgLogin)(int, int) = nop;
    int (*filter)(int, int) = nop;
    int (*interp)(int, int) = nop;
};

extern WaveSoftEvent e_wav_soft;

int link_wave_soft_event(WaveSoftEvent* table);

WaveSoftEvent* get_wave_soft_event_address();

// ---- records of modules not built yet (seam until their own Parts) -----------

// One readout descriptor of the physical-value table.
struct PhysicalParam {
    std::int32_t unitKind = 0;
    std::int32_t zeroPrefix = 0;
    std::int32_t basePrefix = 0;
    std::int32_t digits = 0;
    std::int64_t value = 0;
};
inline constexpr int PHYSICAL_PARAM_CNT = 128;
struct ShowPhysicalParam {
    std::array<PhysicalParam, PHYSICAL_PARAM_CNT> entry{};
};

// What a reference save takes from the display and processing modules: the
// drawn frames' acquisition mode, the display's roll-ring copy and the
// displayed windows (YT and FFT).
struct SeamRefDispParam {
    std::int32_t acqMode = 0;
    std::array<std::int32_t, 7> scanRing{};
    std::int32_t dispHead = 0, dispLength = 0;    // HorizDispWin head / length
    std::int32_t validHead = 0, validLength = 0;  // HorizDispWin valid head / length
    std::int32_t fftDispStart = 0, fftDispLength = 0;
    std::int32_t fftDataStart = 0, fftDataLength = 0;
};
SeamRefDispParam SeamGetRefDispParam();
void SeamSetRefDispParam(const SeamRefDispParam& p);  // tests

struct MultFrames;
// The stop-mode redraw's stack (seam until the stop-mode redraw).
MultFrames* SeamGetPauseModeStack();

// ---- start-up steps of modules not built yet ---------------------------------
void SeamSearch_SdCard();            // seam until storage media
void SeamInit_pass_fail_and_record();
void SeamInit_digital_filter_event();
void SeamInit_AutoSet();
void SeamMark_Init();
void SeamInit_fft_volt_base_param();
void SeamInit_MeasureWave();
void SeamInit_MathFFT();
void SeamInitWaveSoftEvent();
void Seaminit_lcd_param();
int SeamShow_SelfDefineText(const char* title, const char* text);
void SeamInit_Utility();
void SeamInit_Tdc();
void SeamInitChkBaseVolt();
void Seaminit_digital_filter_param();
void SeamInit_HelpSys();
void SeamInitRtcTime();
void SeamAcq_SyncEqualAcq();
void SeamInitVideoCtlPic();
void SeamSync_FlushAvgOpt();

// Values other modules will give; fixed until then.
