// From outside the running firmware: the pass/fail pages reached from the
// panel build a mask from the shown CH1 square, draw its zones on the screen,
// let the unchanged square run, and stop the instrument once the signal leaves
// the mask.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/panel_firmware.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kMaskColour = 225;
constexpr int kWaveLeft = 16;
constexpr int kWaveRight = 650;
constexpr int kWaveTop = 30;
constexpr int kWaveBottom = 440;
constexpr int kLedStop = 0x08;
constexpr int kLedRun = 0x04;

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
    bool last_led_has(int bit, bool lit)
    {
        const auto l = leds();
        return !l.empty() && ((l.back() & bit) != 0) == lit;
    }
    long long fifo_reads()
    {
        const auto v = values_of(ask("fifo"));
        return v.empty() ? -1 : v[0];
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
    EXPECT_TRUE(last_led_has(kLedRun, true));
    // Eight times the amplitude leaves the mask, far past its tolerance of
    // about half a division: the instrument stops.
    send("signal 1 amp=0.4");
    EXPECT_TRUE(eventually([&] { return last_led_has(kLedStop, true) && last_led_has(kLedRun, false); }, 150s))
        << "a failing signal did not stop the instrument";
    long long last = -1;
    EXPECT_TRUE(eventually([&] {
        const long long now = fifo_reads();
        const bool still = now == last;
        last = now;
        if (!still) std::this_thread::sleep_for(200ms);
        return still;
    })) << "acquisition goes on after the failure";
    EXPECT_GT(mask_pixels(), 20000) << "the mask stays on the stopped screen";
}

}  // namespace
