/*
 * Draws one display pass, from the live settings down to the frame buffer. The display thread
 * enters through WDisp_ThreadPass, which refreshes the windows and the trace enables and then
 * calls the drawing slot of the linked record. Each window brings its background up to date,
 * restores the rows the previous trace covered, draws traces and icons, and copies the touched
 * rows out. Between passes the code keeps the last drawn rows of each window, the last format and
 * two change flags; setters raise the flags and a pass lowers them. link_disp_wave_event clears
 * the record, so it has to run before InitDispWaveEvent fills it.
 */
#include "opt/wave_disp_event.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/device_event.h"
#include "opt/horiz_position.h"
#include "opt/kernel_pause_disp.h"
#include "opt/mark.h"
#include "opt/mult_win.h"
#include "opt/Pass_Fail.h"
#include "opt/persist_table.h"
#include "opt/wave_color.h"
#include "opt/wave_grid.h"
#include "opt/wave_icon_ctrl.h"
#include "opt/wave_record.h"

DispWaveEvent e_wav_disp;
DispWindows g_dispWindows;

namespace {

// Null until link_disp_wave_event runs; rec() then falls back to e_wav_disp, while
// get_disp_wave_event_address ends the program.
DispWaveEvent* s_pDispWaveEvt = nullptr;
// Set by the key thread, taken by the display thread.
std::atomic<int> s_iDispChgFlag{1};
// 0 redraws from the background on every pass, 8 goes to Q_WaveInQ5_Infility, and other values are
// handed to Q_WaveInQ5.
std::atomic<int> m_iPersistType{0};
std::atomic<int> s_iPersistTypeChg{1};
// -1 equals no display format, so the first pass of window B or the single window rebuilds its
// background.
int iPrevWaveType = -1;
// Indexed by window kind, so the order of the entries has to follow the kind values in their last
// field. The first two fields are the first and last row.
constexpr std::array<WaveWinInfo, 3> kFullWaveWidth{{{20, 270, 0, 0}, {10, 260, 0, 1}, {5, 215, 0, 2}}};
// Rows the traces of each window covered on its previous pass; the next pass restores these from
// the background before it draws.
std::array<WaveWinInfo, 3> prevWaveWidth = kFullWaveWidth;
constexpr std::array<WaveWinInfo, 3> fullWaveWidth = kFullWaveWidth;

constexpr WaveWinInfo kStrip{0, 15, 0, WIN_KIND_ICON};
constexpr WaveWinInfo kWinA{20, 270, 0, WIN_KIND_A};
constexpr WaveWinInfo kWinB{10, 260, 0, WIN_KIND_B};
constexpr WaveWinInfo kSingle{5, 215, 0, WIN_KIND_SINGLE};

// A null item reads as 0, so an unfilled parameter block behaves as YT format in a single window.
int rdv(const DataItem* item)
{
    return item ? Dso_LoadWord(item->value) : 0;
}

DispWaveEvent& rec() { return s_pDispWaveEvt ? *s_pDispWaveEvt : e_wav_disp; }
const WaveDispParam& param() { return rec().param; }
int disp_format() { return rdv(param().dispFormat); }
bool multi_win() { return rdv(param().mulWin) != 0; }
int area_item0() { return param().waveArea ? Dso_LoadWord(param().waveArea->areaItem0.value) : 1; }

std::size_t kind_index(int kind) { return static_cast<std::size_t>(kind); }

}  // namespace

// The whole table is reset first: anything stored in it earlier is lost, and its setting pointers
// stay null until InitDispWaveEvent.
int link_disp_wave_event(DispWaveEvent* table)
{
    *table = DispWaveEvent{};
    table->showBackground = local_only_show_background;
    table->waveDisp = WDisp_WaveDisp;
    s_pDispWaveEvt = table;
    return 0;
}

DispWaveEvent* get_disp_wave_event_address()
{
    if (s_pDispWaveEvt == nullptr) {
        std::fprintf(stderr, "display module table was never linked\n");
        std::exit(EXIT_FAILURE);
    }
    return s_pDispWaveEvt;
}

void InitDispWaveEvent()
{
    rec().dispRequest = 0;
    rec().fbAddr = get_fb_addr();
    WDisp_InitWaveDispParam();
}

