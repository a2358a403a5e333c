// From outside the running firmware, through the panel only: ACQ -> Peak
// Detect at 8 ms/div keeps every 50 ns pulse of a 50 Hz train (a sample
// every 40 us would miss nearly all of them) and draws a 25 kHz sine as its
// whole envelope.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/panel_firmware.h"
#include "support/trace_edges.h"

namespace {

// The single window with the menu shown, between the trace markers; 50 rows a division.
constexpr int kLeft = 23, kRight = 641;
constexpr int kTop = 30, kBottom = 446;
// 0.1 V at the input: 1 V on the factory x10 probe, one division at 1 V/div.
constexpr int kAmplitudeRows = 50;
constexpr auto kScreenWait = std::chrono::seconds(120);

// The CH1 trace and its peak-detect envelope colours.
constexpr std::array<std::uint8_t, 5> kCh1Colours{35, 28, 113, 21, 115};

struct Column {
    int top = -1, bottom = -1;  // rows of CH1 ink, -1 for none
};

std::vector<Column> columns(const std::vector<std::uint8_t>& s)
{
    std::vector<Column> out;
    if (s.empty()) return out;
    for (int x = kLeft; x < kRight; ++x) {
        Column c;
        if (const auto r = testsupport::trace_rows(s, kCh1Colours, {x, x + 1, kTop, kBottom})) c = {r->top, r->bottom};
        out.push_back(c);
    }
    return out;
}

// The row most columns end at: the trace's rest level.
std::optional<int> rest_row(const std::vector<Column>& cols)
{
    std::map<int, int> count;
    for (const Column& c : cols)
        if (c.bottom >= 0) ++count[c.bottom];
    if (count.empty()) return std::nullopt;
    return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

class PeakDetectScreen : public testsupport::PanelFirmwareTest {
protected:
    void signal(const std::string& words) { ASSERT_EQ(ask("signal 1 " + words).rfind("ok", 0), 0u) << words; }
};

TEST_F(PeakDetectScreen, KeepsNarrowPulsesAndDrawsTheEnvelope)
{
    // 50 Hz, 50 ns high: a pulse every 2.5 divisions.
    ASSERT_NO_FATAL_FAILURE(signal("shape=pulse freq=50 amp=0.1 offset=0 duty=0.0000025 noise=0"));
    ASSERT_NO_FATAL_FAILURE(turn("TIMEBASE", -5));  // 200 us/div to 8 ms/div
    ASSERT_NO_FATAL_FAILURE(press("ACQ"));
    ASSERT_NO_FATAL_FAILURE(press("F2"));  // sample to peak detect
    ASSERT_TRUE(eventually([&] { return (writes(0).empty() ? -1 : (writes(0).back() >> 8) & 3) == 2; }))
        << "peak detect is not programmed";

    int spikes = 0;
    std::optional<int> rest;
    const bool pulses = eventually(
        [&] {
            const auto cols = columns(screen());
            rest = rest_row(cols);
            if (!rest) return false;
            spikes = 0;
            int last = -100;
            for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
                const Column& c = cols[static_cast<std::size_t>(i)];
                if (c.top < 0 || c.top > *rest - kAmplitudeRows * 8 / 10) continue;
                if (i - last > 20) ++spikes;
                last = i;
            }
            return spikes >= 5;
        },
        kScreenWait);
    EXPECT_TRUE(pulses) << "pulses reaching a division above the rest row " << rest.value_or(-1) << ": " << spikes;

    // A whole number of periods in every sample period: only the envelope
    // shows it, from a division below the rest row to one above.
    ASSERT_NO_FATAL_FAILURE(signal("shape=sine freq=25000 amp=0.1 offset=0 noise=0"));
    const int centre = rest.value_or(238);
    int filled = 0;
    const bool envelope = eventually(
        [&] {
            const auto cols = columns(screen());
            filled = 0;
            for (const Column& c : cols)
                if (c.top >= 0 && std::abs(c.top - (centre - kAmplitudeRows)) <= 5 &&
                    std::abs(c.bottom - (centre + kAmplitudeRows)) <= 5)
                    ++filled;
            return filled >= (kRight - kLeft) * 9 / 10;
        },
        kScreenWait);
    EXPECT_TRUE(envelope) << "columns spanning rows " << centre - kAmplitudeRows << ".." << centre + kAmplitudeRows
                          << ": " << filled << " of " << kRight - kLeft;
}

}  // namespace
