// The key and knob scanner, fed with key words through the software FPGA and
// timed by a test clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/sim_board.h"
#include "board/sim_fpga.h"
#include "opt/device_event.h"
#include "opt/get_key.h"
#include "support/scanner_board.h"
#include "support/test_support.h"

namespace {

// Milliseconds on the test's clock. It moves only when a test sets it, so a scan sees exactly the
// time given for it.
long g_nowMs = 0;

// Splits the milliseconds into timeval's two fields: at 1500 ms it gives 100001 s and 500000 us.
void test_clock(timeval* out)
{
    const long base = 100000;  // seconds; any value far from 0
    out->tv_sec = base + g_nowMs / 1000;
    out->tv_usec = (g_nowMs % 1000) * 1000;
}

constexpr std::uint8_t kRunStopAddr = 24;  // press 21, release 149
constexpr std::uint8_t kF1Addr = 19;       // press 2, release 130; scanned before RUN/STOP
constexpr std::uint8_t kCh1VoltA = 44;     // knob 5, phase 0
constexpr std::uint8_t kCh1VoltB = 46;     // knob 5, phase 1

struct Word {
    std::uint8_t address;
    bool closed;
};

// One scan at a time: the words that reached the FPGA before it, then the code.
struct Scan {
    // Absolute time on the test clock, not the gap since the previous scan.
    long atMs;
    std::vector<Word> words;
    // What get_key must return at this scan; 0 when it has nothing to report.
    int code;
};

struct ScanCase {
    std::string name;
    std::vector<Scan> scans;
};

// Puts the scanner between two controlled ends: contact words go into the simulated FPGA, and
// get_key returns at most one code a call, judged against the test clock.
class KeyScanner : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The board comes first because opening the key device drains words through it; the clock
        // is in place before that opening too.
        ASSERT_TRUE(testsupport::start_scanner_board());
        g_nowMs = 0;
        KeyScan_SetClock(test_clock);
        ASSERT_EQ(e_dev.open_key_device(), 0);
    }
    void TearDown() override
    {
        KeyScan_SetClock(nullptr);
        testsupport::stop_scanner_board();
    }

    static void feed(const std::vector<Word>& words)
    {
        // The assertion needs a function returning void, and a failure leaves feed alone: run
        // still makes its scan.
        for (const Word& w : words) ASSERT_TRUE(board::sim_fpga().push_key_word(board_word(w)));
    }
    static std::uint16_t board_word(const Word& w)
    {
        // Bit 0 is the contact, 0 for closed, with the six address bits above it: address 24 is 48
        // closed and 49 open.
        return static_cast<std::uint16_t>((w.address & 0x3F) << 1 | (w.closed ? 0 : 1));
    }
    // Runs the scans and returns their codes.
    static std::vector<int> run(const std::vector<Scan>& scans)
    {
        std::vector<int> codes;
        // Time is set before the words go in, so get_key finds them at atMs and not at the
        // previous scan's time.
        for (const Scan& s : scans) {
            g_nowMs = s.atMs;
            feed(s.words);
            codes.push_back(e_dev.get_key());
        }
        return codes;
    }

    // A member, so it is built before SetUp and destroyed after TearDown.
    testsupport::TempRoot root;
};

