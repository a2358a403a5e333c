// The software FPGA installed fresh and the firmware's FPGA module opened on
// it, for tests that drive the acquisition modules without the whole start-up.
// Call fpga_up() through ASSERT_NO_FATAL_FAILURE so a failed open ends SetUp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

// Every one of the four FIFO ports filled with `loops` words, word i of port
// p holding code(p, i, 0) low and code(p, i, 1) high; the FIFO dot count
// says as much.
inline void fill_fifo_ports(board::SimFpga& fpga, int loops, std::uint8_t (*code)(int port, int word, int high))
{
    for (int p = 0; p < 4; ++p) {
        std::vector<std::uint16_t> w(static_cast<std::size_t>(loops));
        for (int i = 0; i < loops; ++i)
            w[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(code(p, i, 0) | (code(p, i, 1) << 8));
        fpga.fifo_push(static_cast<unsigned>(p), w);
    }
    fpga.set_read_register(FPGA_RD_FIFO_DOT_CNT, static_cast<std::uint16_t>(loops));
}

inline void fpga_down()
{
    close_fpga_device();
    board::unregister_device("/dev/dso-fpga");
    board::sim_fpga_reset();
}

}  // namespace testsupport
