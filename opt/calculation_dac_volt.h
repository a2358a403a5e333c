// DAC and trigger conversions: settings to the 16-bit words of the analogue
// DACs, and trigger positions between screen points, microvolts and
// picoseconds. The table holds pointers into the setup and calibration
// records; every operation reads through them at each call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opt/autocheck_param.h"
#include "opt/data_event.h"
#include "opt/module_table.h"

struct DsoSetup;

inline constexpr int CALC_VOLT_BASES = 11;
inline constexpr int CALC_PROBES = 4;
// Offset-DAC counts per point of position, by volts/div id.
inline constexpr std::array<int, CALC_VOLT_BASES> CHANNEL_VERTICAL_VOLT_MOVE_STEP = {1, 2, 4, 8, 20, 40,
                                                                                    80, 8, 16, 32, 80};
// dB at the centre of the FFT display, by volts/div id and probe id.
extern const std::array<std::array<int, CALC_PROBES>, CALC_VOLT_BASES> FFT_M_CENTER_DB;

// Trigger-comparator counts per point (channel sources) and per level unit
// (external sources).
inline constexpr int CALC_TRIG_CH_COUNTS_PER_POINT = 58;
inline constexpr int CALC_TRIG_EXT_COUNTS_PER_POINT = 92;
inline constexpr int CALC_TRIG_EXT_CENTRE_DC = 18720;
inline constexpr int CALC_TRIG_EXT_CENTRE_AC = 20000;
inline constexpr int CALC_TRIG_LINE_CENTRE = 18400;

using VertDacTable = std::array<std::array<VertDacCal, CHK_RANGES>, CHK_CHANNELS>;
using VgaGainTable = std::array<std::array<std::int32_t, CHK_RANGES>, CHK_CHANNELS>;

// The embedded DAC sub-table: 40 words.
struct CalculationDacVolt {
    const DataItem* rphase[2] = {nullptr, nullptr};       // 0, 1
    const DataItem* pos[2] = {nullptr, nullptr};          // 2, 3
    const DataItem* vb[2] = {nullptr, nullptr};           // 4, 5
    const DataItem* cntFine[2] = {nullptr, nullptr};      // 6, 7
    const VertDacTable* vertDac = nullptr;                // 8
    const VgaGainTable* vgaGain = nullptr;                // 9
    int (*CalculateCh1ZoomVoltDACOut)() = nop;            // 10
    int (*CalculateCh2ZoomVoltDACOut)() = nop;            // 11
    int (*CalculateCh1VerticVoltDACOut)() = nop;          // 12
    int (*CalculateCh2VerticVoltDACOut)() = nop;          // 13
    const DataItem* trigType = nullptr;                   // 14
    const DataItem* trigCoupling = nullptr;               // 15
    const DataItem* trigSrc = nullptr;                    // 16
    const DataItem* trigLevelPos = nullptr;               // 17
    void (*empty18)() = nop;                              // 18
    const DataItem* trigRphase[2] = {nullptr, nullptr};   // 19, 20
    const DataItem* trigPos[2] = {nullptr, nullptr};      // 21, 22
    const DataItem* trigVb[2] = {nullptr, nullptr};       // 23, 24
    const DataItem* trigCntFine[2] = {nullptr, nullptr};  // 25, 26
    const VgaGainTable* trigVgaGain = nullptr;            // 27
    const TrigDacCal* trigDac[4] = {nullptr, nullptr, nullptr, nullptr};  // 28..31
    const std::int32_t* invertVgaDac = nullptr;           // 32
    int (*Calc_TrigVoltDACOut)() = nop;                   // 33
    const DataItem* sensType = nullptr;                   // 34
    const DataItem* sensCoupling = nullptr;               // 35
    const DataItem* sensSrc = nullptr;                    // 36
    const DataItem* sensVb[2] = {nullptr, nullptr};       // 37, 38
    int (*CalculateTrigSensorDacOut)() = nop;             // 39
};

