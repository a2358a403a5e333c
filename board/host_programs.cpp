#include "board/host_programs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "board/board_root.h"
#include "board/devices.h"

namespace board {
namespace {

// One lock for the state files: the runner may be called from several threads.
std::mutex m_state_lock;

// These are firmware paths, resolved under the board root by the state helpers, not paths on the
// host.
constexpr std::string_view kClockOffsetFile = "/sim/clock_offset";
constexpr std::string_view kRtcOffsetFile = "/sim/rtc_offset";
constexpr std::string_view kMountsFile = "/sim/mounts";
constexpr std::string_view kRebootFile = "/sim/reboot";
constexpr std::string_view kMixerFile = "/sim/mixer";
constexpr std::string_view kPrinterFile = "/sim/printer";
// A regular file here is what marks a printer as attached; sim_printer_model reports none without
// it, even if the model file is still there.
constexpr std::string_view kPrinterDevice = "/dev/usb/lp0";

// Loops because one write may take only part of the text, and retries when a signal interrupts it.
// A negative descriptor discards the text; another write failure drops the rest, and the caller is
// not told.
void write_out(int fd, std::string_view text)
{
    while (fd >= 0 && !text.empty()) {
        ssize_t n = dev_write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The message is built whole and written with one call, so messages from stages running on
// different threads do not mix within a line. It goes to the error stream, so it never ends up in
// output captured through out_fd.
void complain(std::string_view program, std::string_view text)
{
    std::string line = std::string(program) + ": " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// An offset beyond a few centuries is no clock setting (and would overflow
// every time computed from it): it reads as none.
constexpr std::int64_t kOffsetLimit = std::int64_t{400} * 366 * 24 * 3600;

// Falls back to 0, meaning the clock equals host time, when the file cannot be read, does not
// start with a number, or holds a value outside the limit. The caller must hold m_state_lock.
std::int64_t read_offset_locked(std::string_view file)
{
    // A regular file of its own name only, read without waiting: a pipe or a
    // link in its place reads as no offset instead of holding up every clock
    // read or reading some other file.
    const std::optional<std::string> text = read_state(file, 64);
    if (!text) return 0;
    std::istringstream in(*text);
    std::int64_t value = 0;
    if (!(in >> value)) return 0;
    return value < -kOffsetLimit || value > kOffsetLimit ? 0 : value;
}

// State files are replaced in one step, so no reader ever sees half of one;
// through the names under the root, so a link there is replaced, never
// followed onto the host.
void replace_file(std::string_view file, const std::string& content)
{
    // The folder may not exist yet in a new board root. The error code keeps a failure here from
    // throwing.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path(file)).parent_path(), ec);
    replace_text(file, content);
}

void write_offset_locked(std::string_view file, std::int64_t value)
{
    replace_file(file, std::to_string(value) + "\n");
}

// Formats in UTC, using gmtime_r because several threads may format at once. strftime returns 0
// when the result does not fit the buffer, which gives an empty string rather than a cut one.
std::string format_time(std::time_t t, const char* format)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[256];
    std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

// The digit check comes first because from_chars would accept a leading minus: "07" gives 7, while
// "-1", "+1" and empty text are refused. A number too large for int also fails.
bool parse_digits(std::string_view text, int& value)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}

// The month must already be 1 to 12, as it indexes the table. February has 29 days in 2024 and
// 2000, but 28 in 2100, which divides by 100 and not by 400.
int days_in_month(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The ranges are checked here because timegm would quietly carry an impossible date over, turning
// 31 February into a day in March. The month check must precede days_in_month. On failure the
// result is left untouched.
bool make_time(int year, int month, int day, int hour, int minute, int second, std::time_t& result)
{
    if (year < 1970 || year > 9999 || month < 1 || month > 12) return false;
    if (day < 1 || day > days_in_month(year, month)) return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    result = timegm(&tm);
    return true;
}

// "YYYY-MM-DD hh:mm[:ss]" or "hh:mm[:ss]" (today), the forms of "date -s".
bool parse_set_string(std::string_view text, std::time_t now, std::time_t& result)
{
    std::tm today{};
    gmtime_r(&now, &today);
    // Today's date is the default, which a text with only a time keeps.
    int year = today.tm_year + 1900, month = today.tm_mon + 1, day = today.tm_mday;
    std::string_view clock = text;
    // A blank separates date and time, so "2024-02-29 07:05" splits into ten and five characters.
    // A date without a time has no blank, is taken as the clock part and fails its length check.
    if (auto blank = text.find(' '); blank != std::string_view::npos) {
        std::string_view date = text.substr(0, blank);
        clock = text.substr(blank + 1);
        if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
        if (!parse_digits(date.substr(0, 4), year) || !parse_digits(date.substr(5, 2), month) ||
            !parse_digits(date.substr(8, 2), day))
            return false;
    }
    int hour = 0, minute = 0, second = 0;
    // The length is settled before the fixed positions are read, so the indexing and substr calls
    // below stay inside the text.
    if (clock.size() != 5 && clock.size() != 8) return false;
    if (clock[2] != ':' || (clock.size() == 8 && clock[5] != ':')) return false;
    if (!parse_digits(clock.substr(0, 2), hour) || !parse_digits(clock.substr(3, 2), minute)) return false;
    if (clock.size() == 8 && !parse_digits(clock.substr(6, 2), second)) return false;
    return make_time(year, month, day, hour, minute, second, result);
}

// Stores the distance from host time, not the time itself. With the host at 1000 and a target of
// 4600 the file holds 3600, and ten seconds later board_time gives 4610. It takes the lock, so the
// caller must not hold it.
void set_clock_offset(std::time_t target)
{
    std::lock_guard lock(m_state_lock);
    write_offset_locked(kClockOffsetFile, static_cast<std::int64_t>(target) - std::time(nullptr));
}

// Arguments take effect from left to right, so a clock already set stays set if a later argument
// is refused. The time is printed once, after the loop, so a format may come before or after the
// setting.
int date_main(std::span<const std::string> argv, int out_fd)
{
    std::time_t now = board_time();
    std::string format = "%a %b %e %H:%M:%S UTC %Y";
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        std::time_t target = 0;
        if (arg == "-u" || arg == "--utc") continue;  // the board's clock is UTC already
        if (arg == "-s" || arg == "--set") {
            if (i + 1 >= argv.size() || !parse_set_string(argv[i + 1], now, target)) {
                complain("date", "invalid date '" + (i + 1 < argv.size() ? argv[i + 1] : std::string()) + "'");
                return 1;
            }
            set_clock_offset(target);
            // The printed time, and a later time-only setting in the same call, start from the new
            // clock.
            now = target;
            ++i;
        } else if (!arg.empty() && arg[0] == '+') {
            format = arg.substr(1);
        } else if (!arg.empty() && arg[0] != '-') {
            if (!parse_date_argument(arg, now, target)) {
                complain("date", "invalid date '" + arg + "'");
                return 1;
            }
            set_clock_offset(target);
            now = target;
        } else {
            complain("date", "unrecognized option '" + arg + "'");
            return 1;
        }
    }
    write_out(out_fd, format_time(now, format.c_str()) + "\n");
    return 0;
}

// The options only choose an action, the last one winning, and nothing is touched until all of
// them have been accepted.
int hwclock_main(std::span<const std::string> argv, int out_fd)
{
    enum class Action { show, to_system, to_hardware } action = Action::show;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg == "-r" || arg == "--show") {
            action = Action::show;
        } else if (arg == "-s" || arg == "--hctosys") {
            action = Action::to_system;
        } else if (arg == "-w" || arg == "--systohc") {
            action = Action::to_hardware;
        } else if (arg == "-u" || arg == "--utc" || arg == "-l" || arg == "--localtime") {
            // the simulated hardware clock keeps UTC whatever it is told
        } else if (arg == "-f" && i + 1 < argv.size()) {
            ++i;  // device name: there is only one clock
        } else {
            complain("hwclock", "unrecognized option '" + arg + "'");
            return 1;
        }
    }
    // Held across the read and the write, so a clock set by another thread cannot fall between
    // them.
    std::lock_guard lock(m_state_lock);
    switch (action) {
    case Action::to_system:
        // Both offsets count from the same host time, so copying the offset copies the clock: a
        // hardware offset of 120 puts the system clock 120 seconds ahead of the host too.
        write_offset_locked(kClockOffsetFile, read_offset_locked(kRtcOffsetFile));
        break;
    case Action::to_hardware:
        write_offset_locked(kRtcOffsetFile, read_offset_locked(kClockOffsetFile));
        break;
    case Action::show: {
        // Reads the file directly, since rtc_offset would try to take the lock already held here.
        std::time_t t = std::time(nullptr) + read_offset_locked(kRtcOffsetFile);
        write_out(out_fd, format_time(t, "%a %b %e %H:%M:%S %Y  0.000000 seconds") + "\n");
        break;
    }
    }
    return 0;
}

// One line of the mount table, with both names as the caller gave them; the mount point is
// normalised only when compared.
struct MountLine {
    std::string device;
    std::string mount_point;
};

// Reads pairs of blank-separated words in file order; an unreadable file counts as an empty table.
std::vector<MountLine> read_mounts_locked()
{
    std::vector<MountLine> mounts;
    const std::optional<std::string> text = read_state(kMountsFile, 1 << 16);
    if (!text) return mounts;
    std::istringstream in(*text);
    std::string device, mount_point;
    while (in >> device >> mount_point) mounts.push_back({device, mount_point});
    return mounts;
}

void write_mounts_locked(const std::vector<MountLine>& mounts)
{
    std::string text;
    for (const auto& m : mounts) text += m.device + ' ' + m.mount_point + '\n';
    replace_file(kMountsFile, text);
}

// Mount points compare as normalised firmware paths ("/mnt/udisk/" is "/mnt/udisk").
bool same_place(std::string_view a, std::string_view b)
{
    return path(a) == path(b);
}

// Tries each operand even after one has failed, so the others are still unmounted while the exit
// status becomes 1. sim_unmount takes the lock for each operand.
int umount_main(std::span<const std::string> argv, int)
{
    int status = 0;
    bool any = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg == "-f" || arg == "-l" || arg == "-r") continue;
        any = true;
        if (!sim_unmount(arg)) {
            complain("umount", "can't unmount " + arg + ": Invalid argument");
            status = 1;
        }
    }
    if (!any) {
        complain("umount", "missing operand");
        return 1;
    }
    return status;
}

