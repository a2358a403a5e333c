#include "host/pc_wave_csv.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "opt/pc_uart.h"
#include "opt/sync_event.h"

namespace host {

namespace {

// Microvolts a division at a x1 probe, by volts/div id.
constexpr std::array<std::int64_t, 11> kVoltBase{2000, 5000, 10000, 20000, 50000, 100000,
                                                  200000, 500000, 1000000, 2000000, 5000000};
constexpr std::array<int, 4> kProbe{1, 10, 100, 1000};
// A waveform read is the window of the acquisition record: its samples lie
// the record's sample period apart, the period of the clock divider (the
// divided clock) or of the interleaved store the instrument picks for the
// record length, window time base and shown traces, and a division holds
// time/div over that period of them (at least 40, 80 or 160 points: the
// window is drawn from 800, 1600 or 3200). The settings read codes the
// record length 0, 2, 4, 6 and 7 for 4K to 1M and sends -1 for 2M.
constexpr int kRecordDivisions = 20;

// Record-length id (0 4K .. 5 2M) of a settings code, -1 for none.
int depth_of_code(std::int64_t code)
{
    switch (code) {
    case 0: return 0;
    case 2: return 1;
    case 4: return 2;
    case 6: return 3;
    case 7: return 4;
    case -1: return 5;
    default: return -1;
    }
}

// By record-length id: the slowest time base of the interleaved stores.
constexpr std::array<int, 6> kFastUpTo{8, 10, 11, 14, 15, 16};

struct Traces {
    bool both = false;  // CH1 and CH2, or the math trace, shown
    bool fft = false;
};

// The record's sample period in ps.
std::int64_t sample_period_ps(int depth, std::int64_t windowTb, const Traces& t)
{
    const auto d = static_cast<std::size_t>(depth);
    const std::int64_t fastUpTo = kFastUpTo[d];
    // The divided clock: one sample every divider + 1 periods of 10 ns.
    if (windowTb > fastUpTo)
        return 10000 * (std::int64_t{Sync_DivFreqFactorOf(depth, static_cast<int>(windowTb))} + 1);
    // Interleaved: 2, 4 or 8 samples a clock period of 10 ns, or of 8 ns where
    // the short store runs at 2 to 8 ns/div or the FFT at up to 800 ns/div.
    const bool fast125 = (depth == 0 && windowTb <= 2) || (t.fft && windowTb <= 8);
    const std::int64_t clock = fast125 ? 8000 : 10000;
    int perClock = 4;
    if (depth == 0) {
        if (windowTb == fastUpTo) perClock = 2;
        else if (t.both && !t.fft) perClock = 4;
        else perClock = windowTb == fastUpTo - 1 ? 4 : 8;
    } else {
        perClock = t.both || windowTb == fastUpTo ? 2 : 4;
    }
    return clock / perClock;
}

// Points of the window a division: time/div over the sample period, drawn
// from at least 800, 1600 or 3200 points (4000 in the FFT) over 20 divisions.
int samples_per_div(std::int64_t tbPs, std::int64_t tsPs, bool fft)
{
    const std::int64_t n = tbPs * kRecordDivisions / tsPs;
    std::int64_t shown = n;
    if (fft) shown = 4000;
    else if (n <= 800) shown = 800;
    else if (n <= 1600) shown = 1600;
    else if (n <= 3200) shown = 3200;
    return static_cast<int>(shown / kRecordDivisions);
}

// Picoseconds a division, by time-base id: 2, 4, 8 x 10^(n+3) ps, then 20 s and 40 s.
std::optional<std::int64_t> time_base_ps(std::int64_t id)
{
    if (id < 0 || id > 31) return std::nullopt;
    if (id == 30) return 20000000000000;
    if (id == 31) return 40000000000000;
    std::int64_t p = 1000;
    for (std::int64_t n = 0; n < id / 3; ++n) p *= 10;
    return p * std::array<std::int64_t, 3>{2, 4, 8}[static_cast<std::size_t>(id % 3)];
}

// Far beyond any settings record: item sizes and offsets stay well inside an int.
constexpr long kLayoutSizeLimit = 1 << 20;

struct Item {
    int offset = -1;
    int size = 0;
};

Item find_item(std::string_view layout, std::string_view key)
{
    std::istringstream in{std::string(layout)};
    std::string line;
    bool items = false;
    int offset = 0;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line.erase(0, first);
        if (line.rfind("[START]", 0) == 0) {
            items = true;
            continue;
        }
        if (!items || line[0] == '#' || line[0] == '/') continue;
        if (line.rfind("[END]", 0) == 0) break;
        const auto close = line.find(']');
        if (close == std::string::npos) continue;
        const std::string name = line.substr(line[0] == '[' ? 1 : 0, close - (line[0] == '[' ? 1 : 0));
        const long size = std::strtol(line.c_str() + close + 1, nullptr, 10);
        // A size no settings record has makes the layout unusable past it.
        if (size < 0 || size > kLayoutSizeLimit || offset > kLayoutSizeLimit) return {};
        if (name == key) return {offset, static_cast<int>(size)};
        offset += static_cast<int>(size);
    }
    return {};
}

std::optional<std::int64_t> value_of(std::string_view layout, std::span<const std::uint8_t> settings,
                                     std::string_view key)
{
    const Item it = find_item(layout, key);
    if (it.offset < 0 || it.size <= 0 || it.size > 8 ||
        static_cast<std::size_t>(it.offset) + static_cast<std::size_t>(it.size) > settings.size())
        return std::nullopt;
    std::uint64_t v = 0;
    for (int i = 0; i < it.size; ++i) v |= std::uint64_t{settings[static_cast<std::size_t>(it.offset + i)]} << (8 * i);
    if (it.size < 8 && ((v >> (8 * it.size - 1)) & 1) != 0) v |= ~std::uint64_t{0} << (8 * it.size);
    return static_cast<std::int64_t>(v);
}

}  // namespace

