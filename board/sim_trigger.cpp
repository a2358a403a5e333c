#include "board/sim_trigger.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace board {

namespace {

// Write registers the trigger decodes.
constexpr unsigned kRegCtrl = 0, kRegClock = 1, kRegDiv = 2, kRegTime = 4, kRegUpper = 6, kRegLower = 8,
                   kRegHold = 10, kRegVideo = 12, kRegPretrig = 13, kRegTrigDac = 24, kRegSecondDac = 26, kRegSenseDac = 34,
                   kRegGate = 43, kRegStrobe = 45, kRegAutoTrig = 46, kRegSwitches = 64, kRegTrigPath = 65;
// Read registers it serves.
constexpr unsigned kRdEdgeLow = 4, kRdEdgeHigh = 5, kRdPeriodLow = 8, kRdPeriodHigh = 9, kRdPulseLow = 11,
                   kRdPulseHigh = 12, kRdStatus = 13;
constexpr std::uint16_t kStatTrigd = 0x04, kStatArmed = 0x08, kStatReady = 0x10, kStatSignTrig = 0x40;
constexpr std::uint16_t kStatusOwned = kStatTrigd | kStatArmed | kStatReady | kStatSignTrig;

constexpr std::uint16_t kPathVideoNeg = 0x10;  // register 65: inverted video
constexpr int kSamplesPerPeriod = 2048;

// The line code of the video line counter (register 12 bits 0-10 in
// line-number mode) for line n of a standard of `lines` lines; 0 outside.
int video_line_code(int lines, int n)
{
    if (lines == 525) {
        if (n <= 4) return 2 * n + 263;
        if (n <= 10) return 2 * n + 1016;
        if (n <= 263) return n + 1026;
        if (n <= 266) return 2 * n + 763;
        if (n <= 272) return 2 * n - 533;
        if (n <= 525) return n - 261;
        return 0;
    }
    if (lines == 625) {
        if (n <= 1) return 320;
        if (n <= 6) return 2 * n + 1022;
        if (n <= 311) return n + 1028;
        if (n <= 313) return 2 * n + 717;
        if (n <= 318) return 2 * n - 627;
        if (n <= 623) return n - 309;
        if (n <= 625) return 2 * n - 932;
        return 0;
    }
    return 0;
}

// The line a line code selects (0: none). Bit 10 is part of the code from
// 1024 on; below it the polarity bit may stand there, so a code not found
// whole is looked for without it.
int video_line_of_code(int lines, int code)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (int n = 1; n <= lines; ++n)
            if (video_line_code(lines, n) == code) return n;
        code &= 0x3FF;
    }
    return 0;
}

// The sync separator: trigger phases within one frame of a video source, by
// the sync selection of register 12 (bits 11-13). It locks only on a video
// signal whose sync tips point the way the trigger path's polarity says and
// stand out by a few points.
std::vector<double> video_phases(const SignalSource& source, double pointsPerVolt, std::uint16_t reg12, bool inverted)
{
    std::vector<double> out;
    const VideoTiming* v = video_timing(source.shape);
    if (v == nullptr) return out;
    const VideoLevels lv = video_levels(source);
    const double syncPoints = (lv.blank - lv.sync) * pointsPerVolt;  // > 0: tips at the low end
    constexpr double kMinSyncPoints = 3.0;
    if (inverted ? syncPoints > -kMinSyncPoints : syncPoints < kMinSyncPoints) return out;
    const double half = v->lineSeconds / 2.0;
    const int vh = v->verticalHalfLines;
    const int sync = (reg12 >> 11) & 0x7;
    switch (sync) {
    case 0:  // every line sync outside the vertical intervals
        for (int h = 0; h < 2 * v->lines; h += 2) {
            const int k = h < v->lines ? h : h - v->lines;
            if (k >= 3 * vh) out.push_back(h * half);
        }
        break;
    case 1: {  // one line
        const int n = video_line_of_code(v->lines, reg12 & 0x7FF);
        if (n > 0) out.push_back(2 * (n - 1) * half);
        break;
    }
    case 2: out.push_back(vh * half); break;                // odd field: its first broad pulse
    case 3: out.push_back((v->lines + vh) * half); break;   // even field
    case 4:
        out.push_back(vh * half);
        out.push_back((v->lines + vh) * half);
        break;
    default: break;
    }
    return out;
}
constexpr int kBisections = 48;

std::uint32_t pair32(const SimFpga& fpga, unsigned low)
{
    return static_cast<std::uint32_t>(fpga.written(low)) | (static_cast<std::uint32_t>(fpga.written(low + 1)) << 16);
}

