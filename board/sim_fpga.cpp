// The software FPGA (see sim_fpga.h).
#include "board/sim_fpga.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cmath>
#include <numbers>

#include "board/board_check.h"

namespace board {

namespace {

// A write-log entry packed in one 64-bit word so that a writer stores it with
// a single atomic store: value bits 0-15, register 16-23, sequence + 1 in
// 24-63 (0 marks a slot never written).
constexpr unsigned kSeqShift = 24;
// Forty bits are left for the sequence, so the stored number wraps after 2^40 writes. Packing and
// checking both apply this mask and therefore still agree after a wrap.
constexpr std::uint64_t kSeqMask = (std::uint64_t{1} << (64 - kSeqShift)) - 1;
// Turns a sequence number into a ring slot: with 65536 slots, writes 0 and 65536 both land in slot
// 0.
constexpr std::size_t kLogMask = SimFpga::kWriteLogCapacity - 1;
static_assert((SimFpga::kWriteLogCapacity & kLogMask) == 0, "log capacity is a power of two");
static_assert(SimFpga::kRegisterCount <= 256, "register number fits its 8 packed bits");

// The sequence is stored plus one so that write 0 cannot look like a never-written slot. Sequence
// 0, register 14, value 5 packs to 0x010E0005.
constexpr std::uint64_t pack_entry(std::uint64_t seq, unsigned reg, std::uint16_t value)
{
    return (((seq + 1) & kSeqMask) << kSeqShift) | (std::uint64_t{reg} << 16) | value;
}

// Tells whether a slot still holds write `seq`. A later write to the same slot has a sequence at
// least 65536 higher, so its number does not match.
constexpr bool entry_is(std::uint64_t packed, std::uint64_t seq)
{
    return (packed >> kSeqShift) == ((seq + 1) & kSeqMask);
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Position within the cycle as a fraction. The negated comparison also sends a NaN frequency to 0,
// and floor (not truncation) makes a negative time work: -0.25 cycles gives 0.75.
double phase_of(double frequency_hz, double t)
{
    if (!(frequency_hz > 0.0)) return 0.0;
    const double cycles = frequency_hz * t;
    return cycles - std::floor(cycles);
}

// Uniform in [-1, 1].
double unit_noise(std::uint64_t& state) { return 2.0 * uniform_draw(state) - 1.0; }

// What gets mapped is the address of the FpgaWindow handle, not register memory. The pointer is
// therefore only good for the fpga_read and fpga_write family, never for direct access to
// registers.
class SimFpgaDevice final : public SimDevice {
public:
    explicit SimFpgaDevice(SimFpga& fpga) : m_fpga(fpga) {}

    void* mmap(std::size_t len) override
    {
        // The window is one page on the board; more cannot be mapped.
        constexpr std::size_t kPage = 4096;
        if (len == 0 || len > kPage) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        return m_fpga.window();
    }

    int munmap(void* addr, std::size_t /*len*/) override
    {
        // The window is a member of the SimFpga, so there is nothing to free here. Only the
        // address is checked, and the window stays usable for other holders.
        if (addr != m_fpga.window()) {
            errno = EINVAL;
            return -1;
        }
        return 0;
    }

private:
    SimFpga& m_fpga;
};

}  // namespace

namespace {

// 525 lines of 1/15750 s make a frame of 1/30 s; the 625 lines of 64 us below make one of 40 ms.
constexpr VideoTiming kNtsc{525, 1.0 / 15750.0, 6, 4.7e-6, 2.3e-6, 4.7e-6};
constexpr VideoTiming kPal{625, 64e-6, 5, 4.7e-6, 2.35e-6, 4.7e-6};

// Splits the time into a half-line number h within the frame and the rest tau within that
// half-line, then picks one of three levels from the two. Working in half-lines lets a field of an
// odd line count end in the middle of a line, which gives the interlace.
double video_value(const SignalSource& s, const VideoTiming& v, double t)
{
    const VideoLevels lv = video_levels(s);
    const double frame = v.lines * v.lineSeconds;
    double tf = std::fmod(t, frame);
    // fmod keeps the sign of its first argument, so a time before 0 has to be moved up into the
    // frame.
    if (tf < 0.0) tf += frame;
    const double half = v.lineSeconds / 2.0;
    const int h = static_cast<int>(tf / half);
    const double tau = tf - h * half;
    // Field 1 takes the first `lines` half-lines, field 2 the others.
    const int k = h < v.lines ? h : h - v.lines;
    const int vh = v.verticalHalfLines;
    // The vertical interval is three groups of vh half-lines. With vh = 6, k 0..5 and 12..17 carry
    // the short equalizing pulses, and k 6..11 the broad ones handled on the next line.
    if (k < vh || (k >= 2 * vh && k < 3 * vh)) return tau < v.equalizingSeconds ? lv.sync : lv.blank;
    if (k < 2 * vh) return tau < half - v.broadGapSeconds ? lv.sync : lv.blank;
    // The parity is that of h, not of k: lines start at even h through the whole frame. With 525
    // lines, field 2 begins at h = 525, halfway through a line, and using k would shift its line
    // syncs by half a line.
    if (h % 2 == 0) {
        if (tau < v.syncSeconds) return lv.sync;
        if (tau < 2.0 * v.syncSeconds) return lv.blank;  // back porch
        return lv.picture;
    }
    return tau < half - 1.5e-6 ? lv.picture : lv.blank;  // front porch
}

}  // namespace

const VideoTiming* video_timing(SignalShape shape)
{
    if (shape == SignalShape::ntsc) return &kNtsc;
    if (shape == SignalShape::pal) return &kPal;
    return nullptr;
}

// The amplitude spans offset to sync tip, not the whole swing. Amplitude 1 V at offset 0 gives
// sync -1 V, blanking -0.4 V and picture 0.3 V.
VideoLevels video_levels(const SignalSource& s)
{
    const double a = s.amplitude_v, o = s.offset_v;
    return {o - a, o - 0.4 * a, o + 0.3 * a};
}

double signal_period(const SignalSource& s)
{
    if (const VideoTiming* v = video_timing(s.shape)) return v->lines * v->lineSeconds;
    if (s.shape == SignalShape::dc || s.shape == SignalShape::noise) return 0.0;
    // Written as a negated comparison so that NaN also counts as not repeating; an infinite
    // frequency is refused as well, and so the division below has a positive, finite divisor.
    if (!(s.frequency_hz > 0.0) || !std::isfinite(s.frequency_hz)) return 0.0;
    return 1.0 / s.frequency_hz;
}

double signal_value(const SignalSource& source, double t_seconds)
{
    // The video shapes leave here because frequency and duty mean nothing to them; their cases in
    // the switch below only complete the list of shapes.
    if (const VideoTiming* v = video_timing(source.shape)) return video_value(source, *v, t_seconds);
    const double a = source.amplitude_v;
    const double off = source.offset_v;
    const double phase = phase_of(source.frequency_hz, t_seconds);
    const double duty = std::clamp(source.duty, 0.0, 1.0);
    switch (source.shape) {
    case SignalShape::sine:
        return off + a * std::sin(kTwoPi * phase);
    case SignalShape::square:
        return phase < duty ? off + a : off - a;
    case SignalShape::pulse:
        // Unipolar: rests at the offset, pulses up by the amplitude.
        return phase < duty ? off + a : off;
    case SignalShape::triangle:
        // Each half covers the full swing of 2a in half a period, hence the slope of 4a. With a =
        // 1 and offset 0, phases 0, 0.25, 0.5 and 0.75 give -1, 0, 1 and 0.
        return phase < 0.5 ? off - a + 4.0 * a * phase : off + a - 4.0 * a * (phase - 0.5);
    case SignalShape::dc:
    case SignalShape::noise:
    case SignalShape::ntsc:
    case SignalShape::pal:
        return off;
    }
    return off;
}

// Advances the caller's state and scales its top 53 bits by 2^-53. Those bits fit a double
// exactly, so the largest result stays just below 1.
double uniform_draw(std::uint64_t& state)
{
    if (state == 0) state = 0x9E3779B97F4A7C15ull;  // xorshift never leaves 0
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) * 0x1.0p-53;
}

// The number of draws depends on the source: none without noise, one for either kind, two for the
// noise shape with noise_v set. A repeatable run needs the same seed and also the same sequence of
// sources.
double signal_sample(const SignalSource& source, double t_seconds, std::uint64_t& rng_state)
{
    double v = signal_value(source, t_seconds);
    if (source.shape == SignalShape::noise) v += source.amplitude_v * unit_noise(rng_state);
    if (source.noise_v != 0.0) v += source.noise_v * unit_noise(rng_state);
    return v;
}

// The log gets its full size here and keeps it, because a vector of atomics cannot grow: its
// elements can be neither copied nor moved.
SimFpga::SimFpga() : m_log(kWriteLogCapacity)
{
    reset();
}

// The model is detached first, so reads and writes that start afterwards no longer call its hooks.
// m_changes is deliberately not zeroed: it must only move forward, or a model comparing
// generations could take stale results for current ones.
void SimFpga::reset()
{
    m_model.store(nullptr, std::memory_order_release);
    for (auto& r : m_read) r.store(0, std::memory_order_relaxed);
    for (auto& r : m_write) r.store(0, std::memory_order_relaxed);
    // Has to follow the loop that zeroes the read registers, since the version lives in two of
    // them.
    set_loaded(true);
    for (auto& e : m_log) e.store(0, std::memory_order_relaxed);
    m_write_seq.store(0, std::memory_order_relaxed);
    m_fifo_reads.store(0, std::memory_order_relaxed);
    m_log_start.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_key_lock);
        m_keys.clear();
        m_key_count.store(0, std::memory_order_release);
        // A default thread id matches no running thread, so no status read counts as an empty look
        // until a key word has been popped.
        m_key_reader.store(std::thread::id{}, std::memory_order_relaxed);
        m_reader_empty_looks.store(kLooksToTake, std::memory_order_relaxed);
    }
    fifo_clear();
    ext_ram_resize(0);
    {
        std::lock_guard lock(m_signal_lock);
        for (unsigned ch = 0; ch < m_signal.size(); ++ch) m_signal[ch] = default_signal(ch);
    }
    wake_waiters();
}

