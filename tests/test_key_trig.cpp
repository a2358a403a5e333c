// The trigger area driven through the scope dispatcher of a firmware started
// once in this process: what each trigger type and condition writes to the
// FPGA and the front end, and on the simulated board a signal that meets the
// condition triggering while one that misses it does not; the trigger pages
// and their type ring; the trigger-level knob; SET TO 50%; the level kept in
// volts when the source channel moves; alternate trigger's saved settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "board/sim_fpga.h"
#include "board/sim_frontend.h"
#include "board/sim_trigger.h"
#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/calculation_dac_volt.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/kernel_key.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_run_param.h"
#include "opt/key_event.h"
#include "opt/key_swap_trig.h"
#include "opt/key_trig.h"
#include "opt/kvx_type.h"
#include "opt/save_recall.h"
#include "opt/signal_analysis.h"
#include "support/key_page_fixture.h"
#include "support/message_capture.h"
#include "support/started_firmware.h"
#include "support/test_support.h"

namespace {

using testsupport::StartedFirmware;
// A model that offers every trigger type (the first model classes stop at
// pulse or over-time).
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new StartedFirmware([](const testsupport::TempRoot& root) {
    // The code written here is the one the model ring test puts back when it ends, and its row
    // there lists alternate triggering as the last type. The alternate-trigger tests below depend
    // on a model with that type.
    std::filesystem::remove(root.host("/kvx1589r"));
    root.write_file("/kvx5924r", "");
}));

std::uint16_t written(unsigned reg) { return board::sim_fpga().written(reg); }
// Joins two neighbouring 16-bit registers, low half first: 70000 is held as 4464 in the low
// register and 1 in the next. The cast comes before the shift because a 16-bit value would be
// promoted to a signed int, which a high half of 0x8000 or more would overflow.
std::uint32_t written32(unsigned low) { return written(low) | (std::uint32_t{written(low + 1)} << 16); }

// The trigger path word (register 65 without the serial lines).
std::uint16_t trig_path() { return board::sim_frontend().trig_path_word(); }

// Fixture for tests that share one running firmware and one simulated board. SetUp copies the
// whole setup, brings the screen, knob acceleration and board clock to a known state and programs
// the hardware from it; TearDown leaves alternate triggering, puts the copy back and reprograms. A
// test may therefore change any setup field, but other global state it touches it has to restore
// itself.
class Trig : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        // The copy has to be taken before the lines below change the setup, since TearDown writes
        // it back as a whole.
        m_setup = dso();
        requst_keyboard(0);
        DsoSetup& d = dso();
        d.menuId.value = MENU_ID_CH1;
        testsupport::plain_screen(d);
        d.ch[0].disp.value = 1;
        d.acqStoreDepth.value = 0;
        InitKeyIDQueue();
        // Acceleration left over from an earlier test would make a single detent move further than
        // one unit, and the knob tests count units.
        Kernel_ResetAccel();
        // The simulated trigger runs on a clock set by hand and held at zero, so the results do
        // not depend on how fast the test runs.
        board::sim_trigger().use_manual_time(true);
        board::sim_trigger().set_time(0.0);
        // Last, because it programs the hardware from the setup fields written above.
        UpdateSysRunParam();
    }
    void TearDown() override
    {
        // Before the setup is restored: leaving alternate triggering brings back the settings kept
        // at its entry, and these would otherwise overwrite the restored copy.
        ExitSwapTrigMode();
        dso() = m_setup;
        UpdateSysRunParam();
        board::sim_trigger().use_manual_time(false);
        // The board outlives the test, and its signals are not part of the setup, so they are put
        // back separately.
        board::sim_fpga().set_signal(0, board::SimFpga::default_signal(0));
        board::sim_fpga().set_signal(1, board::SimFpga::default_signal(1));
    }
    static void key(int k) { Kernel_DoInputKey(k); }
    // Trigger-engine events of the simulated board in the first 50 ms.
    static std::size_t engine_events()
    {
        return board::sim_trigger().engine_events(board::sim_fpga(), 0.0, 0.05, 64).size();
    }
    static void signal(board::SignalShape shape, double hz, double amp, double offset, double duty = 0.5)
    {
        board::sim_fpga().set_signal(0, board::SignalSource{.shape = shape, .frequency_hz = hz, .amplitude_v = amp,
                                                            .offset_v = offset, .duty = duty, .noise_v = 0.0});
    }
    DsoSetup m_setup{};
    testsupport::MessageCapture m_messages;
};

