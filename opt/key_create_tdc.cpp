/*
 * Runs the panel dialogue that measures a TDC table and writes it. Key_CreateNewTdc stops the
 * system, waits for an answer, checks the set-up, and takes the acquisition thread's place while
 * measure feeds CH1 frames to the calculation. The thread's handle lives in the shared thread
 * record, so it must be joined before frames are acquired here and started again afterwards.
 * Success, refusal and abandonment all close the text window and set the system running.
 */
#include "opt/key_create_tdc.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "disp/msg_disp.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/horiz_position.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_flags.h"
#include "opt/key_event.h"
#include "opt/key_trig.h"
#include "opt/mult_win.h"
#include "opt/process.h"
#include "opt/pthread_event.h"
#include "opt/tdc.h"
#include "opt/wave_icon_ctrl.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKeyPollUs = 500;
constexpr int kSetupErrorShowUs = 3000000;
constexpr int kSettleUs = 1000000;

int read_key() { return get_dev_event_address()->get_key(); }

// A thread cannot join itself, so the join and restart code asks this first. Zero means an empty
// handle and matches no caller.
bool caller_is(pthread_t thread) { return thread != 0 && pthread_equal(thread, pthread_self()) != 0; }

// Stops the thread and joins it within the limit; the handle is cleared once
// joined. False while it is still running (it stays asked to stop).
bool stop_thread(pthread_t& handle)
{
    const pthread_t thread = Pth_LoadHandle(handle);
    if (thread == 0 || caller_is(thread)) return true;
    // Only ETIMEDOUT counts as still running; after any other result the handle is cleared.
    if (Pth_StopAndJoin(thread, TDC_JOIN_LIMIT_MS) == ETIMEDOUT) {
        std::fprintf(stderr, "acquisition thread did not stop in time\n");
        return false;
    }
    Pth_StoreHandle(handle, 0);
    return true;
}

// Created again only once the old thread has ended: two acquisition threads
// would share one FPGA.
void restart_thread(pthread_t& handle)
{
    if (caller_is(Pth_LoadHandle(handle))) return;
    bool stopped = stop_thread(handle);
    // With the first attempt this makes at most five joins of 3000 ms, so the key thread can be
    // held here for 15 seconds.
    for (int i = 0; i < TDC_RESTART_JOINS && !stopped; ++i) stopped = stop_thread(handle);
    if (!stopped) {
        std::fprintf(stderr, "acquisition thread still running: not started again\n");
        return;
    }
    Pth_StoreHandle(handle, CreatPthread(pth_auto_acq));
}

// Each return after StopSys passes through here, so the instrument is not left stopped behind a
// text window.
void end_in_run()
{
    TurnOffTextWindow();
    RunSys();
}

// The first window's answer: 1 go on (F1), 0 quit (F0, the time limit or a
// stopping firmware). F3 deletes the marker file and keeps waiting.
int wait_for_start()
{
    // The steady clock keeps the limit right even if the time of day is set meanwhile.
    const auto deadline = Clock::now() + std::chrono::milliseconds(TDC_KEY_WAIT_LIMIT_MS);
    while (Clock::now() < deadline && !Pth_StopRequested()) {
        const int key = read_key();
        if (key == KEY_F0) return 0;
        if (key == KEY_F1) return 1;
        if (key == KEY_F3) Process_Run({"rm", TDC_ENABLE_MARKER});
        USleep(kKeyPollUs);
    }
    return 0;
}

// Frames until the calculation has enough; false when F0, the time limit or a
// stopping firmware ended it first.
bool measure()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(TDC_MEASURE_LIMIT_MS);
    // Completion is tested before F0 and the time limit, so a calculation that has just finished
    // counts as a success.
    while (CheckCaluNewTdcIsOk() == 0) {
        if (read_key() == KEY_F0 || Pth_StopRequested() || Clock::now() >= deadline) return false;
        EnableAutoAcq();
        // The frame is used before ClrAcqModelMultRam runs; a pass without a frame sleeps 500
        // microseconds instead of spinning.
        if (DoAutoAcq() != 0) {
            WaveWinParam w;
            if (GetWindowWaveParamFromAcq(&w, 0) != 0 && w.first != nullptr && w.count > 0)
                CalculateNewTdc(w.first, w.count, get_horiz_position_event_address()->tdc);
            ClrAcqModelMultRam();
        } else {
            USleep(kKeyPollUs);
        }
    }
    return true;
}

}  // namespace

