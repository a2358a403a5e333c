// From outside the running firmware: the PC link's run control stops and runs
// the instrument as the RUN/STOP key does. Stopped, the lamps say so and the
// held trace stays while the signal changes and no frame is read; a second
// stop changes nothing; a run lights RUN and draws fresh frames again.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/panel_firmware.h"
#include "support/pc_panel_firmware.h"
#include "support/trace_edges.h"

namespace {

using namespace std::chrono_literals;

constexpr testsupport::TraceArea kWaveArea{15, 656, 28, 449};
constexpr std::uint8_t kCh1TraceColour = 35;

class PcRunControl : public testsupport::PcPanelFirmwareTest {
protected:
    static std::optional<testsupport::TraceRows> ch1(const std::vector<std::uint8_t>& s)
    {
        return testsupport::trace_rows(s, kCh1TraceColour, kWaveArea);
    }
    // The 1 kHz square of 0.1 V drawn across its two levels; a flat level is a few rows.
    static bool square_drawn(const std::vector<std::uint8_t>& s)
    {
        const auto h = ch1(s);
        return h && h->height() > 70;
    }
    static bool flat_drawn(const std::vector<std::uint8_t>& s)
    {
        const auto h = ch1(s);
        return h && h->height() < 10;
    }
    void signal(const std::string& settings) { ASSERT_EQ(ask("signal " + settings).rfind("ok", 0), 0U) << settings; }
    // Several display passes begun and done after now; false when the probe
    // does not answer or the passes do not come.
    bool display_passes_go_by()
    {
        const long long begun = display_passes().begun;
        return begun >= 0 && eventually([&] { return display_passes().done > begun + 5; }, 60s);
    }
};

TEST_F(PcRunControl, StopHoldsThePictureWithTheKeysLampsAndRunReadsFramesAgain)
{
    ASSERT_NO_FATAL_FAILURE(signal("1 shape=square freq=1000 amp=0.1 offset=0"));
    ASSERT_TRUE(eventually([] { return square_drawn(screen()); }, 60s)) << "no CH1 square";
    fifo_reads_once(Lamps::Running);

    ASSERT_TRUE(s_pc->run_stop(true)) << s_pc->last_error();
    const long long reads = fifo_reads_once(Lamps::Stopped);
    ASSERT_GE(reads, 0);
    // A frame of the new signal would draw a flat line over the held square.
    ASSERT_NO_FATAL_FAILURE(signal("1 shape=dc offset=-0.3"));
    ASSERT_TRUE(display_passes_go_by()) << ask("display");
    EXPECT_TRUE(square_drawn(screen())) << "the held square was replaced";
    EXPECT_EQ(fifo_reads(), reads) << "a frame was read while stopped";

    // Stopped already: answered, and nothing changes.
    ASSERT_TRUE(s_pc->run_stop(true)) << s_pc->last_error();
    ASSERT_TRUE(display_passes_go_by()) << ask("display");
    EXPECT_TRUE(lamps_show(Lamps::Stopped));
    EXPECT_TRUE(square_drawn(screen())) << "a second stop replaced the held square";
    EXPECT_EQ(fifo_reads(), reads) << "a second stop read a frame";

    ASSERT_TRUE(s_pc->run_stop(false)) << s_pc->last_error();
    EXPECT_GE(fifo_reads_once(Lamps::Running), reads);
    ASSERT_TRUE(next_frame_drawn()) << "no frame read and drawn after the run";
    EXPECT_TRUE(eventually([] { return flat_drawn(screen()); }, 60s)) << "the new signal's frames are not drawn";
}

}  // namespace