std::uint64_t triple48(const SimFpga& fpga, unsigned first)
{
    return static_cast<std::uint64_t>(pair32(fpga, first)) | (static_cast<std::uint64_t>(fpga.written(first + 2)) << 32);
}

std::int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first time after `from` that a periodic event at phase `phase` occurs
// (at or after from).
double next_at_or_after(double phase, double period, double from)
{
    const double k = std::ceil((from - phase) / period);
    double t = phase + k * period;
    if (t < from) t += period;  // rounding
    return t;
}

// Events at phase + k * period within (from, to].
std::uint64_t count_in(double phase, double period, double from, double to)
{
    if (!(to > from)) return 0;
    const double a = std::floor((from - phase) / period);
    const double b = std::floor((to - phase) / period);
    return b > a ? static_cast<std::uint64_t>(b - a) : 0;
}

}  // namespace

bool SimTrigger::Comparator::operator==(const Comparator& o) const
{
    const SignalSource& a = source;
    const SignalSource& b = o.source;
    return valid == o.valid && periodic == o.periodic && period == o.period && a.shape == b.shape &&
           a.frequency_hz == b.frequency_hz && a.amplitude_v == b.amplitude_v && a.offset_v == b.offset_v &&
           a.duty == b.duty && a.noise_v == b.noise_v && pointsPerVolt == o.pointsPerVolt &&
           offsetPoints == o.offsetPoints && level == o.level && hysteresis == o.hysteresis;
}

SimTrigger::SimTrigger(SimFrontEnd& frontEnd) : m_frontEnd(frontEnd)
{
    reset();
}

void SimTrigger::reset()
{
    std::lock_guard lock(m_lock);
    m_params = TriggerParams{};
    m_manual = false;
    m_manualTime = 0.0;
    m_epochNs = steady_ns();
    m_cycleStart = 0.0;
    m_gateStart = 0.0;
    m_holdoffFrom = -1e300;
    m_forcedAt.reset();
    m_trigger.reset();
    m_cacheMain = Crossings{};
    m_cacheSecond = Crossings{};
    m_comparators = {};
    m_engineValid = false;
}

void SimTrigger::set_params(const TriggerParams& p)
{
    std::lock_guard lock(m_lock);
    m_params = p;
    m_comparators = {};
    m_engineValid = false;
}

TriggerParams SimTrigger::params() const
{
    std::lock_guard lock(m_lock);
    return m_params;
}

void SimTrigger::use_manual_time(bool manual)
{
    std::lock_guard lock(m_lock);
    if (manual && !m_manual) m_manualTime = 0.0;
    m_manual = manual;
}

void SimTrigger::set_time(double seconds)
{
    {
        std::lock_guard lock(m_lock);
        m_manualTime = seconds;
    }
    sim_fpga().wake_waiters();
}

double SimTrigger::clock_seconds() const
{
    return m_manual ? m_manualTime : static_cast<double>(steady_ns() - m_epochNs) * 1e-9;
}

double SimTrigger::now() const
{
    std::lock_guard lock(m_lock);
    return clock_seconds();
}

void SimTrigger::set_next(FpgaModel* next)
{
    m_next.store(next, std::memory_order_release);
}

double SimTrigger::base_period(const SimFpga& fpga)
{
    return (fpga.written(kRegClock) & 0x0001) ? 8e-9 : 10e-9;
}

double SimTrigger::sample_period(const SimFpga& fpga)
{
    // The clock is divided by the factor + 1; 0 leaves it undivided.
    return base_period(fpga) * (static_cast<double>(pair32(fpga, kRegDiv)) + 1.0);
}

double SimTrigger::counter_period(const SimFpga& fpga)
{
    // The frame counters count the undivided clock, whatever the divider:
    // on the divided clock they say how long, not how many samples, and on
    // the over-frequency stores each count is one clock word of samples.
    return base_period(fpga);
}

double SimTrigger::armed_at(const SimFpga& fpga) const
{
    return m_cycleStart + static_cast<double>(triple48(fpga, kRegPretrig)) * counter_period(fpga);
}

double SimTrigger::cycle_start() const
{
    std::lock_guard lock(m_lock);
    return m_cycleStart;
}

double SimTrigger::armed_time(const SimFpga& fpga) const
{
    std::lock_guard lock(m_lock);
    return armed_at(fpga);
}

