// The start of a test that takes frames from the simulated board without the
// whole start-up: the FPGA and the board's acquisition installed with its
// clock in the test's hand, the acquisition tables over `setup` and the front
// end programmed; acq_board_up for single reads at 1 s (each read's settings
// through acq_board_settle, its frame through acq_board_store_frame),
// auto_acq_up for the auto acquisition from 0 s, frame by frame through
// acquire_one; sync_board_up for tests that drive the board's arming and
// readout themselves. Call the up functions through ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include "board/sim_acquisition.h"
#include "board/sim_trigger.h"
#include "opt/horiz_position.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_wiring.h"
#include "opt/mem_manage.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/acq_tables.h"
#include "support/sim_fpga_fixture.h"

namespace testsupport {

inline void acq_board_up(DsoSetup& setup)
{
    ASSERT_NO_FATAL_FAILURE(fpga_up());
    board::sim_acquisition_install();
    board::sim_trigger().use_manual_time(true);
    board::sim_trigger().set_time(1.0);
    acq_tables_up(setup);
    InitAcqWaveEvent();
    InitHardWareIo(0, 0);
    Kernel_InitCalculationManageParam(0, 0);
    Kernel_ApplyChVoltBase(0);
    Kernel_ApplyChVoltBase(1);
}

inline void acq_board_down()
{
    board::sim_trigger().use_manual_time(false);
    fpga_down();
}

// Record length id `depth` at time base `tb` (both windows) with the channels
// shown programmed, as a settings change does.
inline void acq_board_settle(DsoSetup& setup, int depth, int tb, bool ch1, bool ch2)
{
    setup.acqStoreDepth.value = depth;
    setup.horizTb.value = tb;
    setup.horizWinTb.value = tb;
    setup.ch[0].disp.value = ch1 ? 1 : 0;
    setup.ch[1].disp.value = ch2 ? 1 : 0;
    Store_Init();
    Init_MemoryManage();
    RunSyncAcqParam();
}

// The FIFO cleared, then the board's clock moved on 50 ms at a time until the
// FPGA has stored a frame: 1 then, 0 after 10 s of board time.
inline int acq_board_store_frame()
{
    e_fpga.Fpga_ClrFifo();
    int stored = 0;
    for (int i = 0; i < 200 && !stored; ++i) {
        board::sim_trigger().set_time(board::sim_trigger().now() + 0.05);
        e_fpga.ReadFpgaStoreSign(&stored);
    }
    return stored;
}

// The acquisition's own tables and parameters set up and the auto
// acquisition switched on, as the acquisition thread starts them.
inline void auto_acq_start()
{
    InitAcqWaveEvent();
    InitSyncEvent();
    InitHorizPositionEvent();
    Acq_InitAcqParam();
    RunSyncAcqParam();
    EnableAutoAcq();
}

inline void auto_acq_up(DsoSetup& setup)
{
    ASSERT_NO_FATAL_FAILURE(fpga_up());
    board::sim_acquisition_install();
    board::sim_trigger().use_manual_time(true);
    acq_tables_up(setup);
    Kernel_ResetFlags();
    InitHardWareIo(0, 0);
    Kernel_InitCalculationManageParam(0, 0);
    Kernel_ApplyChVoltBase(0);
    Kernel_ApplyChVoltBase(1);
    auto_acq_start();
}

// The board's acquisition over `setup` with its clock in the test's hand and
// the trigger point at the record's centre, CH1 and CH2 shown as asked, the
// acquisition and sync modules initialised: for tests that arm the board and
// read its frames themselves. Undone by sync_board_down.
inline void sync_board_up(DsoSetup& setup, bool ch1, bool ch2)
{
    ASSERT_NO_FATAL_FAILURE(fpga_up());
    board::sim_acquisition_install();
    board::sim_trigger().use_manual_time(true);
    acq_tables_up(setup);
    setup.ch[0].disp.value = ch1 ? 1 : 0;
    setup.ch[1].disp.value = ch2 ? 1 : 0;
    Dso_SetHorizTrigtime(0);
    InitAcqWaveEvent();
    InitSyncEvent();
}

inline void sync_board_down()
{
    board::sim_trigger().set_next(nullptr);
    fpga_down();
}

// Moves the board's clock on from `now` in 2 ms steps until an auto
// acquisition step pushes a frame: true then, false after 0.8 s of board time
// (the trigger model arms after the pre-trigger count).
inline bool acquire_one(double& now)
{
    for (int i = 0; i < 400; ++i) {
        now += 0.002;
        board::sim_trigger().set_time(now);
        if (DoAutoAcq() == 1) return true;
    }
    return false;
}

}  // namespace testsupport
