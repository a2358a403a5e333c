// The display pass's reference: the same single-window work drawn the plain
// way in a buffer of the firmware's padded row pitch: the window's rows
// refilled from a background image with a dotted graticule, each column's
// min/max joined to the previous column, a vertical run per column drawn a byte
// per row, and the rows copied into a frame buffer.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "opt/wave_area_buf_opt.h"

namespace bench {

// An 800x480 frame buffer laid out as the device's mapped one: it starts on a
// page, so its rows lie on the cache-line grid as the screen's do.
class Screen {
public:
    Screen() : bytes_(static_cast<std::uint8_t*>(std::aligned_alloc(kPage, kBytes)))
    {
        if (!bytes_) throw std::bad_alloc();
        std::memset(bytes_.get(), 0, kBytes);
    }
    std::uint8_t* data() const { return bytes_.get(); }

private:
    static constexpr std::size_t kPage = 4096, kBytes = (800 * 480 + kPage - 1) / kPage * kPage;
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> bytes_;
};

struct ReferenceDraw {
    static constexpr int pitch = WAVE_BUF_PITCH, width = 641, cols = 640;
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(static_cast<std::size_t>(pitch) * 441);
    std::vector<std::uint8_t> background = std::vector<std::uint8_t>(buf.size());
    Screen fb;
    ReferenceDraw()
    {
        for (int y = 10; y <= 430; ++y)
            for (int x = 0; x < width; ++x)
                if ((y % 50 == 20 && x % 8 == 0) || (x % 40 == 0 && y % 10 == 0) || y == 220 || x == 320)
                    background[static_cast<std::size_t>(y * pitch + x)] = 125;
    }
    // The samples of the channels' windows (at least `cols` each; an empty
    // second channel is not drawn).
    void draw(std::span<const std::int16_t> ch1, std::span<const std::int16_t> ch2)
    {
        for (int r = 10; r <= 430; ++r)
            std::memcpy(buf.data() + r * pitch, background.data() + r * pitch, width);
        for (const auto ch : {ch1, ch2}) {
            if (ch.empty()) continue;
            const int per = static_cast<int>(ch.size()) / cols;
            int prevLo = 0, prevHi = 0;
            for (int x = 0; x < cols; ++x) {
                const auto* s = ch.data() + x * per;
                const auto [mn, mx] = std::minmax_element(s, s + per);
                int lo = *mn, hi = *mx;
                // Joined to the previous column so that the trace has no gaps.
                if (x > 0) {
                    if (hi < prevLo) hi = prevLo - 1;
                    if (lo > prevHi) lo = prevHi + 1;
                }
                prevLo = lo, prevHi = hi;
                const int top = std::clamp(110 - hi, 5, 215), bottom = std::clamp(110 - lo, 5, 215);
                for (int y = 2 * top - 1; y <= 2 * bottom; ++y) buf[static_cast<std::size_t>(y * pitch + x)] = 35;
            }
        }
        for (int r = 10; r <= 430; ++r)
            std::memcpy(fb.data() + (28 + r - 10) * 800 + 15, buf.data() + r * pitch, width);
        benchmark::DoNotOptimize(fb.data());
        benchmark::ClobberMemory();
    }
};

}  // namespace bench
