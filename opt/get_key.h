// The key and knob scanner. The FPGA reports every contact change of the panel
// as an 8-bit key word; the scanner drains them, debounces the keys, decodes
// the knobs' quadrature sequences and turns the result into key codes: 1..53
// for a press or a detent, press + 128 for a release, 0 for none. It has no
// lock: it runs only in the key thread.
#pragma once

#include <sys/time.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "opt/key_codes.h"

// ---- the code queue -----------------------------------------------------------

// Result codes of the queue operations.
inline constexpr int QUEUE_OK = 1;
inline constexpr int QUEUE_EMPTY = 4;
inline constexpr int QUEUE_FULL = 8;
inline constexpr int QUEUE_NO_QUEUE = 255;

// A ring of bytes laid out in its own storage: a 16-byte header (positions of
// the read, write and end places, the count and the capacity) and the data.
#pragma pack(push, 2)
struct ByteQueue {
    static constexpr std::size_t kHeader = 16;
    static constexpr std::size_t kStorage = 70;

    std::uint32_t read;   // index of the next byte to read
    std::uint32_t write;  // index of the next byte to write
    std::uint32_t end;    // one past the last data byte
    std::uint16_t count;
    std::uint16_t capacity;
    std::array<std::uint8_t, kStorage - kHeader> data;
};
#pragma pack(pop)
static_assert(sizeof(ByteQueue) == ByteQueue::kStorage);
static_assert(offsetof(ByteQueue, data) == ByteQueue::kHeader);

// size: bytes of storage including the header (20 .. 70).
int QueueCreate(ByteQueue* q, unsigned size);
int QueueRead(ByteQueue* q, std::uint8_t* out);
int QueueWrite(ByteQueue* q, std::uint8_t byte);
int QueueWriteFront(ByteQueue* q, std::uint8_t byte);
unsigned QueueNData(const ByteQueue* q);  // 0xFFFF for no queue
unsigned QueueSize(const ByteQueue* q);   // 0 for no queue
int QueueFlush(ByteQueue* q);

// ---- the scanner state ---------------------------------------------------------

inline constexpr int KB_KNOB_CNT = 8;
inline constexpr int KB_KEY_CNT = 38;  // entry 37 has no contact and stays released

// Key states: closed / open not yet reported, press / release reported.
inline constexpr int KB_KEY_CLOSED = 0;
inline constexpr int KB_KEY_OPEN = 1;
inline constexpr int KB_KEY_PRESSED = 2;
inline constexpr int KB_KEY_RELEASED = 3;

struct KnobStat {
    int state;     // 0 idle, 1-3 clockwise, 4 clockwise done, 6-8 anticlockwise, 9 done
    int prevCode;  // previous contact code, 255 at start
};

struct KeyStat {
    int state;
    timeval changed;  // time of the last level change
};

struct KbStatTable {
    std::array<KnobStat, KB_KNOB_CNT> knob;
    std::array<KeyStat, KB_KEY_CNT> key;
};

extern KbStatTable kb;

// ---- operations ----------------------------------------------------------------

// Creates the queue, every key released, every knob idle; returns 0.
int init_keyboard();
// 300 key-word reads discarded, then the queue emptied.
int clear_keyboard_fpga_buf();
// One scan: drains the FPGA key words and returns the oldest queued code; the
// others wait in the queue for the next calls.
int get_key_code();

// Presses not reported yet (keys closed, detents part-way) are never
// reported and the queued codes are dropped: called at a scan whose keys are
// discarded.
void drop_unreported_presses();

// The word decoder and the state-table scan of one scan (tests call them).
void updata_kb_info(std::uint8_t word);
void updata_knob_stat(int knob, int phase, int level);
void scan_kb_stat_table();

// The names the device layer calls.
int KeyScan_Init();
int KeyScan_ClearFpgaBuf();
void KeyScan_DropUnreported();
int KeyScan_GetCode();

// Clock of the debounce (tests give their own); null restores gettimeofday.
void KeyScan_SetClock(void (*now)(timeval* out));
