// The clock record: read from the board's clock in UTC, set through the date
// and hwclock stand-ins (the board's clocks move, the host's never), and the
// low-battery reset at start.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "board/host_programs.h"
#include "disp/measure_disp.h"
#include "opt/process.h"
#include "opt/sys_time.h"
#include "support/test_support.h"

namespace {

std::time_t utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

class Clock : public ::testing::Test {
protected:
    void SetUp() override
    {
        Init_SysTime();
        Process_ClearHistory();
    }
    // The board clock at a given time (the offset the date stand-in keeps).
    void board_clock_at(std::time_t when)
    {
        m_root.write_file("/sim/clock_offset", std::to_string(static_cast<long long>(when - std::time(nullptr))) + "\n");
    }
    static std::vector<std::vector<std::string>> commands()
    {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : Process_History()) out.push_back(r.argv);
        return out;
    }
    testsupport::TempRoot m_root;
};

TEST_F(Clock, ReadsTheBoardClockInUtc)
{
    board_clock_at(utc(2031, 7, 4, 12, 30, 15));
    const SysTimeParam* t = Get_SysTime();
    EXPECT_EQ(t->year.value, 2031);
    EXPECT_EQ(t->month.value, 7);
    EXPECT_EQ(t->day.value, 4);
    EXPECT_EQ(t->hour.value, 12);
    EXPECT_EQ(t->minute.value, 30);
    EXPECT_NEAR(t->second.value, 15, 2);
    // Bounds stay those of the table.
    EXPECT_EQ(t->year.max, 3000);
    EXPECT_EQ(t->day.max, 31);
    char text[48];
    Measure_FormatBoardDate(text, sizeof text);
    EXPECT_STREQ(text, "4-July-31 12:30");
}

TEST_F(Clock, SetsBoardClocksThroughDateAndHwclock)
{
    const std::time_t host_before = std::time(nullptr);
    {
        auto hold = SysTime_Hold();
        SysTimeParam* t = Get_StaticSysTime();
        t->year.value = 2031;
        t->month.value = 7;
        t->day.value = 4;
        t->hour.value = 12;
        t->minute.value = 30;
        t->second.value = 5;
    }
    EXPECT_EQ(SetRtcTime(), 0);
    const std::vector<std::vector<std::string>> expected = {{"date", "070412302031.05"}, {"hwclock", "-w"}};
    EXPECT_EQ(commands(), expected);
    EXPECT_LE(std::llabs(static_cast<long long>(board::board_time() - utc(2031, 7, 4, 12, 30, 5))), 2);
    EXPECT_EQ(board::rtc_offset(), board::clock_offset());
    // The host's clock did not jump to 2031.
    EXPECT_LT(std::llabs(static_cast<long long>(std::time(nullptr) - host_before)), 60);
}

TEST_F(Clock, ImpossibleDateGoesToDateUnchanged)
{
    board_clock_at(utc(2030, 1, 1, 0, 0, 0));
    {
        auto hold = SysTime_Hold();
        SysTimeParam* t = Get_StaticSysTime();
        t->year.value = 2031;
        t->month.value = 2;
        t->day.value = 31;
    }
    SetRtcTime();
    ASSERT_FALSE(commands().empty());
    EXPECT_EQ(commands()[0], (std::vector<std::string>{"date", "023100002031.00"}));
    // The date program refused it: the board clock is where it was.
    EXPECT_LE(std::llabs(static_cast<long long>(board::board_time() - utc(2030, 1, 1, 0, 0, 0))), 2);
}

TEST_F(Clock, ExhaustedBatteryAtStartResetsTo2009)
{
    board_clock_at(utc(2008, 1, 1, 0, 0, 0));
    InitRtcTime();
    EXPECT_EQ(CheckRtcLowPower(), 1);
    const SysTimeParam* t = Get_StaticSysTime();
    EXPECT_EQ(t->year.value, 2009);
    EXPECT_EQ(t->month.value, 1);
    EXPECT_EQ(t->day.value, 1);
    EXPECT_EQ(t->hour.value, 0);
    EXPECT_LE(std::llabs(static_cast<long long>(board::board_time() - utc(2009, 1, 1, 0, 0, 0))), 2);
    // A later good reading leaves the flag set for the whole run.
    board_clock_at(utc(2030, 1, 1, 0, 0, 0));
    InitRtcTime();
    EXPECT_EQ(CheckRtcLowPower(), 1);
    EXPECT_EQ(Get_StaticSysTime()->year.value, 2030);
}

}  // namespace
