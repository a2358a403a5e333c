#include "opt/get_key.h"

#include <sys/time.h>

#include <span>

#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/key_codes.h"

KbStatTable kb{};

namespace {

constexpr int kDrainReads = 300;
constexpr int kDebounceMs = 20;
constexpr int kKeyEntryNoContact = 37;

// Two contacts per knob, phase 0 first.
constexpr std::array<std::uint8_t, 2 * KB_KNOB_CNT> knob_point_addr_buf{
    20, 22, 60, 62, 52, 54, 36, 38, 28, 30, 44, 46, 4, 6, 12, 14};
// Clockwise and anticlockwise code of each knob.
constexpr std::array<std::array<std::uint8_t, 2>, KB_KNOB_CNT> knobs_value{{
    {38, 39}, {40, 41}, {42, 43}, {44, 45}, {46, 47}, {48, 49}, {50, 51}, {52, 53}}};

// Point address of each key position (37 has none: no word reaches it).
constexpr std::array<std::uint8_t, KB_KEY_CNT - 1> key_point_addr_buf{
    17, 19, 27, 43, 3, 40, 41, 48, 8, 9, 2, 32, 35, 18, 25, 34, 42, 11, 1,
    0, 24, 49, 51, 10, 59, 33, 26, 16, 0, 21, 61, 53, 37, 29, 45, 5, 13};
// Press and release codes; position 28 shares address 0 with position 19
// and is never matched.
struct KeyCodes {
    std::uint8_t press;
    std::uint8_t release;
};
constexpr std::array<KeyCodes, KB_KEY_CNT> keys_value = [] {
    std::array<KeyCodes, KB_KEY_CNT> v{};
    for (int p = 0; p < KB_KEY_CNT; ++p) {
        const auto code = static_cast<std::uint8_t>(p + 1);
        v[static_cast<std::size_t>(p)] = {code, static_cast<std::uint8_t>(code + KEY_RELEASE_OFFSET)};
    }
    v[28] = {255, 255};
    return v;
}();

// Contact code = phase << 4 | level.
constexpr std::array<int, 4> knob_stat_time_deasil{0x00, 0x10, 0x01, 0x11};
constexpr std::array<int, 4> knob_stat_time_anticlk{0x10, 0x00, 0x11, 0x01};

ByteQueue kb_value_buf{};

// Keys closed while the panel was locked, whose press has not been reported
// yet: the press is not reported when the debounce ends after the unlock.
std::array<bool, KB_KEY_CNT> m_dropPress{};

void report_press(int p)
{
    const auto i = static_cast<std::size_t>(p);
    if (!m_dropPress[i]) QueueWrite(&kb_value_buf, keys_value[i].press);
    m_dropPress[i] = false;
}

void (*m_clock)(timeval*) = nullptr;

void now(timeval* out)
{
    if (m_clock != nullptr)
        m_clock(out);
    else
        gettimeofday(out, nullptr);
}

long elapsed_ms(const timeval& from, const timeval& to)
{
    const long sec = static_cast<long>(to.tv_sec - from.tv_sec);
    if (sec < 0) return 0;
    return sec * 1000 + static_cast<long>(to.tv_usec - from.tv_usec) / 1000;
}

int index_of(std::span<const std::uint8_t> table, int address)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] == address) return static_cast<int>(i);
    return -1;
}

// The next place after `at`, wrapping from the end to the first data byte.
std::uint32_t advance(const ByteQueue* q, std::uint32_t at)
{
    return at + 1 >= q->end ? 0 : at + 1;
}

}  // namespace

// ---- queue ---------------------------------------------------------------------

int QueueCreate(ByteQueue* q, unsigned size)
{
    if (q == nullptr || size < 20 || size > ByteQueue::kStorage) return QUEUE_NO_QUEUE;
    q->capacity = static_cast<std::uint16_t>(size - ByteQueue::kHeader);
    q->end = q->capacity;
    q->read = 0;
    q->write = 0;
    q->count = 0;
    q->data.fill(0);
    return QUEUE_OK;
}

int QueueRead(ByteQueue* q, std::uint8_t* out)
{
    if (q == nullptr || out == nullptr) return QUEUE_NO_QUEUE;
    if (q->count == 0) return QUEUE_EMPTY;
    *out = q->data[q->read];
    q->read = advance(q, q->read);
    --q->count;
    return QUEUE_OK;
}

int QueueWrite(ByteQueue* q, std::uint8_t byte)
{
    if (q == nullptr) return QUEUE_NO_QUEUE;
    if (q->count >= q->capacity) return QUEUE_FULL;
    q->data[q->write] = byte;
    q->write = advance(q, q->write);
    ++q->count;
    return QUEUE_OK;
}

int QueueWriteFront(ByteQueue* q, std::uint8_t byte)
{
    if (q == nullptr) return QUEUE_NO_QUEUE;
    if (q->count >= q->capacity) return QUEUE_FULL;
    q->read = q->read == 0 ? q->end - 1 : q->read - 1;
    q->data[q->read] = byte;
    ++q->count;
    return QUEUE_OK;
}

unsigned QueueNData(const ByteQueue* q)
{
    return q == nullptr ? 0xFFFFu : q->count;
}

unsigned QueueSize(const ByteQueue* q)
{
    return q == nullptr ? 0u : q->capacity;
}

int QueueFlush(ByteQueue* q)
{
    if (q == nullptr) return QUEUE_NO_QUEUE;
    q->read = 0;
    q->write = 0;
    q->count = 0;
    return QUEUE_OK;
}

// ---- scanner -------------------------------------------------------------------