// Reads can have side effects: FIFO and RAM ports advance, and the key register pops a word. The
// model's hook runs first and with no lock held here, so it may fill ports or set status bits that
// this same read then returns.
std::uint16_t SimFpga::read(unsigned reg)
{
    BOARD_CHECK(reg < kRegisterCount);
    if (FpgaModel* m = model()) m->before_read(*this, reg);
    if (reg < fpga_reg::kFifoPort0 + fpga_reg::kFifoPortCount) {
        m_fifo_reads.fetch_add(1, std::memory_order_relaxed);
        return read_fifo(reg);
    }
    if (reg == fpga_reg::kRamPortA || reg == fpga_reg::kRamPortB) return read_ram(reg);
    if (reg == fpga_reg::kStatus) {
        // Bit 5 is worked out from the key queue and whatever the plain register holds there is
        // masked off. A stored 0x0021 with an empty queue reads as 0x0001.
        const std::uint16_t status = m_read[reg].load(std::memory_order_relaxed);
        const bool waiting = m_key_count.load(std::memory_order_acquire) != 0;
        // Only the thread that popped the last word is counted, since another thread's polling
        // says nothing about how far the key scan has come. Counting stops at kLooksToTake, which
        // is all key_words_taken() needs.
        if (!waiting && m_reader_empty_looks.load(std::memory_order_relaxed) < kLooksToTake &&
            m_key_reader.load(std::memory_order_relaxed) == std::this_thread::get_id())
            m_reader_empty_looks.fetch_add(1, std::memory_order_relaxed);
        return static_cast<std::uint16_t>((status & ~fpga_reg::kStatusKeyWaiting) |
                                          (waiting ? fpga_reg::kStatusKeyWaiting : 0));
    }
    if (reg == fpga_reg::kKeyWord) return pop_key_word();
    return m_read[reg].load(std::memory_order_relaxed);
}

