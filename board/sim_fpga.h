// The software FPGA: stands where the acquisition FPGA sits on the board.
//
// It serves the register window of "/dev/dso-fpga" (board::fpga_read,
// fpga_write and fpga_read_block in board/devices.h). Like the hardware it has
// two register files: a write and a read at one register number reach
// different registers. Beyond the registers it offers what tests and the
// other stand-ins need: a log of register writes, the front-panel key-word
// queue, the four FIFO data ports, the version registers, and a signal source
// per channel. The acquisition model that turns the programmed write registers
// into frames attaches through FpgaModel.
//
// Register path cost: reads and writes are relaxed atomics (no lock); the
// write log is a lock-free ring. Only the FIFO ports and the key queue take a
// small lock, since a second thread (the panel stand-in, the model) fills them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <deque>
#include <limits>
#include <condition_variable>
#include <span>
#include <thread>
#include <vector>

#include "board/devices.h"

namespace board {

class SimFpga;

// What the firmware maps: the handle the window accessors work on.
struct FpgaWindow {
    SimFpga* fpga = nullptr;
};

// The hardware's register numbers the stand-in itself gives meaning to.
namespace fpga_reg {
inline constexpr unsigned kFifoPort0 = 0;       // read 0..3: FIFO data ports
inline constexpr unsigned kFifoPortCount = 4;
inline constexpr unsigned kRamPortB = 17;       // read 17, 18: external RAM data ports
inline constexpr unsigned kRamPortA = 18;
inline constexpr unsigned kStatus = 13;         // read: status bits
inline constexpr unsigned kKeyWord = 14;        // read: next key word
inline constexpr unsigned kVersionLow = 19;     // read: version, low half
inline constexpr unsigned kVersionHigh = 64;    // read: version, high half
inline constexpr std::uint16_t kStatusKeyWaiting = 1u << 5;
inline constexpr std::uint16_t kStatusStored = 1u << 0;
}  // namespace fpga_reg

// Shapes of a channel's test signal.
// ntsc and pal are composite video of 525 lines at 30 frames/s and 625 lines
// at 25 frames/s: interlaced fields with their equalizing and broad pulses,
// line syncs and a grey picture; the frequency does not apply to them.
enum class SignalShape : std::uint8_t { sine, square, triangle, pulse, dc, noise, ntsc, pal };

// The timing of a video standard.
struct VideoTiming {
    int lines;              // per frame (two fields)
    double lineSeconds;     // H
    int verticalHalfLines;  // equalizing, broad and equalizing pulses: this many half-lines each
    double syncSeconds;     // line sync
    double equalizingSeconds;
    double broadGapSeconds;  // the blanking gap that ends each broad pulse
};
// The timing of a video shape, null for the other shapes.
const VideoTiming* video_timing(SignalShape shape);

// One channel's input signal as seen at the probe tip (volts).
struct SignalSource {
    SignalShape shape = SignalShape::sine;
    double frequency_hz = 1000.0;
    double amplitude_v = 1.0;  // peak, i.e. half of peak-to-peak
    double offset_v = 0.0;
    double duty = 0.5;         // high fraction of a period: square and pulse
    double noise_v = 0.0;      // peak of uniform noise added to every shape
};

// The noiseless value of `source` at time t (seconds). Square and pulse are
// high (offset + amplitude) for the first duty fraction of each period, low
// otherwise; triangle rises from the low to the high value over the first
// half period; sine starts at the offset rising; dc and noise give the offset.
double signal_value(const SignalSource& source, double t_seconds);

// The repetition period of a source in seconds (a video frame for the video
// shapes); 0 when it does not repeat.
double signal_period(const SignalSource& source);

// Video levels of a source: sync tip, blanking and picture (volts).
struct VideoLevels {
    double sync, blank, picture;
};
VideoLevels video_levels(const SignalSource& source);

// The same plus this source's noise, drawn from the caller's generator state
// (a small xorshift, so a run is repeatable from its seed).
double signal_sample(const SignalSource& source, double t_seconds, std::uint64_t& rng_state);
// Uniform in [0, 1) from the caller's generator state (a small xorshift).
double uniform_draw(std::uint64_t& state);

// A model driven by the programmed registers (acquisition, triggering). Its
// hooks run in the thread that touches the register.
class FpgaModel {
public:
    virtual ~FpgaModel() = default;
    // After write register `reg` took `value` (the write file holds it).
    virtual void on_write(SimFpga& fpga, unsigned reg, std::uint16_t value) = 0;
    // Before read register `reg` is read: lets the model bring status,
    // counters or FIFO contents up to date lazily.
    virtual void before_read(SimFpga& /*fpga*/, unsigned /*reg*/) {}
    // Seconds of the model's clock until the next frame can be stored (0:
    // now); infinity when none will be without a change of its inputs.
    virtual double seconds_to_stored(SimFpga& /*fpga*/) { return std::numeric_limits<double>::infinity(); }
};

class SimFpga {
public:
    // Register numbers 0..kRegisterCount-1 exist in each file (the 255-byte
    // window of the device layer holds 128 16-bit registers). A register
    // number outside is an internal fault: the process stops.
    static constexpr unsigned kRegisterCount = 128;
    // Version word of a loaded, answering FPGA: (read 64 << 16) | read 19.
    static constexpr std::uint32_t kLoadedVersion = 0x55008000u;
    // What a FIFO port reads when it holds no word.
    static constexpr std::uint16_t kFifoEmptyWord = 0x0000;
    // Key words the FPGA holds before it drops new ones.
    static constexpr std::size_t kKeyQueueCapacity = 256;
    // Write-log entries kept; older ones are overwritten.
    static constexpr std::size_t kWriteLogCapacity = 1u << 16;
    // What read register 14 gives when no key word waits: address 63, open,
    // a contact that belongs to no key or knob.
    static constexpr std::uint16_t kNoKeyWord = 0x007F;