const SimTrigger::Comparator& SimTrigger::comparator(const SimFpga& fpga, unsigned dacReg)
{
    // The generations are read before the comparator is made: a change while
    // it is made shows as a new generation at the next call. A write's own
    // hooks run before its generation moves on; the only writes whose hooks
    // look at the trigger, the strobes, are no input of a comparator.
    ComparatorMemo& m = m_comparators[dacReg == kRegSecondDac ? 1 : 0];
    const std::uint64_t fpgaGen = fpga.inputs_generation();
    const std::uint64_t frontGen = m_frontEnd.generation();
    if (!m.valid || m.fpga != &fpga || m.fpgaGeneration != fpgaGen || m.frontEndGeneration != frontGen) {
        m.c = make_comparator(fpga, dacReg);
        m.valid = true;
        m.fpga = &fpga;
        m.fpgaGeneration = fpgaGen;
        m.frontEndGeneration = frontGen;
    }
    return m.c;
}

SimTrigger::Comparator SimTrigger::make_comparator(const SimFpga& fpga, unsigned dacReg) const
{
    const SimFrontEnd::TriggerInputs fe = m_frontEnd.trigger_inputs();
    const std::uint16_t path = fe.trigPath;
    const bool acPath = (path & 0x08) == 0;  // DC and HF reject keep the DC path
    const double word = fpga.written(dacReg);
    Comparator c;
    c.hysteresis = fpga.written(kRegSenseDac) * m_params.hysteresisPerCount;
    switch (path & 0xC0) {
    case 0x00:
    case 0x80: {
        const int ch = (path & 0x80) ? 1 : 0;
        const ChannelSnapshot snap = m_frontEnd.snapshot(fpga, ch);
        c.source = snap.input;
        c.pointsPerVolt = snap.codesPerVolt;
        const auto path_ix = static_cast<std::size_t>(acPath ? 1 : 0);
        const auto ch_ix = static_cast<std::size_t>(ch);
        const double perPoint = m_params.countsPerPoint[ch_ix][path_ix];
        c.level = perPoint != 0.0 ? (m_params.centreWord[ch_ix][path_ix] - word) / perPoint : 0.0;
        if (acPath)
            c.source.offset_v -= signal_mean(c.source);
        else
            c.offsetPoints = snap.codesPerVolt * snap.offsetVolts;
        break;
    }
    case 0x40: {
        // The external inputs reach the comparator through an inverting stage:
        // a rising edge there is a falling one at the comparator, and the
        // level word counts the other way.
        c.source = fe.extSignal;
        const bool div5 = (fpga.written(kRegSwitches) & 0x8000) != 0;
        c.pointsPerVolt = -fe.extPointsPerVolt / (div5 ? 5.0 : 1.0);
        if (acPath) c.source.offset_v -= signal_mean(c.source);
        const double centre = acPath ? m_params.extCentreAc : m_params.extCentreDc;
        c.level = m_params.extCountsPerPoint != 0.0 ? -(word - centre) / m_params.extCountsPerPoint : 0.0;
        break;
    }
    default:  // the mains: a rising zero crossing per cycle
        c.source = SignalSource{.shape = SignalShape::sine, .frequency_hz = fe.lineHz, .amplitude_v = 1.0,
                                .offset_v = 0.0, .duty = 0.5, .noise_v = 0.0};
        c.pointsPerVolt = 1.0;
        c.level = 0.0;
        c.hysteresis = 0.0;
        break;
    }
    c.source.noise_v = 0.0;  // timing of the noiseless signal: no jitter model
    c.period = signal_period(c.source);
    c.periodic = c.period > 0.0;
    c.valid = c.pointsPerVolt != 0.0 && std::isfinite(c.pointsPerVolt);
    return c;
}

const SimTrigger::Crossings& SimTrigger::crossings(const Comparator& c, Crossings& cache)
{
    if (cache.filled && cache.key == c) return cache;
    cache = Crossings{true, c, {}, {}};
    if (!c.valid || !c.periodic) return cache;
    const double hi = c.level + c.hysteresis / 2.0;
    const double lo = c.level - c.hysteresis / 2.0;
    auto s = [&c](double t) { return c.pointsPerVolt * signal_value(c.source, t) + c.offsetPoints; };
    const double dt = c.period / kSamplesPerPeriod;
    bool high = s(0.0) >= c.level;
    double prev = 0.0;
    // Two periods: the first settles the hysteresis state, the second is kept.
    for (int i = 1; i <= 2 * kSamplesPerPeriod; ++i) {
        const double t = i * dt;
        const double v = s(t);
        const bool rise = !high && v >= hi;
        const bool fall = high && v <= lo;
        if (rise || fall) {
            double a = prev, b = t;  // the threshold is crossed in (a, b]
            for (int k = 0; k < kBisections; ++k) {
                const double m = 0.5 * (a + b);
                const double vm = s(m);
                if (rise ? vm >= hi : vm <= lo)
                    b = m;
                else
                    a = m;
            }
            if (i > kSamplesPerPeriod) {
                double phase = b - c.period;
                if (phase >= c.period) phase -= c.period;
                if (phase < 0.0) phase = 0.0;
                (rise ? cache.rising : cache.falling).push_back(phase);
            }
            high = rise;
        }
        prev = t;
    }
    return cache;
}

