/*
 * Checks the simulated FPGA through its register interface, and the signal generator functions
 * behind its input channels. The fixture tests share the single object from board::sim_fpga(): a
 * test prepares state with setters or pushes, reads or writes registers, then compares the results
 * and the write log. Reads may come from a stored register file, the FIFO ports or the key word
 * queue, while writes land in a separate file and are logged in order. A model can be attached to
 * react to writes and refresh registers just before a read. The SignalValue tests need no FPGA
 * object and call the waveform functions directly.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cmath>
#include <fcntl.h>
#include <vector>

#include "board/devices.h"
#include "board/sim_fpga.h"
#include "support/test_support.h"

namespace {

using board::SimFpga;

// GoogleTest builds a new fixture for each test, but fpga is only a reference to the shared
// simulator, so registers, queues and signals would otherwise carry over. Resetting on both sides
// gives each test a known start and leaves defaults behind for code that runs later.
class SimFpgaTest : public ::testing::Test {
protected:
    void SetUp() override { board::sim_fpga_reset(); }
    void TearDown() override { board::sim_fpga_reset(); }
    SimFpga& fpga = board::sim_fpga();
};

TEST_F(SimFpgaTest, WriteAndReadAtOneNumberReachDifferentRegisters)
{
    // These numbers stay clear of 0 to 3, where a read takes words from a FIFO instead of the
    // stored register. For register 5 the read side holds 0x1005 and the write side 0xBEEF, so a
    // shared cell would show up at once.
    for (unsigned reg : {5u, 20u, 45u, 66u, 127u}) {
        fpga.set_read_register(reg, static_cast<std::uint16_t>(0x1000 + reg));
        fpga.write(reg, 0xBEEF);
        EXPECT_EQ(fpga.read(reg), 0x1000 + reg) << reg;
        EXPECT_EQ(fpga.written(reg), 0xBEEF) << reg;
        EXPECT_EQ(fpga.read_register(reg), 0x1000 + reg) << reg;
    }
}

TEST_F(SimFpgaTest, WriteLogKeepsOrderAndClears)
{
    fpga.write(0, 0x8015);
    fpga.write(45, 2);
    fpga.write(45, 0);
    auto log = fpga.write_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].reg, 0);
    EXPECT_EQ(log[0].value, 0x8015);
    EXPECT_EQ(log[1].reg, 45);
    EXPECT_EQ(log[1].value, 2);
    EXPECT_EQ(log[2].value, 0);
    EXPECT_LT(log[0].sequence, log[1].sequence);
    EXPECT_LT(log[1].sequence, log[2].sequence);

    // Passing a register number filters the log: the write to register 0 drops out and the two
    // writes to 45 keep their order.
    auto only45 = fpga.write_log(45);
    ASSERT_EQ(only45.size(), 2u);
    EXPECT_EQ(only45[0].value, 2);

    fpga.clear_write_log();
    EXPECT_TRUE(fpga.write_log().empty());
    fpga.write(7, 9);
    log = fpga.write_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reg, 7);
    EXPECT_EQ(log[0].sequence, 3u);  // the sequence counts on across a clear
    // The write file itself is not cleared with the log.
    EXPECT_EQ(fpga.written(0), 0x8015);
}

TEST_F(SimFpgaTest, WriteLogKeepsTheNewestWhenItOverflows)
{
    const std::size_t extra = 10;
    // Writes ten more entries than the log holds. Sequences start at 0 after the reset, so entries
    // 0 to 9 are pushed out and the oldest one left has sequence 10, value 10 and register 10.
    for (std::size_t i = 0; i < SimFpga::kWriteLogCapacity + extra; ++i)
        fpga.write(static_cast<unsigned>(i % 100), static_cast<std::uint16_t>(i));
    const auto log = fpga.write_log();
    ASSERT_EQ(log.size(), SimFpga::kWriteLogCapacity);
    EXPECT_EQ(log.front().sequence, extra);
    EXPECT_EQ(log.front().value, static_cast<std::uint16_t>(extra));
    EXPECT_EQ(log.front().reg, extra % 100);
    EXPECT_EQ(log.back().sequence, SimFpga::kWriteLogCapacity + extra - 1);
}

TEST_F(SimFpgaTest, VersionAnswersLoadedUntilToldOtherwise)
{
    // Joins the two 16-bit halves into one number; the high half is widened before the shift so
    // that its bits are kept.
    auto version = [&] {
        return (std::uint32_t{fpga.read(board::fpga_reg::kVersionHigh)} << 16) |
               fpga.read(board::fpga_reg::kVersionLow);
    };
    EXPECT_EQ(version() & SimFpga::kLoadedVersion, SimFpga::kLoadedVersion);
    fpga.set_loaded(false);
    EXPECT_NE(version() & SimFpga::kLoadedVersion, SimFpga::kLoadedVersion);
    fpga.set_version(0x12345678);
    EXPECT_EQ(version(), 0x12345678u);
    // A reset drops both the explicit version and the earlier set_loaded(false), so the answer is
    // exactly kLoadedVersion again.
    fpga.reset();
    EXPECT_EQ(version(), SimFpga::kLoadedVersion);
}

TEST_F(SimFpgaTest, KeyWordsAreServedThroughStatusBitAndKeyRegister)
{
    using board::fpga_reg::kKeyWord;
    using board::fpga_reg::kStatus;
    using board::fpga_reg::kStatusKeyWaiting;
    // Other status bits come from the read file; bit 5 only from the queue.
    fpga.set_read_register(kStatus, 0x005D | kStatusKeyWaiting);
    EXPECT_EQ(fpga.read(kStatus), 0x005D);
    EXPECT_EQ(fpga.read(kKeyWord), SimFpga::kNoKeyWord);

    ASSERT_TRUE(fpga.push_key_word(0x58));  // address 44, closed
    ASSERT_TRUE(fpga.push_key_word(0x5C));  // address 46, closed
    EXPECT_EQ(fpga.key_words_waiting(), 2u);
    EXPECT_EQ(fpga.read(kStatus), 0x005D | kStatusKeyWaiting);
    EXPECT_EQ(fpga.read(kKeyWord), 0x58);
    // Reading the status does not consume a word, and the waiting bit stays set while 0x5C is
    // still queued. Only reads of the key register take words out.
    EXPECT_EQ(fpga.read(kStatus) & kStatusKeyWaiting, kStatusKeyWaiting);
    EXPECT_EQ(fpga.read(kKeyWord), 0x5C);
    EXPECT_EQ(fpga.read(kStatus), 0x005D);
    EXPECT_EQ(fpga.read(kKeyWord), SimFpga::kNoKeyWord);
}

// Bits 1 to 6 of a key word carry the address. The mask 0x7E selects them and the shift drops bit
// 0, the contact level, so 63 means that all six address bits are set.
TEST_F(SimFpgaTest, NoKeyWordNamesNoContactOfThePanel)
{
    // Address 63, which no key or knob uses; a drain of an empty buffer
    // then decodes to nothing.
    EXPECT_EQ((SimFpga::kNoKeyWord & 0x7E) >> 1, 63);
}

TEST_F(SimFpgaTest, FullKeyQueueDropsNewWords)
{
    for (std::size_t i = 0; i < SimFpga::kKeyQueueCapacity; ++i)
        ASSERT_TRUE(fpga.push_key_word(static_cast<std::uint16_t>(i & 0xFF)));
    EXPECT_FALSE(fpga.push_key_word(0x11));
    EXPECT_EQ(fpga.key_words_waiting(), SimFpga::kKeyQueueCapacity);
    // The first word pushed was 0. An empty queue cannot give this answer, because kNoKeyWord has
    // its address bits set.
    EXPECT_EQ(fpga.read(board::fpga_reg::kKeyWord), 0);  // the oldest survives
}

TEST_F(SimFpgaTest, FifoPortsReadInOrderAndDefinedWhenEmpty)
{
    const std::vector<std::uint16_t> p0{0x0102, 0x0304, 0x0506};
    const std::vector<std::uint16_t> p2{0xA0A1};
    fpga.fifo_push(0, p0);
    fpga.fifo_push(2, p2);
    EXPECT_EQ(fpga.fifo_size(0), 3u);
    EXPECT_EQ(fpga.read(0), 0x0102);
    EXPECT_EQ(fpga.read(2), 0xA0A1);
    // Port 2 held one word, so the second read finds it empty and gets the defined filler; port 1
    // was never filled and answers the same way.
    EXPECT_EQ(fpga.read(2), SimFpga::kFifoEmptyWord);
    EXPECT_EQ(fpga.read(1), SimFpga::kFifoEmptyWord);

    // Appending after a partial read keeps the unread words first.
    const std::vector<std::uint16_t> more{0x0708};
    fpga.fifo_push(0, more);
    std::vector<std::uint16_t> got(5, 0xFFFF);
    // One word of port 0 is already read, so two old words and the appended 0x0708 remain. Asking
    // for five returns those three in order, then two empty words; a block read past the end
    // neither blocks nor stops short.
    fpga.read_block(0, got.data(), got.size());
    EXPECT_EQ(got, (std::vector<std::uint16_t>{0x0304, 0x0506, 0x0708, SimFpga::kFifoEmptyWord,
                                               SimFpga::kFifoEmptyWord}));
    EXPECT_EQ(fpga.fifo_size(0), 0u);

    fpga.fifo_push(3, p0);
    fpga.fifo_clear();
    EXPECT_EQ(fpga.fifo_size(3), 0u);
}

TEST_F(SimFpgaTest, BlockReadOfAPlainRegisterRepeatsIt)
{
    fpga.set_read_register(6, 1100);
    std::uint16_t got[3] = {};
    // A plain register has no queue to advance, so each element of the block gets the same value.
    fpga.read_block(6, got, 3);
    EXPECT_EQ(got[0], 1100);
    EXPECT_EQ(got[2], 1100);
    // Block reads of the key register drain it word by word.
    fpga.push_key_word(0x21);
    fpga.read_block(board::fpga_reg::kKeyWord, got, 2);
    EXPECT_EQ(got[0], 0x21);
    EXPECT_EQ(got[1], SimFpga::kNoKeyWord);
}

TEST_F(SimFpgaTest, RegisterOutsideTheWindowStopsTheProcess)
{
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run.
    // The child must exit with a failure code and print text matching "reg". kRegisterCount is the
    // first number past the valid range.
    EXPECT_EXIT(fpga.read(SimFpga::kRegisterCount), ::testing::ExitedWithCode(EXIT_FAILURE), "reg");
    EXPECT_EXIT(fpga.write(SimFpga::kRegisterCount, 1), ::testing::ExitedWithCode(EXIT_FAILURE), "reg");
}

TEST_F(SimFpgaTest, DeviceMapsTheWindowAndAccessorsReachTheModel)
{
    testsupport::TempRoot root;
    board::sim_fpga_install();
    const int fd = board::dev_open("/dev/dso-fpga", O_RDWR);
    ASSERT_GE(fd, 0);
    void* map = board::dev_mmap(fd, 255);
    ASSERT_NE(map, MAP_FAILED);
    // The mapped pointer serves as the handle for the fpga_* accessors. The checks below go
    // through it on one side and through fpga on the other, which shows that both reach the same
    // simulator.
    auto* window = static_cast<board::FpgaWindow*>(map);

    board::fpga_write(window, 12, 0x0400);
    EXPECT_EQ(fpga.written(12), 0x0400);
    fpga.set_read_register(10, 0x2A);
    EXPECT_EQ(board::fpga_read(window, 10), 0x2A);
    const std::vector<std::uint16_t> words{1, 2};
    fpga.fifo_push(1, words);
    std::uint16_t got[2] = {};
    board::fpga_read_block(window, 1, got, 2);
    EXPECT_EQ(got[1], 2);

    // A mapping of length zero is refused even though the descriptor is still open and valid.
    EXPECT_EQ(board::dev_mmap(fd, 0), MAP_FAILED);
    EXPECT_EQ(board::dev_munmap(map, 255), 0);
    EXPECT_EQ(board::dev_close(fd), 0);
    board::unregister_device("/dev/dso-fpga");
}

// Without a mapping the accessors must not touch the null pointer or fall back to the simulator. A
// block read still overwrites the caller's buffer, so the 7 becomes 0 and no stale data is left to
// be taken for samples.
TEST_F(SimFpgaTest, UnmappedWindowReadsZeroAndDropsWrites)
{
    EXPECT_EQ(board::fpga_read(nullptr, 19), 0);
    board::fpga_write(nullptr, 0, 1);
    EXPECT_TRUE(fpga.write_log().empty());
    std::uint16_t got[2] = {7, 7};
    board::fpga_read_block(nullptr, 0, got, 2);
    EXPECT_EQ(got[0], 0);
}

// Records the calls it receives and imitates two pieces of hardware behaviour: a strobe that
// empties the FIFOs, and a register 6 that reports how many words port 0 holds.
class RecordingModel : public board::FpgaModel {
public:
    void on_write(SimFpga& fpga, unsigned reg, std::uint16_t value) override
    {
        writes.push_back({reg, value});
        // A FIFO-clear strobe empties the ports, as the hardware does.
        if (reg == 45 && value == 2) fpga.fifo_clear();
    }
    void before_read(SimFpga& fpga, unsigned reg) override
    {
        reads.push_back(reg);
        // Runs before the value is fetched, so the read that triggered the hook already returns
        // the fresh count.
        if (reg == 6) fpga.set_read_register(6, static_cast<std::uint16_t>(fpga.fifo_size(0)));
    }
    std::vector<std::pair<unsigned, std::uint16_t>> writes;
    std::vector<unsigned> reads;
};

TEST_F(SimFpgaTest, ModelSeesEveryWriteAndMayUpdateBeforeARead)
{
    RecordingModel model;
    fpga.set_model(&model);
    const std::vector<std::uint16_t> words{1, 2, 3};
    fpga.fifo_push(0, words);
    EXPECT_EQ(fpga.read(6), 3);
    fpga.write(45, 2);
    fpga.write(45, 0);
    // The strobe emptied port 0, so the count falls from 3 to 0. The following write of 0 is
    // recorded but clears nothing.
    EXPECT_EQ(fpga.read(6), 0);
    ASSERT_EQ(model.writes.size(), 2u);
    EXPECT_EQ(model.writes[0], (std::pair<unsigned, std::uint16_t>{45, 2}));
    EXPECT_EQ(model.reads, (std::vector<unsigned>{6, 6}));
    // The model is a local object while the simulator lives on, so it is detached before it goes
    // out of scope. The write after this must not reach it.
    fpga.set_model(nullptr);
    fpga.write(1, 1);
    EXPECT_EQ(model.writes.size(), 2u);
}

TEST_F(SimFpgaTest, DefaultSignalsAndSetters)
{
    const auto ch1 = fpga.signal(0);
    EXPECT_EQ(ch1.shape, board::SignalShape::square);
    EXPECT_DOUBLE_EQ(ch1.frequency_hz, 1000.0);
    EXPECT_EQ(fpga.signal(1).shape, board::SignalShape::sine);

    board::SignalSource s;
    s.shape = board::SignalShape::triangle;
    s.frequency_hz = 5e6;
    fpga.set_signal(1, s);
    EXPECT_EQ(fpga.signal(1).shape, board::SignalShape::triangle);
    EXPECT_DOUBLE_EQ(fpga.signal(1).frequency_hz, 5e6);
    fpga.reset();
    EXPECT_EQ(fpga.signal(1).shape, board::SignalShape::sine);
}

// With amplitude 2 and offset 1 the swing is -1 to 3. A sine at phase 0.25 gives 1 + 2 = 3. Past
// its duty a square falls to 1 - 2 = -1, but a pulse returns to the offset, 1. A triangle starts
// at its low point and peaks at phase 0.5. The noise shape gives just the offset here because
// noise_v is 0.
TEST(SignalValue, ShapesGiveTheirAnalyticValues)
{
    using board::SignalShape;
    struct Case {
        SignalShape shape;
        double duty;
        double phase;  // fraction of a period
        double expected;
    };
    // amplitude 2, offset 1, 1 kHz
    const Case cases[] = {
        {SignalShape::sine, 0.5, 0.0, 1.0},       {SignalShape::sine, 0.5, 0.25, 3.0},
        {SignalShape::sine, 0.5, 0.75, -1.0},     {SignalShape::square, 0.5, 0.1, 3.0},
        {SignalShape::square, 0.5, 0.6, -1.0},    {SignalShape::square, 0.2, 0.3, -1.0},
        {SignalShape::pulse, 0.1, 0.05, 3.0},     {SignalShape::pulse, 0.1, 0.5, 1.0},
        {SignalShape::triangle, 0.5, 0.0, -1.0},  {SignalShape::triangle, 0.5, 0.25, 1.0},
        {SignalShape::triangle, 0.5, 0.5, 3.0},   {SignalShape::triangle, 0.5, 0.75, 1.0},
        {SignalShape::dc, 0.5, 0.3, 1.0},         {SignalShape::noise, 0.5, 0.3, 1.0},
    };
    for (const auto& c : cases) {
        board::SignalSource s{.shape = c.shape, .frequency_hz = 1000.0, .amplitude_v = 2.0,
                              .offset_v = 1.0, .duty = c.duty, .noise_v = 0.0};
        // Three whole periods later gives the same value.
        const double t = (3.0 + c.phase) / 1000.0;
        EXPECT_NEAR(board::signal_value(s, t), c.expected, 1e-9)
            << static_cast<int>(c.shape) << " phase " << c.phase;
    }
}

TEST(SignalValue, NoiseStaysWithinItsPeakAndRepeatsFromItsSeed)
{
    board::SignalSource s{.shape = board::SignalShape::dc, .frequency_hz = 0.0, .amplitude_v = 0.0,
                          .offset_v = 0.5, .duty = 0.5, .noise_v = 0.1};
    // Two generator states with the same start value, each stepped once per pass, must produce
    // identical samples throughout.
    std::uint64_t a = 42, b = 42;
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 2000; ++i) {
        const double v = board::signal_sample(s, i * 1e-6, a);
        EXPECT_EQ(v, board::signal_sample(s, i * 1e-6, b));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The source is a constant 0.5 V with a noise peak of 0.1, so samples must lie between 0.4 and
    // 0.6. The next two checks require them to reach past half the peak on both sides, which a
    // constant output would fail.
    EXPECT_GE(lo, 0.4);
    EXPECT_LE(hi, 0.6);
    EXPECT_LT(lo, 0.45);  // it really varies
    EXPECT_GT(hi, 0.55);
}

}  // namespace