    SimFpga();
    SimFpga(const SimFpga&) = delete;
    SimFpga& operator=(const SimFpga&) = delete;

    // Back to power-on: every register 0 except the version (loaded), empty
    // key queue, FIFO ports and write log, default signals, no model.
    void reset();

    // --- the register window as the firmware sees it ---
    std::uint16_t read(unsigned reg);
    void write(unsigned reg, std::uint16_t value);
    void read_block(unsigned reg, std::uint16_t* dst, std::size_t count);
    FpgaWindow* window() { return &m_window; }

    // --- tests and models ---
    // The plain read register (status bit 5 and register 14 come from the key
    // queue; FIFO ports 0..3 from their queues, not from this file).
    void set_read_register(unsigned reg, std::uint16_t value);
    std::uint16_t read_register(unsigned reg) const;
    // Clears the bits of `clear`, then sets those of `set`, as one step: the
    // status register has several owners (trigger, acquisition) in several
    // threads, and none may lose another's bit.
    void modify_read_register(unsigned reg, std::uint16_t clear, std::uint16_t set);
    // The last value written to write register `reg` (0 before any write).
    std::uint16_t written(unsigned reg) const;

    struct WriteEntry {
        std::uint16_t reg;
        std::uint16_t value;
        std::uint64_t sequence;  // counts every write since power-on
    };
    // Writes since the last clear, oldest first (at most kWriteLogCapacity).
    std::vector<WriteEntry> write_log() const;
    // Only the writes of one register, oldest first.
    std::vector<WriteEntry> write_log(unsigned reg) const;
    void clear_write_log();

    // Version: both halves at once (read 64 = high, read 19 = low).
    void set_version(std::uint32_t version);
    // Shorthand: loaded answers kLoadedVersion, not loaded answers 0 (the
    // download test fails).
    void set_loaded(bool loaded);

    // Front panel: queue one key word (low 8 bits used by the scanner).
    // Thread-safe. False when the queue is full and the word was dropped.
    bool push_key_word(std::uint16_t word);
    std::size_t key_words_waiting() const;
    // Every key word was read, and since the last one the thread that read
    // it has twice found none waiting in the status register: the scan that
    // read the words has ended and one more scan came up empty.
    bool key_words_taken() const;
    // Every key word was read, and the thread that read the last one has
    // since found none waiting: the scan that read it has handled it (and
    // noted when it came) and looked for more.
    bool key_words_handled() const;

