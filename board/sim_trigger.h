// The simulated board's trigger: the comparator on the selected source, the
// trigger engines (edge, pulse width, slope, over-time, and a sync separator
// for video that locks on the board's video signals: every line, one line,
// odd, even or all fields), hold-off, auto
// sweep and force, the status bits of read register 13 and the trigger
// frequency counters of read registers 4/5, 8/9 and 11/12. Everything follows
// from the write registers; it hooks into the software FPGA as its model.
//
// Time is the model's own clock: real time since the model was reset, or a
// manual clock a test moves. Periodic inputs are solved per period (the
// comparator's crossing phases within one period), so counting edges over a
// 1.2 s gate costs the same as over a microsecond.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "board/sim_fpga.h"
#include "board/sim_frontend.h"

namespace board {

// Parameters of the trigger hardware a test may change.
struct TriggerParams {
    // The comparator DAC word that matches the trace at screen centre, and
    // its counts per point, per path: [0] DC path, [1] AC path; per channel.
    std::array<std::array<double, 2>, 2> centreWord{{{19200.0, 19200.0}, {19200.0, 19200.0}}};
    std::array<std::array<double, 2>, 2> countsPerPoint{{{58.0, 58.0}, {58.0, 58.0}}};
    // External sources: centre words of the DC and AC paths, counts per
    // level unit.
    double extCentreDc = 18720.0, extCentreAc = 20000.0, extCountsPerPoint = 92.0;
    // Hysteresis in points per edge-sensitivity DAC count.
    double hysteresisPerCount = 1.0 / 16384.0;
    // Time the auto sweep waits for a trigger once armed.
    double autoTimeoutSeconds = 0.04;
    // Tick of the period counter (read 8/9): 10 ns whatever the sample
    // clock. The edge gate (write 43/44) and the pulse window count periods
    // of the selected clock instead.
    double periodTickSeconds = 10e-9;
    // Window of the pulse counter (read 11/12), in clock periods.
    double pulseWindowTicks = 120000000.0;
};

enum class TriggerKind : std::uint8_t { signal, automatic, forced };

struct TriggerEvent {
    double time = 0.0;
    TriggerKind kind = TriggerKind::signal;
};

class SimTrigger final : public FpgaModel {
public:
    explicit SimTrigger(SimFrontEnd& frontEnd);

    // Back to power-on (real-time clock, default parameters, no cycle).
    void reset();
    void set_params(const TriggerParams& p);
    TriggerParams params() const;

    // The clock. Manual time starts at 0 and only moves by set_time.
    void use_manual_time(bool manual);
    void set_time(double seconds);
    double now() const;

    // Another model that sees every write and read after this one.
    void set_next(FpgaModel* next);

    // FpgaModel
    void on_write(SimFpga& fpga, unsigned reg, std::uint16_t value) override;
    void before_read(SimFpga& fpga, unsigned reg) override;
    double seconds_to_stored(SimFpga& fpga) override;

    // The trigger of the running acquisition cycle, once it happened (at or
    // before the current time); the cycle starts at each trigger or FIFO
    // clear strobe.
    std::optional<TriggerEvent> cycle_trigger(const SimFpga& fpga);
    // When the running cycle's trigger happened or will happen as the inputs
    // stand (signal edge, automatic timeout, forced); none when nothing would
    // trigger it.
    std::optional<double> cycle_trigger_time(const SimFpga& fpga);
    // Start of the running cycle and the time its pre-trigger part is full.
    double cycle_start() const;
    double armed_time(const SimFpga& fpga) const;

    // Comparator events (the counted edges) in (from, to], seconds.
    std::uint64_t count_edges(const SimFpga& fpga, double from, double to);
    // Times of the trigger engine's events in [from, to] (at most `limit`).
    std::vector<double> engine_events(const SimFpga& fpga, double from, double to, std::size_t limit);

    // Counter values as the read registers report them at time `at`.
    std::uint32_t edge_count(const SimFpga& fpga, double at);
    std::uint32_t pulse_count(const SimFpga& fpga, double at);
    std::uint32_t period_count(const SimFpga& fpga);

    // Period of the programmed clock (10 ns, or 8 ns at 125 MSa/s), the
    // sample period after its division factor, and the period the
    // pre-trigger, delay and acquisition counters count in.
    static double base_period(const SimFpga& fpga);
    static double sample_period(const SimFpga& fpga);
    static double counter_period(const SimFpga& fpga);

private:
    // The comparator input over one period of a periodic source.
    struct Comparator {
        bool valid = false;
        bool periodic = false;
        double period = 0.0;
        SignalSource source;  // volts
        double pointsPerVolt = 0.0;
        double offsetPoints = 0.0;
        double level = 0.0;      // points
        double hysteresis = 0.0; // points
        bool operator==(const Comparator& o) const;
    };
    struct Crossings {
        bool filled = false;
        Comparator key;
        std::vector<double> rising;   // phases in [0, period)
        std::vector<double> falling;
    };
    // The engine's events within one period.
    struct EngineKey {
        Comparator low, high;
        std::uint16_t ctrl = 0;
        std::uint32_t timeCount = 0, upper = 0, lower = 0;
        double tick = 0.0;
        std::uint16_t video = 0;     // line code and sync selection
        bool videoInverted = false;  // the trigger path's video polarity
        bool operator==(const EngineKey&) const = default;
    };

    // The comparator of a level DAC (write 24 or 26), made again only when
    // the FPGA's inputs, the front end or the parameters changed since.
    const Comparator& comparator(const SimFpga& fpga, unsigned dacReg);
    Comparator make_comparator(const SimFpga& fpga, unsigned dacReg) const;
    const Crossings& crossings(const Comparator& c, Crossings& cache);
    const std::vector<double>& engine_phases(const SimFpga& fpga, double& period);
    std::optional<double> next_engine_event(const SimFpga& fpga, double from);
    void evaluate(const SimFpga& fpga, double at);
    void update_status(SimFpga& fpga);
    double clock_seconds() const;
    double armed_at(const SimFpga& fpga) const;  // with m_lock held

    mutable std::mutex m_lock;
    SimFrontEnd& m_frontEnd;
    TriggerParams m_params;
    std::atomic<FpgaModel*> m_next{nullptr};  // read on every register access, without m_lock

    bool m_manual = false;
    double m_manualTime = 0.0;
    std::int64_t m_epochNs = 0;

    double m_cycleStart = 0.0;
    double m_gateStart = 0.0;
    double m_holdoffFrom = -1e300;  // previous trigger (hold-off counts from it)
    std::optional<double> m_forcedAt;
    std::optional<TriggerEvent> m_trigger;

    struct ComparatorMemo {
        bool valid = false;
        const SimFpga* fpga = nullptr;
        std::uint64_t fpgaGeneration = 0, frontEndGeneration = 0;
        Comparator c;
    };
    std::array<ComparatorMemo, 2> m_comparators;  // write 24, write 26
    Crossings m_cacheMain, m_cacheSecond;
    EngineKey m_engineKey;
    std::vector<double> m_enginePhases;
    double m_enginePeriod = 0.0;
    bool m_engineValid = false;
};

// The simulated board's front end and trigger.
SimFrontEnd& sim_frontend();
SimTrigger& sim_trigger();
// Resets both and attaches the trigger as the software FPGA's model.
void sim_trigger_install();

}  // namespace board
