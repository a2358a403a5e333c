// The start of a test that takes frames from the simulated board without the
// whole start-up: the FPGA and the board's acquisition installed with its
// clock in the test's hand (at 1 s), the acquisition tables over `setup` and
// the front end programmed. Call through ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include "board/sim_acquisition.h"
#include "board/sim_trigger.h"
#include "opt/kernel_wiring.h"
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

}  // namespace testsupport
