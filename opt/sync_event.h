// Acquisition-parameter sync: from the setup record to the data format, the
// FPGA sampling mode and store type, the ADC correction tables, the store and
// rate switches, the clock divider and the trigger counters, programmed in a
// fixed order. Also the display refresh interval and small format helpers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opt/module_table.h"

#include "opt/calculation_dac_volt.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"

// Acquisition data formats (which channels, which rate class, which lane order).
enum AcqFdat : int {
    FDAT_CH1_100M = 0,
    FDAT_CH2_100M = 1,
    FDAT_DUAL_100M = 2,
    FDAT_CH1_250M = 3,
    FDAT_CH2_250M = 4,
    FDAT_DUAL_250M = 5,
    FDAT_CH1_500M = 6,
    FDAT_CH2_500M = 7,
    FDAT_DUAL_500M = 8,
    FDAT_CH1_1G = 9,
    FDAT_CH2_1G = 10,
};

// FPGA sampling modes: 0 1 GSa/s, 1 500 MSa/s, 2 250 MSa/s, 3 divided clock.
enum FpgaSpsMode : int { FPGA_SPS_1G = 0, FPGA_SPS_500M = 1, FPGA_SPS_250M = 2, FPGA_SPS_DIV = 3 };
// Store types, the row of the calibration record's lane tables.
enum FpgaStoreType : int { FSTID_DIV = 0, FSTID_INTERLEAVE = 1, FSTID_CH1_FULL = 2, FSTID_CH2_FULL = 3 };

struct SyncEvent {
    IoEvent* io = nullptr;                    // 0
    FpgaEvent* fpga = nullptr;                // 1
    CalculationManage* calculate = nullptr;   // 2
    std::int32_t* pSpsId = nullptr;           // 3
    int (*initParam)(int, int) = nop;         // 4 InitSyncEventParam
    std::int32_t* pStoreDepth = nullptr;      // 5
    std::int32_t* pAcqMode = nullptr;         // 6
    const std::int8_t** ppLaneOffset = nullptr;  // 7
    std::int32_t* pFdat = nullptr;            // 8
    int (*runSync)(int, int) = nop;           // 9 RunSyncAcqParam
};
MODULE_SLOT_COUNT(SyncEvent, 10);
MODULE_SLOT_AT(SyncEvent, initParam, 4);
MODULE_SLOT_AT(SyncEvent, pStoreDepth, 5);
MODULE_SLOT_AT(SyncEvent, runSync, 9);

extern SyncEvent e_sync;
int link_sync_event(SyncEvent* table);
// Stops the program ("((void *)0) != p_sync") when never linked.
SyncEvent* get_sync_event_address();
// The start-up wiring of the table's data words.
void InitSyncEvent();

void InitSyncEventParam();
void RunSyncAcqParam();
void RunSyncAcqParamInSPS(int spsClass);

int Sync_CalcFDAT();
int Sync_GetFpgaSpsMode();
int Sync_GetFpgaStoreType();
void ConverToFpgaSpsMode(int* out, int fdat);
void ConverToFpgaStoreType(int* out, int fdat);
int CheckChAcqIsEnable(int ch, int fdat);
int CheckInputIsSingleCh(int fdat);
void Sync_SetFDATOnlyAcq(std::int32_t* fdat, int ch);
int Sync_RestoreFDATToDoubleAcq(int fdat);
int Sync_FDATToDoubleAcq();
std::uint32_t Calc_FpgaDivFreqFactor(int windowTb);
// The clock divider of a record-length id (0 4K .. 5 2M) at a window time
// base; 0 where the record runs on an interleaved store.
std::uint32_t Sync_DivFreqFactorOf(int depth, int windowTb);
int Sync_GetDivFreqCnt();
int CheckPeakAcqValid();
void FpgaSel800M1G();
int SyncDsoScanSwitch();
// The refresh interval lives with the display thread.
void Sync_ChColorSetup();

// Trigger counters and sample period.
struct TrigCounters {
    std::int64_t pre = 0;
    std::int64_t acq = 0;
    std::int64_t delay = 0;
};
std::int64_t Sync_GetTrigCntAcq();
TrigCounters Sync_GetTrigCounters();
void Calc_FpgaTrigCounter(TrigCounters* out);
void CalculateAndSetFpgaTrigCounter();
std::int64_t Calc_FpgaTs(std::int64_t* out, int timeBaseId, int fdat);
// The same sample period without recording it as the current one.
std::int64_t Sync_SamplePeriodPs(int timeBaseId, int fdat);
std::int64_t Sync_GetFpgaTs();
