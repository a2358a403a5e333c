// CSV waveform files: the displayed waveform of the CSV source channel as
// comma-separated time (s) and voltage (V) rows under a three-line header,
// and the import of such a file as the held frame of that channel.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr const char* CSV_TMP_FILE = "/dsocsv.tmp";
inline constexpr int CSV_SIZE_MIN = 4000;
inline constexpr int CSV_SIZE_MAX = 2000000;

// Writes the file (through a temporary file moved into place): 0, or -1 when
// it could not be written; with the source channel off nothing is written
// and the save-success flag is cleared.
int SaveWaveDataToCSVFile(const char* path);
// Imports the file; success through the recall flag (1), refusal (0)
// changes nothing on the screen. Returns the flag.
int RecallCSVDataToDispBuf(const char* path);
// Before a CSV recall: the source channel on, the acquisition stopped.
void Utility_PrepareCsvRecall();

// One line of at most 99 bytes with its line feed; the destination gets it
// without its line end (carriage return and line feed, or a line feed alone).
// 0 at the end of the file or for a longer line.
int GetCSVDataLine(std::FILE* file, char* destination, int size);
// The sample of a 1-based comma-separated column of the line, at volts/div
// `voltbase` (microvolts, the probe included) around the source's position.
std::int16_t GetCSVDataUnit(const char* line, int column, std::int64_t voltbase);
// Rounded to the nearest sample point (25 per division), then clamped.
int ConvertVoltToData(float volts, std::int64_t voltbase);