int reboot_main(std::span<const std::string>, int)
{
    // Must come before the lock, because board_time takes the same mutex.
    std::time_t when = board_time();
    std::lock_guard lock(m_state_lock);
    // Appending keeps the lines of earlier requests, so the file counts them.
    const int fd = open_own_state(kRebootFile, O_WRONLY | O_APPEND);
    const std::string line = std::to_string(when) + "\n";
    const bool written = fd >= 0 && write_all(fd, std::as_bytes(std::span(line.data(), line.size())));
    if (fd >= 0) ::close(fd);
    if (!written) complain("reboot", "cannot note the reboot");
    return 0;
}

int mount_main(std::span<const std::string> argv, int)
{
    std::vector<std::string> operands;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        // The value after -t or -o is skipped with its option; otherwise it would be counted as an
        // operand.
        if ((argv[i] == "-t" || argv[i] == "-o") && i + 1 < argv.size()) ++i;
        else if (!argv[i].empty() && argv[i][0] == '-') continue;
        else operands.push_back(argv[i]);
    }
    if (operands.size() != 2) {
        complain("mount", "a device and a mount point are needed");
        return 1;
    }
    std::error_code ec;
    // The mount point must exist as a folder under the board root. Beyond this check, mounting
    // only adds a line to the table.
    if (!std::filesystem::is_directory(path(operands[1]), ec)) {
        complain("mount", "mounting " + operands[0] + " on " + operands[1] + " failed: No such file or directory");
        return 1;
    }
    sim_mount(operands[0], operands[1]);
    return 0;
}

