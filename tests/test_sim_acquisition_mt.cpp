// The acquisition model behind the trigger serves the status, TDC, count and
// FIFO port reads of one thread while another clears the FIFO and moves the
// clock: every clear lets exactly one new frame be stored, and a frame stored
// is not stored again by the reads that follow it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"
#include "support/readers_beside.h"

namespace {

constexpr unsigned kStatus = 13, kTdc = 10, kFifoCount = 6, kStrobe = 45;
constexpr std::uint16_t kStored = 0x01;
// A frame is due this long after a clear: the auto sweep's 40 ms and the
// record's 10 us after it, with room to spare.
constexpr double kFrameDue = 0.1;

class SimAcquisitionThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        board::sim_fpga_reset();
        board::sim_acquisition_install();
        trig.use_manual_time(true);
        trig.set_time(0.0);
        fpga.write(0, 0);  // the divided-clock store
        fpga.write(2, 3);  // divider 4: 40 ns samples
        fpga.write(13, 1000);  // 10 us before the trigger point
        fpga.write(19, 1000);  // and 10 us after it
        fpga.write(46, 1);     // auto sweep
        clear_fifo();
    }
    void TearDown() override
    {
        trig.set_next(nullptr);
        board::sim_fpga_reset();
    }
    void clear_fifo()
    {
        fpga.write(kStrobe, 2);
        fpga.write(kStrobe, 0);
    }
    bool stored() { return (fpga.read(kStatus) & kStored) != 0; }

    board::SimFpga& fpga = board::sim_fpga();
    board::SimTrigger& trig = board::sim_trigger();
    board::SimAcquisition& acq = board::sim_acquisition();
};

TEST_F(SimAcquisitionThreads, EachClearLetsOneFrameBeStoredWhileAnotherThreadReads)
{
    double t = 0.0;
    const auto reader = [&] {
        std::array<std::uint16_t, 16> words{};
        fpga.read(kStatus);
        fpga.read_block(0, words.data(), words.size());
        fpga.read(kTdc);
        fpga.read(kFifoCount);
        return true;
    };
    testsupport::write_beside_reader(
        300,
        [&](int) {
            t += kFrameDue;
            trig.set_time(t);
            clear_fifo();
        },
        reader);

    // Alone again: a clear drops the frame, the next one is stored once its
    // time has come, and reads after it leave it as it is.
    t += kFrameDue;
    trig.set_time(t);
    clear_fifo();
    EXPECT_FALSE(stored()) << "a frame survived the clear";
    const std::uint64_t before = acq.frames_stored();
    trig.set_time(t + kFrameDue);
    EXPECT_TRUE(stored());
    EXPECT_EQ(acq.frames_stored(), before + 1);
    EXPECT_EQ(fpga.fifo_size(0), 1016u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(stored());
        fpga.read(kTdc);
    }
    EXPECT_EQ(acq.frames_stored(), before + 1) << "a stored frame was stored again";
    EXPECT_EQ(fpga.fifo_size(0), 1016u);
}

}  // namespace
