/*
 * Keeps one date-and-time record in step with the board's clock. Start-up fills in defaults and
 * bounds, then overwrites the values with the system time; a year that is too early brings the
 * defaults back and writes them to the clock. One lock covers the record, and it is released
 * before outside commands run.
 */
#include "opt/sys_time.h"

#include <cstdio>
#include <ctime>

#include "board/host.h"
#include "opt/process.h"

namespace {

SysTimeParam sys_time{};
int m_iRtcLowPowerFlg = 0;
// Recursive, so a caller already holding it can still call GetRtcTime or SetRtcTime.
std::recursive_mutex m_sysTimeLock;

constexpr int kLowPowerYear = 2008;

void put(DataItem& item, int value, int max, int min) { item = DataItem{value, max, min}; }

}  // namespace

std::unique_lock<std::recursive_mutex> SysTime_Hold() { return std::unique_lock(m_sysTimeLock); }

void Init_SysTime()
{
    auto hold = SysTime_Hold();
    put(sys_time.year, 2009, 3000, 2009);
    put(sys_time.month, 1, 12, 1);
    put(sys_time.day, 1, 31, 1);
    put(sys_time.hour, 0, 23, 0);
    put(sys_time.minute, 0, 59, 0);
    put(sys_time.second, 0, 59, 0);
}

void GetRtcTime()
{
    const std::time_t now = board::board_time();
    std::tm t{};
    gmtime_r(&now, &t);
    auto hold = SysTime_Hold();
    sys_time.second.value = t.tm_sec;
    sys_time.minute.value = t.tm_min;
    sys_time.hour.value = t.tm_hour;
    sys_time.month.value = t.tm_mon + 1;
    // Stored without applying the 2009 minimum, which is what lets InitRtcTime see a year of 2008
    // or less.
    sys_time.year.value = t.tm_year + 1900;
    sys_time.day.value = t.tm_mday;
}

int SetRtcTime()
{
    char text[64];
    {
        auto hold = SysTime_Hold();
        // The initial values give "010100002009.00".
        std::snprintf(text, sizeof text, "%.2d%.2d%.2d%.2d%.4d.%.2d", sys_time.month.value, sys_time.day.value,
                      sys_time.hour.value, sys_time.minute.value, sys_time.year.value, sys_time.second.value);
    }
    Process_Run({"date", text});
    return Process_Run({"hwclock", "-w"});
}

void InitRtcTime()
{
    Init_SysTime();
    GetRtcTime();
    bool low;
    {
        auto hold = SysTime_Hold();
        low = sys_time.year.value <= kLowPowerYear;
    }
    if (!low) return;
    m_iRtcLowPowerFlg = 1;
    Init_SysTime();
    SetRtcTime();
}

int CheckRtcLowPower() { return m_iRtcLowPowerFlg; }

SysTimeParam* Get_SysTime()
{
    GetRtcTime();
    return &sys_time;
}

SysTimeParam* Get_StaticSysTime() { return &sys_time; }
