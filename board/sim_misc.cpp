#include "board/sim_misc.h"

#include <linux/rtc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "board/devices.h"
#include "board/host_programs.h"
#include "board/sim_log.h"

namespace board {
namespace {

constexpr unsigned long kBuzzerRequest = 0x6200;
constexpr unsigned long kSpiTransfer = 0x7301;
constexpr unsigned long kUartOpen = 0x6B14;
constexpr unsigned long kUartClose = 0x6B15;
constexpr unsigned long kGpioOff = 0x6900;
constexpr unsigned long kGpioOn = 0x6901;
constexpr const char* kRtcOffsetFile = "/sim/rtc_offset";

// The record the firmware passes with the SPI transfer request.
struct SpiRecord {
    // Borrowed from the caller and read only during the request; the log gets its own copy.
    const std::uint8_t* data;
    std::uint32_t len;
};

void log(const char* device, const char* op, unsigned long request = 0, std::int64_t value = 0,
         std::vector<std::uint8_t> bytes = {})
{
    sim_log_add({device, op, request, value, std::move(bytes)});
}

// A device that logs its open and close and serves a fixed set of requests.
class LoggedDevice : public SimDevice {
public:
    explicit LoggedDevice(const char* path) : m_path(path) { log(m_path, "open"); }
    ~LoggedDevice() override { log(m_path, "close"); }

protected:
    // Only the pointer is kept, so the path must outlive the device; the classes below pass
    // constants.
    const char* m_path;
};

class BuzzerDevice : public LoggedDevice {
public:
    BuzzerDevice() : LoggedDevice(kSimBuzzerPath) {}
    int ioctl(unsigned long request, std::uintptr_t arg) override
    {
        // Logged before the number is checked, so refused requests show up in the log as well.
        log(m_path, "ioctl", request, static_cast<std::int64_t>(arg));
        if (request == kBuzzerRequest) return 0;
        errno = ENOTTY;
        return -1;
    }
};

class SpiDevice : public LoggedDevice {
public:
    SpiDevice() : LoggedDevice(kSimSpiPath) {}
    ssize_t write(const void* buf, std::size_t len) override
    {
        const auto* b = static_cast<const std::uint8_t*>(buf);
        // The bytes are copied into the entry, so the caller may reuse its buffer at once. The
        // whole length is always accepted; there are no short writes.
        log(m_path, "write", 0, static_cast<std::int64_t>(len), {b, b + len});
        return static_cast<ssize_t>(len);
    }
    int ioctl(unsigned long request, std::uintptr_t arg) override
    {
        if (request != kSpiTransfer) {
            log(m_path, "ioctl", request, static_cast<std::int64_t>(arg));
            errno = ENOTTY;
            return -1;
        }
        const auto* record = reinterpret_cast<const SpiRecord*>(arg);
        // A null data pointer is accepted only with length 0, which logs an entry without bytes.
        // The two EFAULT cases leave no log entry.
        if (record == nullptr || (record->len > 0 && record->data == nullptr)) {
            errno = EFAULT;
            return -1;
        }
        // The value logged for a transfer is its length, unlike the refused requests above, which
        // log the raw argument.
        log(m_path, "ioctl", request, record->len, {record->data, record->data + record->len});
        return 0;
    }
};

class UartDevice : public LoggedDevice {
public:
    UartDevice() : LoggedDevice(kSimUartPath) {}
    int ioctl(unsigned long request, std::uintptr_t arg) override
    {
        log(m_path, "ioctl", request, static_cast<std::int64_t>(arg));
        if (request == kUartOpen || request == kUartClose) return 0;
        errno = ENOTTY;
        return -1;
    }
};

class GpioDevice : public LoggedDevice {
public:
    GpioDevice() : LoggedDevice(kSimGpioPath) {}
    int ioctl(unsigned long request, std::uintptr_t arg) override
    {
        log(m_path, "ioctl", request, static_cast<std::int64_t>(arg));
        if (request == kGpioOn || request == kGpioOff) return 0;
        errno = ENOTTY;
        return -1;
    }
};

// Fields count as in struct tm: years from 1900, months from 0. The month range is checked before
// it indexes kDays. For 29 February 2100 tm_year is 200, the year divides by 100 but not by 400,
// so days is 28 and the date is refused; 29 February 2000 passes. Weekday, day of the year and the
// daylight flag are not looked at.
bool valid_time(const rtc_time& t)
{
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.tm_year < 70 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_hour < 0 || t.tm_hour > 23 ||
        t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 59)
        return false;
    const int year = t.tm_year + 1900;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = (t.tm_mon == 1 && !leap) ? 28 : kDays[t.tm_mon];
    return t.tm_mday <= days;
}

class RtcDevice : public LoggedDevice {
public:
    RtcDevice() : LoggedDevice(kSimRtcPath) {}
    int ioctl(unsigned long request, std::uintptr_t arg) override
    {
        auto* t = reinterpret_cast<rtc_time*>(arg);
        if (request != RTC_RD_TIME && request != RTC_SET_TIME) {
            log(m_path, "ioctl", request, static_cast<std::int64_t>(arg));
            errno = ENOTTY;
            return -1;
        }
        if (t == nullptr) {
            errno = EFAULT;
            return -1;
        }
        if (request == RTC_RD_TIME) {
            // The offset is fetched anew for each read, so a change made through the shared file
            // shows at the next one.
            std::time_t now = std::time(nullptr) + static_cast<std::time_t>(rtc_offset());
            std::tm tm{};
            gmtime_r(&now, &tm);
            *t = rtc_time{tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon, tm.tm_year, tm.tm_wday,
                          tm.tm_yday, 0};
            log(m_path, "read-time", request, static_cast<std::int64_t>(now));
            return 0;
        }
        if (!valid_time(*t)) {
            log(m_path, "set-time-refused", request);
            errno = EINVAL;
            return -1;
        }
        std::tm tm{};
        tm.tm_sec = t->tm_sec;
        tm.tm_min = t->tm_min;
        tm.tm_hour = t->tm_hour;
        tm.tm_mday = t->tm_mday;
        tm.tm_mon = t->tm_mon;
        tm.tm_year = t->tm_year;
        // timegm reads the fields as UTC, matching gmtime_r in the read path; mktime would shift
        // the clock by the host's time zone.
        const std::time_t target = timegm(&tm);
        // With the host at 1000000 and a requested time of 1003600 the offset is 3600; ten seconds
        // later a read gives 1000010 + 3600 = 1003610, so the clock runs on from the time set.
        const std::int64_t offset = static_cast<std::int64_t>(target) - static_cast<std::int64_t>(std::time(nullptr));
        // Logged before the offset is stored, so this entry is there even when the write fails and
        // the caller gets EIO.
        log(m_path, "set-time", request, static_cast<std::int64_t>(target));
        return write_offset(offset) ? 0 : (errno = EIO, -1);
    }

private:
    // Replaced in one step, so the hwclock stand-in never reads half a file.
    // Through the names under the root: a link there is replaced, never
    // followed onto the host.
    static bool write_offset(std::int64_t offset)
    {
        return replace_text(kRtcOffsetFile, std::to_string(offset) + "\n");
    }
};

template <typename Device>
void install(const char* path)
{
    // The factory ignores its argument and builds a new object per call, so each one brings its
    // own "open" and "close" entries.
    register_device(path, [](int) { return std::make_unique<Device>(); });
}

}  // namespace

void sim_misc_install()
{
    install<BuzzerDevice>(kSimBuzzerPath);
    install<SpiDevice>(kSimSpiPath);
    install<UartDevice>(kSimUartPath);
    install<GpioDevice>(kSimGpioPath);
    install<RtcDevice>(kSimRtcPath);
}

void sim_misc_uninstall()
{
    // The list must match the paths in sim_misc_install; a device added there has to be added here
    // too.
    for (const char* p : {kSimBuzzerPath, kSimSpiPath, kSimUartPath, kSimGpioPath, kSimRtcPath}) unregister_device(p);
}

}  // namespace board
