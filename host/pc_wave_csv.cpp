#include "host/pc_wave_csv.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace host {

namespace {

// Microvolts a division at a x1 probe, by volts/div id.
constexpr std::array<std::int64_t, 11> kVoltBase{2000, 5000, 10000, 20000, 50000, 100000,
                                                  200000, 500000, 1000000, 2000000, 5000000};
constexpr std::array<int, 4> kProbe{1, 10, 100, 1000};
// A waveform read is a stretch of the acquisition record, and the record of
// every record length spans 20 divisions of the time base: its points, by the
// record-length code the settings read gives (-1: none).
constexpr int kRecordDivisions = 20;
constexpr std::array<int, 8> kRecordPointsOfCode{4000, -1, 20000, -1, 40000, -1, 512000, 1000000};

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

std::optional<int> pc_wave_selector(std::string_view name)
{
    std::string upper;
    for (char c : name) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (upper == "CH1" || upper == "1") return kPcWaveCh1;
    if (upper == "CH2" || upper == "2") return kPcWaveCh2;
    if (upper == "MATH" || upper == "3") return kPcWaveMath;
    return std::nullopt;
}

std::optional<PcWaveScale> pc_wave_scale(std::string_view layoutText, std::span<const std::uint8_t> settings,
                                         int selector)
{
    const auto tb = value_of(layoutText, settings, "HORIZ-TB");
    if (!tb) return std::nullopt;
    const auto ps = time_base_ps(*tb);
    if (!ps) return std::nullopt;
    const auto depth = value_of(layoutText, settings, "ACQURIE-STORE-DEPTH");
    if (!depth || *depth < 0 || *depth >= static_cast<std::int64_t>(kRecordPointsOfCode.size()) ||
        kRecordPointsOfCode[static_cast<std::size_t>(*depth)] <= 0)
        return std::nullopt;
    PcWaveScale scale;
    scale.secondsPerDiv = static_cast<double>(*ps) * 1e-12;
    scale.samplesPerDiv = kRecordPointsOfCode[static_cast<std::size_t>(*depth)] / kRecordDivisions;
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