    // FIFO data ports 0..3: words appended here are read back in order, one
    // per read of that port; an empty port reads kFifoEmptyWord.
    void fifo_push(unsigned port, std::span<const std::uint16_t> words);
    std::size_t fifo_size(unsigned port) const;
    void fifo_clear();
    // Drops the oldest words of a port beyond its newest `keep`.
    void fifo_keep_newest(unsigned port, std::size_t keep);
    // Reads of the FIFO data ports since power-on, one per word.
    std::uint64_t fifo_reads() const { return m_fifo_reads.load(std::memory_order_relaxed); }

    // External sample RAM behind read ports 18 (stream A) and 17 (stream B):
    // `loops` words each, written by the acquisition model a loop at a time
    // at a wrapping position, read from the read address on, one word per
    // read of a port, wrapping at the end. Empty (reads kFifoEmptyWord) until sized.
    void ext_ram_resize(std::size_t loops);
    std::size_t ext_ram_loops() const;
    void ext_ram_write(std::size_t at, std::span<const std::uint16_t> a, std::span<const std::uint16_t> b);
    void ext_ram_seek(std::size_t address);

    // Per-channel input (0 CH1, 1 CH2). Thread-safe.
    void set_signal(unsigned channel, const SignalSource& source);
    SignalSource signal(unsigned channel) const;
    static SignalSource default_signal(unsigned channel);

    // The model hooks (null: none). The model must outlive its attachment.
    void set_model(FpgaModel* model);

    // Waits until the status register reports a stored frame, at most
    // `timeout_us` (the driver's poll() on the instrument): true when stored.
    // The wait sleeps until the model says a frame is due, and looks again at
    // every register write, FIFO clear, signal change or wake_waiters().
    bool wait_stored(int timeout_us);
    // Inputs of the model changed outside the registers (its clock, a step release).
    void wake_waiters();
    FpgaModel* model() const { return m_model.load(std::memory_order_acquire); }
    // Moves on after every register write, signal change, reset and
    // wake_waiters(), and never goes back: a model that finds it unchanged
    // may keep what it derived from the write registers and the signals.
    std::uint64_t inputs_generation() const { return m_changes.load(std::memory_order_acquire); }

private:
    struct FifoPort {
        std::vector<std::uint16_t> words;
        std::size_t next = 0;  // index of the next word to read
    };

    std::uint16_t read_fifo(unsigned port);
    std::uint16_t pop_key_word();

    FpgaWindow m_window{this};
    std::array<std::atomic<std::uint16_t>, kRegisterCount> m_read{};
    std::array<std::atomic<std::uint16_t>, kRegisterCount> m_write{};

    std::atomic<std::uint64_t> m_write_seq{0};
    std::atomic<std::uint64_t> m_log_start{0};
    std::vector<std::atomic<std::uint64_t>> m_log;  // packed entries

    mutable std::mutex m_key_lock;
    std::deque<std::uint16_t> m_keys;
    std::atomic<std::size_t> m_key_count{0};
    std::atomic<std::thread::id> m_key_reader{};        // the thread of the last key-word read
    // The scan that read the last word ends with one empty look, the next scan makes two.
    static constexpr unsigned kLooksToTake = 2;
    // The reader's status reads with none waiting since its last word, up to
    // kLooksToTake; it starts there: nothing handed out is nothing to take.
    std::atomic<unsigned> m_reader_empty_looks{kLooksToTake};

    mutable std::mutex m_fifo_lock;
    std::array<FifoPort, fpga_reg::kFifoPortCount> m_fifo{};
    std::array<FifoPort, 2> m_ram{};  // under m_fifo_lock; next = read position
    std::uint16_t read_ram(unsigned reg);
    std::atomic<std::uint64_t> m_fifo_reads{0};

    mutable std::mutex m_signal_lock;
    std::array<SignalSource, 2> m_signal{};

    std::atomic<FpgaModel*> m_model{nullptr};

    std::mutex m_wait_lock;
    std::condition_variable m_wait_cv;
    std::atomic<std::uint64_t> m_changes{0};
    std::atomic<int> m_waiters{0};
};

// The one software FPGA of the simulated board.
SimFpga& sim_fpga();

// Registers "/dev/dso-fpga" (its mmap gives sim_fpga().window()).
void sim_fpga_install();

// sim_fpga().reset().
void sim_fpga_reset();

}  // namespace board