// The order matters: the value is in the write file and the log before the model's hook runs, so
// the hook sees it through written(). Waiters are woken last and so look at the state the model
// has already updated.
void SimFpga::write(unsigned reg, std::uint16_t value)
{
    BOARD_CHECK(reg < kRegisterCount);
    m_write[reg].store(value, std::memory_order_relaxed);
    const std::uint64_t seq = m_write_seq.fetch_add(1, std::memory_order_relaxed);
    // The release store pairs with the acquire load in write_log(). Writers in several threads get
    // different sequence numbers, so they need no lock to share the ring.
    m_log[seq & kLogMask].store(pack_entry(seq, reg, value), std::memory_order_release);
    if (FpgaModel* m = model()) m->on_write(*this, reg, value);
    wake_waiters();
}

void SimFpga::wake_waiters()
{
    // The count moves before the waiters are looked at; a waiter counts itself
    // in before it reads the count, so one of the two sees the other.
    m_changes.fetch_add(1);
    // This load and the increment before it rely on the default sequentially consistent order.
    // With relaxed atomics, writer and waiter could each miss the other, and the waiter would
    // sleep on to its timeout.
    if (m_waiters.load() == 0) return;
    { std::lock_guard lock(m_wait_lock); }
    // The lock was taken and dropped first so that a waiter that has just checked the count is
    // either asleep by now or will see the new count. Without that, this notification could fall
    // between its check and its sleep.
    m_wait_cv.notify_all();
}

