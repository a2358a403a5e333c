// The trigger model serves the key thread's register writes and the
// acquisition thread's status and counter reads at the same time.
#include <gtest/gtest.h>

#include "board/sim_fpga.h"
#include "board/sim_frontend.h"
#include "board/sim_trigger.h"
#include "support/readers_beside.h"

namespace {

TEST(SimTriggerThreads, WritesAndReadsFromTwoThreads)
{
    board::sim_fpga_reset();
    board::sim_trigger_install();
    board::SimFpga& fpga = board::sim_fpga();
    fpga.write(64, 0x0086);       // CH1 DC
    fpga.write(65, 0x0200 | 12);  // CH1 gain
    fpga.write(36, 29520);
    fpga.write(65, 0x0008);       // CH1 source, DC trigger coupling
    fpga.write(24, 19200);
    fpga.write(34, 0x4000);
    fpga.write(43, 0xC380);       // 50000 ticks: 0.5 ms gate
    fpga.write(44, 0);
    fpga.write(45, 1);
    fpga.write(45, 0);

    // What it reads is checked after: under ThreadSanitizer the reads
    // themselves are the test.
    const auto reader = [&] {
        fpga.read(13);
        fpga.read(4);
        fpga.read(5);
        fpga.read(8);
        return true;
    };
    testsupport::write_beside_reader(
        500,
        [&](int i) {
            fpga.write(0, static_cast<std::uint16_t>(i % 5 == 0 ? 5 : (i & 0x08)));
            fpga.write(24, static_cast<std::uint16_t>(19200 + (i % 7) * 58));
            fpga.write(45, static_cast<std::uint16_t>(1 + (i & 1)));
            fpga.write(45, 0);
            fpga.write(46, static_cast<std::uint16_t>(i & 3));
            board::SignalSource s = fpga.signal(0);
            s.frequency_hz = 1000.0 + i;
            fpga.set_signal(0, s);
        },
        reader);
    // Still answering: the status holds exactly one trigger state.
    const std::uint16_t status = fpga.read(13);
    const int states = ((status & 0x04) != 0) + ((status & 0x08) != 0) + ((status & 0x10) != 0);
    EXPECT_EQ(states, 1);
    board::sim_fpga_reset();
}

}  // namespace
