// The panel stand-in: the key words of key presses and knob detents, their
// spacing as the firmware's debounce needs it, refusals, and use from several
// threads.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "board/sim_fpga.h"
#include "board/sim_panel.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using board::SimPanel;

// Records every word with the time it went out.
struct Recorder {
    struct Entry {
        std::uint16_t word;
        Clock::time_point at;
    };
    mutable std::mutex lock;
    std::vector<Entry> entries;
    bool accept = true;

    SimPanel::WordSink sink()
    {
        return [this](std::uint16_t word) {
            std::lock_guard g(lock);
            entries.push_back({word, Clock::now()});
            return accept;
        };
    }
    std::vector<std::uint16_t> words() const
    {
        std::lock_guard g(lock);
        std::vector<std::uint16_t> out;
        for (const Entry& e : entries) out.push_back(e.word);
        return out;
    }
    std::vector<Entry> all() const
    {
        std::lock_guard g(lock);
        return entries;
    }
};

// Quick timing for tests where only the order of words matters.
constexpr board::PanelTiming kQuick{.click = 1ms, .settle = 1ms, .contact = 1ms, .detent = 8ms};

// The firmware sees a level change once it has lasted more than 20 ms, and it
// looks every 10 ms: a level has to stand this long to be reported for sure.
constexpr auto kReportedLevel = 30ms;

using Words = std::vector<std::uint16_t>;

}  // namespace

TEST(SimPanel, KeyWordsCarryThePointAddressAndTheLevel)
{
    struct Case {
        const char* name;
        std::uint16_t closed;  // address << 1, level 0
    } cases[] = {
        {"RUN_STOP", 24 << 1}, {"SINGLE", 0 << 1},        {"F0", 17 << 1},       {"key_f6", 41 << 1},
        {"KEY_F7", 16 << 1},   {"TIMEBASE_PUSH", 13 << 1}, {"Spare36", 5 << 1},   {"PROBE_CHECK", 59 << 1},
    };
    for (const Case& c : cases) {
        Recorder rec;
        SimPanel panel(rec.sink(), kQuick);
        EXPECT_EQ(panel.click(c.name), "") << c.name;
        EXPECT_EQ(panel.press(c.name), "") << c.name;
        EXPECT_TRUE(panel.held(c.name));
        EXPECT_EQ(panel.release(c.name), "") << c.name;
        EXPECT_EQ(panel.hold(c.name, 3), "") << c.name;
        ASSERT_TRUE(panel.wait_idle(10s));
        const std::uint16_t open = c.closed | 1;
        EXPECT_EQ(rec.words(), (Words{c.closed, open, c.closed, open, c.closed, open})) << c.name;
        EXPECT_FALSE(panel.held(c.name));
    }
}

TEST(SimPanel, IdleOnlyOnceTheLastWordHasReachedTheBoard)
{
    // A slow sink: the word is on its way for 300 ms after it left the queue.
    Recorder rec;
    SimPanel panel(
        [&rec](std::uint16_t word) {
            std::this_thread::sleep_for(300ms);
            return rec.sink()(word);
        },
        kQuick);
    ASSERT_EQ(panel.click("RUN_STOP"), "");
    ASSERT_TRUE(panel.wait_idle(10s));
    EXPECT_EQ(rec.words(), (Words{24 << 1, (24 << 1) | 1})) << "idle before the release reached the board";
}

TEST(SimPanel, EveryKeyHasItsOwnAddressAndTheReleaseCodeIsPressPlus128)
{
    ASSERT_EQ(board::panel_keys().size(), 36U);
    std::vector<bool> used(64);
    for (const board::PanelKey& key : board::panel_keys()) {
        EXPECT_FALSE(used[key.address]) << key.name;
        used[key.address] = true;
        EXPECT_NE(key.position, 28) << "position 28 has no key";
        EXPECT_NE(key.pressCode, 29);
        EXPECT_EQ(board::panel_find_key(key.name), &key);
    }
    for (const board::PanelKnob& knob : board::panel_knobs()) {
        for (std::uint8_t contact : knob.contacts) {
            EXPECT_FALSE(used[contact]) << knob.name;
            used[contact] = true;
        }
        EXPECT_EQ(knob.leftCode, knob.rightCode + 1);
    }
    EXPECT_EQ(board::panel_find_key("RUN_STOP")->pressCode, 21);
    EXPECT_EQ(board::panel_find_knob("CH1_VOLT")->rightCode, 48);
}

