/*
 * Decodes what the firmware wrote to the registers into the analogue state of a channel.
 * Parameters arrive through set_params and serial words through on_register65; snapshot joins them
 * with the relay, calibration and DAC words read from the SimFpga and returns a self-contained
 * value. One mutex guards the stored state, and each change also advances the generation counter,
 * so a caller holding an older snapshot can tell that it needs a new one.
 */
#include "board/sim_frontend.h"

#include <algorithm>
#include <cmath>

#include "board/board_check.h"

namespace board {

namespace {

// Register numbers and bits the front end decodes.
constexpr unsigned kRegSwitches = 64;
constexpr unsigned kRegMisc = 66;
constexpr unsigned kRegBaseDac = 22;
constexpr std::array<unsigned, 2> kRegOffsetDac = {36, 32};
constexpr std::uint16_t kSerialMask = 0x0700;

struct ChannelBits {
    std::uint16_t sw1, sw2, sw3, bwOff, div25, cal;
};
constexpr std::array<ChannelBits, 2> kBits = {
    ChannelBits{0x0002, 0x0004, 0x0080, 0x0008, 0x0020, 0x0040},
    ChannelBits{0x0200, 0x0400, 0x4000, 0x0800, 0x1000, 0x2000},
};

// Offset and noise shrink along with the amplitude, since a divider acts on the whole voltage. The
// source is taken by value, so the caller's copy keeps its levels.
SignalSource scaled(SignalSource s, double k)
{
    s.amplitude_v *= k;
    s.offset_v *= k;
    s.noise_v *= k;
    return s;
}

}  // namespace

// A square swings to both sides of the offset, a pulse only away from it. With offset 0, amplitude
// 1 and duty 0.25 the square averages -0.5 and the pulse 0.25.
double signal_mean(const SignalSource& s)
{
    const double duty = std::clamp(s.duty, 0.0, 1.0);
    switch (s.shape) {
    case SignalShape::square: return s.offset_v + s.amplitude_v * (2.0 * duty - 1.0);
    case SignalShape::pulse: return s.offset_v + s.amplitude_v * duty;
    case SignalShape::sine:
    case SignalShape::triangle:
    case SignalShape::dc:
    case SignalShape::noise: return s.offset_v;
    case SignalShape::ntsc:
    case SignalShape::pal: {
        // About 85 % of a line at the picture level, the rest at blanking or sync.
        const VideoLevels lv = video_levels(s);
        return 0.85 * lv.picture + 0.08 * lv.blank + 0.07 * lv.sync;
    }
    }
    return s.offset_v;
}

void SimFrontEnd::set_params(const FrontEndParams& p)
{
    std::lock_guard lock(m_lock);
    m_params = p;
    // The release pairs with the acquire in generation(): whoever sees the new number and then
    // takes the lock finds the new parameters, not the old ones.
    m_generation.fetch_add(1, std::memory_order_release);
}

FrontEndParams SimFrontEnd::params() const
{
    std::lock_guard lock(m_lock);
    return m_params;
}

void SimFrontEnd::reset()
{
    std::lock_guard lock(m_lock);
    m_params = FrontEndParams{};
    m_trigPath = 0;
    m_vga = {};
    m_leds = 0;
    m_generation.fetch_add(1, std::memory_order_release);
}

// Bits 8-10 select the receiver. 0x0237 masks to 0x0200 and stores 0x37 (55) as the gain code of
// channel 0, while a trigger path word is kept whole. A word with two selector bits set, such as
// 0x0600, changes nothing stored, yet still advances the generation.
void SimFrontEnd::on_register65(std::uint16_t value)
{
    std::lock_guard lock(m_lock);
    switch (value & kSerialMask) {
    case 0x0000: m_trigPath = value; break;
    case 0x0100: m_leds = value & 0xFF; break;
    case 0x0200: m_vga[0] = value & 0xFF; break;
    case 0x0400: m_vga[1] = value & 0xFF; break;
    default: break;  // no device listens on the other selectors
    }
    m_generation.fetch_add(1, std::memory_order_release);
}

std::uint16_t SimFrontEnd::trig_path_word() const
{
    std::lock_guard lock(m_lock);
    return m_trigPath;
}

int SimFrontEnd::vga_code(int ch) const
{
    std::lock_guard lock(m_lock);
    return m_vga[static_cast<std::size_t>(ch & 1)];
}

int SimFrontEnd::leds() const
{
    std::lock_guard lock(m_lock);
    return m_leds;
}

// Locking wrapper for outside callers. Code that already holds m_lock has to call
// curve_codes_per_volt directly, as snapshot does, because a std::mutex cannot be locked twice by
// one thread.
double SimFrontEnd::vga_codes_per_volt(int code) const
{
    std::lock_guard lock(m_lock);
    return curve_codes_per_volt(code);
}

SimFrontEnd::TriggerInputs SimFrontEnd::trigger_inputs() const
{
    std::lock_guard lock(m_lock);
    return TriggerInputs{m_trigPath, m_params.extSignal, m_params.extPointsPerVolt, m_params.lineHz};
}

// Finds the segment around the code and interpolates. With the default curve, code 9 lies between
// 6 and 12 and gives 125 + 125 * 3 / 6 = 187.5. Codes below the first point get the first gain; an
// empty curve gives 0.
double SimFrontEnd::curve_codes_per_volt(int code) const
{
    const auto& curve = m_params.vgaCurve;
    if (curve.empty()) return 0.0;
    if (curve.size() == 1 || code <= curve.front().first) return curve.front().second;
    for (std::size_t i = 1; i < curve.size(); ++i) {
        // The second condition takes the last segment for codes beyond the curve, which
        // extrapolates its slope.
        if (code <= curve[i].first || i + 1 == curve.size()) {
            const auto [c0, g0] = curve[i - 1];
            const auto [c1, g1] = curve[i];
            // Two points with the same code would make the slope divide by zero.
            if (c1 == c0) return g1;
            return g0 + (g1 - g0) * (code - c0) / static_cast<double>(c1 - c0);
        }
    }
    return curve.back().second;
}

// The steps follow the signal path: calibration switch, coupling, attenuator, bandwidth limit,
// then the offset. Their order matters, as each one works on the source the previous one left.
ChannelSnapshot SimFrontEnd::snapshot(const SimFpga& fpga, int ch) const
{
    BOARD_CHECK(ch == 0 || ch == 1);
    const ChannelBits& bits = kBits[static_cast<std::size_t>(ch)];
    const std::uint16_t sw = fpga.written(kRegSwitches);
    // One look at the parameters, without copying them (the VGA curve is a vector).
    std::lock_guard lock(m_lock);
    const FrontEndParams& p = m_params;
    ChannelSnapshot s;
    s.vgaCode = m_vga[static_cast<std::size_t>(ch)];
    s.codesPerVolt = curve_codes_per_volt(s.vgaCode);
    s.laneOffset = p.laneOffset;
    s.calInput = (sw & bits.cal) != 0;
    s.attenuated = (sw & bits.div25) != 0;
    // This bit has the opposite sense: set means no limit. With register 64 at zero a channel is
    // grounded, unattenuated and bandwidth limited.
    s.bwLimited = (sw & bits.bwOff) == 0;
    if ((sw & bits.sw1) == 0 || (sw & bits.sw2) == 0)
        s.coupling = Coupling::ground;
    else
        s.coupling = (sw & bits.sw3) != 0 ? Coupling::dc : Coupling::ac;

    SignalSource in = fpga.signal(static_cast<unsigned>(ch));
    // The calibration source replaces the input ahead of the coupling, so the relays act on it
    // too. With the default parameters a base word of 16000 is 1 V, and the square then runs from
    // 1.0 V to 1.6 V (amplitude 0.3 around 1.3).
    if (s.calInput) {
        const std::uint16_t base = fpga.written(kRegBaseDac);
        const double baseV = base / p.baseCountsPerVolt;
        if (fpga.written(kRegMisc) & 0x0002) {
            in = SignalSource{.shape = SignalShape::square, .frequency_hz = p.calSquareHz,
                              .amplitude_v = p.calSquareVolts / 2.0, .offset_v = baseV + p.calSquareVolts / 2.0,
                              .duty = 0.5, .noise_v = 0.0};
        } else {
            in = SignalSource{.shape = SignalShape::dc, .frequency_hz = 0.0, .amplitude_v = 0.0,
                              .offset_v = baseV, .duty = 0.5, .noise_v = 0.0};
        }
    }
    switch (s.coupling) {
    case Coupling::ground:
        in = SignalSource{.shape = SignalShape::dc, .frequency_hz = 0.0, .amplitude_v = 0.0, .offset_v = 0.0,
                          .duty = 0.5, .noise_v = 0.0};
        break;
    case Coupling::ac: in.offset_v -= signal_mean(in); break;  // the mean is blocked
    case Coupling::dc: break;
    }
    if (s.attenuated && p.attenuation > 0.0) in = scaled(in, 1.0 / p.attenuation);
    // First-order roll-off: a sine at the corner frequency has r = 1 and keeps 1/sqrt(2) of its
    // amplitude. Other shapes pass unchanged, though bwLimited is still reported.
    if (s.bwLimited && in.shape == SignalShape::sine && p.bwLimitHz > 0.0) {
        const double r = in.frequency_hz / p.bwLimitHz;
        in.amplitude_v /= std::sqrt(1.0 + r * r);
    }
    s.input = in;
    // The ground relay shorts the VGA input after the offset is summed in: the
    // ADC sees the centre code whatever the offset DAC holds.
    const std::uint16_t offsetWord = fpga.written(kRegOffsetDac[static_cast<std::size_t>(ch)]);
    // The offset joins after the attenuator and is therefore not divided. With the defaults, word
    // 30520 is 1000 counts above the zero word and adds 0.1 V.
    s.offsetVolts = s.coupling == Coupling::ground
                        ? 0.0
                        : (static_cast<double>(offsetWord) - p.offsetZeroWord[static_cast<std::size_t>(ch)]) *
                              p.offsetVoltPerCount;
    return s;
}

}  // namespace board
