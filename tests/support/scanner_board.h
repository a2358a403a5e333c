// The simulated board as the firmware's key scanner reads it: board started,
// FPGA back at power-on, the device layer linked and the FPGA open. The caller
// opens the key device itself, after setting any test clock of the debounce.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/sim_board.h"
#include "board/sim_fpga.h"
#include "opt/device_event.h"

namespace testsupport {

inline ::testing::AssertionResult start_scanner_board()
{
    std::string error;
    if (!board::sim_board_start(&error)) return ::testing::AssertionFailure() << error;
    board::sim_fpga_reset();
    link_dev_event(&e_dev);
    if (e_dev.fpga.open_fpga_device() != 0) return ::testing::AssertionFailure() << "the FPGA did not open";
    return ::testing::AssertionSuccess();
}

inline void stop_scanner_board()
{
    close_fpga_device();
    board::sim_board_stop();
}

}  // namespace testsupport