TEST(SimPanel, KnobDetentsFollowTheContactSequenceOfEachDirection)
{
    Recorder rec;
    SimPanel panel(rec.sink(), kQuick);
    // CH1 volts/div: contacts 44 (phase 0) and 46 (phase 1).
    EXPECT_EQ(panel.turn("CH1_VOLT", +1), "");
    EXPECT_EQ(panel.turn("ch1_volt", -1), "");
    // Time/div: contacts 12 and 14, two detents to the left.
    EXPECT_EQ(panel.turn("KEY_TIMEBASE", -2), "");
    EXPECT_EQ(panel.turn("MULTI", 1, 8), "");
    ASSERT_TRUE(panel.wait_idle(10s));
    auto w = [](int address, int level) { return static_cast<std::uint16_t>(address << 1 | level); };
    const Words expected = {
        w(44, 0), w(46, 0), w(44, 1), w(46, 1),  // clockwise: 0x00 0x10 0x01 0x11
        w(46, 0), w(44, 0), w(46, 1), w(44, 1),  // anticlockwise: 0x10 0x00 0x11 0x01
        w(14, 0), w(12, 0), w(14, 1), w(12, 1),  //
        w(14, 0), w(12, 0), w(14, 1), w(12, 1),  //
        w(28, 0), w(30, 0), w(28, 1), w(30, 1),
    };
    EXPECT_EQ(rec.words(), expected);
}

TEST(SimPanel, PressesAndDetentsLastLongEnoughForTheDebounce)
{
    Recorder rec;
    SimPanel panel(rec.sink());  // the real timing
    EXPECT_EQ(panel.click("RUN_STOP"), "");
    EXPECT_EQ(panel.turn("TRIG_LEVEL", 3), "");
    EXPECT_EQ(panel.click("F1"), "");
    ASSERT_TRUE(panel.wait_idle(10s));
    const auto e = rec.all();
    ASSERT_EQ(e.size(), 2U + 12U + 2U);
    // The click's closed level, and the open level before the knob moves.
    EXPECT_GE(e[1].at - e[0].at, kReportedLevel);
    EXPECT_GE(e[2].at - e[1].at, kReportedLevel);
    // Each detent completes in a later scan tick than the one before.
    EXPECT_GE(e[7].at - e[5].at, 10ms);
    EXPECT_GE(e[11].at - e[7].at, 10ms);
    // The last detent's code is out before the next key closes.
    EXPECT_GE(e[14].at - e[13].at, kReportedLevel);
    EXPECT_GE(e[15].at - e[14].at, kReportedLevel);
    // Idle means the settling time after the last word is over too.
    EXPECT_GE(Clock::now() - e[15].at, kReportedLevel);
}

