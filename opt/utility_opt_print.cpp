/*
 * Prints the captured screen by piping the picture through two filter programs into the printer
 * device. kernel_print_screen drives a job through a PrintManager: prepare looks for the printer
 * and chooses a model row, then print takes the capture, limits the settings and calls the row's
 * print function. The active row, the ready flag and the filter environment are shared by these
 * functions without a lock. The prepare step has to succeed first, because dso_print refuses to
 * work until the ready flag is set.
 */
#include "opt/utility_opt_print.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/device_event.h"
#include "opt/file_opt.h"
#include "opt/kernel_pause_disp.h"
#include "opt/module_table.h"
#include "opt/process.h"
#include "opt/utility_opt_capture.h"

namespace {

std::array<PrinterItem, PRINTER_MODELS> all_printer{};
// Indexes all_printer directly, so it must stay within 0 to PRINTER_MODELS - 1; init_dso_print
// stores a checked row or 0.
int id_active_printer = 0;
int print_well_inited = 0;
// The filters' environment ("PPD"): handed to the filter programs, never set
// in the firmware's own environment, which other threads read.
std::vector<std::string> m_printEnv;

constexpr int kJobNumber = 10;
constexpr std::size_t kDescBytes = 64 * 1024;

void show_msg(int id) { get_show_unwavearea_lcd_event_address()->msg.createMsgShowArea(id, 1); }

void fill_printers()
{
    static constexpr std::array<const char*, PRINTER_MODELS> kNames{"HP LaserJet 1022", "HP LaserJet 1020",
                                                                    "HP LaserJet 1010"};
    for (std::size_t i = 0; i < all_printer.size(); ++i) {
        all_printer[i] = PrinterItem{{}, 0, hplarserjet_print};
        std::snprintf(all_printer[i].name.data(), all_printer[i].name.size(), "%s", kNames[i]);
    }
}

}  // namespace

void print_man_init(PrintManager* print_man)
{
    if (print_man == nullptr) Dso_FatalStop("print_man!=((void *)0)", "opt/utility_opt.c", __LINE__, __func__);
    print_man->prepare = init_dso_print;
    print_man->print = dso_print;
}

