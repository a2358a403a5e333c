// The calibration record: what self-calibration measures on one instrument
// and the rest of the system needs to turn settings into DAC words and ADC
// codes into samples. Its bytes are the stored file's image, so the layout
// below is a file format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opt/module_table.h"

inline constexpr std::size_t AUTOCHECK_PARAM_SIZE = 8632;
inline constexpr int CHK_STORE_TYPES = 4;
inline constexpr int CHK_LANES = 8;
inline constexpr int CHK_LEVELS = 256;
inline constexpr int CHK_CHANNELS = 2;
inline constexpr int CHK_RANGES = 11;  // volts/div ids 0..10
inline constexpr int CHK_TRIG_ENTRIES = 4;

// Trigger-comparator entries.
inline constexpr int CHK_TRIG_CH1_HF = 0;  // DC, noise-reject and HF-reject coupling
inline constexpr int CHK_TRIG_CH2_HF = 1;
inline constexpr int CHK_TRIG_CH1_AC = 2;  // AC and LF-reject coupling
inline constexpr int CHK_TRIG_CH2_AC = 3;

inline constexpr const char* AUTOCHECK_FILE_DIR = "/param/sav/";
inline constexpr const char* AUTOCHECK_FILE_NAME = "chk7qm_091023";
inline constexpr const char* AUTOCHECK_TMP_FILE = "/autochk.tmp";
inline constexpr const char* AUTOCHECK_LINEAR_MARKER = "/linear_adc";

struct VertDacCal {
    std::int32_t zeroDac;  // offset-DAC word for 0 V at screen centre
    float posGain;         // position-to-DAC gain
};
struct TrigDacCal {
    std::int32_t centre;
    float scale;
};

using LaneRow = std::array<std::int8_t, CHK_LANES>;

struct AutoCheckParam {
    std::array<LaneRow, CHK_STORE_TYPES> laneOffset;
    std::array<std::array<LaneRow, CHK_LEVELS>, CHK_STORE_TYPES> adcLinear;
    std::int32_t invertVgaDac;
    std::int32_t runBaseDac;
    float spareFactor;
    std::array<std::array<VertDacCal, CHK_RANGES>, CHK_CHANNELS> vertDac;
    std::array<std::array<std::int32_t, CHK_RANGES>, CHK_CHANNELS> vgaGain;
    std::array<std::array<std::int32_t, CHK_RANGES>, CHK_CHANNELS> zoomFactor;
    std::array<TrigDacCal, CHK_TRIG_ENTRIES> trigDac;
    std::int32_t tail0;
    float tail1;
    std::int32_t tail2;
};
static_assert(sizeof(float) == 4);
static_assert(sizeof(VertDacCal) == 8 && sizeof(TrigDacCal) == 8);
static_assert(sizeof(AutoCheckParam) == AUTOCHECK_PARAM_SIZE);
static_assert(offsetof(AutoCheckParam, laneOffset) == 0);
static_assert(offsetof(AutoCheckParam, adcLinear) == 32);
static_assert(offsetof(AutoCheckParam, invertVgaDac) == 8224);
static_assert(offsetof(AutoCheckParam, runBaseDac) == 8228);
static_assert(offsetof(AutoCheckParam, spareFactor) == 8232);
static_assert(offsetof(AutoCheckParam, vertDac) == 8236);
static_assert(offsetof(AutoCheckParam, vgaGain) == 8412);
static_assert(offsetof(AutoCheckParam, zoomFactor) == 8500);
static_assert(offsetof(AutoCheckParam, trigDac) == 8588);
static_assert(offsetof(AutoCheckParam, tail0) == 8620);
static_assert(offsetof(AutoCheckParam, tail1) == 8624);
static_assert(offsetof(AutoCheckParam, tail2) == 8628);