// ---- the type ring of the trigger pages -----------------------------------------------------------

TEST_F(Trig, TrigKeyShowsTheTypesPageAndOptionOneStepsTheRing)
{
    dso().trig.type.value = TRIG_TYPE_EDGE;
    key(KEY_TRIG);
    EXPECT_EQ(dso().menuId.value, MENU_ID_TRIG_EDGE);
    struct Step {
        int type;
        int page;
    };
    // The start is edge, so the first row is the type after it and the last row closes the ring.
    // The setup counts video before pulse, while the FPGA type codes checked further down are 1
    // for pulse and 2 for video.
    const Step ring[] = {{TRIG_TYPE_VIDEO, MENU_ID_TRIG_VIDEO},
                         {TRIG_TYPE_PULSE, MENU_ID_TRIG_PULSE},
                         {TRIG_TYPE_SLOPE, MENU_ID_TRIG_SLOPE},
                         {TRIG_TYPE_OVERTIME, MENU_ID_TRIG_OVERTIME},
                         {TRIG_TYPE_SWAP, MENU_ID_TRIG_SWAP},
                         {TRIG_TYPE_EDGE, MENU_ID_TRIG_EDGE}};
    for (const Step& s : ring) {
        SCOPED_TRACE(s.page);
        // Each press is handled by the page the previous press opened, so a page whose option 1
        // failed to step would break the rest of the ring too.
        key(KEY_F1);
        EXPECT_EQ(dso().trig.type.value, s.type);
        EXPECT_EQ(dso().menuId.value, s.page);
    }
    EXPECT_EQ(Dso_CheckIsSwapTrig(), 0) << "the alternate page's option 1 leaves alternate triggering";
}

// On every model option 1 walks the types that model has and comes back to edge
// after the last one; the type item offers no other.
TEST_F(Trig, OptionOneRingHoldsTheModelsTypesAndWrapsOnEveryModel)
{
    struct Model {
        const char* code;
        // The highest type value the model offers. The types are consecutive numbers starting at
        // edge, so this one value describes the whole set.
        int lastType;
    };
    const Model models[] = {{"kvx1589r", TRIG_TYPE_PULSE},    {"kvx2691r", TRIG_TYPE_OVERTIME},
                            {"kvx9367r", TRIG_TYPE_OVERTIME}, {"kvx4813r", TRIG_TYPE_OVERTIME},
                            {"kvx5924r", TRIG_TYPE_SWAP},     {"kvx8256r", TRIG_TYPE_SWAP},
                            {"kvx2718r", TRIG_TYPE_SWAP}};
    const char* const started = "kvx5924r";
    // Restores the model from a destructor because a failed ASSERT returns from the test at once;
    // later tests would then run with the wrong model. The code string is set before the limits
    // are worked out, since the limits follow from it.
    struct Restore {
        const char* code;
        ~Restore()
        {
            ExitSwapTrigMode();
            Kvx_SetTypeStr(code);
            MachineFunctionLimit();
        }
    } restore{started};
    // Indexed by the type value, so the order of the entries must match the numbering of the
    // types.
    const int pages[] = {MENU_ID_TRIG_EDGE,  MENU_ID_TRIG_VIDEO,    MENU_ID_TRIG_PULSE,
                         MENU_ID_TRIG_SLOPE, MENU_ID_TRIG_OVERTIME, MENU_ID_TRIG_SWAP};
    for (const Model& m : models) {
        SCOPED_TRACE(m.code);
        ExitSwapTrigMode();
        Kvx_SetTypeStr(m.code);
        MachineFunctionLimit();
        // Shows that the limits were recomputed for this model before the loops below rely on
        // them; a stale maximum would make the ring wrap at another model's last type.
        ASSERT_EQ(dso().trig.type.max, m.lastType);
        dso().trig.type.value = TRIG_TYPE_EDGE;
        key(KEY_TRIG);
        ASSERT_EQ(dso().menuId.value, MENU_ID_TRIG_EDGE);
        // Checks every option in both directions: for a model ending at pulse, edge, video and
        // pulse must be selectable and slope, over-time and alternate disabled.
        for (int j = 0; j <= TRIG_TYPE_SWAP; ++j)
            EXPECT_EQ(Get_WholeMenuListParam()->items[0].options[static_cast<std::size_t>(j)].state == OPT_STATE_DISABLED,
                      j > m.lastType)
                << "type option " << j;
        // Runs one press past the last type to see the wrap. For a model ending at pulse the
        // presses give video, pulse and then edge. The mapping to edge also keeps the index into
        // pages within the array when the last type is alternate.
        for (int type = TRIG_TYPE_VIDEO; type <= m.lastType + 1; ++type) {
            const int expected = type > m.lastType ? TRIG_TYPE_EDGE : type;
            SCOPED_TRACE(type);
            key(KEY_F1);
            EXPECT_EQ(dso().trig.type.value, expected);
            EXPECT_EQ(dso().menuId.value, pages[expected]);
        }
        EXPECT_EQ(Dso_CheckIsSwapTrig(), 0);
    }
}

