// The simulated board's acquisition: from the programmed clock divider, FIFO
// store mode, trigger counters and the trigger model's cycle it turns the
// channels' signals into one stored frame per cycle, in the four FIFO ports in
// the lane order of each sampling class, with the status "stored" bit of read
// register 13, the FIFO dot count (read 6), the TDC value (read 10) and the
// count after trigger (reads 20/21).
//
// The interleaved stores take a record in whole clock words, so the trigger
// falls at a phase of the clock that changes from frame to frame (a seeded
// uniform draw, the same sequence after every reset): the samples lie that
// much earlier against the trigger, and the TDC value reports the phase
// through a slightly bowed transfer (tdc_code).
//
// A frame is stored once the trigger model's clock has passed the end of its
// post-trigger part, so slow time bases take their real time. In step mode a
// frame is stored only after release_frame(), one per call.
//
// The sampling class is what the registers give: the divided clock when the
// FIFO is set to the divided-clock store; otherwise the over-frequency
// classes, told apart by the record span the trigger counters program (and
// the full-interleave class by an open maximum-rate path of register 64).
// Every class runs on the clock write register 1 bit 0 selects (125 or 100
// MHz): the interleaved classes take 2, 4 or 8 samples a clock period.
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
// With the FIFO set to peak detect (register 0 bits 8-9 = 2) the store runs on
// the divided clock as ever, but the ADC converts at the undivided clock and
// each pair of sample periods keeps the lowest and the highest conversion, the
// lowest first: a sine shows as its envelope and a pulse one clock wide is
// kept at any divider.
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
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "board/sim_fpga.h"
#include "board/sim_frontend.h"
#include "board/sim_trigger.h"

namespace board {

// Loops of the external sample RAM: the smaller and the larger one.
inline constexpr std::size_t kSmallRamLoops = 0x40000, kLargeRamLoops = 0x80000;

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
        double clockPhase = 0.0;  // the trigger's phase in the clock (interleaved stores)
    };
    // Restarts (FIFO clear strobes) since reset, frames stored since reset.
    std::uint64_t restarts() const;
    std::uint64_t frames_stored() const;
    // Stored frames, oldest first; the reads of the newest frame are counted up
    // to now.
    std::vector<FrameLog> frames(const SimFpga& fpga) const;
    void clear_log();

    // The TDC value (read 10) for a trigger at this phase (0..1) of the clock
    // period on the interleaved stores: 4..43, rising with the phase.
    static int tdc_code(double phase);
    // The offsets in ps (indexed by TDC value) that line this board's frames
    // up for a clock period, as its factory measures them: 0 at the lowest
    // value the TDC reports, each value's mean phase later by that much of
    // the period; values it never reports 0.
    static std::array<std::int32_t, 50> factory_tdc_offsets(double clockSeconds);
    // Restarts the sequence of trigger-to-clock phases (reset() starts it
    // from the board's own seed).
    void set_clock_phase_seed(std::uint64_t seed);

    // FpgaModel (chained after the trigger model).
    void on_write(SimFpga& fpga, unsigned reg, std::uint16_t value) override;
    void before_read(SimFpga& fpga, unsigned reg) override;
    double seconds_to_stored(SimFpga& fpga) override;

private:
    void maybe_store(SimFpga& fpga);
    // The end of the record after a trigger at `triggerTime`, its sampling
    // class and sample period, as the registers program them.
    double record_end(const SimFpga& fpga, double triggerTime, SimSampleClass& cls, double& ts);
    // Roll acquisition: the FIFO fills continuously at the divided sample
    // rate from the moment the scan switch opens or the FIFO is cleared.
    bool rolling(const SimFpga& fpga) const;
    void roll_fill(SimFpga& fpga);
    void store(SimFpga& fpga, double triggerTime, double end, SimSampleClass cls, double ts);
    void close_frame(const SimFpga& fpga);
    double next_clock_phase();  // with m_lock held
    // Points j = from .. from + n - 1 of a record at first + j * ts into out
    // (resized to n). A record made in pieces (from a multiple of 256) is the
    // record made at once: the same times and the same noise draws in order.
    void trace_points(const ChannelSnapshot& c, double first, double ts, int from, int n, std::vector<double>& out);
    void peak_points(const ChannelSnapshot& c, double first, double ts, double tick, int from, int n,
                     std::vector<double>& out);
    // trace_points, or peak_points when the FIFO is set to peak detect.
    void record_points(const SimFpga& fpga, const ChannelSnapshot& c, double first, double ts, int from, int n,
                       std::vector<double>& out);

    SimFrontEnd& m_frontEnd;
    SimTrigger& m_trigger;
    mutable std::mutex m_lock;
    // Written under m_lock; the register path reads it without the lock, so
    // that a read while a frame waits in the ports costs no lock.
    std::atomic<bool> m_stored{false};
    bool m_step = false;
    std::uint64_t m_releases = 0;
    std::uint64_t m_restarts = 0;
    std::uint64_t m_storedCount = 0;
    std::uint64_t m_rng = 0x9E3779B97F4A7C15ull;
    std::uint64_t m_phaseState = 0x2545F4914F6CDD1Dull;
    SimSampleClass m_lastFast = SimSampleClass::rate250;
    int m_recordSamples = 4064;
    std::vector<FrameLog> m_log;
    std::size_t m_ramLoops = kSmallRamLoops;
    std::size_t m_ramWrite = 0;  // loops written since power-on, wrapping
    std::array<std::vector<std::uint16_t>, 2> m_ramWords;
    void store_long(SimFpga& fpga, double end, SimSampleClass cls, double ts);
    bool m_rollOn = false;
    double m_rollTime = 0.0;  // time of the next roll sample
    bool m_open = false;  // the newest log entry is the frame in the ports
    std::array<std::vector<std::uint16_t>, 4> m_words;
    std::array<std::vector<double>, 2> m_points;
};

// The loops of the external sample RAM this board carries, as production
// describes it in the EEPROM image's hardware-version block: "[buf]" "3" is
// the larger RAM, anything else (a blank EEPROM too) the smaller one.
std::size_t sim_external_ram_loops(std::span<const std::uint8_t> eeprom);

SimAcquisition& sim_acquisition();
// Installs the trigger model (sim_trigger_install) with this model after it.
void sim_acquisition_install();

}  // namespace board
