// Stand-ins for the programs that would change the host if they ran for real:
// `date`, `hwclock`, `mount`, `umount`, `reboot`, `amixer`, and `backend_usb`,
// which reports the simulated USB printer. Their effect is kept in the board root
// ("sim/"), so a test or a run of the firmware never touches the host's clock,
// mounts or power.
//   sim/clock_offset  seconds the board's system clock is ahead of the host's
//   sim/rtc_offset    the same for the battery-buffered hardware clock
//   sim/mounts        one "device mount-point" line per mounted medium
//   sim/reboot        one line per reboot request
//   sim/mixer         one "control level" line per mixer control
//   sim/printer       the model name of the attached USB printer, whose
//                     device file is dev/usb/lp0 while it is attached
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "board/host.h"

namespace board {

// A stand-in's entry: argv as the firmware gave it (argv[0] the program name);
// standard output goes to out_fd through the device facade (-1: discarded).
// Returns the exit status.
using HostProgramMain = int (*)(std::span<const std::string> argv, int out_fd);

// The stand-in for a program name (a bare name or a path whose last component
// is the name); null when the program is not one of them.
HostProgramMain find_host_program(std::string_view name);

// The board's system clock (board_time, board/host.h) is host time plus the
// offset set through `date`.
std::int64_t clock_offset();
std::int64_t rtc_offset();

// The simulated mount table. Mount points are firmware paths.
bool sim_is_mounted(std::string_view mount_point);
void sim_mount(std::string_view device, std::string_view mount_point);
bool sim_unmount(std::string_view mount_point);  // false when it was not mounted

// The simulated USB printer: attaching one makes its device file (empty) and
// names its model for `backend_usb`; detaching removes both. False for a
// model name that is empty or longer than 40 characters.
bool sim_attach_printer(std::string_view model);
void sim_detach_printer();
std::string sim_printer_model();  // empty while none is attached

// Parses date's MMDDhhmm[[CC]YY][.ss] form against the current board time;
// false for a malformed or impossible date (31 February).
bool parse_date_argument(std::string_view text, std::time_t now, std::time_t& result);

}  // namespace board
