// The group record: everything that outlives one operation and is shared
// between modules (setup record first), the wave cable that carries frames
// from acquisition to display, and the two reference waveforms with their files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "init/dso.h"
#include "disp/physical_param.h"
#include "opt/autocheck_param.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"

inline constexpr int WAVE_CABLE_HISTORY_CAPACITY = 128;
inline constexpr int WAVE_CABLE_EXCHANGE_CAPACITY = 50;

struct RefWaveRecord;

struct WaveCable {
    ChsWave acqChs;    // the frame just read
    ChsWave procChs;   // after filtering and interpolation
    ChsWave heldChs;   // raw frame kept for stop-mode redraws, reference saves, exports
    ChsWave spareChs;  // buffers owned by the cable for the whole run
    MultFrames historyStack;
    MultFrames stackA;
    MultFrames stackB;
    MultFrames* acqStack = nullptr;
    MultFrames* dispStack = nullptr;
    RefWaveRecord* shownRefA = nullptr;
    RefWaveRecord* shownRefB = nullptr;
};

// The stored header of a reference: the first 128 bytes of the record, and
// exactly the bytes of its header file. Little-endian int32 words.
struct RefWaveHeader {
    std::int32_t samples = 0;  // stored as 0; the samples are in the ".dat" file
    std::int32_t start = 0;
    std::int32_t depthId = 0;
    std::int32_t acqMode = 0;
    std::int32_t dotMode = 0;
    std::int32_t dispFormat = 0;
    std::int32_t reserved24 = 0;
    std::array<std::int32_t, 7> scanRing{};
    std::array<std::int32_t, 2> reserved56{};
    std::array<std::int32_t, 2> dispWin{};
    std::array<std::int32_t, 2> validWin{};
    std::array<std::int32_t, 4> reserved80{};
    std::int32_t scan = 0;
    std::int32_t pos = 0;
    std::int32_t tbId = 0;
    std::int32_t vbId = 0;
    std::int32_t reserved112 = 0;
    std::int32_t fftDbId = 0;
    std::int32_t fineVb = 0;
    std::int32_t probeId = 0;
};
static_assert(sizeof(RefWaveHeader) == 128);
static_assert(offsetof(RefWaveHeader, start) == 4 && offsetof(RefWaveHeader, depthId) == 8 &&
              offsetof(RefWaveHeader, acqMode) == 12 && offsetof(RefWaveHeader, dotMode) == 16 &&
              offsetof(RefWaveHeader, dispFormat) == 20 && offsetof(RefWaveHeader, scanRing) == 28 &&
              offsetof(RefWaveHeader, dispWin) == 64 && offsetof(RefWaveHeader, validWin) == 72 &&
              offsetof(RefWaveHeader, scan) == 96 && offsetof(RefWaveHeader, pos) == 100 &&
              offsetof(RefWaveHeader, tbId) == 104 && offsetof(RefWaveHeader, vbId) == 108 &&
              offsetof(RefWaveHeader, fftDbId) == 116 && offsetof(RefWaveHeader, fineVb) == 120 &&
              offsetof(RefWaveHeader, probeId) == 124);

// A reference in memory: its header and its own sample buffer (empty when the
// reference has no samples).
struct RefWaveRecord {
    RefWaveHeader head;
    std::vector<std::int16_t> samples;
};

inline constexpr int REF_A = 0;
inline constexpr int REF_B = 1;

struct DsoGroup {
    DsoSetup setup;
    WaveCable cable;
    ShowPhysicalParam physical;
    std::array<RefWaveRecord, 2> refWave;  // A, then B directly behind it
    AutoCheckParam autoCheck;
    PthRecord pth;
};

extern DsoGroup dso_group;

int init_dso_group(DsoGroup* group);
DsoGroup* get_dso_group_address();
WaveCable* get_wave_cable_address();

// Start-up initialisers, in their order among the start-up steps.
int Init_DsoData();
int Init_ShowPhysicalParam();
int Init_AutoCheckParam();
int Init_WaveCable();
int Init_RefWave();

int init_wave_cable(WaveCable* cable);
void InitAllChsWave(ChsWave* set);
ChsWave* WChs_GetPauseDispChsAddr();
// The held frame, or null while no wave cable is set up (a PC request may come first).
ChsWave* WChs_FindPauseDispChs();
// The held pair of CH1 or CH2 that a recalled waveform is written into (the
// cable's own buffer when the held frame lacks that channel); null when there
// is none. The caller holds the frame-stack mutex.
ChWave* WChs_GetRecallPair(int ch);
void WChs_Post(ChsWave* target, ChsWave* source);

// Windowed frame access: 1 and {first displayed sample, count}, or 0.
struct WaveWinParam {
    std::int16_t* first = nullptr;
    std::int32_t count = 0;
    // The start of the buffer the window lies in: its first sample holds the
    // frame's TDC value (the per-frame sequence stores it there).
    const std::int16_t* buffer = nullptr;
};
// Sample i of the window as it leaves the instrument (PC read, CSV export):
// where the window starts at the buffer's first sample, the TDC value there
// gives way to the next sample.
inline std::int16_t WaveWin_ExportSample(const std::int16_t* first, std::int32_t count, const std::int16_t* buffer,
                                        std::int32_t i)
{
    const std::int16_t* p = first + i;
    return p == buffer && i + 1 < count ? p[1] : *p;
}
inline std::int16_t WaveWin_ExportSample(const WaveWinParam& win, std::int32_t i)
{
    return WaveWin_ExportSample(win.first, win.count, win.buffer, i);
}
int GetCHSWaveWinParam(const ChsWave* set, WaveWinParam* out, int ch);
int GetWindowWaveParam(MultFrames* stack, WaveWinParam* out, int ch);
int GetWindowWaveParamFromDisp(WaveWinParam* out, int ch);
// From the stack drawn last: stopped, the stop-mode redraw's own stack holds
// the frame on the screen (a single frame is drawn only there); the display
// stack before anything was drawn.
int GetWindowWaveParamFromShown(WaveWinParam* out, int ch);
int GetWindowWaveParamFromAcq(WaveWinParam* out, int ch);
int GetWindowWaveParamFromAcqBak(WaveWinParam* out, int ch);
int GetWindowWaveParamFromAcqBak2(WaveWinParam* out, int ch, std::int32_t* outStart);

// What a reference save takes from the display and processing: the drawn
// frames' acquisition mode, the display's roll-ring copy and the displayed
// windows (YT and FFT).
struct RefWaveDispParam {
    std::int32_t acqMode = 0;
    std::array<std::int32_t, 7> scanRing{};
    std::int32_t dispHead = 0, dispLength = 0;    // HorizDispWin head / length
    std::int32_t validHead = 0, validLength = 0;  // HorizDispWin valid head / length
    std::int32_t fftDispStart = 0, fftDispLength = 0;
    std::int32_t fftDataStart = 0, fftDataLength = 0;
};
// The displayed and valid windows are the horizontal window of the frame in
// hand unless a test gave its own; the rest is zero.
RefWaveDispParam RefWave_GetDispParam();
void RefWave_SetDispParam(const RefWaveDispParam& p);  // tests

// Reference files "/param/sav/<name>" (header) and "<name>.dat" (samples).
// Save: 1 saved; 0 nothing to save or the files could not be written, in which
// case the files and the record are left as they were.
int SaveWaveDataToRefFile(RefWaveRecord* record, const char* name, int ch);
int ReadRefWaveFromFile(RefWaveRecord* record, const char* name);
int init_ref_wave(std::array<RefWaveRecord, 2>* records);