const std::vector<double>& SimTrigger::engine_phases(const SimFpga& fpga, double& period)
{
    EngineKey key;
    key.low = comparator(fpga, kRegTrigDac);
    key.high = comparator(fpga, kRegSecondDac);
    key.ctrl = fpga.written(kRegCtrl);
    key.timeCount = pair32(fpga, kRegTime);
    key.upper = pair32(fpga, kRegUpper);
    key.lower = pair32(fpga, kRegLower);
    key.tick = (fpga.written(kRegClock) & 0x0001) ? 8e-9 : 10e-9;
    key.video = fpga.written(kRegVideo);
    key.videoInverted = (m_frontEnd.trig_path_word() & kPathVideoNeg) != 0;
    if (m_engineValid && key == m_engineKey) {
        period = m_enginePeriod;
        return m_enginePhases;
    }
    std::vector<double> phases;
    const Crossings& main = crossings(key.low, m_cacheMain);
    const double T = key.low.period;
    const int type = key.ctrl & 0x7;
    // Polarity bit clear: positive pulses, rising slopes, a high state over
    // time at the comparator (this board's comparator sense).
    const bool positive = (key.ctrl & 0x10) == 0;
    const int when = (key.ctrl >> 5) & 0x3;
    const double n = key.timeCount * key.tick;
    auto width_ok = [&](double width) {
        const double w = width / key.tick;
        switch (when) {
        case 0: return w >= key.lower && w <= key.upper;
        case 1: return w < key.lower || w > key.upper;
        case 2: return width > n;
        default: return width < n;
        }
    };
    // The first phase of `to` after phase `from` (wrapping into the next period).
    auto next_of = [T](const std::vector<double>& to, double from) {
        double best = std::numeric_limits<double>::infinity();
        for (double p : to) {
            const double d = p > from ? p - from : p + T - from;
            best = std::min(best, d);
        }
        return best;
    };
    if (key.low.valid && key.low.periodic && T > 0.0) {
        const auto& starts = positive ? main.rising : main.falling;
        const auto& ends = positive ? main.falling : main.rising;
        switch (type) {
        case 0:  // edge
            phases = (key.ctrl & 0x08) ? main.falling : main.rising;
            break;
        case 1:  // pulse width: judged at the pulse's end
            for (double s : starts) {
                const double w = next_of(ends, s);
                if (std::isfinite(w) && width_ok(w)) phases.push_back(std::fmod(s + w, T));
            }
            break;
        case 4:  // over-time: the state outlasts the time count
            for (double s : starts) {
                const double w = next_of(ends, s);
                if (std::isfinite(w) && w >= n) phases.push_back(std::fmod(s + n, T));
            }
            break;
        case 3: {  // slope: between the two comparator levels
            const Crossings& second = crossings(key.high, m_cacheSecond);
            const bool firstIsLow = key.low.level <= key.high.level;
            const Crossings& lowC = firstIsLow ? main : second;
            const Crossings& highC = firstIsLow ? second : main;
            const auto& from = positive ? lowC.rising : highC.falling;
            const auto& to = positive ? highC.rising : lowC.falling;
            for (double s : from) {
                const double w = next_of(to, s);
                if (std::isfinite(w) && w < T && width_ok(w)) phases.push_back(std::fmod(s + w, T));
            }
            break;
        }
        case 2:  // video: the sync separator
            phases = video_phases(key.low.source, key.low.pointsPerVolt, key.video, key.videoInverted);
            break;
        default: break;
        }
    }
    std::sort(phases.begin(), phases.end());
    m_engineKey = key;
    m_enginePhases = std::move(phases);
    m_enginePeriod = T;
    m_engineValid = true;
    period = T;
    return m_enginePhases;
}

