// Pass/fail rule files (".pfr", the two mask tolerances) and waveform files
// (".zvt", the held frame of one channel with the settings to show it at the
// same scale). Both are written to a temporary file first and moved into
// place; a file that is refused changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char* RULE_TMP_FILE = "/dsoregular.tmp";
inline constexpr const char* WAVE_TMP_FILE = "/dso_wave_storage.tmp";
inline constexpr int RULE_VERT_MIN = 1, RULE_VERT_MAX = 200;
inline constexpr int RULE_HORIZ_MIN = 1, RULE_HORIZ_MAX = 320;

// ".pfr": the vertical then the horizontal tolerance, int16 little-endian.
struct PassFailRuleFile {
    std::int16_t vert;
    std::int16_t horiz;
};
static_assert(sizeof(PassFailRuleFile) == 4);

// 0 when the file was written and moved into place, -1 otherwise.
int SavePassFailReg(const char* path);
// 1 (and the recall flag 1) when a rule within its ranges was read and
// applied; else 0, the recall flag 0 and the tolerances unchanged.
int RecallPassFailReg(const char* path);
// The same on the internal slot file of DsoSetup.pfRegSlot.
int SavePassFailRegToFlash();
int RecallPassFailRegFromFlash();

// ".zvt": an 80-byte header, then the samples.
struct WaveStorageHeader {
    char magic[3];
    std::uint8_t version;
    std::int32_t start;        // start of the shown window within the samples
    std::int32_t length;       // bytes of samples (2 x count)
    std::int32_t pos;
    std::int32_t horizTb;
    std::int32_t horizWinTb;
    std::int64_t horizTrigTime;
    std::int32_t vb;
    std::int32_t cntFine;
    std::int32_t trigLevelPos;
    std::int32_t trigLevel;
    std::int32_t acqScan;
    std::int32_t scanRing[7];
};
static_assert(sizeof(WaveStorageHeader) == 80);
static_assert(offsetof(WaveStorageHeader, horizTrigTime) == 24);
static_assert(offsetof(WaveStorageHeader, vb) == 32);
static_assert(offsetof(WaveStorageHeader, acqScan) == 48);
static_assert(offsetof(WaveStorageHeader, scanRing) == 52);

inline constexpr const char* WAVE_SAVE_DIR_FLASH = "/param/sav/wave_sav/";
inline constexpr const char* WAVE_SAVE_DIR_SD = "/mnt/sd/wave_sav/";

// 0 after writing, -1 when the source channel has no held frame or the file
// could not be written and moved into place.
int SaveWaveToFile(const char* path);
// 0 after showing the file, -1 when it is missing or refused (nothing changed).
int RecallWaveFromFile(const char* path);
int DeleteWaveFile(const char* path);
// 1 when the file is at least a header long, starts with the magic and has
// version 1.
int CheckWaveStorageFileVaild(const char* path);
// The checks of a header read from a file of `fileSize` bytes: the length
// matches the rest of the file, fits one held frame, the start lies inside
// it and every id is in its range. 1 when it passes.
int CheckWaveStorageHeader(const WaveStorageHeader& head, long fileSize);
// The numbered file of DsoSetup.waveSaveMedium and waveSaveFileNum; empty
// for the USB disk.
void GetWaveSaveFileName(char* buffer, int size);
int CheckOperFileIsExit();
int CheckWaveSdToUsbValid();
// The waveform kind's recall operation: the recall flag from the result.
int recall_wave_kind(const char* path);
