// The acquire menu: the displayed acquisition type and the record-length
// rules the page drawing and the keys read (1 allowed, 0 not).
#pragma once

// The displayed acquisition type (0 real time, 1 equivalent time); 0 at start.
int get_acq_sps_type_disp();
void set_acq_sps_type_disp(int type);

// Averages id allowed at a record-length id: every one at 4K, up to 32 at
// 20K, up to 16 at 40K, none at the long records.
int check_avg_times_valid_bydepth(int depthId, int avgId);
// 512K: not in average mode.
int check_store_depth_512K_valid();
// 1M: math off, not both channels shown, not XY, window time base not 15, not average.
int check_store_depth_1M_valid();
// 2M: as 1M with window time base not 16, and only where the model's record
// length maximum is above 4.
int check_store_depth_2M_valid();