// "amixer set Master 70%": the level is kept in sim/mixer, one "control
// value" line per control, instead of reaching the host's sound card.
int amixer_main(std::span<const std::string> argv, int out_fd)
{
    // Steps over leading options, where -c and -D also take a value: for "amixer -c 0 set Master
    // 70%" the index stops at 3, on "set".
    std::size_t i = 1;
    while (i < argv.size() && !argv[i].empty() && argv[i][0] == '-') i += (argv[i] == "-c" || argv[i] == "-D") ? 2 : 1;
    if (i + 1 >= argv.size()) {
        complain("amixer", "a command and a control are needed");
        return 1;
    }
    const std::string& command = argv[i];
    const std::string& control = argv[i + 1];
    // Covers reading, changing and replacing the file, so two settings made at once cannot lose
    // one another.
    std::lock_guard lock(m_state_lock);
    std::vector<std::pair<std::string, std::string>> levels;
    {
        std::istringstream in(read_state(kMixerFile, 1 << 16).value_or(std::string()));
        std::string name, value;
        while (in >> name >> value) levels.emplace_back(name, value);
    }
    auto it = std::find_if(levels.begin(), levels.end(), [&](const auto& l) { return l.first == control; });
    if (command == "get" || command == "sget") {
        // A control that was never set reports 100%. Levels are kept as the text given, not as
        // numbers.
        write_out(out_fd, "Simple mixer control '" + control + "'\n  Playback: " +
                              (it == levels.end() ? std::string("100%") : it->second) + "\n");
        return 0;
    }
    if ((command != "set" && command != "sset") || i + 2 >= argv.size()) {
        complain("amixer", "unknown command " + command);
        return 1;
    }
    if (it == levels.end()) levels.emplace_back(control, argv[i + 2]);
    else it->second = argv[i + 2];
    std::string text;
    for (const auto& [name, value] : levels) text += name + ' ' + value + '\n';
    replace_file(kMixerFile, text);
    return 0;
}

