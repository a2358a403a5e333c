// The acquisition record `e_acq`, the per-code ADC correction table and the
// frame readout of the short store in every acquisition data format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "opt/mem_manage.h"
#include "opt/module_table.h"

// Roll-mode ring state.
struct ScanRingParam {
    std::int32_t firstPass = 1;
    std::int32_t span = 0;
    std::int32_t pointsPerDiv = 200;
    std::int32_t writeIndex = 400;
    std::int32_t prevWriteIndex = 400;
    std::int32_t ringStart = 0;
    std::int32_t ringLength = 0;
};
static_assert(sizeof(ScanRingParam) == 7 * 4);
// Puts r into ring word by word, each whole: the PC link reads the ring under
// the frame-stack mutex only, while a key or a recall resets it.
void Acq_StoreScanRing(ScanRingParam& ring, const ScanRingParam& r);

struct AcqWaveEvent {
    std::int32_t ready = 0;                    // 0
    std::int32_t fdat = 0;                     // 1 format being acquired
    std::int32_t prevFdat = 0;                 // 2 format of the frame in hand
    std::int32_t* pSpsId = nullptr;            // 3
    std::int32_t* pDepthId = nullptr;          // 4
    std::int32_t* pScan = nullptr;             // 5
    ScanRingParam ring{};                      // 6..12
    const std::int8_t* pLaneOffset = nullptr;  // 13
    void (*readFifo)(std::uint8_t*, int) = nop;           // 14
    void (*readFifoCount)(std::uint16_t*) = nop;          // 15
};
static_assert(offsetof(AcqWaveEvent, fdat) == 4 && offsetof(AcqWaveEvent, prevFdat) == 8);
MODULE_SLOT_AT(AcqWaveEvent, ring, 1, offsetof(AcqWaveEvent, pScan));
MODULE_SLOT_AT(AcqWaveEvent, readFifoCount, 1, offsetof(AcqWaveEvent, readFifo));

extern AcqWaveEvent e_acq;
int link_acq_wave_event(AcqWaveEvent* table);
// Unlinked: waits for one console character and exits with status 0.
AcqWaveEvent* get_acq_wave_event_address();
// Start-up wiring of the record (pointers into the setup and the FPGA table).
void InitAcqWaveEvent();

void SetAcqFDAT(int fdat);
int GetAcqFDAT();
void SetPrevAcqFDAT(int fdat);
int GetAcqPrevFDAT();
int CheckOnlyAcqCh1(int fdat);
int CheckOnlyAcqCh2(int fdat);

// Per-code correction: sample = code - table[code][lane].
using AdModifyTable = std::array<std::array<std::int16_t, 8>, 256>;
using AdLinearSource = std::array<std::array<std::int8_t, 8>, 256>;
void Acq_SetupAcqModelMultAdTable(const AdLinearSource* src);
const AdModifyTable& Acq_GetAdModifyTable();
void Acq_SetAdMfyType(int type);
int Acq_CheckAdMfyType();

// Readout.
inline constexpr int ACQ_FIFO_EXTRA = 64;  // points read beyond the record
void Acq_DoAcq(ChsWave* chs);
void Acq_DoAcqUnscan(ChsWave* chs);
void Acq_DoAcqScan(ChsWave* chs);
void Acq_GetFifoData1000B(std::int16_t* ch1, std::int16_t* ch2, int count, int skip, int fdat);
int Acq_GetUnscanFifoDataCnt(int fdat, int n);
int Acq_GetUnscanFifoVoidDataCnt(int fdat, int loops);
int Acq_GetScanFifoDataCnt();
// The lane-offset row of the frame being read (copied at the start of each frame).
const std::int8_t* Acq_GetLaneOffsetRow();
// Where one position of a channel's group of samples comes from: a byte of one
// port's words, corrected by adding `bias` to the code, or with `table` (256
// samples by code) when it is not null.
struct AcqLaneSource {
    const std::uint16_t* words = nullptr;
    int shift = 0;  // 0 the low byte, 8 the high byte
    int bias = 0;
    const std::int16_t* table = nullptr;
};
// Converts `loops` groups of port words into out[0 .. loops * group) in one
// pass in sample order; `byPosition` holds one source per position (2, 4 or 8).
void Acq_ConvertLanes(std::int16_t* out, std::span<const AcqLaneSource> byPosition, int loops);
void Acq_GetFifoData1000B_Scan(std::int16_t* ch1, std::int16_t* ch2, int count, int fdat, ScanRingParam* ring);
void Acq_GetFifoData1000B_Scan_LargeStore(std::int16_t* ch1, std::int16_t* ch2, int count, int fdat,
                                          ScanRingParam* ring);
// Count shift of a format (samples per channel per FIFO loop = 1 << shift,
// except formats 3..5 whose loops give two samples).
int Acq_FifoCountShift(int fdat);