// ---- every type and condition: registers and the simulated board --------------------------------

// One trigger setting as a recall or a PC write leaves it in the setup: the
// run-parameter update must program all of it, and the simulated board must
// trigger on a signal that meets it and not on one that misses it.
struct TypeCase {
    const char* name;
    // Called on the live setup. A plain function pointer is enough because the lambdas in the
    // table capture nothing.
    void (*configure)(DsoSetup&);
    // A flat signal here means that the case has no triggering example, and the positive half of
    // the check is skipped.
    board::SignalSource meets;
    board::SignalSource misses;
    // The FPGA's own numbering, which differs from the order of the setup's type values.
    int fpgaType;       // register 0 bits 0-2
    int directionBit;   // register 0 bit 3, -1: not checked
    int polarityBit;    // register 0 bit 4, -1: not checked
    int when;           // register 0 bits 5-6, -1: not checked
    // One count is 10 ns, while the setup holds picoseconds: 300 us is 300000000 ps and becomes
    // 30000 counts.
    std::int64_t timeCount;  // registers 4/5, -1: not checked
    int video;          // register 12: sync selection (and line code), -1: not checked
    // Set when the source is EXT: the signals then go to the front end's external input instead of
    // CH1.
    bool external = false;
};

// The duty is the high share of the period. At 1 kHz a duty of 0.3 gives 300 us high and 700 us
// low, so the same signal meets both the positive 300 us and the negative 700 us pulse condition.
board::SignalSource square(double hz, double amp, double duty)
{
    return {.shape = board::SignalShape::square, .frequency_hz = hz, .amplitude_v = amp, .offset_v = 0.0,
            .duty = duty, .noise_v = 0.0};
}
board::SignalSource shape(board::SignalShape sh, double hz, double amp)
{
    return {.shape = sh, .frequency_hz = hz, .amplitude_v = amp, .offset_v = 0.0, .duty = 0.5, .noise_v = 0.0};
}
// A line resting at 0 V, exactly at the level base() sets; it has no edges, so no edge condition
// can be met.
const board::SignalSource kDc = shape(board::SignalShape::dc, 1000.0, 0.0);

// Common starting point of a case. The cases share one setup, so this clears the source, level,
// polarities and conditions an earlier one left. It has to run before a case's own assignments, or
// it would undo them. Pulse, slope and over-time durations are not reset here; the cases that need
// one set it.
void base(DsoSetup& d, int type)
{
    d.trig.type.value = type;
    d.trigSrc.value = TRIG_SRC_CH1;
    d.trig.coupling.value = 0;
    d.waveArea.trigLevelPos.value = 0;  // the level at 0 V
    d.ch[0].pos.value = 0;
    d.ch[0].coup.value = 0;
    d.trig.edgeSlope.value = 0;
    d.trig.pulseNeg.value = 0;
    d.trig.pulseWhen.value = 0;
    d.trig.overtimeNeg.value = 0;
    d.trig.videoNeg.value = 0;
    d.trigSlopeSet.value = 0;
}