// The USB backend's device list: one line per attached printer, in the
// "class uri make-and-model info device-id" form of the CUPS usb backend.
int backend_usb_main(std::span<const std::string>, int out_fd)
{
    const std::string model = sim_printer_model();
    // No printer is not an error: the list is empty and the status is 0.
    if (model.empty()) return 0;
    std::string uri_model;
    for (char c : model) uri_model += c == ' ' ? std::string("%20") : std::string(1, c);
    write_out(out_fd, "direct usb://HP/" + uri_model.substr(uri_model.find("%20") + 3) +
                          "?serial=00SIM0001 \"" + model + "\" \"" + model + " USB\" \"MFG:Hewlett-Packard;MDL:" +
                          model + ";CLS:PRINTER;\" \"\"\n");
    return 0;
}

}  // namespace

// Only the last path component counts, so "/sbin/reboot" finds the same function as "reboot". In a
// pipeline the function runs on a worker thread, which is why the state files need their lock.
HostProgramMain find_host_program(std::string_view name)
{
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    if (name == "date") return date_main;
    if (name == "hwclock") return hwclock_main;
    if (name == "umount") return umount_main;
    if (name == "reboot") return reboot_main;
    if (name == "mount") return mount_main;
    if (name == "amixer") return amixer_main;
    if (name == "backend_usb") return backend_usb_main;
    return nullptr;
}

std::time_t board_time()
{
    return std::time(nullptr) + static_cast<std::time_t>(clock_offset());
}

std::int64_t clock_offset()
{
    std::lock_guard lock(m_state_lock);
    return read_offset_locked(kClockOffsetFile);
}

std::int64_t rtc_offset()
{
    std::lock_guard lock(m_state_lock);
    return read_offset_locked(kRtcOffsetFile);
}