void set_env_var(const char* name, const char* value)
{
    if (name == nullptr) Dso_FatalStop("env_str", __FILE__, __LINE__, __func__);
    if (value == nullptr) Dso_FatalStop("env_val_str", __FILE__, __LINE__, __func__);
    const std::string key = std::string(name) + "=";
    // The key includes the "=", so setting "PPD" does not drop an entry whose name merely starts
    // with those letters.
    std::erase_if(m_printEnv, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    m_printEnv.push_back(key + value);
}

// An unset name and a name set to an empty value both come back as an empty string.
std::string get_env_var(const char* name)
{
    const std::string key = std::string(name) + "=";
    for (const auto& e : m_printEnv)
        if (e.rfind(key, 0) == 0) return e.substr(key.size());
    return {};
}

// For example 137 (signal 9) gives -7, while 1 and 128 both give -8.
int check_shell_op_result(int status)
{
    if (status == -1) return -6;
    // The runner reports a program ended by signal n as 128 + n.
    if (status > 128) return -7;
    if (status != 0) return -8;
    return 0;
}

// Presence is tested by opening the device for reading and writing, so a device that exists but
// cannot be opened also counts as no printer.
int Search_Uprinter()
{
    int fd = board::open(PRINTER_DEVICE, O_RDWR);
    if (fd < 0) return 0;
    ::close(fd);
    return 1;
}

int get_cur_printer_desc()
{
    if (all_printer[0].name[0] == '\0') fill_printers();
    if (Process_Run({"backend_usb"}, {.path = PRINTER_DESC_FILE}) != 0) {
        DeleteFile(PRINTER_DESC_FILE);
        return -1;
    }
    std::string text;
    if (std::FILE* f = board::fopen(PRINTER_DESC_FILE, "rb")) {
        std::vector<char> buf(kDescBytes);
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
        std::fclose(f);
        text.assign(buf.data(), n);
    }
    DeleteFile(PRINTER_DESC_FILE);
    // The first row whose name occurs anywhere in the backend's text wins, so the order of kNames
    // decides when several match.
    for (int row = 0; row < PRINTER_MODELS; ++row)
        if (text.find(all_printer[static_cast<std::size_t>(row)].name.data()) != std::string::npos) return row;
    return -1;
}

int init_dso_print()
{
    fill_printers();
    if (Search_Uprinter() == 0) {
        print_well_inited = 0;
        return -1;
    }
    const int row = get_cur_printer_desc();
    if (row < 0 || row >= PRINTER_MODELS) {
        // An unknown model still prints, with the first row and no description.
        set_env_var("PPD", "");
        id_active_printer = 0;
    } else {
        set_env_var("PPD", PRINTER_PPD_FILE);
        id_active_printer = row;
    }
    if (all_printer[static_cast<std::size_t>(id_active_printer)].busy != 0) {
        print_well_inited = 0;
        return -2;
    }
    print_well_inited = 1;
    return 0;
}

int get_active_printer_status() { return all_printer[static_cast<std::size_t>(id_active_printer)].busy; }
int get_active_printer_id() { return id_active_printer; }
const PrinterItem& get_printer_item(int row)
{
    DSO_CHECK(row >= 0 && row < PRINTER_MODELS);
    return all_printer[static_cast<std::size_t>(row)];
}

int do_print(int kind, const char* file, PrintSettings* settings)
{
    return all_printer[static_cast<std::size_t>(id_active_printer)].print(kind, file, settings);
}

// Ignores the kind and the file name: the picture is always CAPTURE_BMP_FILE. The settings must
// not be null; dso_print passes the address of its own copy.
int hplarserjet_print(int, const char*, PrintSettings* settings)
{
    PrinterItem& printer = all_printer[static_cast<std::size_t>(id_active_printer)];
    printer.busy = 1;
    const std::string copies = std::to_string(settings->copies);
    // Mode 1 at 100 percent gives "ppi=0x0 landscape scaling=100"; mode 0 leaves out the first
    // word.
    const std::string options = std::string(settings->mode == 1 ? "ppi=0x0 " : "") + "landscape scaling=" +
                                std::to_string(settings->scaling);
    const std::string job = std::to_string(kJobNumber);
    // The arguments follow the CUPS filter order: job, user, title, copies, options, file. The
    // second filter gets no file and so reads the first one's output from the pipe; cat passes the
    // result on to the device.
    const std::vector<std::vector<std::string>> stages = {
        {PRINTER_RASTER_FILTER, job, "", "", copies, options, CAPTURE_BMP_FILE},
        {PRINTER_DRIVER_FILTER, job, "", "", copies, options},
        {"cat"},
    };
    std::vector<int> statuses;
    Process_RunPipe(stages, {.path = PRINTER_DEVICE, .env = m_printEnv, .stage_status = &statuses});
    printer.busy = 0;
    // Every filter must have done its part: a missing or failing filter leaves
    // the printer with nothing, whatever the last stage says.
    int result = statuses.empty() ? -6 : 0;
    // Keeps the first failure in pipe order, since a later stage often fails only because an
    // earlier one did.
    for (int status : statuses)
        if (result == 0) result = check_shell_op_result(status);
    return result;
}

int dso_print(int kind, const char* file, PrintSettings* settings)
{
    if (print_well_inited == 0) return -1;
    if (kind > 0) return -3;
    // Removes the previous picture, so that an old capture cannot be printed in place of this one.
    DeleteFile(CAPTURE_BMP_FILE);
    if (prepare_wave_pic(0) == 0) return -5;
    show_msg(MSG_PRINTING);
    DoPauseModeWaveDisp();
    // The limits apply to a copy, so the caller's settings stay as they were. Null means one copy
    // at 100 percent in mode 0; 5 copies become 3 and -1 becomes 1.
    PrintSettings limited = settings != nullptr ? *settings : PrintSettings{1, 100, 0};
    if (limited.copies > 3) limited.copies = 3;
    if (limited.copies < 0) limited.copies = 1;
    if (limited.mode != 0 && limited.mode != 1) limited.mode = 0;
    return do_print(kind, file, &limited);
}

int kernel_print_screen(int copies, int mode, int scaling)
{
    PrintManager manager{};
    print_man_init(&manager);
    // Leaves before acquisition is paused, so this path has nothing to resume.
    if (manager.prepare() < 0) return -1;
    PrintSettings settings{copies, scaling, mode};
    PauseSysAcq();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    const int result = manager.print(0, nullptr, &settings);
    // Runs whatever the print result was; a return placed between the pause and this line would
    // leave acquisition stopped.
    ContinueSysAcq();
    return result < 0 ? -2 : 0;
}