TEST_F(Trig, EveryTypeAndConditionIsProgrammedWholeAndTriggersOnlyWhenMet)
{
    using board::SignalShape;
    constexpr std::int64_t us = 1000000;  // ps
    // CH1 at the factory 1 V/div with the 10x probe: 0.1 V is one division.
    const TypeCase cases[] = {
        {"edge rising", [](DsoSetup& d) { base(d, TRIG_TYPE_EDGE); }, square(1000, 0.1, 0.5), kDc, 0, 0, -1, -1, -1, -1},
        {"edge falling",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_EDGE);
             d.trig.edgeSlope.value = 1;
         },
         square(1000, 0.1, 0.5), kDc, 0, 1, -1, -1, -1, -1},
        {"edge rising on EXT takes the falling word",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_EDGE);
             // The slope in the setup stays rising, yet the direction bit is expected to be 1. The
             // phase check in the loop confirms that the triggers still fall on the rising edges
             // of the external signal.
             d.trigSrc.value = TRIG_SRC_EXT;
         },
         square(1000, 1.0, 0.5), kDc, 0, 1, -1, -1, -1, -1, true},
        {"pulse positive = 300 us",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_PULSE);
             // The accepted band is 5 % either side, 285 to 315 us. The 300 us pulse lies inside
             // it and the 500 us pulse of the second signal outside.
             d.trig.pulseTime.value = 300 * us;
         },
         square(1000, 0.1, 0.3), square(1000, 0.1, 0.5), 1, -1, 0, 0, 30000, -1},
        {"pulse positive > 200 us",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_PULSE);
             d.trig.pulseWhen.value = 2;
             d.trig.pulseTime.value = 200 * us;
         },
         square(1000, 0.1, 0.3), square(1000, 0.1, 0.1), 1, -1, 0, 2, 20000, -1},
        {"pulse positive < 200 us",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_PULSE);
             d.trig.pulseWhen.value = 3;
             d.trig.pulseTime.value = 200 * us;
         },
         square(1000, 0.1, 0.1), square(1000, 0.1, 0.3), 1, -1, 0, 3, 20000, -1},
        {"pulse positive != 300 us",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_PULSE);
             d.trig.pulseWhen.value = 1;
             d.trig.pulseTime.value = 300 * us;
         },
         square(1000, 0.1, 0.5), square(1000, 0.1, 0.3), 1, -1, 0, 1, 30000, -1},
        {"pulse negative = 700 us",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_PULSE);
             d.trig.pulseNeg.value = 1;
             // The low part of the signal is measured now: 700 us at duty 0.3, against 500 us at
             // duty 0.5, which is below the lower limit of 665 us.
             d.trig.pulseTime.value = 700 * us;
         },
         square(1000, 0.1, 0.3), square(1000, 0.1, 0.5), 1, -1, 1, 0, 70000, -1},
        {"slope rising > 200 us between -1 and +1 division",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_SLOPE);
             d.trigSlopeWhen.value = 2;
             d.trigSlopeTime.value = 200 * us;
             // 25 units are one division. A symmetric triangle rises for half its period, about
             // 167 us at 3 kHz, so no rise between any two levels can exceed 200 us there; at 1
             // kHz the rise lasts 500 us.
             d.waveArea.slopeTrigPos1.value = 25;
             d.waveArea.slopeTrigPos2.value = -25;
         },
         shape(SignalShape::triangle, 1000, 0.2), shape(SignalShape::triangle, 3000, 0.2), 3, -1, 0, 2, 20000, -1},
        {"over-time positive 100 us",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_OVERTIME);
             // The high part lasts 300 us in the first signal and outlives the limit; in the
             // second it lasts 50 us and ends before the limit is reached.
             d.trig.overtimeTime.value = 100 * us;
         },
         square(1000, 0.1, 0.3), square(1000, 0.1, 0.05), 4, -1, 0, -1, 10000, -1},
        {"video all lines (NTSC)",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_VIDEO);
             d.trig.videoPal.value = VIDEO_STD_NTSC;
             d.trig.videoSyn.value = VIDEO_SYNC_ALL_LINES;
         },
         shape(SignalShape::ntsc, 30, 0.1), square(1000, 0.1, 0.5), 2, -1, -1, -1, -1, 0x0400},
        {"video line 100 (NTSC), normal polarity",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_VIDEO);
             d.trig.videoPal.value = VIDEO_STD_NTSC;
             d.trig.videoLine.value = 100;
             d.trig.videoSyn.value = VIDEO_SYNC_LINE_NUM;
         },
         shape(SignalShape::ntsc, 30, 0.1), kDc, 2, -1, -1, -1, -1, 0x0800 | 1126},
        {"video odd field (PAL)",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_VIDEO);
             d.trig.videoPal.value = VIDEO_STD_PAL;
             // The signal that must miss is a 15625 Hz pulse train. It has the PAL line rate but
             // no field structure, so there is no odd field to find in it.
             d.trig.videoSyn.value = VIDEO_SYNC_ODD_FIELD;
         },
         shape(SignalShape::pal, 25, 0.1), square(15625, 0.1, 0.07), 2, -1, -1, -1, -1, 0x0400 | 0x1000},
        {"video even field (PAL), inverted polarity misses a normal signal",
         [](DsoSetup& d) {
             base(d, TRIG_TYPE_VIDEO);
             d.trig.videoPal.value = VIDEO_STD_PAL;
             d.trig.videoSyn.value = VIDEO_SYNC_EVEN_FIELD;
             d.trig.videoNeg.value = 1;
         },
         kDc, shape(SignalShape::pal, 25, 0.1), 2, -1, -1, -1, -1, 0x1800},
    };
    // Kept to rebuild the front end after each case, and as the base for feed(), so that an
    // external signal changes nothing else in the parameters.
    const auto frontEnd = board::sim_frontend().params();
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DsoSetup& d = dso();
        c.configure(d);
        // Nothing left from earlier programming: the update writes it all.
        board::SimFpga& fpga = board::sim_fpga();
        for (unsigned r : {4u, 5u, 6u, 7u, 8u, 9u, 12u}) fpga.write(r, 0);
        UpdateSysRunParam();
        const std::uint16_t ctrl = written(FPGA_WR_CTRL);
        EXPECT_EQ(ctrl & 0x7, c.fpgaType);
        if (c.directionBit >= 0) {
            EXPECT_EQ((ctrl >> 3) & 1, c.directionBit) << "edge direction";
        }
        if (c.polarityBit >= 0) {
            EXPECT_EQ((ctrl >> 4) & 1, c.polarityBit) << "polarity";
        }
        if (c.when >= 0) {
            EXPECT_EQ((ctrl >> 5) & 3, c.when) << "condition";
        }
        if (c.timeCount >= 0) {
            EXPECT_EQ(written32(FPGA_WR_TIME_LOW), c.timeCount) << "time count";
            // Both limits are exact in whole numbers because the multiplication comes first: 10000
            // counts give 9500 and 10500. For 70000 counts the upper limit of 73500 no longer fits
            // 16 bits, so the high register is checked as well.
            EXPECT_EQ(written32(FPGA_WR_LOWER_LOW), c.timeCount * 95 / 100) << "lower limit";
            EXPECT_EQ(written32(FPGA_WR_UPPER_LOW), c.timeCount * 105 / 100) << "upper limit";
        }
        if (c.video >= 0) {
            // The sync selection; the line code only where it selects a line (the
            // standard's step writes one, with its bit 10, in every selection).
            const int mask = (c.video & 0x3800) == 0x0800 ? 0x3FFF : 0x3800;
            EXPECT_EQ(written(FPGA_WR_VIDEO) & mask, c.video & mask) << "video register";
            // Video polarity is carried by the front end's trigger path word, which is why the
            // video rows leave the polarity bit of register 0 unchecked.
            EXPECT_EQ((trig_path() & IO_TRIG_COUPLE_VNEG) != 0, d.trig.videoNeg.value == 1) << "video polarity path";
        }
        auto feed = [&](const board::SignalSource& s) {
            if (c.external) {
                auto p = frontEnd;
                p.extSignal = s;
                board::sim_frontend().set_params(p);
            } else {
                fpga.set_signal(0, s);
            }
        };
        if (c.meets.shape != board::SignalShape::dc) {
            feed(c.meets);
            // The 70 ms window is longer than one period of the slowest signals, 40 ms at 25 Hz,
            // so a line or field that comes once per period falls inside it.
            const auto events = board::sim_trigger().engine_events(fpga, 0.0, 0.07, 64);
            EXPECT_FALSE(events.empty()) << "no trigger on a signal that meets the condition";
            if (c.external && !events.empty()) {
                // At the rising edges of the external square (phase 0), not the falling ones.
                const double phase = std::fmod(events[0], 0.001);
                EXPECT_TRUE(phase < 2e-5 || phase > 0.001 - 2e-5) << "triggered at phase " << phase;
            }
        }
        // The trigger is not reprogrammed between the two signals, so the difference in outcome
        // comes from the signal alone.
        feed(c.misses);
        EXPECT_TRUE(board::sim_trigger().engine_events(fpga, 0.0, 0.07, 64).empty())
            << "a trigger on a signal that misses the condition";
        board::sim_frontend().set_params(frontEnd);
    }
}

