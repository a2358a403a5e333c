// Waveform record and playback: up to 1000 frames of one channel taken from
// the newest held frame at a set interval, played back one after another or
// one at a time, stored to and loaded from ".rec" files; the counter box of
// the record pages in the wave area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int REC_FRAMES_MAX = 1000;
inline constexpr int REC_RECORD_POINTS_MAX = 40000;  // the longest record a recording takes
inline constexpr int REC_FRAME_BYTES_MIN = 8000;
inline constexpr int REC_FRAME_BYTES_MAX = 2 * (REC_RECORD_POINTS_MAX + 100);
inline constexpr int REC_START_INDEX_MAX = 100;      // the 100 samples beyond the record

// The head of a ".rec" file, little-endian, no gaps: the settings the frames
// were taken with, then the frame size, count and start index.
#pragma pack(push, 1)
struct RecordFileHeader {
    std::int32_t chPos;         // vertical position of the source channel
    std::int32_t horizTb;       // main time-base id
    std::int32_t horizWinTb;    // window time-base id
    std::int64_t horizTrigTime; // horizontal trigger time, ps
    std::int32_t trigLevelPos;  // trigger level display position
    std::int32_t chVb;          // coarse volts/div id of the source channel
    std::int32_t chCntFine;     // fine volts/div step of the source channel
    std::int32_t trigLevel;     // trigger level of the trigger in use
    std::int32_t frameBytes;    // 2 x (record length + 100)
    std::int32_t frameCount;
    std::int32_t startIndex;    // first visible sample inside each frame
};
#pragma pack(pop)
static_assert(sizeof(RecordFileHeader) == 48);
static_assert(offsetof(RecordFileHeader, horizTrigTime) == 12 && offsetof(RecordFileHeader, trigLevelPos) == 20 &&
              offsetof(RecordFileHeader, trigLevel) == 32 && offsetof(RecordFileHeader, frameBytes) == 36 &&
              offsetof(RecordFileHeader, frameCount) == 40 && offsetof(RecordFileHeader, startIndex) == 44);

// The record defaults of start-up: frames to record, play and store 20, first
// frames 1, the recorded-frame file operation 0, record mode off; no frames.
void Rec_InitRecord();

// The worker bodies (thread argument ignored); they end when their flag of
// the key module is cleared.
void* doRecord(void*);
void* doPlay(void*);
// Starts the worker once the previous one has ended; 1 started.
int Rec_StartRecording();
int Rec_StartPlaying();
// Waits at most timeoutMs for both workers to end and joins them; 1 when none runs.
int Rec_JoinWorkers(int timeoutMs);

// Shows held frame `frame` (-1: DsoSetup.playCurFrame) of the play range.
void PlayOneFrame(int frame, int direction);
// Writes frames DsoSetup.saveStartFrame .. saveEndFrame to path; 0 written,
// -1 nothing held, a bad range or a write failure.
int doRecordStorage(const char* path);
// Reads a ".rec" file; 1 loaded, 0 refused (the held frames stay as they
// were). Reports through SetRecallSucFlag.
int doRecordLoad(const char* path);
// After a load, the settings the loaded frames were taken with.
void BackWaveDisStaus();
// The counter box of the record pages into the wave-area display buffer.
void DrawWaveRecordMsg();

int CheckRecordIsEnable();
int CheckRecordAndPlayIsStop();
int CheckRecordDataIsEmpty();
void LockRecordDataMutex();
void UnlockRecordDataMutex();
void Init_RecordDataMutex();
// Clamps the end frames to the frames held.
void SyncRecEndFrame();

// What the tests read: the header in memory, a copy of held frame n (1..),
// the frames recorded so far, and 0 frames recorded here, 1 loaded.
RecordFileHeader Rec_GetHeader();
std::vector<std::int16_t> Rec_GetFrame(int n);
int Rec_GetRecordedCount();
int Rec_GetDataSource();