bool SimFpga::wait_stored(int timeout_us)
{
    using clock = std::chrono::steady_clock;
    // A negative timeout counts as 0; the status is still looked at once before giving up.
    const auto deadline = clock::now() + std::chrono::microseconds(std::max(timeout_us, 0));
    m_waiters.fetch_add(1);
    bool stored = false;
    for (;;) {
        // The count is read before the status. A change that arrives after the look then differs
        // from `seen`, and the wait below returns at once instead of missing it.
        const std::uint64_t seen = m_changes.load();
        // Goes through read(), not the plain register, so that the model's before_read hook can
        // first store a frame that has become due.
        stored = (read(fpga_reg::kStatus) & fpga_reg::kStatusStored) != 0;
        if (stored) break;
        FpgaModel* m = model();
        const double due = m != nullptr ? m->seconds_to_stored(*this) : std::numeric_limits<double>::infinity();
        const auto now = clock::now();
        if (now >= deadline) break;
        auto until = deadline;
        // Keeps infinity, meaning no model or no frame expected, away from the integer cast. A
        // frame due in 0.0005 s sets the wake-up 520 us ahead, unless the deadline comes sooner.
        if (due < 1.0) {
            // A little past the due time, so that the frame is complete when looked at.
            const auto wake = now + std::chrono::microseconds(static_cast<std::int64_t>(due * 1e6) + 20);
            until = std::min(until, wake);
        }
        std::unique_lock lock(m_wait_lock);
        // A due time, the deadline and a change of inputs all end the sleep in the same way: the
        // loop goes round and decides from a fresh status read.
        m_wait_cv.wait_until(lock, until, [&] { return m_changes.load() != seen; });
    }
    m_waiters.fetch_sub(1);
    return stored;
}

