// The TDC (trigger interpolation) tables: for each trigger kind and sample
// clock, 50 offsets in picoseconds indexed by the frame's 6-bit TDC value,
// kept in text files on the internal flash. The horizontal window shifts each
// frame by the active table's offset, so repeated frames line up on the
// trigger. A new table is measured from acquired frames while the factory
// creation mode is on (the marker file at start-up).
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr int TDC_OFFSETS = 50;
inline constexpr int TDC_KINDS = 4;   // edge, pulse, slope, over-time
inline constexpr int TDC_CLOCKS = 2;  // 0: 100 MHz sample clock, 1: 125 MHz

// 50 offsets, then the first and the last valid TDC value.
struct TdcTable {
    std::array<std::int32_t, TDC_OFFSETS> offset{};
    std::int32_t firstId = 0;
    std::int32_t lastId = 0;
};
static_assert(sizeof(TdcTable) == 52 * 4);

inline constexpr const char* TDC_TMP_FILE = "/tdc.tmp";
inline constexpr const char* TDC_ENABLE_MARKER = "/tdc.new";
inline constexpr const char* TDC_LOG_FILE = "/tdc.log";
// Creation ends once more than this many frames were offered.
inline constexpr int TDC_ENOUGH_SAMPLES = 2000;
inline constexpr int TDC_QUEUE_DEPTH = 100;

// Start-up: every table from its file (the zero default when a file is
// missing or malformed), the active table selected, the creation mode from
// the marker file. Returns 0.
int Init_Tdc();
// Selects the table for the trigger type in use (always from the 125 MHz set)
// and hands it to the horizontal window.
void Tdc_SyncTdcTable();
int Tdc_CheckTdcEnable();
void Tdc_SetCreateTdcFlag();
void Tdc_ClrCreateTdcFlag();
int Tdc_CheckCreateTdcFlag();
int Tdc_GetActiveTableFirstID();
int Tdc_GetActiveTableLastID();

// The file of a kind (0..3) and clock (0..1); null for anything else.
const char* Tdc_FileName(int kind, int clock);
// The table in memory of a kind and clock; null for anything else.
const TdcTable* Tdc_GetTable(int kind, int clock);

// 1 when the file was read with all its 51 tags, 0 otherwise (the table then
// keeps what it had). Only the first 2048 bytes are read.
int ReadTdcFromFile(const char* path, TdcTable* table);
// The text of a file, parsed as ReadTdcFromFile does (its fuzz target too).
int ParseTdcText(std::span<const char> text, TdcTable* table);
// Writes the table whole to the temporary file, then moves it over the path.
// 0 when the file is in place, -1 otherwise (the old file is then unchanged).
int WriteTdcToFile(const char* path, const TdcTable* table);
void SetDefaultTdc(TdcTable* table);
// The first and last TDC value with a non-zero offset.
void CalcTdcExtremeID(TdcTable* table);

// Table creation: empty the sample queues and reset the table of the kind and
// clock; offer one frame (CH1's window samples and the frame's TDC value);
// enough frames yet?; build and write the table. CreateNewTdc returns 0 when
// the table was written, -1 when no frame was measured or the write failed
// (the file and the table in memory are then left as they were).
void Init_CalculateNewTdc(int kind, int clock);
void CalculateNewTdc(const std::int16_t* samples, int count, int tdc);
int CheckCaluNewTdcIsOk();
int CreateNewTdc(int kind, int clock, int doubleDotTime);
// An abandoned creation: the table being measured is given back as it was.
void Tdc_CancelNewTdc();
// Frames offered since Init_CalculateNewTdc.
int Tdc_GetCalcCount();
// Takes the newest value off a TDC value's sample queue; 0 when empty.
int PopTdcQueue(int tdc);
