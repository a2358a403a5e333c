// A waveform read over the PC link as a CSV file: the time of each sample in
// seconds and its voltage in volts, worked out from a settings read through
// the instrument's settings-transfer layout file, beside the raw sample.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

// Waveform source selectors of the PC link.
inline constexpr int kPcWaveCh1 = 0;
inline constexpr int kPcWaveCh2 = 1;
inline constexpr int kPcWaveMath = 3;

// "CH1", "ch2", "MATH" or the channel numbers 1, 2 and 3: the selector, or
// nothing for anything else.
std::optional<int> pc_wave_selector(std::string_view name);

// One item of a settings buffer laid out as the layout text says (its bytes
// little-endian, sign-extended); nothing when the layout or the buffer lacks it.
std::optional<std::int64_t> pc_setting_value(std::string_view layoutText, std::span<const std::uint8_t> settings,
                                             std::string_view key);

struct PcWaveScale {
    double secondsPerDiv = 0;
    int samplesPerDiv = 0;   // of the acquisition record the read is a stretch of
    double voltsPerDiv = 0;  // at the probe tip; 0 when the settings give no scale (math)
    int position = 0;        // display points, 25 a division
};

// The size of a settings buffer the layout text gives (its "[TOTAL] n"
// line): nothing when it gives none, or one of no bytes or more than a frame holds.
std::optional<std::size_t> pc_layout_total(std::string_view layoutText);

// The scales of a selector's channel from a settings buffer laid out as the
// layout text says; nothing when an item is missing or a value is out of range.
std::optional<PcWaveScale> pc_wave_scale(std::string_view layoutText, std::span<const std::uint8_t> settings,
                                         int selector);

// "time_s,volts,sample" and one row per sample, the time from the first
// sample; a scale without volts leaves the column empty.
std::string pc_wave_csv(std::span<const std::int8_t> samples, const PcWaveScale& scale);

}  // namespace host