// ---- trigger-level knob -------------------------------------------------------------------------

TEST_F(Trig, LevelKnobStepsTheArrowWithinTheSourcesBoundsAndKeepsTheLevelInStep)
{
    struct Case {
        const char* name;
        int source;
        int start;
        int key;
        int accel;   // knob acceleration before the detent
        int arrow;   // arrow after it
    };
    const Case cases[] = {
        {"one detent up", TRIG_SRC_CH1, 0, KEY_TRIG_LEVEL_RIGHT, 0, 1},
        {"one detent down", TRIG_SRC_CH1, 0, KEY_TRIG_LEVEL_LEFT, 0, -1},
        {"stops at the channel bound", TRIG_SRC_CH1, 200, KEY_TRIG_LEVEL_RIGHT, 0, 200},
        {"EXT bound only limits: up gives 150", TRIG_SRC_EXT, 180, KEY_TRIG_LEVEL_RIGHT, 0, 150},
        {"EXT bound only limits: down gives 179", TRIG_SRC_EXT, 180, KEY_TRIG_LEVEL_LEFT, 0, 179},
        {"accelerated: 6 units a tick", TRIG_SRC_CH1, 0, KEY_TRIG_LEVEL_RIGHT, 10, 6},
        {"push: to CH2's zero line", TRIG_SRC_CH2, 77, KEY_TRIG_LEVEL_PUSH, 0, -40},
        {"push: EXT to 0", TRIG_SRC_EXT, 77, KEY_TRIG_LEVEL_PUSH, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DsoSetup& d = dso();
        base(d, TRIG_TYPE_EDGE);
        d.ch[1].pos.value = -40;
        // CH2 is shown at -40 so that the push row has a zero line away from 0 to move the arrow
        // to.
        d.ch[1].disp.value = 1;
        d.trigSrc.value = c.source;
        // Fixed bounds of 200 either way, which the channel row runs into. EXT has a tighter limit
        // of 150: turning up from 180 falls back to 150, while turning down gives 179 and is not
        // pulled to the limit.
        d.waveArea.trigLevelPos.max = 200;
        d.waveArea.trigLevelPos.min = -200;
        d.waveArea.trigLevelPos.value = c.start;
        Kernel_ResetAccel();
        if (c.accel > 0) {
            // Turning on in consecutive ticks builds the acceleration up; the
            // handler then runs with it.
            for (int i = 0; i < 100 && GetAccel() < c.accel; ++i) MeasureAccel(c.key);
            // The loop above also ends after 100 attempts, so this makes sure the wanted
            // acceleration was really reached.
            ASSERT_EQ(GetAccel(), c.accel);
            // Called directly, not through the dispatcher, so that the handler runs with exactly
            // the acceleration built up here: at 10 one step moves the arrow 6 units.
            DoKeyTrig_volt_turn_right();
        } else {
            key(c.key);
        }
        EXPECT_EQ(d.waveArea.trigLevelPos.value, c.arrow);
        EXPECT_EQ(d.trig.level.value, CalculateTrigVolt()) << "the level follows the arrow";
        EXPECT_EQ(d.trig.level.copy, d.trig.level.value);
        // The register holds 16 bits, so the computed value is cut to the same width before the
        // comparison.
        EXPECT_EQ(static_cast<int>(written(FPGA_WR_DAC_TRIG)), Calc_TrigVoltDACOut() & 0xFFFF) << "trigger DAC";
    }
    dso().ch[1].pos.value = 0;
}

TEST_F(Trig, LevelKnobIsRefusedInSlopeTriggerAndOnTheAcLineEdge)
{
    struct Case {
        int type;
        int source;
        int message;
    };
    for (const Case& c : {Case{TRIG_TYPE_SLOPE, TRIG_SRC_CH1, MSG_SLOPE_TRIG_OWN_LEVELS},
                          Case{TRIG_TYPE_EDGE, TRIG_SRC_AC_LINE, MSG_NOT_WITH_AC_LINE}}) {
        DsoSetup& d = dso();
        base(d, c.type);
        d.trigSrc.value = c.source;
        d.waveArea.trigLevelPos.value = 10;
        // The capture collects over the whole test; without clearing it the second case would also
        // see the first one's message.
        m_messages.clear();
        DoKeyToModifyTrigVolt(0);
        EXPECT_EQ(d.waveArea.trigLevelPos.value, 10);
        EXPECT_EQ(m_messages.ids(), std::vector<int>{c.message});
    }
}

// ---- the level in volts stays when its channel moves ----------------------------------------------

TEST_F(Trig, MovingRescalingOrInvertingTheSourceKeepsTheLevelInVolts)
{
    struct Case {
        const char* name;
        int key;          // the panel key that changes CH1
        int page;         // the page it is pressed on
    };
    const Case cases[] = {
        {"CH1 position detent", KEY_CH1_POS_RIGHT, MENU_ID_CH1},
        {"CH1 volts/div detent", KEY_CH1_VOLT_RIGHT, MENU_ID_CH1},
        {"CH1 invert", KEY_F5, MENU_ID_CH1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DsoSetup& d = dso();
        base(d, TRIG_TYPE_EDGE);
        d.ch[0].rphase.value = 0;
        d.ch[0].pos.value = 0;
        d.waveArea.trigLevelPos.value = 10;  // 0.4 div above the zero line
        // The arrow was written straight into the setup, so the level in volts has to be derived
        // from it before it can serve as the reference.
        Key_SyncTrigVolt(&d.waveArea.trigLevelPos, &d.trig.level, TRIG_SRC_CH1);
        const int level = d.trig.level.value;
        // A level of 0 V would stay the same under rescaling and inversion, and the checks below
        // would prove nothing.
        ASSERT_NE(level, 0);
        d.menuId.value = c.page;
        key(c.key);
        EXPECT_EQ(d.trig.level.value, level) << "the level in volts changed";
        // The level alone could stay unchanged because nobody touched it. Computing it again from
        // the arrow shows that the arrow moved along with the channel.
        EXPECT_EQ(CalculateTrigVolt(), level) << "the arrow does not stand at the level";
        EXPECT_EQ(static_cast<int>(written(FPGA_WR_DAC_TRIG)), Calc_TrigVoltDACOut() & 0xFFFF);
        // The invert and volts/div rows change these two fields, so they are put back for the next
        // row to start from the same channel settings.
        d.ch[0].rphase.value = 0;
        d.ch[0].vb.value = m_setup.ch[0].vb.value;
        UpdateSysRunParam();
    }
}

// ---- SET TO 50% ----------------------------------------------------------------------------------

TEST_F(Trig, SetTo50PercentTakesTheMiddleOfTheDisplayedTrace)
{
    DsoSetup& d = dso();
    base(d, TRIG_TYPE_EDGE);
    // With the queue empty the key has no trace extremes to work from, which the first press
    // checks.
    InitExtremeQueue();
    key(KEY_TRIG_50P);
    EXPECT_EQ(d.waveArea.trigLevelPos.value, 0) << "nothing drawn yet: nothing changes";
    // Lowest and highest point of the trace: their sum is 39, and half of it, 19.5, becomes arrow
    // position 19. The press also takes the pair out of the queue.
    PushToExtremeQueue(ExtremePair{-21, 60});
    key(KEY_TRIG_50P);
    EXPECT_EQ(d.waveArea.trigLevelPos.value, 19) << "(60 - 21) halved toward minus infinity";
    EXPECT_EQ(d.trig.level.value, CalculateTrigVolt());
    EXPECT_EQ(CheckExtremeQIsEmpty(), 1);
}

// ---- alternate trigger -----------------------------------------------------------------------------

TEST_F(Trig, AlternateTriggerHandsTheTriggerOverBetweenTheChannelBlocks)
{
    DsoSetup& d = dso();
    base(d, TRIG_TYPE_EDGE);
    d.swapTrigCh[0].type.value = TRIG_TYPE_EDGE;
    // The two blocks get different types so that the type code in register 0 tells which block is
    // in use: 0 for edge, 1 for pulse.
    d.swapTrigCh[1].type.value = TRIG_TYPE_PULSE;
    d.swapTrigCh[1].pulseTime.value = 1000000;  // 1 us
    d.menuId.value = MENU_ID_TRIG_OVERTIME;
    // Over-time is the type before alternate in the ring, so one press of option 1 enters the
    // mode.
    d.trig.type.value = TRIG_TYPE_OVERTIME;
    d.filterType.value = 0;
    d.acqMode.value = 0;
    key(KEY_F1);
    ASSERT_EQ(Dso_CheckIsSwapTrig(), 1);
    EXPECT_EQ(d.menuId.value, MENU_ID_TRIG_SWAP);
    EXPECT_EQ(m_messages.ids().back(), MSG_ALT_TRIG_ON);
    EXPECT_NE(GetSwapDispCHSAddr()->ch[1].samples, nullptr) << "the display record holds both channels";
    // Four turns cover each channel twice. The second round shows that a block is loaded again
    // after the other channel's settings have replaced it in the trigger.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ProcTrigSwap();
        const int src = d.trigSrc.value;
        EXPECT_EQ(src, i % 2 == 0 ? TRIG_SRC_CH1 : TRIG_SRC_CH2) << "the first turn is CH1's";
        EXPECT_EQ(written(FPGA_WR_CTRL) & 7, src == TRIG_SRC_CH1 ? 0 : 1) << "edge for CH1, pulse for CH2";
        if (src == TRIG_SRC_CH2) {
            EXPECT_EQ(written32(FPGA_WR_TIME_LOW), 100u) << "CH2's 1 us pulse width";
        }
    }
}

// The settings from before the entry are what a save keeps while the mode
// is on: a restart enters alternate triggering again, and leaving it then
// brings them back instead of a copy of a channel block.
TEST_F(Trig, AlternateTriggerSettingsSurviveARestart)
{
    DsoSetup& d = dso();
    base(d, TRIG_TYPE_EDGE);
    // Falling here and rising in both channel blocks, so a block's copy left in the trigger after
    // the exit can be told from the settings of before the entry.
    d.trig.edgeSlope.value = 1;
    d.trigSrc.value = TRIG_SRC_CH2;
    d.ch[1].disp.value = 0;
    d.dispPersist.value = 2;
    d.trigHoldTime.value = 2000000;
    d.swapTrigCh[0].edgeSlope.value = 0;
    d.swapTrigCh[1].edgeSlope.value = 0;
    KeyEvent_EnterSwapTrig();
    ASSERT_EQ(Dso_CheckIsSwapTrig(), 1);
    ProcTrigSwap();
    ProcTrigSwap();  // the trigger in use is a channel block's copy now
    ASSERT_EQ(SaveRunParamSetup(), 0);
    // What a restart does: the run setup read back and applied.
    ExitSwapTrigMode();
    // Slope and source are overwritten before the recall, so that the values expected at the end
    // can come only from the saved setup.
    d.trig.edgeSlope.value = 0;
    d.trigSrc.value = TRIG_SRC_CH1;
    // The two calls report success differently: the recall returns 1, the save above 0.
    ASSERT_EQ(RecallRunParamSetup(), 1);
    Main_RecallInit();
    EXPECT_EQ(Dso_CheckIsSwapTrig(), 1) << "alternate triggering is on again after the restart";
    // Leaving the mode is what brings the earlier settings back, so the checks follow it. They
    // also cover CH2's display, persistence and the hold time, not just the trigger fields.
    ExitSwapTrigMode();
    EXPECT_EQ(d.trig.edgeSlope.value, 1);
    EXPECT_EQ(d.trigSrc.value, TRIG_SRC_CH2);
    EXPECT_EQ(d.ch[1].disp.value, 0);
    EXPECT_EQ(d.dispPersist.value, 2);
    EXPECT_EQ(d.trigHoldTime.value, 2000000);
}

}  // namespace