std::optional<std::int64_t> pc_setting_value(std::string_view layoutText, std::span<const std::uint8_t> settings,
                                             std::string_view key)
{
    return value_of(layoutText, settings, key);
}

std::optional<int> pc_wave_selector(std::string_view name)
{
    std::string upper;
    for (char c : name) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (upper == "CH1" || upper == "1") return kPcWaveCh1;
    if (upper == "CH2" || upper == "2") return kPcWaveCh2;
    if (upper == "MATH" || upper == "3") return kPcWaveMath;
    return std::nullopt;
}

std::optional<std::size_t> pc_layout_total(std::string_view layoutText)
{
    std::istringstream in{std::string(layoutText)};
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, 7, "[TOTAL]") != 0) continue;
        const char* digits = line.c_str() + first + 7;
        while (*digits == ' ' || *digits == '\t') ++digits;
        char* end = nullptr;
        const long total = std::strtol(digits, &end, 10);
        if (end == digits || total <= 0 || total > PC_UART_MAX_PAYLOAD) return std::nullopt;
        return static_cast<std::size_t>(total);
    }
    return std::nullopt;
}

std::optional<PcWaveScale> pc_wave_scale(std::string_view layoutText, std::span<const std::uint8_t> settings,
                                         int selector)
{
    // The record follows the window time base; a layout without it has the main one only.
    auto tb = value_of(layoutText, settings, "HORIZ-WIN-TB");
    if (!tb) tb = value_of(layoutText, settings, "HORIZ-TB");
    if (!tb) return std::nullopt;
    const auto ps = time_base_ps(*tb);
    if (!ps) return std::nullopt;
    const auto code = value_of(layoutText, settings, "ACQURIE-STORE-DEPTH");
    const int depth = code ? depth_of_code(*code) : -1;
    if (depth < 0) return std::nullopt;
    auto shown = [&](const char* key) { return value_of(layoutText, settings, key).value_or(0) != 0; };
    Traces traces;
    const auto format = value_of(layoutText, settings, "DISPLAY-FORMAT").value_or(0);
    traces.fft = format == 2;
    traces.both = format == 1 || shown("MATH-DISP") || (shown("VERT-CH1-DISP") && shown("VERT-CH2-DISP"));
    PcWaveScale scale;
    scale.secondsPerDiv = static_cast<double>(*ps) * 1e-12;
    scale.samplesPerDiv = samples_per_div(*ps, sample_period_ps(depth, *tb, traces), traces.fft);
    if (selector == kPcWaveMath) return scale;
    if (selector != kPcWaveCh1 && selector != kPcWaveCh2) return std::nullopt;
    const std::string ch = selector == kPcWaveCh1 ? "VERT-CH1-" : "VERT-CH2-";
    const auto vb = value_of(layoutText, settings, ch + "VB");
    const auto fine = value_of(layoutText, settings, ch + "CNT-FINE");
    const auto probe = value_of(layoutText, settings, ch + "PROBE");
    const auto pos = value_of(layoutText, settings, ch + "POS");
    if (!vb || !fine || !probe || !pos) return std::nullopt;
    if (*vb < 0 || *vb >= static_cast<std::int64_t>(kVoltBase.size()) || *probe < 0 ||
        *probe >= static_cast<std::int64_t>(kProbe.size()) || *fine < 0 || *fine > 100)
        return std::nullopt;
    const auto id = static_cast<std::size_t>(*vb);
    const std::int64_t uv = kVoltBase[id] - (id == 0 ? 0 : *fine * kVoltBase[id - 1] / 50);
    scale.voltsPerDiv = static_cast<double>(uv) * 1e-6 * kProbe[static_cast<std::size_t>(*probe)];
    scale.position = static_cast<int>(*pos);
    return scale;
}

std::string pc_wave_csv(std::span<const std::int8_t> samples, const PcWaveScale& scale)
{
    std::string out = "time_s,volts,sample\n";
    const double dt = scale.samplesPerDiv > 0 ? scale.secondsPerDiv / scale.samplesPerDiv : 0.0;
    char row[96];
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int s = samples[i];
        if (scale.voltsPerDiv > 0)
            std::snprintf(row, sizeof row, "%.9g,%.6g,%d\n", static_cast<double>(i) * dt,
                          (static_cast<double>(s) - scale.position) * scale.voltsPerDiv / 25.0, s);
        else
            std::snprintf(row, sizeof row, "%.9g,,%d\n", static_cast<double>(i) * dt, s);
        out += row;
    }
    return out;
}

}  // namespace host