// Refreshes only the main pair, in place. The parameter block points at these objects, so the
// drawers see the new values without being set up again.
void WDisp_SyncWindowsFromHoriz(DispWindows* windows)
{
    const HorizDispWin& w = get_horiz_position_event_address()->win;
    WDisp_PublishWinPos(windows->mainDisp, {w.head, w.length});
    WDisp_PublishWinPos(windows->mainData, {w.validHead, w.validLength});
}

void WDisp_InitWaveDispParam()
{
    DsoSetup* setup = get_dso_address();
    WaveDispParam& p = rec().param;
    p.acqStoreDepth = &setup->acqStoreDepth;
    p.chEnable = {1, 1, 0};
    p.dispMode = &setup->dispMode;
    // Only acquisition mode 1 counts as peak here; any other mode starts as 0 and is drawn as dots
    // or vectors.
    const int peak = Dso_LoadWord(setup->acqMode.value) == 1 ? 1 : 0;
    p.acqModeMenu = peak;
    p.acqModeFrames = peak;
    p.acqScan = &setup->acqScan;
    p.dispFormat = &setup->dispFormat;
    p.mainDisp = &g_dispWindows.mainDisp;
    p.mainData = &g_dispWindows.mainData;
    p.fftDisp = &g_dispWindows.fftDisp;
    p.fftData = &g_dispWindows.fftData;
    p.winBDisp = &g_dispWindows.winBDisp;
    p.winBData = &g_dispWindows.winBData;
    p.mulWin = &setup->mulWin;
    p.waveArea = &setup->waveArea;
    p.word32 = 0;
    p.dispPersist = &setup->dispPersist;
    // The windows start as the whole frame; each display-thread pass takes the
    // horizontal module's (WDisp_ThreadPass).
    const int len = Dso_GetFrameLen(Dso_GetStoreDepthID());
    // Without a positive frame length the windows keep what they hold, at start-up the defaults of
    // their type.
    if (len > 0) {
        WDisp_PublishWinPos(g_dispWindows.mainDisp, {0, len});
        WDisp_PublishWinPos(g_dispWindows.mainData, {0, len});
        g_dispWindows.winBDisp = g_dispWindows.winBData = {0, len};
    }
    m_iPersistType = Dso_GetPersistType();
    s_iPersistTypeChg = 1;
    Color_ChColorCfg2(0, Dso_GetChColor());
}

WaveDispParam* WDisp_GetWaveDispParam() { return &rec().param; }

// The display pass sets the enables from the setup under the display mutex
// while key handlers read them outside it: each word is written and read whole.
namespace {
// Does not check the index: callers test for 0 to 2 first.
std::atomic_ref<std::intptr_t> ch_enable(int trace)
{
    return std::atomic_ref<std::intptr_t>(rec().param.chEnable[static_cast<std::size_t>(trace)]);
}
}  // namespace

void Disp_EnableCh(int trace)
{
    if (trace >= 0 && trace < 3) ch_enable(trace).store(1, std::memory_order_relaxed);
}
void Disp_CancelCh(int trace)
{
    if (trace >= 0 && trace < 3) ch_enable(trace).store(0, std::memory_order_relaxed);
}
// A trace number outside 0 to 2 reads as switched off.
int Disp_CheckCh(int trace)
{
    return (trace >= 0 && trace < 3) ? static_cast<int>(ch_enable(trace).load(std::memory_order_relaxed)) : 0;
}
int Wdisp_CheckIsMultiWin() { return multi_win() ? 1 : 0; }
// Makes the next pass restore the full rows of its windows instead of just those the last traces
// covered.
void WDisp_SetDispChgFlag() { s_iDispChgFlag = 1; }
int WDisp_CheckDispChgFlag() { return s_iDispChgFlag; }
void WDisp_ClrDispChgFlag() { s_iDispChgFlag = 0; }
void WDisp_SetPersistType(int type)
{
    // The type is stored before the flag, so a pass that sees the flag raised also sees the new
    // type.
    m_iPersistType = type;
    s_iPersistTypeChg = 1;
}
void WDisp_ResetPersistDisp() { Q_ResetPersistQ(); }

// Turns the rows a trace covers into heights above the centre row. Rows grow downwards, so the
// smallest row gives the high value: in the single window, rows 60 to 160 around centre 110 give
// high 50 and low -50.
void GetExtremeValFromDisp(int* high, int* low, int trace)
{
    WAVE_ASSERT(trace >= 0, "ch >= CH1");
    WAVE_ASSERT(trace < 3, "ch < 3");
    const int c = multi_win() ? 135 : 110;
    *high = c - g_chWaveWidth[trace].min;
    *low = c - g_chWaveWidth[trace].max;
}