// e_autochk: 13 slots in this order; slots 5 and 7-10 are the self-calibration
// steps (callers use them by name).
struct AutoCheckEvent {
    int (*empty0)() = nop;                                          // 0
    int (*init_autocheck_param)(AutoCheckParam* record) = nop;      // 1
    int (*SaveAutoCheckParam)(const AutoCheckParam* record) = nop;  // 2
    int (*RecallAutoCheckParam)(AutoCheckParam* record) = nop;      // 3
    int (*GetChannelDiffVolt)() = nop;                              // 4
    void (*AutoChkAdcModifyValue)() = nop;                          // 5
    int (*empty6)() = nop;                                          // 6
    void (*AutoChkVerticVoltZero)() = nop;                          // 7
    void (*AutoChkVerticVoltFactor)() = nop;                        // 8
    void (*AutoChkChannelZoomVolt)() = nop;                         // 9
    void (*AutoChkTrigVoltParam)() = nop;                           // 10
    int (*empty11)() = nop;                                         // 11
    int (*empty12)() = nop;                                         // 12
};
MODULE_SLOT_COUNT(AutoCheckEvent, 13);
MODULE_SLOT_AT(AutoCheckEvent, init_autocheck_param, 1);
MODULE_SLOT_AT(AutoCheckEvent, RecallAutoCheckParam, 3);
MODULE_SLOT_AT(AutoCheckEvent, AutoChkAdcModifyValue, 5);
MODULE_SLOT_AT(AutoCheckEvent, AutoChkVerticVoltZero, 7);
MODULE_SLOT_AT(AutoCheckEvent, AutoChkTrigVoltParam, 10);
MODULE_SLOT_AT(AutoCheckEvent, empty12, 12);

extern AutoCheckEvent e_autochk;

int link_autocheck_event(AutoCheckEvent* table);
AutoCheckEvent* get_autocheck_event_address();
// Builds the defaults and the gain differences, and points the module at the
// group record's calibration record.
int init_autocheck_event(AutoCheckEvent* table);

// Recall codes.
inline constexpr int AUTOCHECK_LOADED = 0;
inline constexpr int AUTOCHECK_MISSING = -1;
inline constexpr int AUTOCHECK_WRONG_SIZE = -2;

int init_autocheck_param(AutoCheckParam* record);
void RecallDefaultAutoCheckParam(AutoCheckParam* record);
// AUTOCHECK_LOADED, AUTOCHECK_MISSING or AUTOCHECK_WRONG_SIZE (defaults used).
int RecallAutoCheckParam(AutoCheckParam* record);
// 0 when the file was replaced; -1 when writing failed (the previous file is
// kept).
int SaveAutoCheckParam(const AutoCheckParam* record);
int GetChannelDiffVolt();

// The record inside the group record, and the factory defaults.
AutoCheckParam* get_autocheck_param_address();
const AutoCheckParam* AutoChk_GetDefaultParam();

// "/param/sav/chk7qm_091023".
const char* AutoChk_GetFilePath();

int SysChk_GetZoomFactor(int channel, int range);
int GetChAdModifyValue(int channel);
void SysChk_InitZoomVoltDValue();
int SysChk_GetZoomVoltDValue(int channel, int range);

// Readers for the DAC conversions: channel 0..1, range 0..10, entry 0..3;
// an index out of range stops the program.
std::int32_t AutoChk_GetZeroDac(int channel, int range);
float AutoChk_GetPosGain(int channel, int range);
std::int32_t AutoChk_GetVgaGain(int channel, int range);
std::int32_t AutoChk_GetDefaultVgaGain(int channel, int range);
TrigDacCal AutoChk_GetTrigDac(int entry);
std::int32_t AutoChk_GetInvertVgaDac();
std::int32_t AutoChk_GetRunBaseDac();
// Lane-offset row of a store type 0..3.
const LaneRow& AutoChk_GetLaneOffsetRow(int storeType);

// Start-up step of the calibration reference voltages; the calibration keeps
// no reference voltages, so it only records the step.
void InitChkBaseVolt();