// For the FIFO and RAM ports the model is asked once and the lock taken once for the whole block.
// The model comes before the lock because m_fifo_lock is not recursive and functions such as
// fifo_push() take it themselves.
void SimFpga::read_block(unsigned reg, std::uint16_t* dst, std::size_t count)
{
    BOARD_CHECK(reg < kRegisterCount);
    if (count == 0) return;
    BOARD_CHECK(dst != nullptr);
    if (reg == fpga_reg::kRamPortA || reg == fpga_reg::kRamPortB) {
        if (FpgaModel* m = model()) m->before_read(*this, reg);
        std::lock_guard lock(m_fifo_lock);
        FifoPort& port = m_ram[reg == fpga_reg::kRamPortA ? 0 : 1];
        const std::size_t n = port.words.size();
        if (n == 0) {
            std::fill(dst, dst + count, kFifoEmptyWord);
            return;
        }
        // Copies in runs up to the end of the RAM. With 1000 words, position 900 and a count of
        // 300, it takes 100 words, wraps, takes 200 more and leaves the position at 200.
        for (std::size_t done = 0; done < count;) {
            if (port.next >= n) port.next = 0;
            const std::size_t run = std::min(count - done, n - port.next);
            std::copy_n(port.words.begin() + static_cast<std::ptrdiff_t>(port.next), run, dst + done);
            port.next += run;
            done += run;
        }
        return;
    }
    // The remaining registers are read one at a time, so each element has the full effect of a
    // read: a block read of the key register pops a word per element.
    if (reg >= fpga_reg::kFifoPortCount) {
        for (std::size_t i = 0; i < count; ++i) dst[i] = read(reg);
        return;
    }
    if (FpgaModel* m = model()) m->before_read(*this, reg);
    // Counts the words asked for, not those found, as single reads of an empty port are counted
    // too.
    m_fifo_reads.fetch_add(count, std::memory_order_relaxed);
    std::lock_guard lock(m_fifo_lock);
    FifoPort& port = m_fifo[reg];
    // `next` never passes the end of the vector, so the difference cannot wrap. A short port gives
    // what it has and the rest of dst is filled with the empty word.
    const std::size_t have = std::min(count, port.words.size() - port.next);
    std::copy_n(port.words.begin() + static_cast<std::ptrdiff_t>(port.next), have, dst);
    port.next += have;
    std::fill(dst + have, dst + count, kFifoEmptyWord);
}

std::uint16_t SimFpga::read_fifo(unsigned port_no)
{
    std::lock_guard lock(m_fifo_lock);
    FifoPort& port = m_fifo[port_no];
    if (port.next >= port.words.size()) return kFifoEmptyWord;
    return port.words[port.next++];
}

std::uint16_t SimFpga::pop_key_word()
{
    // A quick way out without the lock for an empty queue. The queue is checked again under the
    // lock, as another reader may have taken the last word in between.
    if (m_key_count.load(std::memory_order_acquire) == 0) return kNoKeyWord;
    std::lock_guard lock(m_key_lock);
    if (m_keys.empty()) return kNoKeyWord;
    const std::uint16_t word = m_keys.front();
    m_keys.pop_front();
    // The reader is noted and its empty looks restart with every word, under the same lock that
    // key_words_taken() and key_words_handled() hold. They can therefore never pair an emptied
    // queue with looks counted before this word.
    m_key_reader.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_reader_empty_looks.store(0, std::memory_order_relaxed);
    m_key_count.store(m_keys.size(), std::memory_order_release);
    return word;
}

void SimFpga::set_read_register(unsigned reg, std::uint16_t value)
{
    BOARD_CHECK(reg < kRegisterCount);
    m_read[reg].store(value, std::memory_order_relaxed);
}

void SimFpga::modify_read_register(unsigned reg, std::uint16_t clear, std::uint16_t set)
{
    BOARD_CHECK(reg < kRegisterCount);
    std::uint16_t old = m_read[reg].load(std::memory_order_relaxed);
    // On failure the exchange reloads `old`, so the new value is always built from the current
    // bits and another thread's change survives. A bit in both masks ends up set: 0x0003 with
    // clear 1 and set 4 becomes 0x0006.
    while (!m_read[reg].compare_exchange_weak(old, static_cast<std::uint16_t>((old & ~clear) | set),
                                              std::memory_order_relaxed))
        ;
}