// e_calculate: 60 words.
struct CalculationManage {
    const std::int32_t* acqDataFormat = nullptr;          // 0
    const DataItem* acqStoreDepth = nullptr;              // 1
    void (*empty2)() = nop;                               // 2
    void (*empty3)() = nop;                               // 3
    CalculationDacVolt dac;                               // 4..43
    void (*empty44)() = nop;                              // 44
    std::int64_t (*Calc_Trigtime)() = nop;                // 45
    int (*CalculateTrigtimeDispArrow)() = nop;            // 46
    const DataItem* trigSrc = nullptr;                    // 47
    const DataItem* trigLevelPos = nullptr;               // 48
    const DataItemI32s* trigLevel = nullptr;              // 49
    const DataItem* pos[2] = {nullptr, nullptr};          // 50, 51
    const DataItem* rphase[2] = {nullptr, nullptr};       // 52, 53
    const DataItem* vb[2] = {nullptr, nullptr};           // 54, 55
    const DataItem* cntFine[2] = {nullptr, nullptr};      // 56, 57
    int (*CalculateTrigVolt)() = nop;                     // 58
    int (*CalculateTrigVoltDispArrow)(int source, int microvolts) = nop;  // 59
};

extern CalculationManage e_calculate;

int link_calculation_manage(CalculationManage* table);
int link_calculation_dac_volt(CalculationDacVolt* table);
// The linked table; waits for one console character and exits 0 when it was
// never linked.
CalculationManage* get_calculation_manage_address();

MODULE_SLOT_COUNT(CalculationDacVolt, 40);
MODULE_SLOT_AT(CalculationDacVolt, vertDac, 8);
MODULE_SLOT_AT(CalculationDacVolt, CalculateCh1VerticVoltDACOut, 12);
MODULE_SLOT_AT(CalculationDacVolt, trigRphase, 19);
MODULE_SLOT_AT(CalculationDacVolt, trigDac, 28);
MODULE_SLOT_AT(CalculationDacVolt, Calc_TrigVoltDACOut, 33);
MODULE_SLOT_AT(CalculationDacVolt, CalculateTrigSensorDacOut, 39);
MODULE_SLOT_COUNT(CalculationManage, 60);
MODULE_SLOT_AT(CalculationManage, dac, 4);
MODULE_SLOT_AT(CalculationManage, Calc_Trigtime, 45);
MODULE_SLOT_AT(CalculationManage, trigLevel, 49);
MODULE_SLOT_AT(CalculationManage, cntFine, 56);
MODULE_SLOT_AT(CalculationManage, CalculateTrigVoltDispArrow, 59);

// Points the data words at the setup record and the calibration record and
// sets the horizontal trigger display position from the trigger time. The
// acquisition record's data-format word is bound by Calc_BindAcqDataFormat.
int InitCalculationManageParam(DsoSetup* setup, AutoCheckParam* calibration);
void Calc_BindAcqDataFormat(const std::int32_t* dataFormat);

int CalculateChVerticVoltDACOut(int ch);
int CalculateCh1VerticVoltDACOut();
int CalculateCh2VerticVoltDACOut();
int CalculateChZoomVoltDACOut(int ch);
int CalculateCh1ZoomVoltDACOut();
int CalculateCh2ZoomVoltDACOut();
int CalculateTrigVoltDACOut(int coupling, int level, int source);
int Calc_TrigVoltDACOut();
int Calc_TrigVoltDACOutForSwapTrig(int coupling, int level, int source);
int Calc_VideoTrigVoltDACOut();
int Calc_VideoTrigVoltDACOutForSwapTrig(int coupling, int level, int trigType, int source);
int CalculateTrigSensorDacOut();
int CalculateTrigVolt();
int CalculateTrigVoltForSwapTrig(int source, int level);
int CalculateTrigVoltDispArrow(int source, int microvolts);
std::int64_t Calc_Trigtime();
int CalculateTrigtimeDispArrow();
int GetFFTMCenterDB();