std::optional<double> SimTrigger::next_engine_event(const SimFpga& fpga, double from)
{
    double T = 0.0;
    const std::vector<double>& phases = engine_phases(fpga, T);
    if (phases.empty() || !(T > 0.0)) return std::nullopt;
    double best = std::numeric_limits<double>::infinity();
    for (double p : phases) best = std::min(best, next_at_or_after(p, T, from));
    return best;
}

void SimTrigger::evaluate(const SimFpga& fpga, double at)
{
    if (m_trigger) return;
    const double armed = armed_at(fpga);
    const double holdoff = static_cast<double>(pair32(fpga, kRegHold)) * 10e-9;
    std::optional<TriggerEvent> best;
    auto consider = [&](double t, TriggerKind kind) {
        if (t <= at && (!best || t < best->time)) best = TriggerEvent{t, kind};
    };
    if (const auto e = next_engine_event(fpga, std::max(armed, m_holdoffFrom + holdoff)))
        consider(*e, TriggerKind::signal);
    if (fpga.written(kRegAutoTrig) & 0x0001) consider(armed + m_params.autoTimeoutSeconds, TriggerKind::automatic);
    if (m_forcedAt) consider(std::max(*m_forcedAt, m_cycleStart), TriggerKind::forced);
    m_trigger = best;
}

std::optional<TriggerEvent> SimTrigger::cycle_trigger(const SimFpga& fpga)
{
    std::lock_guard lock(m_lock);
    evaluate(fpga, clock_seconds());
    return m_trigger;
}

std::optional<double> SimTrigger::cycle_trigger_time(const SimFpga& fpga)
{
    std::lock_guard lock(m_lock);
    evaluate(fpga, clock_seconds());
    if (m_trigger) return m_trigger->time;
    // The same candidates as evaluate(), not yet reached.
    const double armed = armed_at(fpga);
    const double holdoff = static_cast<double>(pair32(fpga, kRegHold)) * 10e-9;
    std::optional<double> best;
    auto consider = [&](double t) {
        if (!best || t < *best) best = t;
    };
    if (const auto e = next_engine_event(fpga, std::max(armed, m_holdoffFrom + holdoff))) consider(*e);
    if (fpga.written(kRegAutoTrig) & 0x0001) consider(armed + m_params.autoTimeoutSeconds);
    if (m_forcedAt) consider(std::max(*m_forcedAt, m_cycleStart));
    return best;
}

double SimTrigger::seconds_to_stored(SimFpga& fpga)
{
    FpgaModel* next = m_next.load(std::memory_order_acquire);
    return next != nullptr ? next->seconds_to_stored(fpga) : std::numeric_limits<double>::infinity();
}

std::uint64_t SimTrigger::count_edges(const SimFpga& fpga, double from, double to)
{
    std::lock_guard lock(m_lock);
    const Comparator& c = comparator(fpga, kRegTrigDac);
    const Crossings& x = crossings(c, m_cacheMain);
    std::uint64_t n = 0;
    for (double p : x.rising) n += count_in(p, c.period, from, to);
    return n;
}

std::vector<double> SimTrigger::engine_events(const SimFpga& fpga, double from, double to, std::size_t limit)
{
    std::lock_guard lock(m_lock);
    std::vector<double> out;
    double t = from;
    while (out.size() < limit) {
        const auto e = next_engine_event(fpga, t);
        if (!e || *e > to) break;
        out.push_back(*e);
        t = std::nextafter(*e, std::numeric_limits<double>::infinity());
    }
    return out;
}

std::uint32_t SimTrigger::edge_count(const SimFpga& fpga, double at)
{
    double gate = 0.0, start = 0.0;
    {
        std::lock_guard lock(m_lock);
        gate = pair32(fpga, kRegGate) * base_period(fpga);
        start = m_gateStart;
    }
    if (!(gate > 0.0)) return 0;
    // The latched count of the last complete gate window.
    const double k = std::floor((at - start) / gate);
    if (k < 1.0) return 0;
    return static_cast<std::uint32_t>(count_edges(fpga, start + (k - 1.0) * gate, start + k * gate));
}

std::uint32_t SimTrigger::pulse_count(const SimFpga& fpga, double at)
{
    double window = 0.0, start = 0.0;
    {
        std::lock_guard lock(m_lock);
        window = m_params.pulseWindowTicks * base_period(fpga);
        start = m_gateStart;
    }
    if (!(window > 0.0)) return 0;
    const double k = std::floor((at - start) / window);
    if (k < 1.0) return 0;
    return static_cast<std::uint32_t>(count_edges(fpga, start + (k - 1.0) * window, start + k * window));
}

