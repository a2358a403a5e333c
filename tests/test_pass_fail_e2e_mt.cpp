// From outside the running firmware: the pass/fail pages reached from the
// panel build a mask from the shown CH1 square, draw its zones on the screen,
// let the unchanged square run, and stop the instrument once the signal leaves
// the mask.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/panel_firmware.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kMaskColour = 225;
constexpr int kWaveLeft = 16;
constexpr int kWaveRight = 650;
constexpr int kWaveTop = 30;
constexpr int kWaveBottom = 440;

class PassFailScreen : public testsupport::PanelFirmwareTest {
protected:
    void send(const std::string& request)
    {
        ASSERT_EQ(ask(request).rfind("ok", 0), 0U) << request;
        ASSERT_EQ(ask("wait"), "ok");
    }
    void keys(std::initializer_list<const char*> names)
    {
        for (const char* k : names) send(std::string("key ") + k + " click");
    }
    static int mask_pixels()
    {
        const std::vector<std::uint8_t> s = screen();
        int n = 0;
        if (s.empty()) return 0;
        for (int y = kWaveTop; y < kWaveBottom; ++y)
            for (int x = kWaveLeft; x < kWaveRight; ++x) n += s[static_cast<std::size_t>(y) * kScreenWidth + x] == kMaskColour;
        return n;
    }
};

TEST_F(PassFailScreen, MaskFromTheTraceStopsWhenTheSignalLeavesIt)
{
    send("signal 1 shape=square freq=1000 amp=0.05 offset=0");
    ASSERT_EQ(mask_pixels(), 0);
    // UTILITY, its second and third pages, the pass/fail page; enable.
    keys({"UTILITY", "F6", "F6", "F1", "F1"});
    EXPECT_TRUE(eventually([&] { return mask_pixels() > 20000; })) << "no mask zones on the screen";
    // Page 2: output on a failed frame, stop on output; the rule page: a
    // vertical tolerance of about half a division and a new mask.
    keys({"F6", "F1", "F3", "F4", "F1"});
    send("knob MULTI +12");
    keys({"F3", "F6", "F6"});
    // Start: the unchanged square stays inside the mask and keeps running.
    keys({"F3"});
    const long long before = fifo_reads();
    EXPECT_TRUE(eventually([&] { return fifo_reads() > before + 20000; })) << "the test stopped a passing signal";
    EXPECT_TRUE(lamps_show(Lamps::Running));
    // Eight times the amplitude leaves the mask, far past its tolerance of
    // about half a division: the instrument stops.
    send("signal 1 amp=0.4");
    const long long reads = fifo_reads_once(Lamps::Stopped, 150s);
    EXPECT_GT(mask_pixels(), 20000) << "the mask stays on the stopped screen";
    EXPECT_EQ(fifo_reads(), reads) << "acquisition goes on after the failure";
}

}  // namespace
