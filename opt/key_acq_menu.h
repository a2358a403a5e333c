// The acquire menu: the displayed acquisition type, the record-length option
// and the record-length rules the page drawing, the keys and the modes read
// (1 allowed, 0 not). The mode and averages options are the processing
// area's (key_proc_menu).
#pragma once

struct KeyEvent;

// Fills the acquire page's F1 and F5 slots.
void link_key_acq_menu(KeyEvent* table);

// The displayed acquisition type (0 real time, 1 equivalent time); 0 at start.
int get_acq_sps_type_disp();
void set_acq_sps_type_disp(int type);

// Averages id allowed at a record-length id: every one at 4K, up to 32 at
// 20K, up to 16 at 40K, none at the long records.
int check_avg_times_valid_bydepth(int depthId, int avgId);
// 20K: offered by no model.
int check_store_depth_20K_valid();
// 512K: not in average mode.
int check_store_depth_512K_valid();
// 1M: math off, not both channels shown, not XY, window time base not 15, not average.
int check_store_depth_1M_valid();
// 2M: as 1M with window time base not 16, and only where the model's record
// length maximum is above 4.
int check_store_depth_2M_valid();
// The 1M or 2M in force is still allowed by the traces, format and time base.
int Key_CheckStoreID_1M_Valid();
// A 1M or 2M no longer allowed falls back to 512K and every setting is applied again.
void Key_SyncStoreIDIs1M();
// 1 when F5 may change the record length now; a refusal shows its message.
int check_depth_change_valid();
// One step of the record length, stepping over the lengths not allowed now.
void change_store_depthid();

// F1: the displayed acquisition type; F5: the record length.
void DoKeyOption1InMenuAcq();
void DoKeyOption5InMenuAcq();
