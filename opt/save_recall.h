// Setup files and the save/recall table, the factory defaults and the model
// limits. A setup file is the raw 4476-byte image of the live setup record,
// nothing before or after it; any other size is not a setup file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "init/dso.h"
#include "opt/module_table.h"

// ---- names and places ----
inline constexpr const char* SAVE_PARAM_DIR = "/param";
inline constexpr const char* SAVE_SAV_DIR = "/param/sav/";
inline constexpr const char* SAVE_WAVE_SAV_DIR = "/param/sav/wave_sav";
inline constexpr const char* SAVE_RUN_SETUP_FILE = "/param/sav/run7qm_100302";
inline constexpr const char* SAVE_SYS_SETUP_PREFIX = "/param/sav/set7qm_100302.";
inline constexpr const char* SAVE_PREVIOUS_SETUP_FILE = "/param/sav/pre_100302";
// A setup is written to this name beside its target, then renamed over it.
inline constexpr const char* SAVE_SETUP_TMP_SUFFIX = ".tmp";
inline constexpr int SAVE_SYS_SETUP_MAX = 100;  // numbered setups 0..100

// Results of the save operations.
inline constexpr int SAVE_OK = 0;
inline constexpr int SAVE_ERR_TMP = -1;   // the temporary file could not be written whole
inline constexpr int SAVE_ERR_MOVE = -2;  // the move into place failed (the old file stays)
inline constexpr int SAVE_ERR_ARG = -3;   // no such setup number / no path

// Results of the recall operations.
inline constexpr int RECALL_FROM_FILE = 1;  // the image was taken from the file
inline constexpr int RECALL_DEFAULTS = 0;   // the factory defaults took its place

// ---- the module table: six {save, recall} pairs in this order ----
struct SaveRecallEvent {
    int (*saveDefault)() = nop;          // 0: nothing to save
    int (*recallDefault)() = nop;        //    RecallDefaultSetup_1
    int (*savePrevious)() = nop;         // 1: SavePreviousSetup
    int (*recallPrevious)() = nop;       //    RecallPreviousSetup
    int (*savePrevious2)() = nop;        // 2: SavePreviousSetup
    int (*recallPrevious2)() = nop;      //    RecallPreviousSetup
    int (*saveProbeCheck)() = nop;       // 3: SavePreviousProbeCheckSetup
    int (*recallProbeCheck)() = nop;     //    RecallPreviousProbeCheckSetup
    int (*saveRunParam)() = nop;         // 4: SaveRunParamSetup
    int (*recallRunParam)() = nop;       //    RecallRunParamSetup
    int (*saveSys)(int number) = nop;    // 5: SaveSysSetup
    int (*recallSys)(int number) = nop;  //    RecallSysSetup
};
inline constexpr std::size_t SAVE_RECALL_SLOTS = 12;
MODULE_SLOT_COUNT(SaveRecallEvent, SAVE_RECALL_SLOTS);
MODULE_SLOT_AT(SaveRecallEvent, recallDefault, 1);
MODULE_SLOT_AT(SaveRecallEvent, saveRunParam, 8);
MODULE_SLOT_AT(SaveRecallEvent, recallRunParam, 9);
MODULE_SLOT_AT(SaveRecallEvent, saveSys, 10);
MODULE_SLOT_AT(SaveRecallEvent, recallSys, 11);

extern SaveRecallEvent e_save_recall;

// Remembers the table and the setup record, fills the pairs, and creates
// "/param", "/param/sav" and "/param/sav/wave_sav" when missing.
int link_save_recall_event(SaveRecallEvent* table);
// The linked table; an unlinked table is a fatal fault (non-zero exit).
SaveRecallEvent* get_save_recall_event_address();

// ---- setup files ----
// Writes the live image to a temporary file, moves it onto path and syncs.
// SAVE_OK, or a SAVE_ERR_* code (reported on the console); a failed save
// leaves any earlier file at path as it was.
int SaveDsoToFile(const char* path);
// The temporary name a save of `path` writes first (in the same folder).
std::string Save_TempFileFor(std::string_view path);
// Loads path into the live record when it holds exactly one image
// (RECALL_FROM_FILE), else the factory defaults (RECALL_DEFAULTS). Either way
// the record keeps the instrument's counts, model, versions and serial number.
int ReadFileToDso(const char* path);

int Nop();
int SavePreviousSetup();
int RecallPreviousSetup();
int SavePreviousProbeCheckSetup();
int RecallPreviousProbeCheckSetup();
int SaveRunParamSetup();
int RecallRunParamSetup();
int SaveSysSetup(int number);    // SAVE_ERR_ARG outside 0..100
int RecallSysSetup(int number);  // -1 (nothing done) outside 0..100
// Factory defaults, then the start and update counters at 0.
int RecallDefaultSetup();
void StopAutoPlay();

// ---- factory defaults and model limits ----
enum ModelTypeNum : int32_t {
    MODEL_TYPE_KVX1589R = 0,
    MODEL_TYPE_KVX2691R = 1,
    MODEL_TYPE_KVX9367R = 2,
    MODEL_TYPE_KVX4813R = 3,
    MODEL_TYPE_KVX5924R = 4,
    MODEL_TYPE_KVX8256R = 5,
    MODEL_TYPE_KVX2718R = 6,
};

// Hardware-version items the limits read.
inline constexpr int HW_ITEM_BUF = 7;  // "[buf]"
inline constexpr int HW_ITEM_SD = 8;   // "[sd]"
inline constexpr int HW_ITEM_VEI = 9;  // "[vei]"

// Where the brand text is read from.
inline constexpr const char* LOGOTYPE_DIS_FILE = "/logotype.dis";

// Writes the factory defaults over the live record, then applies the limits.
int RecallDefaultSetup_1();
// The factory defaults with the model and hardware limits, written into `d`
// (not the live record); the ranges a recalled image is bounded to.
void Save_WriteFactorySetup(DsoSetup* d);
// Bounds every item of an image taken in from outside (a setup file, the PC)
// to its range; `factory` is the record Save_WriteFactorySetup gives.
void Save_BoundTakenSetup(DsoSetup* taken, const DsoSetup& factory);
// The same against this instrument's factory setup.
void Save_BoundSetupImage(DsoSetup* taken);
// The model class from the model code; stored for Get_KvxTypeNum.
int Code_KvxType();
// The stored model class; 0 while it was never computed.
int Get_KvxTypeNum();
int MachineFunctionLimit();
// Whether the model offers records past 4K and alternate triggering: limits
// every recalled or written setup keeps.
bool Save_ModelHasLongRecords();
bool Save_ModelHasSwapTrig();
int LimitTimeBase();
void MachineFunctionLimitByBrandType();
int CheckMachineHasSD();
void AdjustCursorYMinMax();

// Tests: forget the computed class (as at power-on).
void SaveRecall_ResetModelClass();