std::uint32_t SimTrigger::period_count(const SimFpga& fpga)
{
    std::lock_guard lock(m_lock);
    const Comparator& c = comparator(fpga, kRegTrigDac);
    const Crossings& x = crossings(c, m_cacheMain);
    if (x.rising.empty() || !(c.period > 0.0)) return 0;
    const double ticks = c.period / m_params.periodTickSeconds;
    return ticks >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ticks);
}

void SimTrigger::update_status(SimFpga& fpga)
{
    std::uint16_t bits = 0;
    {
        std::lock_guard lock(m_lock);
        const double at = clock_seconds();
        evaluate(fpga, at);
        const double armed = armed_at(fpga);
        if (m_trigger)
            bits = static_cast<std::uint16_t>(kStatTrigd | (m_trigger->kind == TriggerKind::signal ? kStatSignTrig : 0));
        else
            bits = at >= armed ? kStatArmed : kStatReady;
    }
    fpga.modify_read_register(kRdStatus, kStatusOwned, bits);
}

void SimTrigger::on_write(SimFpga& fpga, unsigned reg, std::uint16_t value)
{
    FpgaModel* next = nullptr;
    {
        std::lock_guard lock(m_lock);
        next = m_next.load(std::memory_order_acquire);
        const double t = clock_seconds();
        switch (reg) {
        case kRegTrigPath: m_frontEnd.on_register65(value); break;
        case kRegCtrl:
            if ((value & 0x7) == 5) m_forcedAt = t;
            break;
        case kRegStrobe:
            if ((value & 0xF) == 1 || (value & 0xF) == 2) {
                // A new acquisition cycle; its trigger's hold-off counts from
                // the previous one.
                evaluate(fpga, t);
                if (m_trigger) m_holdoffFrom = m_trigger->time;
                m_trigger.reset();
                m_forcedAt.reset();
                m_cycleStart = t;
                if ((value & 0xF) == 1) m_gateStart = t;
            }
            break;
        case kRegAutoTrig:
            if (value & 0x0002) m_holdoffFrom = -1e300;
            break;
        default: break;
        }
    }
    if (next) next->on_write(fpga, reg, value);
}

void SimTrigger::before_read(SimFpga& fpga, unsigned reg)
{
    // Only the registers it serves read the clock: the FIFO ports and the
    // others pass on to the next model without a lock.
    FpgaModel* const next = m_next.load(std::memory_order_acquire);
    switch (reg) {
    case kRdStatus: update_status(fpga); break;
    case kRdEdgeLow:
    case kRdEdgeHigh: {
        const std::uint32_t n = edge_count(fpga, now());
        fpga.set_read_register(kRdEdgeLow, static_cast<std::uint16_t>(n & 0xFFFF));
        fpga.set_read_register(kRdEdgeHigh, static_cast<std::uint16_t>(n >> 16));
        break;
    }
    case kRdPulseLow:
    case kRdPulseHigh: {
        const std::uint32_t n = pulse_count(fpga, now());
        fpga.set_read_register(kRdPulseLow, static_cast<std::uint16_t>(n & 0xFFFF));
        fpga.set_read_register(kRdPulseHigh, static_cast<std::uint16_t>(n >> 16));
        break;
    }
    case kRdPeriodLow:
    case kRdPeriodHigh: {
        const std::uint32_t n = period_count(fpga);
        fpga.set_read_register(kRdPeriodLow, static_cast<std::uint16_t>(n & 0xFFFF));
        fpga.set_read_register(kRdPeriodHigh, static_cast<std::uint16_t>(n >> 16));
        break;
    }
    default: break;
    }
    if (next) next->before_read(fpga, reg);
}

SimFrontEnd& sim_frontend()
{
    // Never destroyed, like the software FPGA it belongs to.
    static SimFrontEnd* const frontEnd = new SimFrontEnd;
    return *frontEnd;
}

SimTrigger& sim_trigger()
{
    static SimTrigger* const trigger = new SimTrigger(sim_frontend());
    return *trigger;
}

void sim_trigger_install()
{
    sim_frontend().reset();
    sim_trigger().reset();
    SimFpga& fpga = sim_fpga();
    // A trigger path word written before the model was attached.
    const std::uint16_t path = fpga.written(kRegTrigPath);
    if ((path & 0x0700) == 0) sim_frontend().on_register65(path);
    fpga.set_model(&sim_trigger());
}

}  // namespace board