TEST_F(KeyScanner, CodesFromKeyWords)
{
    const Word close{kRunStopAddr, true};
    const Word open{kRunStopAddr, false};
    // A contact change must last more than 20 ms to count: closed at 0, the press is absent at 20
    // and given at 21; opened at 25, the release is absent at 45 and given at 46. Knobs have no
    // such wait: the fourth contact change of a detent gives 48 or 49 in the same scan. When one
    // scan finds several codes, it returns the first and later scans give the rest, as with 2 at
    // 25 ms and 21 at 30.
    const std::vector<ScanCase> cases = {
        {"a 15 ms press gives only its release",
         {{0, {close}, 0}, {10, {}, 0}, {15, {open}, 0}, {30, {}, 0}, {36, {}, 149}, {50, {}, 0}}},
        {"a 25 ms press gives one press, its release 20 ms after letting go",
         {{0, {close}, 0}, {20, {}, 0}, {21, {}, 21}, {25, {open}, 0}, {45, {}, 0}, {46, {}, 149}, {60, {}, 0}}},
        {"a key held long gives one press",
         {{0, {close}, 0}, {30, {}, 21}, {500, {}, 0}, {1500, {}, 0}}},
        {"CH1 volts/div clockwise",
         {{0, {{kCh1VoltA, true}, {kCh1VoltB, true}, {kCh1VoltA, false}, {kCh1VoltB, false}}, 48}, {10, {}, 0}}},
        {"CH1 volts/div anticlockwise",
         {{0, {{kCh1VoltB, true}, {kCh1VoltA, true}, {kCh1VoltB, false}, {kCh1VoltA, false}}, 49}}},
        {"a detent spread over ticks",
         {{0, {{kCh1VoltA, true}}, 0}, {10, {{kCh1VoltB, true}}, 0}, {20, {{kCh1VoltA, false}}, 0},
          {30, {{kCh1VoltB, false}}, 48}}},
        {"a broken sequence gives nothing and starts over",
         {{0, {{kCh1VoltA, true}, {kCh1VoltA, false}}, 0},
          {10, {{kCh1VoltA, true}, {kCh1VoltB, true}, {kCh1VoltA, false}, {kCh1VoltB, false}}, 48}}},
        {"a sequence that changes direction half-way gives nothing",
         {{0, {{kCh1VoltA, true}, {kCh1VoltB, true}, {kCh1VoltB, false}, {kCh1VoltA, false}}, 0}}},
        {"address 0 is the SINGLE key", {{0, {{0, true}}, 0}, {25, {}, 20}, {30, {{0, false}}, 0}, {60, {}, 148}}},
        {"an address of no key or knob is ignored", {{0, {{63, true}, {7, true}}, 0}, {50, {}, 0}}},
        {"a press and its release drained in one scan give only the release",
         {{0, {close, open}, 0}, {10, {}, 0}, {21, {}, 149}}},
        {"a press whose open is the first word seen after a long gap keeps the press",
         {{0, {close}, 0}, {200, {open}, 21}, {210, {}, 0}, {221, {}, 149}}},
        {"a release queued in one scan with another key's press: the press first, the release next",
         {{0, {close}, 0}, {25, {}, 21}, {35, {open, {kF1Addr, true}}, 0}, {70, {}, 2}, {80, {}, 149},
          {90, {{kF1Addr, false}}, 0}, {120, {}, 130}}},
        {"a release and a detent in one scan: both, in the order found",
         {{0, {close}, 0}, {25, {}, 21}, {35, {open}, 0},
          {60, {{kCh1VoltA, true}, {kCh1VoltB, true}, {kCh1VoltA, false}, {kCh1VoltB, false}}, 149}, {70, {}, 48},
          {80, {}, 0}}},
        {"a press and a detent in one scan: both, in the order found",
         {{0, {close}, 0},
          {25, {{kCh1VoltA, true}, {kCh1VoltB, true}, {kCh1VoltA, false}, {kCh1VoltB, false}}, 21},
          {30, {}, 48}, {40, {}, 0}}},
        {"two presses in one scan: both, in key order",
         {{0, {close, {kF1Addr, true}}, 0}, {25, {}, 2}, {30, {}, 21}, {40, {}, 0}}},
        {"F1 and RUN/STOP held, then F1 let go and pressed again, in one held-up scan: every press",
         {{0, {{kF1Addr, true}, close}, 0}, {100, {{kF1Addr, false}, open, {kF1Addr, true}}, 2}, {110, {}, 21},
          {125, {}, 2}, {130, {{kF1Addr, false}}, 149}, {140, {}, 0}, {151, {}, 130}}},
        {"two detents of one knob in one scan: both",
         {{0,
           {{kCh1VoltA, true}, {kCh1VoltB, true}, {kCh1VoltA, false}, {kCh1VoltB, false},
            {kCh1VoltB, true}, {kCh1VoltA, true}, {kCh1VoltB, false}, {kCh1VoltA, false}},
           48},
          {10, {}, 49}, {20, {}, 0}}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Times begin at 0 again in each case, so the clock steps back here, and the scanner
        // starts the case from its initial state.
        init_keyboard();
        std::vector<int> want;
        for (const Scan& s : c.scans) want.push_back(s.code);
        EXPECT_EQ(run(c.scans), want);
        // Leave the panel quiet for the next case.
        g_nowMs += 1000;
        // Scans once, a second after the case's last scan, and throws the code away; the 0 in this
        // Scan is not compared.
        run({{g_nowMs, {}, 0}});
    }
}

// At a scan whose keys are discarded (the PC holds the panel) the codes the
// scan queued behind the one it returned are discarded too: none acts later.
TEST_F(KeyScanner, DiscardedScanDropsItsQueuedCodes)
{
    const std::vector<Word> detent{{kCh1VoltA, true}, {kCh1VoltB, true}, {kCh1VoltA, false}, {kCh1VoltB, false}};
    // At 25 ms both presses are due and the detent is complete: 2 is returned, while 21 and 48
    // stay queued.
    EXPECT_EQ(run({{0, {{kRunStopAddr, true}, {kF1Addr, true}}, 0}, {25, detent, 2}}), (std::vector<int>{0, 2}));
    KeyScan_DropUnreported();
    // Without the drop, the scans at 30 and 40 would give 21 and 48. The key's state outlives the
    // drop: opened at 40, it still gives its release at 70.
    EXPECT_EQ(run({{30, {}, 0}, {40, {{kRunStopAddr, false}}, 0}, {70, {}, 149}}), (std::vector<int>{0, 0, 149}));
}

TEST_F(KeyScanner, OpeningTheKeyDeviceDrainsWaitingWords)
{
    // SetUp has already opened the device, so this word waits for the second opening.
    feed({{kRunStopAddr, true}});
    ASSERT_EQ(e_dev.open_key_device(), 0);
    EXPECT_EQ(board::sim_fpga().key_words_waiting(), 0U);
    // By 100 ms a press kept from the drained word would be long due, so 0 shows it was discarded.
    EXPECT_EQ(run({{100, {}, 0}}), std::vector<int>{0});
}

TEST(ByteQueueOps, RingWrapsAndRefusesWhenFull)
{
    ByteQueue q{};
    EXPECT_EQ(QueueCreate(&q, 19), QUEUE_NO_QUEUE);
    EXPECT_EQ(QueueCreate(nullptr, 70), QUEUE_NO_QUEUE);
    // The size passed is not the capacity: 20 leaves room for 4 bytes.
    ASSERT_EQ(QueueCreate(&q, 20), QUEUE_OK);
    EXPECT_EQ(QueueSize(&q), 4U);
    std::uint8_t out = 0;
    EXPECT_EQ(QueueRead(&q, &out), QUEUE_EMPTY);
    for (std::uint8_t b = 1; b <= 4; ++b) EXPECT_EQ(QueueWrite(&q, b), QUEUE_OK);
    // A refused write changes nothing: the count stays 4, and this 5 is missing from the order
    // checked below.
    EXPECT_EQ(QueueWrite(&q, 5), QUEUE_FULL);
    EXPECT_EQ(QueueNData(&q), 4U);
    // Around the end twice: order is kept.
    std::vector<int> got;
    // Reading before writing frees the one slot each pass needs. With the first four, ten bytes go
    // through four slots, passing the end after the 4th and the 8th.
    for (std::uint8_t b = 5; b <= 10; ++b) {
        ASSERT_EQ(QueueRead(&q, &out), QUEUE_OK);
        got.push_back(out);
        ASSERT_EQ(QueueWrite(&q, b), QUEUE_OK);
    }
    while (QueueRead(&q, &out) == QUEUE_OK) got.push_back(out);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(QueueWrite(&q, 7), QUEUE_OK);
    // Goes ahead of the waiting 7, so the next read gives 6.
    ASSERT_EQ(QueueWriteFront(&q, 6), QUEUE_OK);
    ASSERT_EQ(QueueRead(&q, &out), QUEUE_OK);
    EXPECT_EQ(out, 6);
    // The 7 is still queued, so the flush has something to remove.
    QueueFlush(&q);
    EXPECT_EQ(QueueNData(&q), 0U);
    // A null queue's count differs from an empty queue's 0.
    EXPECT_EQ(QueueNData(nullptr), 0xFFFFU);
    EXPECT_EQ(QueueSize(nullptr), 0U);
}

}  // namespace