TEST(SimPanel, BadRequestsAreRefusedAndSendNothing)
{
    Recorder rec;
    SimPanel panel(rec.sink(), kQuick);
    const std::string unknown_key[] = {panel.click("RUN"), panel.click(""), panel.press("KEY_"),
                                       panel.click("CH1_VOLT"), panel.hold("RUN_STOPX", 10)};
    for (const std::string& err : unknown_key) EXPECT_NE(err.find("unknown key"), std::string::npos) << err;
    EXPECT_NE(panel.turn("RUN_STOP", 1).find("unknown knob"), std::string::npos);
    EXPECT_NE(panel.turn("CH1_VOLT", 0), "");
    EXPECT_NE(panel.turn("CH1_VOLT", board::PANEL_MAX_DETENTS + 1), "");
    EXPECT_NE(panel.turn("CH1_VOLT", -board::PANEL_MAX_DETENTS - 1), "");
    EXPECT_NE(panel.turn("CH1_VOLT", 1, board::PANEL_MAX_DETENT_MS + 1), "");
    EXPECT_NE(panel.turn("CH1_VOLT", 1, -5), "");
    EXPECT_NE(panel.hold("F2", -1), "");
    EXPECT_NE(panel.hold("F2", board::PANEL_MAX_HOLD_MS + 1), "");
    EXPECT_NE(panel.release("F2").find("not held"), std::string::npos);
    // A held key cannot close again before it opens.
    EXPECT_EQ(panel.press("F3"), "");
    EXPECT_NE(panel.press("F3").find("already held"), std::string::npos);
    EXPECT_NE(panel.click("F3"), "");
    EXPECT_NE(panel.hold("F3", 100), "");
    ASSERT_TRUE(panel.wait_idle(10s));
    EXPECT_EQ(rec.words(), (Words{43 << 1}));
    // A name that is not text is quoted harmlessly in the reason.
    const std::string err = panel.click(std::string("A\nB\0C", 5));
    EXPECT_EQ(err.find('\n'), std::string::npos);
}

TEST(SimPanel, ClicksFromSeveralThreadsAllArriveWhole)
{
    Recorder rec;
    SimPanel panel(rec.sink(), kQuick);
    const char* names[] = {"F1", "F2", "CH1", "MATH"};
    std::vector<std::thread> threads;
    for (const char* name : names)
        threads.emplace_back([&panel, name] {
            for (int i = 0; i < 5; ++i) EXPECT_EQ(panel.click(name), "");
        });
    threads.emplace_back([&panel] {
        for (int i = 0; i < 5; ++i) EXPECT_EQ(panel.turn("CH2_POS", i % 2 ? 1 : -1), "");
    });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(panel.wait_idle(10s));
    const Words words = rec.words();
    ASSERT_EQ(words.size(), 4U * 5 * 2 + 5 * 4);
    EXPECT_EQ(panel.words_sent(), words.size());
    // Every action plays whole: a click's release follows its press at once,
    // a detent's four words follow each other.
    for (std::size_t i = 0; i < words.size();) {
        const int address = words[i] >> 1;
        if (address == 60 || address == 62) {
            for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE((words[i + k] >> 1) == 60 || (words[i + k] >> 1) == 62);
            i += 4;
        } else {
            EXPECT_EQ(words[i] & 1, 0) << "press first at " << i;
            EXPECT_EQ(words[i + 1], words[i] | 1) << "its release next at " << i;
            i += 2;
        }
    }
}

TEST(SimPanel, WordsReachTheSoftwareFpgaKeyRegister)
{
    board::SimFpga fpga;
    {
        SimPanel panel(fpga, kQuick);
        ASSERT_TRUE(panel.set_pacing(board::PanelPacing::raw));  // nothing reads here
        EXPECT_EQ(panel.click("RUN_STOP"), "");
        ASSERT_TRUE(panel.wait_idle(10s));
        EXPECT_EQ(panel.words_sent(), 2U);
    }
    namespace reg = board::fpga_reg;
    ASSERT_TRUE(fpga.read(reg::kStatus) & reg::kStatusKeyWaiting);
    EXPECT_EQ(fpga.read(reg::kKeyWord) & 0xFF, 48);
    EXPECT_EQ(fpga.read(reg::kKeyWord) & 0xFF, 49);
    EXPECT_FALSE(fpga.read(reg::kStatus) & reg::kStatusKeyWaiting);
}