// The persist type itself is kept; only its change flag is raised again.
void WDisp_ResetState()
{
    s_iDispChgFlag = 1;
    s_iPersistTypeChg = 1;
    iPrevWaveType = -1;
    prevWaveWidth = kFullWaveWidth;
    s_iPrevGridKind = s_iPrevGridBright = 0;
    WBuff_ForgetChunks();
}

// Rebuilds the background when the format, references, grid or marks changed, and returns what
// changed as bits: 0x01 format, 0x04 references, 0x08 grid, 0x20 marks. WBuff_SyncBkgndModify
// takes these to patch the display buffer. Window A returns before any flag is read, which leaves
// the changes pending for window B later in the same pass.
int WBuff_BkgndDispBufOpt(const DispFrames* frames, const WaveWinInfo* win)
{
    if (win->kind == WIN_KIND_A) return 0;
    const int refFlag = CheckRefChangeFlag();
    const int gridChanged = CheckGridChangeFlag();
    const int markFlag = CheckMarkChangeFlag();
    const int format = disp_format();
    if (format == iPrevWaveType && refFlag != 1 && gridChanged != 1 && !(markFlag == 1 && win->kind == WIN_KIND_B))
        return 0;
    WBuff_InitBkgndBuf(win->kind);
    const bool winBOrSingle = win->kind == WIN_KIND_B || win->kind == WIN_KIND_SINGLE;
    if (format == 0 || format == 2) {
        if (area_item0() == 1) {
            if (format == 0) draw_grid_yt_mode(win, 0);
            else if (winBOrSingle) draw_grid_fft_mode(win, 0);
        }
        // References go into the background, so restoring rows from it brings them back without
        // drawing them again.
        if (win->kind == WIN_KIND_SINGLE && frames) {
            WDisp_DispRef(frames->refA, win->kind);
            WDisp_DispRef(frames->refB, win->kind);
        }
    } else if (format == 1 && winBOrSingle) {
        draw_grid_xy_mode(win, 0);
    }
    int flags = 0;
    if (format != iPrevWaveType) {
        // Pixels of the old format can lie anywhere in the window, so all its rows are refilled
        // and not just the last trace's.
        WBuff_InitDispBufUseBkgndBuf(win, 1);
        iPrevWaveType = format;
        flags |= 0x01;
    }
    if (refFlag == 1) {
        flags |= 0x04;
        // Cleared once the references are in the background; from here on only bit 0x04 carries
        // the change.
        ClrRefChangeFlag();
    }
    if (gridChanged) flags |= 0x08;
    if (markFlag == 1 && win->kind == WIN_KIND_B && format == 0) {
        WBuff_DrawMarkPointOnBkgnd(win);
        flags |= 0x20;
    }
    return flags;
}