std::uint16_t SimFpga::read_register(unsigned reg) const
{
    BOARD_CHECK(reg < kRegisterCount);
    return m_read[reg].load(std::memory_order_relaxed);
}

std::uint16_t SimFpga::written(unsigned reg) const
{
    BOARD_CHECK(reg < kRegisterCount);
    return m_write[reg].load(std::memory_order_relaxed);
}

std::vector<SimFpga::WriteEntry> SimFpga::write_log() const
{
    const std::uint64_t end = m_write_seq.load(std::memory_order_acquire);
    std::uint64_t start = m_log_start.load(std::memory_order_acquire);
    // min() covers a clear that happens after `end` was read: start may then be past end, and a
    // plain difference would wrap to a huge number. With end 70000 and start 0, the list begins at
    // 4464, the oldest write still in the ring.
    if (end - std::min(end, start) > kWriteLogCapacity) start = end - kWriteLogCapacity;
    std::vector<WriteEntry> out;
    out.reserve(static_cast<std::size_t>(end > start ? end - start : 0));
    for (std::uint64_t s = start; s < end; ++s) {
        const std::uint64_t packed = m_log[s & kLogMask].load(std::memory_order_acquire);
        // A slot still being stored, or already reused, is skipped.
        if (!entry_is(packed, s)) continue;
        out.push_back({static_cast<std::uint16_t>((packed >> 16) & 0xFF),
                       static_cast<std::uint16_t>(packed & 0xFFFF), s});
    }
    return out;
}

// Filters the shared ring, so a register's older writes also disappear once 65536 writes of
// whatever register have followed them.
std::vector<SimFpga::WriteEntry> SimFpga::write_log(unsigned reg) const
{
    std::vector<WriteEntry> all = write_log();
    std::erase_if(all, [reg](const WriteEntry& e) { return e.reg != reg; });
    return all;
}

// Only moves the start mark; the slots stay as they are and the sequence numbers run on.
void SimFpga::clear_write_log()
{
    m_log_start.store(m_write_seq.load(std::memory_order_acquire), std::memory_order_release);
}

void SimFpga::set_version(std::uint32_t version)
{
    // kLoadedVersion, 0x55008000, is split into 0x5500 here and 0x8000 in the low register.
    m_read[fpga_reg::kVersionHigh].store(static_cast<std::uint16_t>(version >> 16),
                                         std::memory_order_relaxed);
    m_read[fpga_reg::kVersionLow].store(static_cast<std::uint16_t>(version & 0xFFFF),
                                        std::memory_order_relaxed);
}

void SimFpga::set_loaded(bool loaded)
{
    set_version(loaded ? kLoadedVersion : 0u);
}

bool SimFpga::push_key_word(std::uint16_t word)
{
    std::lock_guard lock(m_key_lock);
    // A full queue keeps its older words and refuses the new one, so the order of those already
    // waiting is not disturbed.
    if (m_keys.size() >= kKeyQueueCapacity) return false;
    m_keys.push_back(word);
    m_key_count.store(m_keys.size(), std::memory_order_release);
    return true;
}

std::size_t SimFpga::key_words_waiting() const
{
    return m_key_count.load(std::memory_order_acquire);
}

// After a pop the looks stand at 0. The scan's closing empty look makes them 1, which satisfies
// key_words_handled(); the next scan's look makes them 2, which is needed here.
bool SimFpga::key_words_taken() const
{
    std::lock_guard lock(m_key_lock);
    return m_keys.empty() && m_reader_empty_looks.load(std::memory_order_relaxed) >= kLooksToTake;
}

bool SimFpga::key_words_handled() const
{
    std::lock_guard lock(m_key_lock);
    return m_keys.empty() && m_reader_empty_looks.load(std::memory_order_relaxed) >= 1;
}

