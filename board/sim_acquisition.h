// The simulated board's acquisition: from the programmed clock divider, FIFO
// store mode, trigger counters and the trigger model's cycle it turns the
// channels' signals into one stored frame per cycle, in the four FIFO ports in
// the lane order of each sampling class, with the status "stored" bit of read
// register 13, the FIFO dot count (read 6), the TDC value (read 10) and the
// count after trigger (reads 20/21).
//
// A frame is stored once the trigger model's clock has passed the end of its
// post-trigger part, so slow time bases take their real time. In step mode a
// frame is stored only after release_frame(), one per call.
//
// The sampling class is what the registers give: the divided clock when the
// FIFO is set to the divided-clock store; otherwise the over-frequency
// classes, told apart by the record span the trigger counters program (and
// the full-interleave class by an open maximum-rate path of register 64).
//
// With a long store programmed (register 0 bits 13-14 not 0) a frame also
// goes to the external sample RAM: its loops before the newest 2046 (and for
// the pipeline's overlap of 7 loops on the over-frequency store, 6 on the
// undivided clock, 2 at half of it, 1 below, also the first of those) are
// written at the RAM's wrapping write position, whose count read 65/66
// report; read ports 18 and 17 give the RAM back from the read address of
// write registers 67/68. The internal FIFO holds the newest 2046 loops. The
// record spans what the pre-trigger and acquisition counters program. The
// RAM layout: on the divided clock at 250 MSa/s-class stores one word of
// two samples a loop per channel (port 18 CH1, 17 CH2, one ADC lane each);
// at 250 MSa/s the two interleaved lanes of each channel the same way; on
// the 500 MSa/s-class store (bits 13-14 = 2) one channel (CH2 when write
// register 1 bit 4 says so) over both ports, four samples a loop.
//
// With write register 1 bit 5 set (equivalent-time sampling) the sample
// clock runs free of the trigger: each frame's trigger falls somewhere
// between two clocks, drawn from a seeded sequence (so a run repeats), the
// record keeps its place to that clock's edge, and the TDC (read 10) reports where the
// trigger fell in 50 steps of the clock period (8 ns at 125 MSa/s, else
// 10 ns). Without it the samples keep a fixed place to the trigger.
//
// With the scan switch open (write register 0 bit 7) no frames are stored:
// the FIFO fills continuously with the divided-clock samples, the dot count
// (read 6) says how many loops wait, and at most the internal FIFO's 2046
// loops are kept (later samples are lost until the firmware reads). The long
// store of 250 MSa/s or less (register 0 bits 13-14 = 1) streams two samples
// a word on one port per channel; the short store and the 500 MSa/s long
// store stream four a loop over two ports, as the divided-clock frames do.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "board/sim_fpga.h"
#include "board/sim_frontend.h"
#include "board/sim_trigger.h"

namespace board {

enum class SimSampleClass : std::uint8_t { divided, rate250, rate500, full1g };

class SimAcquisition final : public FpgaModel {
public:
    SimAcquisition(SimFrontEnd& frontEnd, SimTrigger& trigger);

    void reset();
    void set_step_mode(bool on);
    void release_frame();
    // Samples per channel of a frame (4064: the short store's 4000 points and the
    // 64 read beyond). Longer records stand in for the large stores.
    void set_record_samples(int samples);
    // Restarts the sequence of trigger-to-clock offsets of the free-running
    // clock (reset() starts it from the board's own seed).
    void set_clock_phase_seed(std::uint64_t seed);
    // Loops of the external sample RAM (0x40000, or 0x80000 on the boards
    // with the larger RAM).
    void set_external_ram_loops(std::size_t loops);

    // One frame between two restarts.
    struct FrameLog {
        SimSampleClass sampleClass = SimSampleClass::divided;
        std::size_t loops = 0;                 // words filled per port
        std::array<std::size_t, 4> reads{};   // words taken from each port
        double triggerTime = 0.0;
        double samplePeriod = 0.0;
    };
    // Restarts (FIFO clear strobes) since reset, frames stored since reset.
    std::uint64_t restarts() const;
    std::uint64_t frames_stored() const;
    // Stored frames, oldest first; the reads of the newest frame are counted up
    // to now.
    std::vector<FrameLog> frames(const SimFpga& fpga) const;
    void clear_log();

    // FpgaModel (chained after the trigger model).
    void on_write(SimFpga& fpga, unsigned reg, std::uint16_t value) override;
    void before_read(SimFpga& fpga, unsigned reg) override;

private:
    void maybe_store(SimFpga& fpga);
    // Roll acquisition: the FIFO fills continuously at the divided sample
    // rate from the moment the scan switch opens or the FIFO is cleared.
    bool rolling(const SimFpga& fpga) const;
    void roll_fill(SimFpga& fpga);
    void store(SimFpga& fpga, double triggerTime, double end, SimSampleClass cls, double ts);
    void close_frame(const SimFpga& fpga);
    void trace_points(const ChannelSnapshot& c, double first, double ts, int n, std::vector<double>& out);

    SimFrontEnd& m_frontEnd;
    SimTrigger& m_trigger;
    mutable std::mutex m_lock;
    bool m_stored = false;
    bool m_step = false;
    std::uint64_t m_releases = 0;
    std::uint64_t m_restarts = 0;
    std::uint64_t m_storedCount = 0;
    std::uint64_t m_rng = 0x9E3779B97F4A7C15ull;
    std::uint64_t m_phaseState = kPhaseSeed;
    static constexpr std::uint64_t kPhaseSeed = 0x5DEECE66Dull;
    // Where the next frame's trigger falls within the clock, 0 <= u < 1.
    double next_clock_phase();
    SimSampleClass m_lastFast = SimSampleClass::rate250;
    int m_recordSamples = 4064;
    std::vector<FrameLog> m_log;
    std::size_t m_ramLoops = 0x40000;
    std::size_t m_ramWrite = 0;  // loops written since power-on, wrapping
    std::array<std::vector<std::uint16_t>, 2> m_ramWords;
    void store_long(SimFpga& fpga, double end, SimSampleClass cls, double ts);
    bool m_rollOn = false;
    double m_rollTime = 0.0;  // time of the next roll sample
    bool m_open = false;  // the newest log entry is the frame in the ports
    std::array<std::vector<std::uint16_t>, 4> m_words;
    std::array<std::vector<double>, 2> m_points;
};

SimAcquisition& sim_acquisition();
// Installs the trigger model (sim_trigger_install) with this model after it.
void sim_acquisition_install();

}  // namespace board
