// The software FPGA is touched by several threads at once: the panel stand-in
// pushes key words while the key thread drains them, and register writes come
// from the key, acquisition and PC-link threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "board/sim_fpga.h"
#include "support/readers_beside.h"

namespace {

using board::SimFpga;
using Clock = std::chrono::steady_clock;

// A safety bound for the loops below, so that a fault fails instead of hanging.
constexpr auto kGiveUp = std::chrono::seconds(20);

// The board's FPGA, reset before and after each test.
class SimFpgaThreads : public ::testing::Test {
protected:
    void SetUp() override { fpga.reset(); }
    void TearDown() override { fpga.reset(); }
    SimFpga& fpga = board::sim_fpga();
};

TEST_F(SimFpgaThreads, KeyWordsPushedFromAnotherThreadArriveInOrder)
{
    constexpr int kWords = 5000;
    const auto deadline = Clock::now() + kGiveUp;

    std::thread panel([&] {
        for (int i = 0; i < kWords && Clock::now() < deadline;) {
            if (fpga.push_key_word(static_cast<std::uint16_t>(i & 0xFF)))
                ++i;
            else
                std::this_thread::yield();
        }
    });

    std::vector<std::uint16_t> got;
    got.reserve(kWords);
    while (static_cast<int>(got.size()) < kWords && Clock::now() < deadline) {
        if (fpga.read(board::fpga_reg::kStatus) & board::fpga_reg::kStatusKeyWaiting)
            got.push_back(fpga.read(board::fpga_reg::kKeyWord));
        else
            std::this_thread::yield();
    }
    panel.join();

    ASSERT_EQ(got.size(), static_cast<std::size_t>(kWords));
    for (int i = 0; i < kWords; ++i) ASSERT_EQ(got[i], i & 0xFF) << i;
    EXPECT_EQ(fpga.key_words_waiting(), 0u);
}

TEST_F(SimFpgaThreads, ConcurrentWritersAllReachTheLog)
{
    constexpr int kWriters = 3;
    constexpr int kEach = 4000;
    std::atomic<bool> done{false};

    // A reader that watches the log while it grows: every entry it sees must
    // be whole (register and value written together).
    std::thread watcher([&] {
        while (!done.load()) {
            for (const auto& e : fpga.write_log()) ASSERT_EQ(e.value & 0xFF, e.reg);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([this, w] {
            const unsigned reg = 40u + static_cast<unsigned>(w);
            for (int i = 0; i < kEach; ++i)
                fpga.write(reg, static_cast<std::uint16_t>((i << 8) | reg));
        });
    }
    for (auto& t : writers) t.join();
    done = true;
    watcher.join();

    const auto log = fpga.write_log();
    ASSERT_EQ(log.size(), static_cast<std::size_t>(kWriters * kEach));
    for (int w = 0; w < kWriters; ++w) {
        const auto mine = fpga.write_log(40u + static_cast<unsigned>(w));
        ASSERT_EQ(mine.size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(mine[i].value >> 8, i & 0xFF);
    }
}

TEST_F(SimFpgaThreads, SignalsChangeWhileAnotherThreadReadsThem)
{
    board::SignalSource first = fpga.signal(0);
    first.frequency_hz = 1000.0;
    first.amplitude_v = 1.0;
    fpga.set_signal(0, first);
    const auto reader = [&] {
        const auto s = fpga.signal(0);
        // Set as one record: frequency and amplitude always belong together.
        return s.amplitude_v * 1000.0 == s.frequency_hz;
    };
    const auto saw = testsupport::write_beside_reader(
        2000,
        [&](int i) {
            board::SignalSource s = fpga.signal(0);
            s.frequency_hz = (i + 1) * 1000.0;
            s.amplitude_v = i + 1;
            fpga.set_signal(0, s);
        },
        reader);
    EXPECT_EQ(saw.wrong, 0) << "of " << saw.reads << " reads";
}

// The status register has owners in several threads (the trigger's state
// bits, the acquisition's "stored" bit): each changes its own bits while the
// others change theirs, and none is lost. A lost "stored" bit left the
// firmware waiting for a frame for ever.
TEST_F(SimFpgaThreads, StatusOwnersNeverLoseEachOthersBits)
{
    constexpr unsigned kStatus = 13;
    constexpr int kRounds = 200000;
    std::atomic<int> lost{0};
    auto owner = [&](std::uint16_t bit) {
        for (int i = 0; i < kRounds; ++i) {
            fpga.modify_read_register(kStatus, 0, bit);
            if ((fpga.read_register(kStatus) & bit) == 0) ++lost;
            fpga.modify_read_register(kStatus, bit, 0);
            if ((fpga.read_register(kStatus) & bit) != 0) ++lost;
        }
    };
    std::thread trigger(owner, std::uint16_t{0x44});
    std::thread acquisition(owner, std::uint16_t{0x01});
    trigger.join();
    acquisition.join();
    EXPECT_EQ(lost.load(), 0);
}

}  // namespace

namespace {

// A model that stores a frame (sets the status "stored" bit) when register 40
// is written with 1 or, with a due time, once that time has passed; it tells
// the waiter when the frame is due as the acquisition model does.
class DueModel final : public board::FpgaModel {
public:
    explicit DueModel(double dueSeconds) : m_due(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dueSeconds))), m_timed(dueSeconds >= 0) {}
    void on_write(SimFpga& fpga, unsigned reg, std::uint16_t value) override
    {
        if (reg == 40 && value == 1) fpga.modify_read_register(board::fpga_reg::kStatus, 0, board::fpga_reg::kStatusStored);
    }
    void before_read(SimFpga& fpga, unsigned reg) override
    {
        if (reg == board::fpga_reg::kStatus && m_timed && Clock::now() >= m_due)
            fpga.modify_read_register(board::fpga_reg::kStatus, 0, board::fpga_reg::kStatusStored);
    }
    double seconds_to_stored(SimFpga&) override
    {
        if (!m_timed) return std::numeric_limits<double>::infinity();
        return std::max(std::chrono::duration<double>(m_due - Clock::now()).count(), 0.0);
    }

private:
    Clock::time_point m_due;
    bool m_timed;
};

}  // namespace

// The frame-ready wait: it ends when the frame is stored, at the time the
// model gives or at a change made by another thread (no lost wake-up: the
// waiter's limit is far beyond the bounded check), and at its own limit when
// nothing comes.
TEST_F(SimFpgaThreads, FrameWaitEndsAtTheFrameAtAChangeOrAtItsLimit)
{
    struct Case {
        const char* name;
        double due;            // seconds; negative: only a register write stores
        bool writeFromThread;  // another thread writes the register that stores
        int limitUs;
        bool stored;
    };
    const Case cases[] = {
        {"due soon", 0.005, false, 60'000'000, true},
        {"stored by another thread", -1.0, true, 60'000'000, true},
        {"nothing comes", -1.0, false, 20'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFpga fpga;  // one of its own, with the model below
        DueModel model(c.due);
        fpga.set_model(&model);
        std::atomic<int> result{-1};
        std::thread waiter([&] { result = fpga.wait_stored(c.limitUs) ? 1 : 0; });
        if (c.writeFromThread) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            fpga.write(40, 1);
        }
        const auto limit = Clock::now() + kGiveUp;
        while (result.load() < 0 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(result.load(), c.stored ? 1 : 0) << "the wait did not end by itself";
        if (result.load() < 0) fpga.write(40, 1);  // let a stuck waiter go
        waiter.join();
        fpga.set_model(nullptr);
    }
}