// Sets no limit on the port's length; fifo_keep_newest() is the means to bound it. With 10 words
// of which 4 were read, pushing 3 leaves 9, read from index 0.
void SimFpga::fifo_push(unsigned port_no, std::span<const std::uint16_t> words)
{
    BOARD_CHECK(port_no < fpga_reg::kFifoPortCount);
    std::lock_guard lock(m_fifo_lock);
    FifoPort& port = m_fifo[port_no];
    // Drop what was read already so the port does not grow without end.
    if (port.next != 0) {
        port.words.erase(port.words.begin(), port.words.begin() + static_cast<std::ptrdiff_t>(port.next));
        port.next = 0;
    }
    port.words.insert(port.words.end(), words.begin(), words.end());
}

std::size_t SimFpga::fifo_size(unsigned port_no) const
{
    BOARD_CHECK(port_no < fpga_reg::kFifoPortCount);
    std::lock_guard lock(m_fifo_lock);
    const FifoPort& port = m_fifo[port_no];
    return port.words.size() - port.next;
}

std::uint16_t SimFpga::read_ram(unsigned reg)
{
    std::lock_guard lock(m_fifo_lock);
    FifoPort& port = m_ram[reg == fpga_reg::kRamPortA ? 0 : 1];
    if (port.words.empty()) return kFifoEmptyWord;
    // The position wraps at the next read, not when the last word is taken. Each of the two ports
    // keeps its own position.
    if (port.next >= port.words.size()) port.next = 0;
    return port.words[port.next++];
}

// Discards the old contents, gives both streams the same length and restarts both read positions.
// shrink_to_fit asks for the memory to be given back when the size goes down.
void SimFpga::ext_ram_resize(std::size_t loops)
{
    std::lock_guard lock(m_fifo_lock);
    for (FifoPort& p : m_ram) {
        p.words.assign(loops, 0x8080);
        p.words.shrink_to_fit();
        p.next = 0;
    }
}

std::size_t SimFpga::ext_ram_loops() const
{
    std::lock_guard lock(m_fifo_lock);
    return m_ram[0].words.size();
}

// Stream a goes to port A and b to port B, each wrapping by itself; read positions do not move.
// With n = 1000, at = 900 and 1200 words, the first 200 are skipped, 900 go to 100..999 and the
// last 100 to 0..99.
void SimFpga::ext_ram_write(std::size_t at, std::span<const std::uint16_t> a, std::span<const std::uint16_t> b)
{
    std::lock_guard lock(m_fifo_lock);
    const std::size_t n = m_ram[0].words.size();
    if (n == 0) return;
    const std::span<const std::uint16_t> src[2] = {a, b};
    for (std::size_t p = 0; p < 2; ++p) {
        std::vector<std::uint16_t>& w = m_ram[p].words;
        // Only the newest n words of a longer write survive the wrap.
        std::size_t skip = src[p].size() > n ? src[p].size() - n : 0;
        std::size_t pos = (at + skip) % n;
        for (std::size_t i = skip; i < src[p].size();) {
            const std::size_t run = std::min(src[p].size() - i, n - pos);
            std::copy_n(src[p].begin() + static_cast<std::ptrdiff_t>(i), run, w.begin() + static_cast<std::ptrdiff_t>(pos));
            i += run;
            pos = (pos + run) % n;
        }
    }
}

void SimFpga::ext_ram_seek(std::size_t address)
{
    std::lock_guard lock(m_fifo_lock);
    // An address past the end wraps, so 1250 in a RAM of 1000 words means 250. An unsized RAM must
    // be tested first, as the remainder by 0 is undefined.
    for (FifoPort& p : m_ram) p.next = p.words.empty() ? 0 : address % p.words.size();
}

void SimFpga::fifo_keep_newest(unsigned port_no, std::size_t keep)
{
    BOARD_CHECK(port_no < fpga_reg::kFifoPortCount);
    std::lock_guard lock(m_fifo_lock);
    FifoPort& port = m_fifo[port_no];
    const std::size_t have = port.words.size() - port.next;
    // Only the read index moves; the dropped words leave memory at the next fifo_push() or
    // fifo_clear(). With 10 waiting and keep 4, it moves on by 6.
    if (have > keep) port.next += have - keep;
}