void EnterCreateTdc()
{
    if (Tdc_CheckTdcEnable() == 0) return;
    CancleMsg5sPthread();
    CancleSlopeTrigCursor5sPthread();
    CancleSlopeTrigLine5sPthread();
    SetToSingleWin();
    Key_CreateNewTdc();
}

void FlushTdcWin(int clock)
{
    std::array<char, 48> title{};
    std::snprintf(title.data(), title.size(), "Creating TDC Setup(%s)\n", clock == 1 ? "1G-Sps" : "800M-Sps");
    Show_SelfDefineText(title.data(), "Push KEY_F0 quit\nPush KEY_F1 continue\nPush KEY_F3 to delete tdc.new\n");
}

int CheckCreateTdcSetup(int* kind)
{
    if (Dso_GetWindowTBID() != 1 || !CheckChWaveShow(0) || CheckChWaveShow(1) || GetTrigSrc() != 0) return 0;
    Fpga_GetEdgeTrigFreq();
    if (Fpga_CheckSignTrigFlag() == 0) return 0;
    int k = -1;
    switch (Dso_GetTrigType()) {
    case TRIG_TYPE_EDGE: k = 0; break;
    case TRIG_TYPE_PULSE: k = 1; break;
    case TRIG_TYPE_SLOPE: k = 2; break;
    case TRIG_TYPE_OVERTIME: k = 3; break;
    default: return 0;
    }
    // Written only when every check has passed, so after a 0 the caller's variable is unchanged.
    if (kind != nullptr) *kind = k;
    return 1;
}

int Key_CreateNewTdc()
{
    if (Tdc_CheckTdcEnable() == 0) return 0;
    StopSys();
    const int clock = CheckFpgaIs125MSps() ? 1 : 0;
    FlushTdcWin(clock);
    ResetAutoAcqDisp();
    if (wait_for_start() == 0) {
        end_in_run();
        return 0;
    }
    int kind = 0;
    if (CheckCreateTdcSetup(&kind) == 0) {
        Show_SelfDefineText("TDC Setup Error!", "force quit!!!");
        USleep(kSetupErrorShowUs);
        end_in_run();
        return 0;
    }
    ResetAutoAcqDisp();
    Show_SelfDefineText(clock == 1 ? "Creating TDC(1GSps)" : "Creating TDC(800MSps)", "Push KEY_F0 to force quit!!!");
    PthRecord& pth = *Pth_GetRecord();
    // On a timeout nothing is measured, since two threads would then drive the FPGA.
    // restart_thread tries the join again and creates a new thread only if the old one has ended.
    if (!stop_thread(pth.acqThread)) {
        restart_thread(pth.acqThread);
        end_in_run();
        return 0;
    }
    // StopSys above halted acquisition; measure needs it going again, with a second to settle
    // before the first frame.
    ContinueSysAcq();
    USleep(kSettleUs);
    Init_CalculateNewTdc(kind, clock);
    Tdc_SyncTdcTable();
    // The flag brackets the measurement and is cleared below on both outcomes.
    Tdc_SetCreateTdcFlag();
    int written = 0;
    if (measure()) {
        // CreateNewTdc reports success as 0, which is turned into the 1 this function returns.
        written = CreateNewTdc(kind, clock, Dso_GetTimeBaseIs248() ? 20 : 25) == 0 ? 1 : 0;
    } else {
        // An abandoned measurement writes nothing: the old table stays in use.
        Tdc_CancelNewTdc();
    }
    Tdc_ClrCreateTdcFlag();
    Tdc_SyncTdcTable();
    restart_thread(pth.acqThread);
    end_in_run();
    return written;
}
