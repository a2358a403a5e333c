// Persistence: the traces of earlier frames kept on screen in a dimmer colour,
// for a set time or for ever. Hits are kept per trace and screen column as a
// map of data rows; time is cut into four segments of a quarter of the
// persistence time, completed segments are summed into hit counts and a
// segment older than the time is taken out again.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

struct DispFrames;
struct WaveDispParam;

inline constexpr int PERSIST_AUTO = 0;
inline constexpr int PERSIST_INFINITE = 8;
inline constexpr int PERSIST_TYPES = 10;
inline constexpr int PERSIST_TRACES = 3;
inline constexpr int PERSIST_SEGMENTS = 4;
inline constexpr int PERSIST_COLUMNS = 768;
inline constexpr int PERSIST_ROWS = 216;  // data rows 0..215 of the single window

// Milliseconds by persistence index (0 none, 8 infinite, 9 not selectable).
inline constexpr std::array<int, PERSIST_TYPES> s_aPersistTime{0, 200, 400, 800, 1000, 2000, 5000, 10000, 0, 100};

// One screen column of one trace: 216 row bytes, and the rows hit (top 216,
// bottom 0 when empty). In a segment a byte is the colour to paint the hit
// with; in the accumulation the number of completed segments that hit the row.
struct PersistColumn {
    std::uint8_t* rows = nullptr;
    std::uint8_t top = PERSIST_ROWS;
    std::uint8_t bottom = 0;
    std::array<std::uint8_t, 2> spare{};
};

// Binds the row storage and empties the queue and every map.
void Q_InitPersistQ();
// Empties every map and the queue.
void Q_ResetPersistQ();
void Q_MakeEmpty();
int Q_IsEmpty();
// The head segment's columns of a trace (0..2); on an empty queue it opens
// segment 0 first.
PersistColumn* Q_GetQc(int trace);
// A trace's accumulated columns.
PersistColumn* Q_GetQ6(int trace);
int Q_GetPersistTimeSeg(int index);
// Segments in use, head and tail (tests and checks).
int Q_GetCount();
int Q_GetHead();
int Q_GetTail();

// One timed-persistence pass of window kind `kind` (b: the background holds
// references or marks).
void Q_WaveInQ5(const DispFrames* frames, const WaveDispParam* param, int index, int b, int kind);
// One infinite-persistence pass of window kind `kind`.
void Q_WaveInQ5_Infility(const DispFrames* frames, const WaveDispParam* param, int kind);

// The maps into the display buffer: YT traces whose enable is 1 over columns
// 0..columns-1, XY over channel 2's columns 60..260.
void WBuf_Q5ToDispBuf(const std::array<std::intptr_t, 3>& enables, int columns);
void WBuf_Q6ToDispBuf(const std::array<std::intptr_t, 3>& enables, int columns);
void WBuf_Q5ToDispBuf_XY();
void WBuf_Q6ToDispBuf_XY();

// The clock the segments are timed by: monotonic, so a clock setting never
// ages or revives a trace. A test may stand it at a time of its own.
using PersistClock = std::chrono::steady_clock;
void Persist_SetClockForTest(std::chrono::milliseconds at);
void Persist_UseRealClock();