void SimFpga::fifo_clear()
{
    {
        std::lock_guard lock(m_fifo_lock);
        for (FifoPort& port : m_fifo) {
            port.words.clear();
            port.next = 0;
        }
    }
    // Called after the FIFO lock is released, so a woken waiter's reads need not queue for it. It
    // also moves inputs_generation(), although neither registers nor signals changed.
    wake_waiters();
}

void SimFpga::set_signal(unsigned channel, const SignalSource& source)
{
    BOARD_CHECK(channel < m_signal.size());
    {
        // The source has several fields, so the lock keeps signal() from returning a mix of old
        // and new ones. The block ends before the wake-up so that the model can fetch the new
        // source at once.
        std::lock_guard lock(m_signal_lock);
        m_signal[channel] = source;
    }
    wake_waiters();
}

SignalSource SimFpga::signal(unsigned channel) const
{
    BOARD_CHECK(channel < m_signal.size());
    std::lock_guard lock(m_signal_lock);
    return m_signal[channel];
}

SignalSource SimFpga::default_signal(unsigned channel)
{
    if (channel == 0) {
        // The probe-compensation square as it reaches the connector through
        // the factory x10 probe: 0 V to 0.3 V at 1 kHz (3 V on the screen),
        // with the little noise of a bench signal.
        return SignalSource{.shape = SignalShape::square, .frequency_hz = 1000.0, .amplitude_v = 0.15,
                            .offset_v = 0.15, .duty = 0.5, .noise_v = 0.003};
    }
    return SignalSource{.shape = SignalShape::sine, .frequency_hz = 1000.0, .amplitude_v = 1.0,
                        .offset_v = 0.0, .duty = 0.5, .noise_v = 0.0};
}

void SimFpga::set_model(FpgaModel* model)
{
    // The pointer is borrowed and never deleted here. The release store pairs with the acquire
    // load in model(), so a thread that sees the pointer also sees the model fully set up.
    m_model.store(model, std::memory_order_release);
}

SimFpga& sim_fpga()
{
    // Never destroyed: the firmware ends by exit() while its threads still
    // touch the registers.
    static SimFpga* const fpga = new SimFpga;
    return *fpga;
}

void sim_fpga_install()
{
    // The factory makes a new device object at each call, but they all refer to the one SimFpga
    // and so share registers, queues and signals.
    register_device("/dev/dso-fpga", [](int /*flags*/) -> std::unique_ptr<SimDevice> {
        return std::make_unique<SimFpgaDevice>(sim_fpga());
    });
}

void sim_fpga_reset()
{
    sim_fpga().reset();
}

// A null window is an unmapped device: reads give 0 (so the download test
// fails) and writes go nowhere.
std::uint16_t fpga_read(FpgaWindow* window, unsigned reg)
{
    // The second test is for a default-constructed FpgaWindow, which is a valid handle with no
    // FPGA behind it.
    if (window == nullptr || window->fpga == nullptr) return 0;
    return window->fpga->read(reg);
}

void fpga_write(FpgaWindow* window, unsigned reg, std::uint16_t value)
{
    if (window == nullptr || window->fpga == nullptr) return;
    window->fpga->write(reg, value);
}

void fpga_read_block(FpgaWindow* window, unsigned reg, std::uint16_t* dst, std::size_t count)
{
    if (window == nullptr || window->fpga == nullptr) {
        std::fill(dst, dst + count, std::uint16_t{0});
        return;
    }
    window->fpga->read_block(reg, dst, count);
}

bool fpga_wait_stored(FpgaWindow* window, int timeout_us)
{
    if (window == nullptr || window->fpga == nullptr) {
        // An unmapped device never stores a frame: the wait is its whole bound.
        std::this_thread::sleep_for(std::chrono::microseconds(std::max(timeout_us, 0)));
        return false;
    }
    return window->fpga->wait_stored(timeout_us);
}

}  // namespace board
