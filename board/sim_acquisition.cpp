#include "board/sim_acquisition.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace board {
namespace {
constexpr unsigned kRegCtrl = 0, kRegPretrig = 13, kRegAcq = 19, kRegStrobe = 45,
                   kRegSwitches = 64;
constexpr unsigned kRdFifoCount = 6, kRdTdc = 10, kRdStatus = 13, kRdAfterLow = 20, kRdAfterHigh = 21;
constexpr std::uint16_t kStatStored = 0x01;
constexpr std::uint16_t kCh1MaxPath = 0x0010, kCh2MaxPath = 0x0001;
constexpr int kShortRecord = 4064;  // 4000 points + the 64 read beyond
constexpr int kMaxRecord = 0x7FFF * 8;  // what the FIFO dot count can report
constexpr std::uint16_t kCtrlScan = 0x0080;
constexpr unsigned kRegCtrl2 = 1, kRegRamAddrLow = 67, kRegRamAddrHigh = 68;
constexpr unsigned kRdRamCountLow = 65, kRdRamCountHigh = 66;
constexpr std::uint16_t kCtrl2FullStore = 0x0010;
constexpr int kInternalFifoLoops = 2046;

// Where a port byte goes: channel, position in the channel's group, ADC lane.
struct Slot { std::uint8_t port, high, ch, pos, lane; };
struct ClassLayout {
    int group;                 // samples per channel per loop
    std::vector<Slot> slots;   // channel 2 = the one channel on all lanes
};
// On the divided clock one ADC lane samples each channel (lane 0 CH1, lane 1
// CH2); the interleaved lanes serve only the over-frequency classes.
const ClassLayout kDivided{4, {{0, 0, 0, 3, 0}, {0, 1, 0, 0, 0}, {2, 0, 0, 1, 0}, {2, 1, 0, 2, 0},
                               {1, 0, 1, 3, 1}, {1, 1, 1, 0, 1}, {3, 0, 1, 1, 1}, {3, 1, 1, 2, 1}}};
const ClassLayout k250{2, {{2, 0, 0, 0, 4}, {0, 0, 0, 1, 0}, {3, 0, 1, 0, 5}, {1, 0, 1, 1, 1}}};
const ClassLayout k500{4, {{0, 0, 0, 2, 0}, {0, 1, 0, 3, 2}, {2, 0, 0, 0, 4}, {2, 1, 0, 1, 6},
                           {1, 0, 1, 3, 1}, {1, 1, 1, 0, 3}, {3, 0, 1, 1, 5}, {3, 1, 1, 2, 7}}};
// Roll streams: one ADC lane per channel (lane 0 CH1, lane 1 CH2).
const ClassLayout kRollWide{4, {{0, 0, 0, 3, 0}, {0, 1, 0, 0, 0}, {2, 0, 0, 1, 0}, {2, 1, 0, 2, 0},
                                {1, 0, 1, 3, 1}, {1, 1, 1, 0, 1}, {3, 0, 1, 1, 1}, {3, 1, 1, 2, 1}}};
const ClassLayout kRollNarrow{2, {{0, 1, 0, 0, 0}, {0, 0, 0, 1, 0}, {1, 1, 1, 0, 1}, {1, 0, 1, 1, 1}}};
// Long-store layouts: the RAM words (ports 0 = read 18, 1 = read 17) and the FIFO.
const ClassLayout kRamDivided{2, {{0, 1, 0, 0, 0}, {0, 0, 0, 1, 0}, {1, 1, 1, 0, 1}, {1, 0, 1, 1, 1}}};
const ClassLayout kFifoDivided{2, {{0, 1, 0, 0, 0}, {0, 0, 0, 1, 0}, {1, 1, 1, 0, 1}, {1, 0, 1, 1, 1}}};
const ClassLayout kRam250{2, {{0, 1, 0, 0, 4}, {0, 0, 0, 1, 0}, {1, 1, 1, 0, 5}, {1, 0, 1, 1, 1}}};
const ClassLayout kRamDividedDeepCh1{4, {{0, 1, 0, 1, 0}, {0, 0, 0, 2, 0}, {1, 1, 0, 3, 0}, {1, 0, 0, 0, 0}}};
const ClassLayout kRamDividedDeepCh2{4, {{0, 1, 1, 0, 1}, {0, 0, 1, 1, 1}, {1, 1, 1, 2, 1}, {1, 0, 1, 3, 1}}};
const ClassLayout kFifoDividedDeep{4, {{2, 0, 0, 0, 0}, {2, 1, 0, 1, 0}, {0, 0, 0, 2, 0}, {0, 1, 0, 3, 0},
                                       {1, 0, 1, 3, 1}, {1, 1, 1, 0, 1}, {3, 0, 1, 1, 1}, {3, 1, 1, 2, 1}}};
const ClassLayout kRam500Ch1{4, {{0, 1, 0, 0, 4}, {0, 0, 0, 1, 6}, {1, 1, 0, 2, 0}, {1, 0, 0, 3, 2}}};
const ClassLayout kRam500Ch2{4, {{0, 1, 1, 0, 3}, {0, 0, 1, 1, 5}, {1, 1, 1, 2, 7}, {1, 0, 1, 3, 1}}};
const ClassLayout kFifo500Deep{4, {{0, 0, 0, 2, 0}, {0, 1, 0, 3, 2}, {2, 0, 0, 0, 4}, {2, 1, 0, 1, 6},
                                   {1, 0, 1, 0, 3}, {1, 1, 1, 1, 5}, {3, 0, 1, 2, 7}, {3, 1, 1, 3, 1}}};
// Records of more loops than this are the deep ones (1M and 2M points).
constexpr std::uint64_t kDeepRecordLoops = 150000;
constexpr std::size_t kInternalFifo = 2046;
// A long record's points are made this many at a time: a multiple of 256 (the
// sine's exact restart) and of every layout's group.
constexpr int kPointsPiece = 65536;
// The TDC's reading of the trigger's phase u (0..1) within the clock period:
// a counter of 40 steps starting at 4, with the delay line's bow
// (kTdcBow x sin 2 pi u, monotonic while it stays below 1 / (2 pi)).
constexpr int kTdcFirstCode = 4, kTdcSteps = 40;
constexpr double kTdcBow = 0.06;
constexpr std::uint64_t kClockPhaseSeed = 0x2545F4914F6CDD1Dull;
const ClassLayout kFull{8, {{0, 0, 2, 5, 0}, {0, 1, 2, 7, 2}, {1, 0, 2, 6, 1}, {1, 1, 2, 0, 3},
                            {2, 0, 2, 1, 4}, {2, 1, 2, 3, 6}, {3, 0, 2, 2, 5}, {3, 1, 2, 4, 7}}};

std::uint64_t triple48(const SimFpga& f, unsigned low)
{
    return f.written(low) | (std::uint64_t{f.written(low + 1)} << 16) | (std::uint64_t{f.written(low + 2)} << 32);
}

// Register 0 bits 8-9, the FIFO store mode: 0 the divided clock, 1 the
// over-frequency store, 2 peak detect (on the divided clock as well).
constexpr unsigned kStoreDivided = 0, kStorePeak = 2;
unsigned store_mode(const SimFpga& f) { return (f.written(kRegCtrl) >> 8) & 3u; }
bool divided_clock(const SimFpga& f)
{
    const unsigned m = store_mode(f);
    return m == kStoreDivided || m == kStorePeak;
}
bool peak_store(const SimFpga& f) { return store_mode(f) == kStorePeak; }

// The extremes of a source's noiseless value over [t0, t1) as an ADC that
// converts at every multiple of `tick` sees them (the value at t0 when no
// conversion falls inside).
void source_extremes(const SignalSource& s, double t0, double t1, double tick, double& lo, double& hi)
{
    const double first = std::ceil(t0 / tick) * tick;
    const double conversions = (t1 - first) / tick;
    lo = hi = signal_value(s, first < t1 ? first : t0);
    auto take = [&](double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    // Short intervals, and shapes without a closed form, conversion by conversion
    // (video at most 512 evenly spread, finer than its sync pulses at slow time bases).
    const bool video = video_timing(s.shape) != nullptr;
    if (conversions <= 64.0 || video) {
        const int n = static_cast<int>(std::min(std::ceil(conversions), video ? 512.0 : 65.0));
        const double step = video && conversions > 512.0 ? (t1 - first) / n : tick;
        for (int k = 0; k < n; ++k) {
            const double t = first + k * step;
            if (t < t1) take(signal_value(s, t));
        }
        return;
    }
    const double period = signal_period(s);
    const double a = s.amplitude_v, off = s.offset_v;
    if (!(period > 0.0)) return;  // dc and noise: the offset
    take(signal_value(s, t1 - tick));
    // Phases (0..1) of the period whose value is an extreme of the shape.
    auto reaches = [&](double phase) {
        const double at = (std::ceil(t0 / period - phase) + phase) * period;
        return at < t1;
    };
    switch (s.shape) {
    case SignalShape::sine:
        if (reaches(0.25)) take(off + a);
        if (reaches(0.75)) take(off - a);
        return;
    case SignalShape::triangle:
        if (reaches(0.5)) take(off + a);
        if (reaches(0.0)) take(off - a);
        return;
    case SignalShape::square:
    case SignalShape::pulse: {
        // High over [nP, nP + duty P): a level counts once a conversion falls in it.
        const double duty = std::clamp(s.duty, 0.0, 1.0);
        const double high = off + a, low = s.shape == SignalShape::square ? off - a : off;
        auto converts = [&](double from, double to) {
            from = std::max(from, t0);
            to = std::min(to, t1);
            return from < to && std::ceil(from / tick) * tick < to;
        };
        bool seenHigh = false, seenLow = false;
        const double n0 = std::floor(t0 / period);
        // Past many periods a narrow level is met somewhere as the phases walk.
        for (int k = 0; k < 64 && (n0 + k) * period < t1 && !(seenHigh && seenLow); ++k) {
            const double start = (n0 + k) * period;
            seenHigh = seenHigh || (duty > 0.0 && converts(start, start + duty * period));
            seenLow = seenLow || (duty < 1.0 && converts(start + duty * period, start + period));
        }
        if ((t1 - t0) > 64.0 * period) {
            seenHigh = seenHigh || duty > 0.0;
            seenLow = seenLow || duty < 1.0;
        }
        if (seenHigh) take(high);
        if (seenLow) take(low);
        return;
    }
    default:
        return;
    }
}

// The layout's bytes of `loops` loops packed into the port words: each slot
// puts its channel's sample, with its lane's offset, rounded and limited to a
// byte, into the high or low byte of its port's word. A slot of channel 2
// (all lanes) takes `fullCh`. With `onlyCh` only that channel's slots are
// packed; the points then are loops `firstLoop` on of the words (a record
// packed in pieces: each slot has its own byte, so the order does not matter).
void pack_words(const ClassLayout& layout, const std::array<ChannelSnapshot, 2>& snap,
                const std::array<std::vector<double>, 2>& points, std::size_t loops, int fullCh,
                std::array<std::vector<std::uint16_t>, 4>& words, int onlyCh = -1, std::size_t firstLoop = 0)
{
    for (const Slot& s : layout.slots) {
        const auto ch = static_cast<std::size_t>(s.ch == 2 ? fullCh : s.ch);
        if (onlyCh >= 0 && ch != static_cast<std::size_t>(onlyCh)) continue;
        const double* pts = points[ch].data();
        const double lane = kAdcCentre + snap[ch].laneOffset[s.lane & (kAdcLanes - 1)];
        std::uint16_t* w = words[s.port].data() + firstLoop;
        const int shift = s.high ? 8 : 0;
        const auto keep = static_cast<std::uint16_t>(s.high ? 0x00FF : 0xFF00);
        for (std::size_t k = 0; k < loops; ++k) {
            double code = lane + pts[k * static_cast<std::size_t>(layout.group) + s.pos];
            code = code < 0.0 ? 0.0 : (code > 255.0 ? 255.0 : code);
            const auto byte = static_cast<std::uint16_t>(code + 0.5 > 255.0 ? 255.0 : code + 0.5);
            w[k] = static_cast<std::uint16_t>((w[k] & keep) | (byte << shift));
        }
    }
}
}  // namespace

int SimAcquisition::tdc_code(double phase)
{
    constexpr double kTwoPi = 6.283185307179586476925;
    const double u = std::clamp(phase, 0.0, 1.0);
    const double g = u - kTdcBow * std::sin(kTwoPi * u);
    return kTdcFirstCode + std::clamp(static_cast<int>(g * kTdcSteps), 0, kTdcSteps - 1);
}

std::array<std::int32_t, 50> SimAcquisition::factory_tdc_offsets(double clockSeconds)
{
    std::array<double, 50> sum{}, count{};
    constexpr int kSteps = 200000;
    for (int i = 0; i < kSteps; ++i) {
        const double u = (i + 0.5) / kSteps;
        const auto t = static_cast<std::size_t>(tdc_code(u));
        sum[t] += u;
        count[t] += 1;
    }
    const double first = sum[kTdcFirstCode] / count[kTdcFirstCode];
    std::array<std::int32_t, 50> out{};
    for (std::size_t t = 0; t < out.size(); ++t)
        if (count[t] > 0) out[t] = static_cast<std::int32_t>(std::lround(-(sum[t] / count[t] - first) * clockSeconds * 1e12));
    return out;
}

void SimAcquisition::set_clock_phase_seed(std::uint64_t seed)
{
    std::lock_guard lock(m_lock);
    m_phaseState = seed != 0 ? seed : kClockPhaseSeed;  // xorshift never leaves 0
}

double SimAcquisition::next_clock_phase()
{
    // xorshift64*: the phases are uniform and the same after every reset.
    m_phaseState ^= m_phaseState >> 12;
    m_phaseState ^= m_phaseState << 25;
    m_phaseState ^= m_phaseState >> 27;
    const std::uint64_t r = m_phaseState * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(r >> 11) * 0x1.0p-53;
}

// Points above centre of a channel at first + j * ts, j < n (what
// channel_adc_code converts, before the lane offset): a noiseless sine by
// rotation, exact again every 256 samples; everything else point by point.
void SimAcquisition::trace_points(const ChannelSnapshot& c, double first, double ts, int from, int n,
                                  std::vector<double>& out)
{
    out.resize(static_cast<std::size_t>(n));
    const SignalSource& in = c.input;
    const int end = from + n;
    if (in.shape == SignalShape::sine && in.noise_v == 0.0) {
        constexpr double kTwoPi = 6.283185307179586476925;
        const double delta = kTwoPi * in.frequency_hz * ts;
        const double cd = std::cos(delta), sd = std::sin(delta);
        for (int j0 = from; j0 < end; j0 += 256) {
            const double t = first + static_cast<double>(j0) * ts;
            const double ph = in.frequency_hz * t - std::floor(in.frequency_hz * t);
            double sn = std::sin(kTwoPi * ph), cs = std::cos(kTwoPi * ph);
            const int j1 = std::min(end, j0 + 256);
            for (int j = j0; j < j1; ++j) {
                out[static_cast<std::size_t>(j - from)] = c.codesPerVolt * (in.offset_v + in.amplitude_v * sn + c.offsetVolts);
                const double s2 = sn * cd + cs * sd;
                cs = cs * cd - sn * sd;
                sn = s2;
            }
        }
        return;
    }
    for (int j = from; j < end; ++j)
        out[static_cast<std::size_t>(j - from)] =
            c.codesPerVolt * (signal_sample(in, first + static_cast<double>(j) * ts, m_rng) + c.offsetVolts);
}

// Peak detect: the ADC converts at the undivided clock and each pair of
// sample periods keeps its lowest and its highest conversion, the lowest first
// (in codes above centre, as trace_points gives them).
void SimAcquisition::peak_points(const ChannelSnapshot& c, double first, double ts, double tick, int from, int n,
                                 std::vector<double>& out)
{
    out.resize(static_cast<std::size_t>(n));
    const SignalSource& in = c.input;
    const double noise = std::abs(in.noise_v) + (in.shape == SignalShape::noise ? std::abs(in.amplitude_v) : 0.0);
    const int end = from + n;
    for (int j = from; j + 1 < end; j += 2) {
        const double t0 = first + static_cast<double>(j) * ts;
        double lo = 0.0, hi = 0.0;
        source_extremes(in, t0, t0 + 2.0 * ts, tick, lo, hi);
        if (noise > 0.0) {
            // The largest of the interval's noise draws, by the inverse of its distribution.
            const double conversions = std::max(1.0, std::floor(2.0 * ts / tick));
            auto largest = [&] {
                const double u = uniform_draw(m_rng);
                return noise * (2.0 * std::pow(u, 1.0 / conversions) - 1.0);
            };
            hi += largest();
            lo -= largest();
        }
        const double a = c.codesPerVolt * (lo + c.offsetVolts), b = c.codesPerVolt * (hi + c.offsetVolts);
        out[static_cast<std::size_t>(j - from)] = std::min(a, b);
        out[static_cast<std::size_t>(j - from) + 1] = std::max(a, b);
    }
    // An odd last point (only the record's own end: pieces start at even points).
    if (n % 2 != 0) out[static_cast<std::size_t>(n) - 1] = c.codesPerVolt * (signal_value(in, first + (end - 1) * ts) + c.offsetVolts);
}

void SimAcquisition::record_points(const SimFpga& fpga, const ChannelSnapshot& c, double first, double ts, int from,
                                   int n, std::vector<double>& out)
{
    if (peak_store(fpga)) peak_points(c, first, ts, SimTrigger::base_period(fpga), from, n, out);
    else trace_points(c, first, ts, from, n, out);
}

SimAcquisition::SimAcquisition(SimFrontEnd& frontEnd, SimTrigger& trigger) : m_frontEnd(frontEnd), m_trigger(trigger) {}

void SimAcquisition::reset()
{
    std::lock_guard lock(m_lock);
    m_stored = false;
    m_step = false;
    m_releases = 0;
    m_restarts = 0;
    m_storedCount = 0;
    m_lastFast = SimSampleClass::rate250;
    m_recordSamples = kShortRecord;
    m_log.clear();
    m_open = false;
    m_rollOn = false;
    m_rollTime = 0.0;
    m_ramWrite = 0;
    m_phaseState = kClockPhaseSeed;
}

void SimAcquisition::set_step_mode(bool on)
{
    std::lock_guard lock(m_lock);
    m_step = on;
    m_releases = 0;
}

void SimAcquisition::release_frame()
{
    {
        std::lock_guard lock(m_lock);
        ++m_releases;
    }
    sim_fpga().wake_waiters();
}

void SimAcquisition::set_external_ram_loops(std::size_t loops)
{
    std::lock_guard lock(m_lock);
    m_ramLoops = loops;
    m_ramWrite = 0;
}

void SimAcquisition::set_record_samples(int samples)
{
    std::lock_guard lock(m_lock);
    m_recordSamples = samples < 8 ? 8 : (samples > kMaxRecord ? kMaxRecord : samples);
}

std::uint64_t SimAcquisition::restarts() const
{
    std::lock_guard lock(m_lock);
    return m_restarts;
}

std::uint64_t SimAcquisition::frames_stored() const
{
    std::lock_guard lock(m_lock);
    return m_storedCount;
}

std::vector<SimAcquisition::FrameLog> SimAcquisition::frames(const SimFpga& fpga) const
{
    std::lock_guard lock(m_lock);
    std::vector<FrameLog> out = m_log;
    if (m_open && !out.empty())
        for (unsigned p = 0; p < 4; ++p) out.back().reads[p] = out.back().loops - fpga.fifo_size(p);
    return out;
}

void SimAcquisition::clear_log()
{
    std::lock_guard lock(m_lock);
    m_log.clear();
    m_open = false;
}

void SimAcquisition::close_frame(const SimFpga& fpga)
{
    if (m_open && !m_log.empty())
        for (unsigned p = 0; p < 4; ++p) m_log.back().reads[p] = m_log.back().loops - fpga.fifo_size(p);
    m_open = false;
}

void SimAcquisition::on_write(SimFpga& fpga, unsigned reg, std::uint16_t value)
{
    if (reg == kRegRamAddrLow || reg == kRegRamAddrHigh) {
        fpga.ext_ram_seek(fpga.written(kRegRamAddrLow) | (std::size_t{fpga.written(kRegRamAddrHigh) & 7u} << 16));
        return;
    }
    if (reg == kRegCtrl) {
        const bool on = (value & kCtrlScan) != 0;
        std::lock_guard lock(m_lock);
        if (on != m_rollOn) {
            // The stream starts empty when the switch opens; a frame stored
            // before is gone either way.
            close_frame(fpga);
            m_rollOn = on;
            m_rollTime = m_trigger.now();
            m_stored = false;
            fpga.fifo_clear();
            fpga.set_read_register(kRdFifoCount, 0);
            fpga.modify_read_register(kRdStatus, kStatStored, 0);
        }
        return;
    }
    if (reg != kRegStrobe || (value & 0xF) != 2) return;
    std::lock_guard lock(m_lock);
    m_rollTime = m_trigger.now();
    close_frame(fpga);
    ++m_restarts;
    m_stored = false;
    fpga.fifo_clear();
    fpga.set_read_register(kRdFifoCount, 0);
    fpga.modify_read_register(kRdStatus, kStatStored, 0);
}

void SimAcquisition::before_read(SimFpga& fpga, unsigned reg)
{
    if (rolling(fpga)) {
        // Filled when the firmware asks how much waits: it then reads that
        // many words of each port it uses.
        if (reg == kRdFifoCount) roll_fill(fpga);
        return;
    }
    if (reg < 4 || reg == kRdFifoCount || reg == kRdTdc || reg == kRdStatus || reg == kRdAfterLow ||
        reg == kRdAfterHigh)
        maybe_store(fpga);
}

bool SimAcquisition::rolling(const SimFpga& fpga) const
{
    // Roll runs on the divided clock only.
    const std::uint16_t ctrl = fpga.written(kRegCtrl);
    return (ctrl & kCtrlScan) != 0 && divided_clock(fpga);
}

void SimAcquisition::roll_fill(SimFpga& fpga)
{
    std::lock_guard lock(m_lock);
    const double now = m_trigger.now();
    const double ts = SimTrigger::sample_period(fpga);
    if (!(ts > 0.0)) return;
    const unsigned storeField = (fpga.written(kRegCtrl) >> 13) & 3u;
    const ClassLayout& layout = storeField == 1 ? kRollNarrow : kRollWide;
    const double loopTime = ts * layout.group;
    // Ports of a channel the firmware does not read keep no older words than
    // those it reads, so that every port stays loop-aligned.
    std::size_t waiting = fpga.fifo_size(0);
    for (unsigned p = 1; p < 4; ++p) waiting = std::min(waiting, fpga.fifo_size(p));
    for (unsigned p = 0; p < 4; ++p) fpga.fifo_keep_newest(p, waiting);
    const double due = std::floor((now - m_rollTime) / loopTime);
    if (due >= 1.0) {
        const int room = kInternalFifoLoops - static_cast<int>(std::min<std::size_t>(waiting, kInternalFifoLoops));
        const int loops = static_cast<int>(std::min(due, static_cast<double>(room)));
        if (loops > 0) {
            const std::array<ChannelSnapshot, 2> snap{m_frontEnd.snapshot(fpga, 0), m_frontEnd.snapshot(fpga, 1)};
            const int samples = loops * layout.group;
            for (int ch = 0; ch < 2; ++ch)
                record_points(fpga, snap[static_cast<std::size_t>(ch)], m_rollTime, ts, 0, samples, m_points[static_cast<std::size_t>(ch)]);
            for (auto& w : m_words) w.assign(static_cast<std::size_t>(loops), 0x8080);
            pack_words(layout, snap, m_points, static_cast<std::size_t>(loops), 0, m_words);
            for (unsigned p = 0; p < 4; ++p) fpga.fifo_push(p, m_words[p]);
            waiting += static_cast<std::size_t>(loops);
        }
        // Samples beyond a full FIFO are lost: the stream goes on from now.
        m_rollTime += loops > 0 ? loops * loopTime : 0.0;
        if (static_cast<double>(loops) < due) m_rollTime = now - std::fmod(now - m_rollTime, loopTime);
    }
    fpga.set_read_register(kRdFifoCount, static_cast<std::uint16_t>(std::min<std::size_t>(waiting, 0x7FFF)));
}

double SimAcquisition::record_end(const SimFpga& fpga, double triggerTime, SimSampleClass& cls, double& ts)
{
    const bool divided = divided_clock(fpga);
    const std::uint64_t pre = triple48(fpga, kRegPretrig);
    const std::uint64_t acq = triple48(fpga, kRegAcq);
    cls = SimSampleClass::divided;
    ts = SimTrigger::sample_period(fpga);
    const double unit = SimTrigger::counter_period(fpga);
    if (!divided) {
        const std::uint16_t sw = fpga.written(kRegSwitches);
        const unsigned field = (fpga.written(kRegCtrl) >> 13) & 3u;
        if (sw & (kCh1MaxPath | kCh2MaxPath)) {
            cls = SimSampleClass::full1g;
        } else if (field != 0) {
            // The long stores name their class: 500 MSa/s or 250 MSa/s and less.
            cls = field == 2 ? SimSampleClass::rate500 : SimSampleClass::rate250;
        } else if (pre > 0) {
            // The counters span the record in clock words: about 2032, 1032 or 508.
            const std::uint64_t span = pre + acq;
            cls = span >= 1500 ? SimSampleClass::rate250 : (span >= 760 ? SimSampleClass::rate500 : SimSampleClass::full1g);
            if (cls == SimSampleClass::full1g) cls = SimSampleClass::rate500;
        } else {
            std::lock_guard lock(m_lock);
            cls = m_lastFast;
        }
        // The interleaved lanes share the selected clock: two, four or eight
        // samples a clock period, so 100 MSa/s gives 200, 400 and 800 MSa/s.
        const double perClock = cls == SimSampleClass::rate250 ? 2.0 : (cls == SimSampleClass::rate500 ? 4.0 : 8.0);
        ts = SimTrigger::base_period(fpga) / perClock;
    }
    // The interleaved classes see the trigger through a longer comparator
    // path, pipelined on the clock: the record is placed that many clock
    // periods after the crossing.
    const double latencyClocks = divided ? 0.0
                                 : cls == SimSampleClass::rate250 ? 1.35
                                 : cls == SimSampleClass::rate500 ? 0.525
                                                                  : 0.3375;
    return triggerTime + latencyClocks * SimTrigger::base_period(fpga) + static_cast<double>(acq) * unit;
}

double SimAcquisition::seconds_to_stored(SimFpga& fpga)
{
    {
        std::lock_guard lock(m_lock);
        if (m_stored) return 0.0;
        if (m_step && m_releases == 0) return std::numeric_limits<double>::infinity();
    }
    // Roll frames are read as they stream: nothing is stored.
    if (rolling(fpga)) return std::numeric_limits<double>::infinity();
    const auto trig = m_trigger.cycle_trigger_time(fpga);
    if (!trig) return std::numeric_limits<double>::infinity();
    SimSampleClass cls = SimSampleClass::divided;
    double ts = 0.0;
    const double end = record_end(fpga, *trig, cls, ts);
    return std::max(end - m_trigger.now(), 0.0);
}

void SimAcquisition::maybe_store(SimFpga& fpga)
{
    // A frame stored waits until a FIFO clear: nothing to do until then.
    if (m_stored.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(m_lock);
        if (m_stored || (m_step && m_releases == 0)) return;
    }
    const auto trig = m_trigger.cycle_trigger(fpga);
    if (!trig) return;
    const std::uint64_t acq = triple48(fpga, kRegAcq);
    SimSampleClass cls = SimSampleClass::divided;
    double ts = 0.0;
    const double end = record_end(fpga, trig->time, cls, ts);
    const bool divided = divided_clock(fpga);
    if (m_trigger.now() < end) return;
    std::lock_guard lock(m_lock);
    if (m_stored || (m_step && m_releases == 0)) return;
    if (m_step) --m_releases;
    if (!divided && cls != SimSampleClass::full1g) m_lastFast = cls;
    store(fpga, trig->time, end, cls, ts);
    fpga.set_read_register(kRdAfterLow, static_cast<std::uint16_t>(acq & 0xFFFF));
    fpga.set_read_register(kRdAfterHigh, static_cast<std::uint16_t>((acq >> 16) & 0xFFFF));
}

void SimAcquisition::store(SimFpga& fpga, double triggerTime, double end, SimSampleClass cls, double ts)
{
    // The interleaved stores take their record in whole clock words: the
    // trigger falls at a phase of the clock that differs frame by frame, and
    // the record's samples lie that much earlier against it. The TDC reports
    // the phase. The divided clock is read at the trigger's own sample.
    std::uint16_t tdc = 0;
    double phase = 0.0;
    if (cls == SimSampleClass::divided) {
        const double clock = SimTrigger::base_period(fpga);
        const double frac = triggerTime / clock - std::floor(triggerTime / clock);
        tdc = static_cast<std::uint16_t>(static_cast<int>(frac * 50.0) & 0x3F);
    } else {
        phase = next_clock_phase();
        end -= phase * SimTrigger::base_period(fpga);
        tdc = static_cast<std::uint16_t>(tdc_code(phase));
    }
    if (((fpga.written(kRegCtrl) >> 13) & 3u) != 0 && cls != SimSampleClass::full1g) {
        store_long(fpga, end, cls, ts);
        fpga.set_read_register(kRdTdc, tdc);
        fpga.modify_read_register(kRdStatus, 0, kStatStored);
        m_stored = true;
        ++m_storedCount;
        m_log.push_back(FrameLog{cls, kInternalFifo, {}, triggerTime, ts, phase});
        m_open = true;
        return;
    }
    const ClassLayout& layout = cls == SimSampleClass::divided ? kDivided
                                : cls == SimSampleClass::rate250 ? k250
                                : cls == SimSampleClass::rate500 ? k500
                                                                 : kFull;
    const int loops = m_recordSamples / layout.group;
    const std::array<ChannelSnapshot, 2> snap{m_frontEnd.snapshot(fpga, 0), m_frontEnd.snapshot(fpga, 1)};
    // The full interleave carries the channel whose maximum-rate path is open.
    const int fullCh = (fpga.written(kRegSwitches) & kCh2MaxPath) ? 1 : 0;
    for (auto& w : m_words) w.assign(static_cast<std::size_t>(loops), 0x8080);
    const int samples = loops * layout.group;
    const double first = end - static_cast<double>(samples) * ts;
    // Each channel's trace at the sample times, once per frame.
    const bool needed[2] = {cls != SimSampleClass::full1g || fullCh == 0, cls != SimSampleClass::full1g || fullCh == 1};
    for (int ch = 0; ch < 2; ++ch)
        if (needed[ch]) record_points(fpga, snap[static_cast<std::size_t>(ch)], first, ts, 0, samples, m_points[static_cast<std::size_t>(ch)]);
    pack_words(layout, snap, m_points, static_cast<std::size_t>(loops), fullCh, m_words);
    for (unsigned p = 0; p < 4; ++p) fpga.fifo_push(p, m_words[p]);
    fpga.set_read_register(kRdTdc, tdc);
    fpga.set_read_register(kRdFifoCount, static_cast<std::uint16_t>(loops));
    fpga.modify_read_register(kRdStatus, 0, kStatStored);
    m_stored = true;
    ++m_storedCount;
    m_log.push_back(FrameLog{cls, static_cast<std::size_t>(loops), {}, triggerTime, ts, phase});
    m_open = true;
}

void SimAcquisition::store_long(SimFpga& fpga, double end, SimSampleClass cls, double ts)
{
    const unsigned field = (fpga.written(kRegCtrl) >> 13) & 3u;
    const bool ch2Full = (fpga.written(kRegCtrl2) & kCtrl2FullStore) != 0;
    const ClassLayout* ram = &kRamDivided;
    const ClassLayout* fifo = &kFifoDivided;
    double overlapLoops = 7;
    const std::uint64_t span = triple48(fpga, kRegPretrig) + triple48(fpga, kRegAcq);
    const double unit = SimTrigger::counter_period(fpga);
    if (cls == SimSampleClass::divided) {
        const double divider = ts / SimTrigger::base_period(fpga);
        overlapLoops = divider < 1.5 ? 6 : (divider < 2.5 ? 2 : 1);
    }
    // Loops of the whole record at the RAM's samples a loop.
    int group = 2;
    if (cls == SimSampleClass::divided && field == 2) {
        ram = ch2Full ? &kRamDividedDeepCh2 : &kRamDividedDeepCh1;
        fifo = &kFifoDividedDeep;
        group = 4;
    } else if (cls == SimSampleClass::rate250) {
        ram = &kRam250;
        fifo = &k250;
    } else if (cls == SimSampleClass::rate500) {
        ram = ch2Full ? &kRam500Ch2 : &kRam500Ch1;
        group = 4;
    }
    const auto recordLoops = static_cast<std::uint64_t>(static_cast<double>(span) * unit / (ts * group));
    if (cls == SimSampleClass::rate500) fifo = recordLoops > kDeepRecordLoops ? &kFifo500Deep : &k500;
    const std::size_t ramLoops = std::min<std::size_t>(m_ramLoops, static_cast<std::size_t>(recordLoops) + kInternalFifo);
    if (fpga.ext_ram_loops() != m_ramLoops) fpga.ext_ram_resize(m_ramLoops);
    if (m_ramLoops == 0) return;
    const std::array<ChannelSnapshot, 2> snap{m_frontEnd.snapshot(fpga, 0), m_frontEnd.snapshot(fpga, 1)};
    const double loopTime = ts * group;
    // The FIFO's newest loops end the record; the RAM stops the overlap
    // short of the FIFO's first loop.
    const double fifoFirst = end - static_cast<double>(kInternalFifo) * loopTime;
    const double ramEnd = fifoFirst + overlapLoops * loopTime;
    const double ramFirst = ramEnd - static_cast<double>(ramLoops) * loopTime;
    // One channel at a time, its points made and packed a piece at a time: a
    // 2M record's points as doubles would be 16 MB a channel.
    auto fill = [&](const ClassLayout& l, double first, std::size_t loops, std::array<std::vector<std::uint16_t>, 4>& words,
                    std::size_t ports) {
        const int samples = static_cast<int>(loops) * l.group;
        for (std::size_t p = 0; p < ports; ++p) words[p].assign(loops, 0x8080);
        for (int ch = 0; ch < 2; ++ch) {
            for (int from = 0; from < samples; from += kPointsPiece) {
                const int n = std::min(kPointsPiece, samples - from);
                record_points(fpga, snap[static_cast<std::size_t>(ch)], first, ts, from, n, m_points[static_cast<std::size_t>(ch)]);
                // Pieces hold whole loops: kPointsPiece is a multiple of every group.
                pack_words(l, snap, m_points, static_cast<std::size_t>(n / l.group), 0, words, ch,
                           static_cast<std::size_t>(from / l.group));
            }
        }
    };
    std::array<std::vector<std::uint16_t>, 4> ramWords;
    fill(*ram, ramFirst, ramLoops, ramWords, 2);
    fpga.ext_ram_write(m_ramWrite % m_ramLoops, ramWords[0], ramWords[1]);
    m_ramWrite = (m_ramWrite + ramLoops) % m_ramLoops;
    fpga.set_read_register(kRdRamCountLow, static_cast<std::uint16_t>(m_ramWrite & 0xFFFF));
    fpga.set_read_register(kRdRamCountHigh, static_cast<std::uint16_t>((m_ramWrite >> 16) & 7u));
    fill(*fifo, fifoFirst, kInternalFifo, m_words, 4);
    for (unsigned p = 0; p < 4; ++p) fpga.fifo_push(p, m_words[p]);
    fpga.set_read_register(kRdFifoCount, static_cast<std::uint16_t>(kInternalFifo));
}

std::size_t sim_external_ram_loops(std::span<const std::uint8_t> eeprom)
{
    constexpr std::size_t kBlock = 0x1D00, kBlockSize = 256;
    constexpr std::string_view kTag = "[buf]";
    if (eeprom.size() < kBlock + kBlockSize) return kSmallRamLoops;
    const std::string_view block(reinterpret_cast<const char*>(eeprom.data() + kBlock), kBlockSize);
    const std::size_t at = block.find(kTag);
    if (at == std::string_view::npos) return kSmallRamLoops;
    std::string_view value = block.substr(at + kTag.size());
    value = value.substr(0, std::min(value.find_first_of(std::string_view("\n\0", 2)), value.size()));
    return value == "3" ? kLargeRamLoops : kSmallRamLoops;
}

SimAcquisition& sim_acquisition()
{
    static SimAcquisition model(sim_frontend(), sim_trigger());
    return model;
}

void sim_acquisition_install()
{
    sim_trigger_install();
    sim_acquisition().reset();
    sim_trigger().set_next(&sim_acquisition());
}

}  // namespace board
