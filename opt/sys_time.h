// The instrument's clock: one date-and-time record that the information bar,
// the date/time window and the PC link read and edit. It is read from the
// board's system clock (UTC, no time zone) and written back with "date" and
// "hwclock -w", so only the board's clocks change, never the host's.
#pragma once

#include <mutex>

#include "opt/data_event.h"

struct SysTimeParam {
    DataItem year;
    DataItem month;
    DataItem day;
    DataItem hour;
    DataItem minute;
    DataItem second;
};

// Initial values and bounds: 2009-01-01 00:00:00, year up to 3000, day up to 31.
void Init_SysTime();
// The system time into the record.
void GetRtcTime();
// "date MMDDhhmmYYYY.ss" from the record, then "hwclock -w"; the status of the second.
int SetRtcTime();
// Start-up: a year of 2008 or earlier means the clock battery ran down; the
// clock is set back to the initial values and the low-power flag stays set.
void InitRtcTime();
int CheckRtcLowPower();
// Reads the clock, then returns the record / returns it as it is.
SysTimeParam* Get_SysTime();
SysTimeParam* Get_StaticSysTime();

// The record is shared by the key thread and the PC-link thread: hold this
// while reading or changing it.
std::unique_lock<std::recursive_mutex> SysTime_Hold();