// Carries background changes into the display buffer pixel by pixel, so trace pixels already there
// survive. Without flags no pixel is touched.
void WBuff_SyncBkgndModify(int flags, const WaveWinInfo* win)
{
    int first = 9, last = 430;
    if (win->kind == WIN_KIND_A) first = 20, last = 270;
    else if (win->kind == WIN_KIND_B) first = 10, last = 260;
    // The single window asks for rows up to 430; the cut keeps the loops inside a buffer with
    // fewer rows.
    last = std::min(last, WaveArea_BufRows(WBuff_DispBuf()) - 1);
    const int len = WINC_AREA_XLEN;
    if (flags != 0) WBuff_NoteUntrackedWrite();
    // Marks are patched down to row 26 at most. Any non-zero background pixel there replaces what
    // the display buffer held.
    if ((flags & 0x20) && win->kind == WIN_KIND_B) {
        for (int y = first; y <= std::min(26, last); ++y) {
            const std::uint8_t* b = WaveArea_Row(WBuff_BkgndBuf(), y);
            std::uint8_t* d = WaveArea_Row(WBuff_TrackedDispBuf(), y);
            for (int x = 0; x < len; ++x)
                if (b[x] != 0) d[x] = b[x];
        }
    }
    if (flags & 0x04) {
        for (int y = first; y <= last; ++y) {
            const std::uint8_t* b = WaveArea_Row(WBuff_BkgndBuf(), y);
            std::uint8_t* d = WaveArea_Row(WBuff_TrackedDispBuf(), y);
            for (int x = 0; x < len; ++x) {
                // A new reference pixel fills only an empty one, so traces stay on top; a
                // reference pixel the background no longer has is erased.
                if (b[x] == ref_color && d[x] == 0) d[x] = ref_color;
                else if (b[x] != ref_color && d[x] == ref_color) d[x] = 0;
            }
        }
    }
    if (flags & 0x08) {
        const std::uint8_t g = Grid_Color(s_iCurrGridBright), gPrev = Grid_Color(s_iPrevGridBright);
        for (int y = first; y <= last; ++y) {
            const std::uint8_t* b = WaveArea_Row(WBuff_BkgndBuf(), y);
            std::uint8_t* d = WaveArea_Row(WBuff_TrackedDispBuf(), y);
            for (int x = 0; x < len; ++x) {
                if (b[x] == g) {
                    // The new grid replaces empty pixels and the old grid colour only, which
                    // leaves traces uncut.
                    if (d[x] == 0 || d[x] == gPrev) d[x] = g;
                } else if (d[x] == gPrev && b[x] != gPrev) {
                    // A pixel the background itself holds in the old grid colour
                    // (the border and references share one brightness's index) stays.
                    d[x] = 0;
                }
            }
        }
        // Updated after the rows are patched, because the loop above finds old grid pixels by the
        // previous brightness.
        s_iPrevGridKind = s_iCurrGridKind;
        s_iPrevGridBright = s_iCurrGridBright;
    }
}

namespace {

// The icon strip of the two-window view holds no traces, and all its rows are copied out on every
// pass.
void strip_pass(std::uint8_t* fb)
{
    init_fb_addr(fb, WIN_KIND_ICON);
    WBuff_RecoverPrevIconSpace(WIN_KIND_ICON);
    WBuff_DrawMarkPointOnBkgnd(&kStrip);
    WBuff_WaveIconOpt(param().waveArea, 0, WIN_KIND_ICON);
    WBuff_DrawWaveAreaFrame(WIN_KIND_ICON);
    mov_to_fb_run_yt(&kStrip);
}

void window_pass(std::uint8_t* fb, const DispFrames* frames, const WaveWinInfo& win)
{
    const std::size_t k = kind_index(win.kind);
    // Set by a shown reference or, further down, by a mark point. It rules out the chunk pass and
    // is handed to the buffer refills.
    int b = (frames && (frames->refA || frames->refB)) ? 1 : 0;
    init_fb_addr(fb, win.kind);
    // Starts as the full window because only WDisp_YTWave brackets its drawing with the width
    // calls; XY and FFT drawing in window B or the single window goes without them.
    s_dispWaveWidth = {kFullWaveWidth[k].head, kFullWaveWidth[k].tail, 0};
    const int flags = WBuff_BkgndDispBufOpt(frames, &win);
    WBuff_MarkDrawnIcons(win.kind);  // their save-unders go back
    WBuff_RecoverPrevIconSpace(win.kind);
    WBuff_SyncBkgndModify(flags, &win);
    if (CheckHaveMarkPoint()) b = 1;
    // A plain pass of the single window or of window B restores and copies
    // only the chunks of its rows that can have changed; every other pass
    // forgets them.
    const bool chunks = WBuff_ChunkPassBegin(win.kind, (win.kind == WIN_KIND_SINGLE || win.kind == WIN_KIND_B) &&
                                                           flags == 0 && s_iDispChgFlag == 0 && s_iPersistTypeChg == 0 &&
                                                           m_iPersistType == 0 && b == 0 && disp_format() == 0);
    if (s_iDispChgFlag) {
        prevWaveWidth[k] = kFullWaveWidth[k];
        // Window A leaves the flag up, since window B is drawn after it and needs the full restore
        // too.
        if (win.kind == WIN_KIND_B || win.kind == WIN_KIND_SINGLE) s_iDispChgFlag = 0;
    }
    const int format = disp_format();
    if (format == 1 || format == 2) prevWaveWidth[k] = kFullWaveWidth[k];
    // In a persist mode this is the only refill this function makes, so earlier traces stay in the
    // buffer; type 0 refills on every pass below.
    if (s_iPersistTypeChg == 1) {
        WBuff_InitDispBufUseBkgndBuf(&prevWaveWidth[k], b);
        s_iPersistTypeChg = 0;
    }
    if (m_iPersistType == 0) {
        // Wipes the previous trace and has to come before anything is drawn.
        if (chunks) WBuff_ChunkRefill(&prevWaveWidth[k]);
        else WBuff_InitDispBufUseBkgndBuf(&prevWaveWidth[k], b);
        WDisp_GetYtDotDispPos(&g_dispWavePosD, param().mainDisp);
        DrawPassFail(&g_dispWavePosD);
        WDisp_DispCurrWave(frames, &param(), win.kind);
        if (chunks) WBuff_ChunkTracesDone();
        DrawPassFailMsg();
        DrawWaveRecordMsg();
        WBuff_WaveIconOpt(param().waveArea, 0, win.kind);
        WBuff_MarkDrawnIcons(win.kind);
        WaveWinInfo band{0, 0, 0, win.kind};
        // The band is worked out from the old and the new rows together. If the trace moves from
        // rows 60-120 to 90-150, rows 60-89 were just restored and need copying as much as the
        // newly drawn ones.
        WDisp_CalcYtModifyWidth(&band, &prevWaveWidth[k], &s_dispWaveWidth);
        WBuff_IconWidenBand(&band);
        WBuff_DrawWaveAreaFrame(win.kind);
        if (chunks) WBuff_ChunkCopyToFb(&band);
        else mov_to_fb_run_yt(&band);
        // Stored after the band is worked out, which still needed the previous rows.
        prevWaveWidth[k].head = s_dispWaveWidth.min;
        prevWaveWidth[k].tail = s_dispWaveWidth.max;
        return;
    }
    WDisp_GetYtDotDispPos(&g_dispWavePosD, param().mainDisp);
    if (m_iPersistType == 8) {
        DrawPassFail(&g_dispWavePosD);
        Q_WaveInQ5_Infility(frames, &param(), win.kind);
        DrawPassFailMsg();
        DrawWaveRecordMsg();
    } else {
        Q_WaveInQ5(frames, &param(), m_iPersistType, b, win.kind);
    }
    WBuff_WaveIconOpt(param().waveArea, 0, win.kind);
    // Persist drawing keeps no band, so every row of the window is copied.
    mov_to_fb_run_yt(&fullWaveWidth[k]);
}

}  // namespace

