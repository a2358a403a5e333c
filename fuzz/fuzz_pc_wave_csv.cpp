// Fuzzes the PC-side waveform CSV: a layout text and a settings buffer from
// the instrument (split at the first zero byte) give a scale or none, and the
// CSV of a few samples under any scale stays well formed; the layout's
// settings size is one a frame can hold.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/pc_wave_csv.h"
#include "opt/pc_uart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* split = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t textSize = split != nullptr ? static_cast<std::size_t>(split - data) : size;
    const std::string_view layout(reinterpret_cast<const char*>(data), textSize);
    const std::span<const std::uint8_t> settings(data + std::min(size, textSize + 1), size - std::min(size, textSize + 1));
    for (const int selector : {host::kPcWaveCh1, host::kPcWaveCh2, host::kPcWaveMath, 7}) {
        const auto scale = host::pc_wave_scale(layout, settings, selector);
        if (!scale) continue;
        const std::vector<std::int8_t> samples{-128, -1, 0, 1, 127};
        const std::string csv = host::pc_wave_csv(samples, *scale);
        std::size_t rows = 0;
        for (const char c : csv) rows += c == '\n' ? 1 : 0;
        if (rows != samples.size() + 1) __builtin_trap();
    }
    if (const auto total = host::pc_layout_total(layout); total && (*total == 0 || *total > PC_UART_MAX_PAYLOAD))
        __builtin_trap();
    host::pc_wave_selector(layout);
    return 0;
}