bool sim_is_mounted(std::string_view mount_point)
{
    std::lock_guard lock(m_state_lock);
    for (const auto& m : read_mounts_locked())
        if (same_place(m.mount_point, mount_point)) return true;
    return false;
}

// A mount point already in the table keeps its first entry, and the new device is not recorded.
void sim_mount(std::string_view device, std::string_view mount_point)
{
    std::lock_guard lock(m_state_lock);
    auto mounts = read_mounts_locked();
    for (const auto& m : mounts)
        if (same_place(m.mount_point, mount_point)) return;
    mounts.push_back({std::string(device), std::string(mount_point)});
    write_mounts_locked(mounts);
}

// The target may be a mount point, compared after normalising, or a device, compared exactly. Only
// the first match is removed, and returning at once avoids using the iterator that erase has
// invalidated.
bool sim_unmount(std::string_view target)
{
    std::lock_guard lock(m_state_lock);
    auto mounts = read_mounts_locked();
    for (auto it = mounts.begin(); it != mounts.end(); ++it) {
        if (same_place(it->mount_point, target) || it->device == target) {
            mounts.erase(it);
            write_mounts_locked(mounts);
            return true;
        }
    }
    return false;
}

bool sim_attach_printer(std::string_view model)
{
    // A line break is refused because sim_printer_model reads back only the first line.
    if (model.empty() || model.size() > 40 || model.find('\n') != std::string_view::npos) return false;
    std::lock_guard lock(m_state_lock);
    // The name is written before the device file appears, and detaching removes the device first,
    // so a device file seen from outside already has its model.
    replace_file(kPrinterFile, std::string(model) + "\n");
    const int device = open_own_state(kPrinterDevice, O_WRONLY | O_APPEND);
    if (device >= 0) ::close(device);
    return true;
}

void sim_detach_printer()
{
    std::lock_guard lock(m_state_lock);
    // The names themselves: a link there goes, not what it leads to.
    unlink_entry(kPrinterDevice);
    unlink_entry(kPrinterFile);
}

std::string sim_printer_model()
{
    std::lock_guard lock(m_state_lock);
    struct ::stat st{};
    // Looks at the entry itself without following a link, so only a regular file counts as the
    // printer.
    if (!stat_path(kPrinterDevice, st, false) || !S_ISREG(st.st_mode)) return {};
    std::istringstream in(read_state(kPrinterFile, 1 << 16).value_or(std::string()));
    std::string line;
    std::getline(in, line);
    return line;
}

// For "123123592024.30" the seconds are cut off first, leaving twelve digits: 31 December 2024,
// 23:59, with 30 seconds. With eight digits the year comes from the given time.
bool parse_date_argument(std::string_view text, std::time_t now, std::time_t& result)
{
    std::tm today{};
    gmtime_r(&now, &today);
    int second = 0;
    if (auto dot = text.find('.'); dot != std::string_view::npos) {
        if (text.size() - dot != 3 || !parse_digits(text.substr(dot + 1), second)) return false;
        text = text.substr(0, dot);
    }
    int month = 0, day = 0, hour = 0, minute = 0, year = today.tm_year + 1900;
    // Must precede the substr calls, which throw when they start beyond the end of the text.
    if (text.size() != 8 && text.size() != 10 && text.size() != 12) return false;
    if (!parse_digits(text.substr(0, 2), month) || !parse_digits(text.substr(2, 2), day) ||
        !parse_digits(text.substr(4, 2), hour) || !parse_digits(text.substr(6, 2), minute))
        return false;
    if (text.size() == 10) {
        int yy = 0;
        if (!parse_digits(text.substr(8, 2), yy)) return false;
        // Two digits below 69 fall in the 2000s: 68 gives 2068 and 70 gives 1970. 69 gives 1969,
        // which make_time refuses as before 1970.
        year = yy < 69 ? 2000 + yy : 1900 + yy;
    } else if (text.size() == 12) {
        if (!parse_digits(text.substr(8, 4), year)) return false;
    }
    return make_time(year, month, day, hour, minute, second, result);
}

}  // namespace board
