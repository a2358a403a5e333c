// From outside the running firmware: while stopped, volts/div and position
// detents redraw the held CH1 square at the new scale and place without a
// word read from the FPGA FIFO; timed persistence keeps old traces in the
// persistence colour and takes them away after the set time; infinite
// persistence keeps them until it is changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/panel_firmware.h"
#include "support/trace_edges.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWaveLeft = 40;
constexpr int kWaveRight = 630;
constexpr int kWaveTop = 30;
constexpr int kWaveBottom = 440;
constexpr std::uint8_t kCh1TraceColour = 35;
// The CH1 persistence colour at the factory trace brightness.
constexpr std::uint8_t kCh1PersistColour = 28;

using Extent = testsupport::TraceRows;

class StopRedraw : public testsupport::PanelFirmwareTest {
protected:
    static std::uint8_t at(const std::vector<std::uint8_t>& s, int x, int y)
    {
        return s[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
    }
    // Rows of the pixels of one colour in the wave area.
    static std::optional<Extent> extent_of(const std::vector<std::uint8_t>& s, std::uint8_t colour)
    {
        return testsupport::trace_rows(s, colour, {kWaveLeft, kWaveRight, kWaveTop, kWaveBottom});
    }
    static int count_of(const std::vector<std::uint8_t>& s, std::uint8_t colour, int first, int last)
    {
        int n = 0;
        if (s.empty()) return 0;
        for (int y = std::max(first, kWaveTop); y <= std::min(last, kWaveBottom - 1); ++y)
            for (int x = kWaveLeft; x < kWaveRight; ++x) n += at(s, x, y) == colour ? 1 : 0;
        return n;
    }
    std::optional<Extent> ch1() { return extent_of(screen(), kCh1TraceColour); }

    void send(const std::string& request)
    {
        ASSERT_EQ(ask(request).rfind("ok", 0), 0U) << request;
        ASSERT_EQ(ask("wait"), "ok");
    }
    // A square of about one division, drawn and held still.
    Extent stopped_square()
    {
        send("signal 1 shape=square freq=1000 amp=0.05 offset=0");
        Extent e{};
        EXPECT_TRUE(eventually([&] {
            const auto h = ch1();
            if (!h || h->height() < 30 || h->height() > 80) return false;
            e = *h;
            return true;
        })) << "no CH1 square about one division high";
        send("key RUN_STOP click");
        fifo_reads_once(Lamps::Stopped);
        EXPECT_TRUE(eventually([&] {
            const auto h = ch1();
            if (!h) return false;
            e = *h;
            return true;
        }));
        return e;
    }
    void run_again() { send("key RUN_STOP click"); }
};

TEST_F(StopRedraw, VoltsPerDivDetentRescalesTheHeldSquareWithoutReadingTheFifo)
{
    const Extent before = stopped_square();
    const long long reads = fifo_reads_once(Lamps::Stopped);
    send("knob CH1_VOLT -1");
    double ratio = 0;
    EXPECT_TRUE(eventually([&] {
        const auto h = ch1();
        if (!h) return false;
        ratio = static_cast<double>(h->height()) / before.height();
        return (ratio > 1.8 && ratio < 2.2) || (ratio > 0.4 && ratio < 0.6);
    })) << "the held square was not redrawn at the next range (height ratio " << ratio << ")";
    EXPECT_EQ(fifo_reads(), reads) << "the redraw read the FIFO";

    send("knob CH1_VOLT +1");
    EXPECT_TRUE(eventually([&] {
        const auto h = ch1();
        return h && std::abs(h->height() - before.height()) <= 2;
    })) << "turning back did not give the held square its height again";
    EXPECT_EQ(fifo_reads(), reads);
    run_again();
}

TEST_F(StopRedraw, PositionDetentsMoveTheHeldSquareByTheirSteps)
{
    const Extent before = stopped_square();
    const long long reads = fifo_reads_once(Lamps::Stopped);
    // One position step (one point, two rows) a detent: the panel plays each
    // detent once a key scan after the one before found nothing, so none is
    // taken for a fast turn.
    send("knob CH1_POS +10");
    Extent after{};
    EXPECT_TRUE(eventually([&] {
        const auto h = ch1();
        if (!h) return false;
        after = *h;
        return before.top - after.top >= 18;
    })) << "the held square did not move up: top row " << before.top << " -> " << after.top;
    EXPECT_NEAR(before.top - after.top, 20, 2);
    EXPECT_NEAR(before.bottom - after.bottom, 20, 2);
    EXPECT_EQ(fifo_reads(), reads) << "the redraw read the FIFO";

    send("knob CH1_POS -10");
    EXPECT_TRUE(eventually([&] {
        const auto h = ch1();
        return h && std::abs(h->top - before.top) <= 2;
    })) << "the held square did not come back";
    run_again();
}

class Persistence : public StopRedraw {
protected:
    void persistence(const std::string& key, int presses)
    {
        // Another page first: DISPLAY on its own page would close the menu.
        send("key ACQ click");
        send("key DISPLAY click");
        for (int i = 0; i < presses; ++i) send("key " + key + " click");
    }
    // The old square's rows and the new one's, a division and more apart.
    void move_square(Extent* old)
    {
        send("signal 1 shape=square freq=1000 amp=0.05 offset=0");
        // Two screens one after the other agree: a screen read while a pass
        // copies its rows can hold the start-up square's lower rows under the
        // new one's, a band that passes for a one-division square.
        std::optional<Extent> seen;
        ASSERT_TRUE(eventually([&] {
            const auto a = ch1();
            const auto b = ch1();
            seen = b;
            // About one division high around the middle row (screen row 238).
            if (!a || !b || b->height() < 30 || b->height() > 80 || b->top > 238 || b->bottom < 238) return false;
            if (std::abs(a->top - b->top) > 2 || std::abs(a->bottom - b->bottom) > 2) return false;
            *old = *b;
            return true;
        })) << "no CH1 square about one division high on two screens that agree: rows "
            << (seen ? seen->top : -1) << ".." << (seen ? seen->bottom : -1);
        send("signal 1 shape=square freq=1000 amp=0.05 offset=0.2");
    }
};

TEST_F(Persistence, TimedPersistenceFadesOldTracesAndTakesThemAwayAfterItsTime)
{
    persistence("F3", 5);  // auto -> 200 ms -> ... -> 2 s
    Extent old{};
    move_square(&old);
    const auto moved = Clock::now();
    // The old square's band, in the persistence colour, with the new trace elsewhere.
    EXPECT_TRUE(eventually([&] {
        const auto s = screen();
        const auto live = extent_of(s, kCh1TraceColour);
        return live && live->bottom < old.top && count_of(s, kCh1PersistColour, old.top, old.bottom) > 100 &&
               count_of(s, kCh1TraceColour, old.top, old.bottom) == 0;
    })) << "the old square is not kept in the persistence colour";
    EXPECT_TRUE(eventually([&] {
        const auto s = screen();
        return count_of(s, kCh1PersistColour, old.top, old.bottom) == 0 &&
               count_of(s, kCh1TraceColour, old.top, old.bottom) == 0;
    }, 20s)) << "the old square was never taken away";
    // Its last hits began at most one segment before the move: they age past
    // two seconds no sooner than one and a half seconds after it.
    EXPECT_GE(Clock::now() - moved, 1400ms) << "the old square went before its time";
    EXPECT_TRUE(ch1().has_value()) << "the live trace went too";
    persistence("F2", 5);  // back to auto
}

TEST_F(Persistence, InfinitePersistenceKeepsOldTracesUntilItIsChanged)
{
    persistence("F2", 1);  // auto -> infinite
    Extent old{};
    move_square(&old);
    Extent seen{};
    int kept = 0;
    EXPECT_TRUE(eventually([&] {
        const auto s = screen();
        const auto live = extent_of(s, kCh1TraceColour);
        seen = live.value_or(Extent{});
        kept = count_of(s, kCh1PersistColour, old.top, old.bottom);
        return live && live->bottom < old.top && kept > 100;
    })) << "the old square is not kept in the persistence colour: old rows " << old.top << ".." << old.bottom
        << ", live rows " << seen.top << ".." << seen.bottom << ", kept pixels " << kept;
    // Still there well past every timed persistence but the longest.
    const auto until = Clock::now() + 3s;
    bool still = true;
    while (Clock::now() < until && still)
        still = count_of(screen(), kCh1PersistColour, old.top, old.bottom) > 100;
    EXPECT_TRUE(still) << "infinite persistence lost the old square";

    send("key F3 click");  // infinite -> auto: the kept traces are cleared
    EXPECT_TRUE(eventually([&] {
        const auto s = screen();
        return count_of(s, kCh1PersistColour, old.top, old.bottom) == 0 && extent_of(s, kCh1TraceColour).has_value();
    })) << "leaving infinite persistence did not clear the kept traces";
}

}  // namespace