int init_keyboard()
{
    QueueCreate(&kb_value_buf, ByteQueue::kStorage);
    for (KeyStat& k : kb.key) k = {KB_KEY_RELEASED, {}};
    for (KnobStat& k : kb.knob) k = {0, 255};
    m_dropPress.fill(false);
    return 0;
}

void drop_unreported_presses()
{
    for (int p = 0; p < KB_KEY_CNT; ++p)
        if (kb.key[static_cast<std::size_t>(p)].state == KB_KEY_CLOSED) m_dropPress[static_cast<std::size_t>(p)] = true;
    // A detent part-way through its contact steps starts again from rest,
    // and codes of this scan not handed out yet are discarded with the one
    // that was.
    for (KnobStat& k : kb.knob) k.state = 0;
    QueueFlush(&kb_value_buf);
}

int clear_keyboard_fpga_buf()
{
    std::uint16_t word = 0;
    for (int i = 0; i < kDrainReads; ++i) Dev_FpgaRd(&word, FPGA_RD_KEY_WORD);
    QueueFlush(&kb_value_buf);
    return 0;
}

void updata_knob_stat(int knob, int phase, int level)
{
    if (knob < 0 || knob >= KB_KNOB_CNT) return;
    KnobStat& k = kb.knob[static_cast<std::size_t>(knob)];
    const int code = (phase & 1) << 4 | (level & 1);
    const auto step = [&](const std::array<int, 4>& seq, int at) {
        // at: 1..3, the position in the sequence reached so far.
        const auto i = static_cast<std::size_t>(at);
        return k.prevCode == seq[i - 1] && code == seq[i];
    };
    if (k.state == 0) {
        if (code == knob_stat_time_deasil[0])
            k.state = 1;
        else if (code == knob_stat_time_anticlk[0])
            k.state = 6;
    } else if (k.state >= 1 && k.state <= 3) {
        k.state = step(knob_stat_time_deasil, k.state) ? k.state + 1 : 0;
    } else if (k.state >= 6 && k.state <= 8) {
        k.state = step(knob_stat_time_anticlk, k.state - 5) ? k.state + 1 : 0;
    }
    k.prevCode = code;
}

void updata_kb_info(std::uint8_t word)
{
    const int address = (word & 0x7E) >> 1;
    const int level = word & 1;
    if (const int n = index_of(knob_point_addr_buf, address); n >= 0) {
        updata_knob_stat(n / 2, n % 2, level);
        return;
    }
    const int p = index_of(key_point_addr_buf, address);
    if (p < 0) return;
    KeyStat& key = kb.key[static_cast<std::size_t>(p)];
    if (key.state == level) return;
    // An open for a close that was never reported: a close that outlasted the
    // debounce while no scan ran (a busy key thread) is a real press, reported
    // rather than lost. A close and its open within 20 ms give no press.
    if (level == KB_KEY_OPEN && key.state == KB_KEY_CLOSED) {
        timeval t{};
        now(&t);
        if (elapsed_ms(key.changed, t) > kDebounceMs) report_press(p);
    }
    if (level == KB_KEY_OPEN) m_dropPress[static_cast<std::size_t>(p)] = false;
    key.state = level;
    now(&key.changed);
}

void scan_kb_stat_table()
{
    for (int n = 0; n < KB_KNOB_CNT; ++n) {
        KnobStat& k = kb.knob[static_cast<std::size_t>(n)];
        if (k.state == 4) {
            QueueWrite(&kb_value_buf, knobs_value[static_cast<std::size_t>(n)][0]);
            k.state = 0;
        } else if (k.state == 9) {
            QueueWrite(&kb_value_buf, knobs_value[static_cast<std::size_t>(n)][1]);
            k.state = 0;
        }
    }
    timeval t{};
    now(&t);
    for (int p = 0; p < KB_KEY_CNT; ++p) {
        if (p == kKeyEntryNoContact) continue;
        KeyStat& key = kb.key[static_cast<std::size_t>(p)];
        if (key.state != KB_KEY_CLOSED && key.state != KB_KEY_OPEN) continue;
        if (elapsed_ms(key.changed, t) <= kDebounceMs) continue;
        const KeyCodes codes = keys_value[static_cast<std::size_t>(p)];
        if (key.state == KB_KEY_CLOSED) {
            report_press(p);
            key.state = KB_KEY_PRESSED;
        } else {
            QueueWrite(&kb_value_buf, codes.release);
            key.state = KB_KEY_RELEASED;
        }
    }
}

int get_key_code()
{
    for (;;) {
        std::uint16_t status = 0;
        if (Dev_FpgaRd(&status, FPGA_RD_STATUS) != 0) break;
        if ((status & FPGA_STAT_KEY_WAITING) == 0) {
            scan_kb_stat_table();
            break;
        }
        std::uint16_t word = 0;
        if (Dev_FpgaRd(&word, FPGA_RD_KEY_WORD) != 0) break;
        updata_kb_info(static_cast<std::uint8_t>(word & 0xFF));
        scan_kb_stat_table();
    }
    // The codes are handed out one per call, oldest first: a scan held up
    // past the debounce (a loaded machine) finds two presses, a press and a
    // detent or a click's press and release together, and none of them is
    // lost. What the queue still holds goes out at the next calls, before
    // anything a later scan finds.
    std::uint8_t code = 0;
    return QueueRead(&kb_value_buf, &code) == QUEUE_OK ? code : 0;
}

int KeyScan_Init() { return init_keyboard(); }
int KeyScan_ClearFpgaBuf() { return clear_keyboard_fpga_buf(); }
void KeyScan_DropUnreported() { drop_unreported_presses(); }
int KeyScan_GetCode() { return get_key_code(); }

void KeyScan_SetClock(void (*clock)(timeval*)) { m_clock = clock; }
