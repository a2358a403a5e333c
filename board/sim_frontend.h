// The simulated board's analogue front end: what each channel's ADC sees,
// decoded from the write registers the firmware programmed (relays of
// register 64, the VGA gain serial words of register 65, the offset DACs,
// the calibration source of register 66 and the base DAC).
//
// Units: the analogue chain is followed in volts up to the VGA, and in ADC
// codes after it; 128 is the code of a trace at screen centre and one code is
// one screen point (25 per division).
//
// The per-sample path is a snapshot of the programmed state (taken once per
// frame or per query) and an inline evaluation of that snapshot at time t.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "board/sim_fpga.h"

namespace board {

inline constexpr int kAdcLanes = 8;
inline constexpr int kAdcCentre = 128;

// The board's analogue truth: what calibration would measure. Tests change
// these to give calibration something to find.
struct FrontEndParams {
    // Codes added by each ADC lane (CH1 uses the even lanes, CH2 the odd ones
    // when both channels run).
    std::array<int, kAdcLanes> laneOffset{};
    // Offset-DAC word that puts 0 V at screen centre, per channel.
    std::array<int, 2> offsetZeroWord{29520, 29520};
    // Volts the offset DAC adds at the VGA input per count.
    double offsetVoltPerCount = 1e-4;
    // Ratio of the /25 attenuator.
    double attenuation = 25.0;
    // VGA gain: (gain code, ADC codes per volt at the VGA input), rising
    // codes; linear between points, the last segment extended.
    std::vector<std::pair<int, double>> vgaCurve{{0, 0.0},     {6, 125.0},    {12, 250.0},  {24, 500.0},
                                                 {60, 1250.0}, {121, 2500.0}, {162, 5000.0}, {213, 12500.0}};
    // Corner of the bandwidth limit; applied to sine inputs.
    double bwLimitHz = 20e6;
    // Calibration source: base DAC counts per volt, and the square added
    // while the calibration signal is on.
    double baseCountsPerVolt = 16000.0;
    double calSquareHz = 1000.0;
    double calSquareVolts = 0.6;
    // The external trigger input: its signal and its scale in level units
    // (points) per volt before the /5 divider.
    SignalSource extSignal{.shape = SignalShape::dc, .frequency_hz = 1000.0, .amplitude_v = 0.0,
                           .offset_v = 0.0, .duty = 0.5, .noise_v = 0.0};
    double extPointsPerVolt = 25.0;
    // The mains seen by the AC-line trigger source.
    double lineHz = 50.0;
};

// Coupling as the relays of register 64 set it.
enum class Coupling : std::uint8_t { dc, ac, ground };

// One channel's programmed analogue state, ready for per-sample evaluation:
// points(t) = codesPerVolt * (input(t) + offsetVolts), where input is the
// effective source after the calibration switch, coupling, attenuator and
// bandwidth limit.
struct ChannelSnapshot {
    SignalSource input;        // effective, in volts at the VGA input
    double codesPerVolt = 0.0;
    double offsetVolts = 0.0;
    std::array<int, kAdcLanes> laneOffset{};
    Coupling coupling = Coupling::ground;
    bool attenuated = false;
    bool bwLimited = true;
    bool calInput = false;
    int vgaCode = 0;
};

// The average of a source over whole periods (what AC coupling removes).
double signal_mean(const SignalSource& source);

// Codes above centre, unclipped and without lane offset (noiseless).
inline double channel_points(const ChannelSnapshot& s, double t_seconds)
{
    return s.codesPerVolt * (signal_value(s.input, t_seconds) + s.offsetVolts);
}

// The 8-bit code a lane of the channel converts at time t (with the
// source's noise drawn from rng_state).
inline std::uint8_t channel_adc_code(const ChannelSnapshot& s, int lane, double t_seconds,
                                     std::uint64_t& rng_state)
{
    const double points = s.codesPerVolt * (signal_sample(s.input, t_seconds, rng_state) + s.offsetVolts);
    double code = kAdcCentre + points + s.laneOffset[static_cast<std::size_t>(lane & (kAdcLanes - 1))];
    code = code < 0.0 ? 0.0 : (code > 255.0 ? 255.0 : code);
    return static_cast<std::uint8_t>(code + 0.5 > 255.0 ? 255.0 : code + 0.5);
}

class SimFrontEnd {
public:
    SimFrontEnd() = default;

    void set_params(const FrontEndParams& p);
    FrontEndParams params() const;
    // Back to power-on: default parameters, no serial words seen.
    void reset();

    // Register 65 writes: serial words (bits 8-10 not zero) are kept here,
    // the write file keeps only the last word of any kind.
    void on_register65(std::uint16_t value);
    std::uint16_t trig_path_word() const;
    int vga_code(int ch) const;
    int leds() const;

    // The programmed state of channel ch (0 CH1, 1 CH2).
    ChannelSnapshot snapshot(const SimFpga& fpga, int ch) const;
    // ADC codes per volt of a VGA gain code.
    double vga_codes_per_volt(int code) const;
    // What the trigger's comparator needs of the front end, read at once.
    struct TriggerInputs {
        std::uint16_t trigPath = 0;  // the last trigger path word
        SignalSource extSignal;
        double extPointsPerVolt = 0.0;
        double lineHz = 0.0;
    };
    TriggerInputs trigger_inputs() const;
    // Moves on at every change of the parameters, the serial words or a
    // reset, after the change; never goes back.
    std::uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    double curve_codes_per_volt(int code) const;  // with m_lock held

    mutable std::mutex m_lock;
    FrontEndParams m_params;
    std::uint16_t m_trigPath = 0;
    std::array<int, 2> m_vga{};
    int m_leds = 0;
    std::atomic<std::uint64_t> m_generation{0};
};

}  // namespace board