TEST(SimPanel, AFullKeyBufferDropsWordsAndCountsThem)
{
    Recorder rec;
    rec.accept = false;
    SimPanel panel(rec.sink(), kQuick);
    EXPECT_EQ(panel.click("F4"), "");
    ASSERT_TRUE(panel.wait_idle(10s));
    EXPECT_EQ(panel.words_sent(), 0U);
    EXPECT_EQ(panel.words_dropped(), 2U);
}

TEST(SimPanel, StopDropsWhatIsQueuedWithoutWaitingForIt)
{
    Recorder rec;
    SimPanel panel(rec.sink());
    EXPECT_EQ(panel.hold("HELP", board::PANEL_MAX_HOLD_MS), "");
    EXPECT_EQ(panel.click("HELP"), "");  // queued behind the hold
    EXPECT_EQ(panel.turn("CH2_VOLT", 50), "");
    panel.stop();  // must not sit out the minute
    EXPECT_LE(rec.words().size(), 1U);
    EXPECT_EQ(panel.click("F5"), "panel stopped");
    EXPECT_EQ(panel.turn("CH2_VOLT", 1), "panel stopped");
}

TEST(SimPanel, TheQueueIsBounded)
{
    Recorder rec;
    SimPanel panel(rec.sink());
    std::string err;
    int accepted = 0;
    while (err.empty() && accepted <= static_cast<int>(board::PANEL_MAX_PENDING_WORDS)) {
        err = panel.turn("HORIZ_POS", board::PANEL_MAX_DETENTS);
        if (err.empty()) ++accepted;
    }
    EXPECT_NE(err.find("busy"), std::string::npos) << err;
    EXPECT_GE(accepted, 1);
    panel.stop();
}

TEST(SimPanel, TheBoardPanelFeedsTheBoardFpga)
{
    board::sim_fpga_reset();
    SimPanel& panel = board::sim_panel();
    EXPECT_EQ(panel.pacing(), board::PanelPacing::paced);
    EXPECT_EQ(panel.click("SINGLE"), "");
    // Paced, idle waits for the firmware's reads; no firmware reads here, and
    // the click's time starts only once its close is popped.
    EXPECT_FALSE(panel.wait_idle(1s));
    EXPECT_EQ(board::sim_fpga().key_words_waiting(), 1U);
    EXPECT_EQ(board::sim_fpga().read(board::fpga_reg::kKeyWord) & 0xFF, 0x00);
    board::sim_fpga().read(board::fpga_reg::kStatus);  // the scan looks for more: the close is handled
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (board::sim_fpga().key_words_waiting() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(board::sim_fpga().read(board::fpga_reg::kKeyWord) & 0xFF, 0x01);
    board::sim_fpga_reset();
}

// A key scan held up (by a loaded machine) between popping a close and
// stamping its time would see the open come sooner than the debounce after
// its stamp and take the click for a bounce: the click's time counts only
// once the scan that popped the close has looked for more.
TEST(SimPanel, AClickHoldsItsCloseUntilTheScanThatPoppedItLooksAgain)
{
    namespace reg = board::fpga_reg;
    board::SimFpga fpga;
    SimPanel panel(fpga);
    ASSERT_EQ(panel.pacing(), board::PanelPacing::paced);
    EXPECT_EQ(panel.click("F1"), "");
    const auto until = Clock::now() + 30s;
    while (fpga.key_words_waiting() == 0 && Clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(fpga.key_words_waiting(), 1U);
    const std::uint16_t close = fpga.read(reg::kKeyWord);
    // Held up for well over the click's time before the scan goes on.
    std::this_thread::sleep_for(board::PanelTiming{}.click * 4);
    EXPECT_EQ(fpga.key_words_waiting(), 0U) << "the open came while the scan had not handled the close";
    EXPECT_FALSE(fpga.read(reg::kStatus) & reg::kStatusKeyWaiting);
    while (fpga.key_words_waiting() == 0 && Clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(fpga.key_words_waiting(), 1U);
    EXPECT_EQ(fpga.read(reg::kKeyWord), close | 1) << "the click's open";
}
