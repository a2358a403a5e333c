// The software FPGA installed fresh and the firmware's FPGA module opened on
// it, for tests that drive the acquisition modules without the whole start-up.
// Call fpga_up() through ASSERT_NO_FATAL_FAILURE so a failed open ends SetUp.
#pragma once

#include <gtest/gtest.h>

#include "board/devices.h"
#include "board/sim_fpga.h"
#include "opt/fpga_event.h"

namespace testsupport {

inline void fpga_up()
{
    board::sim_fpga_reset();
    board::sim_fpga_install();
    ASSERT_EQ(open_fpga_device(), 0);
    e_fpga.shadow.fill(0);
    ASSERT_EQ(link_fpga_event(&e_fpga), 0);
}

inline void fpga_down()
{
    close_fpga_device();
    board::unregister_device("/dev/dso-fpga");
    board::sim_fpga_reset();
}

}  // namespace testsupport