void WDisp_WaveDisp(const DispFrames* frames)
{
    std::uint8_t* fb = rec().fbAddr;
    if (multi_win()) {
        // Runs first because the map of window B is built from the windows passed here.
        Mult_MinorWinDataPos(&g_dispWindows);
        strip_pass(fb);
        window_pass(fb, frames, kWinA);
        window_pass(fb, frames, kWinB);
    } else {
        window_pass(fb, frames, kSingle);
    }
}

// A null dispStack leaves the stack null, which frames_used counts as no frames. The windows and
// enables are refreshed before the call because the drawers read them through the parameter block.
void WDisp_ThreadPass(MultFrames** dispStack)
{
    const WaveCable* cable = get_wave_cable_address();
    const DispFrames frames{dispStack ? *dispStack : nullptr, cable->shownRefA, cable->shownRefB};
    WDisp_SyncWindowsFromHoriz(&g_dispWindows);
    Disp_SyncChOnOff();
    rec().waveDisp(&frames);
}

void local_only_show_background()
{
    // The buffers are rewritten as a whole below, so chunk records of earlier passes no longer
    // describe them.
    WBuff_ForgetChunks();
    std::uint8_t* fb = rec().fbAddr;
    auto window = [&](const WaveWinInfo& win) {
        init_fb_addr(fb, win.kind);
        WBuff_InitCurrGridBright();
        WBuff_InitBkgndBuf(win.kind);
        const int format = disp_format();
        if (format == 0) draw_grid_yt_mode(&win, 0);
        else if (format == 2) draw_grid_fft_mode(&win, 0);
        else if (win.kind != WIN_KIND_A) draw_grid_xy_mode(&win, 0);
        WBuff_InitDispBufBkgndBufToWaveBuf(&win, 1);
        mov_to_fb_run_yt(&win);
    };
    if (multi_win()) {
        init_fb_addr(fb, WIN_KIND_ICON);
        WBuff_InitBkgndBuf(WIN_KIND_ICON);
        mov_to_fb_run_yt(&kStrip);
        window(kWinA);
        window(kWinB);
    } else {
        window(kSingle);
    }
}
