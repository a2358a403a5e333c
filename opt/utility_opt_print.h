// Printing the screen on a USB laser printer ("/dev/usb/lp0"): the screen
// capture goes through the raster filter and the printer driver into the
// device; the attached model is told by the USB backend, and the key thread
// watches the printer come and go.
#pragma once

#include <array>
#include <string>

inline constexpr const char* PRINTER_DEVICE = "/dev/usb/lp0";
inline constexpr const char* PRINTER_PPD_FILE = "/etc/printer/laserjet.ppd";
inline constexpr const char* PRINTER_DESC_FILE = "/tmp/printer_desc_file.tmp";
// Where the board keeps its print filters (CUPS's filter folder).
inline constexpr const char* PRINTER_RASTER_FILTER = "/usr/lib/cups/filter/imagetoraster";
inline constexpr const char* PRINTER_DRIVER_FILTER = "/usr/lib/cups/filter/rastertohp";

struct PrintSettings {
    int copies;
    int scaling;  // percent
    int mode;     // 0 plain, 1 with "ppi=0x0"
};

using PrintOperation = int (*)(int kind, const char* file, PrintSettings* settings);

struct PrinterItem {
    std::array<char, 20> name;
    int busy;
    PrintOperation print;
};
inline constexpr int PRINTER_MODELS = 3;

struct PrintManager {
    int (*prepare)();
    int (*print)(int kind, const char* file, PrintSettings* settings);
};

void print_man_init(PrintManager* print_man);
// 0 ready, -1 no printer, -2 the printer is busy.
int init_dso_print();
// 0 printed; -1 not prepared, -3 not the screen, -5 capture failed, -6 the job
// could not run, -7 a filter was killed, -8 a filter failed (also: missing).
int dso_print(int kind, const char* file, PrintSettings* settings);
int do_print(int kind, const char* file, PrintSettings* settings);
int hplarserjet_print(int kind, const char* file, PrintSettings* settings);
int Search_Uprinter();
// The row of the model the USB backend names, -1 when none.
int get_cur_printer_desc();
int get_active_printer_status();
int get_active_printer_id();
const PrinterItem& get_printer_item(int row);
// An environment entry for the print filters (replaces an earlier one).
void set_env_var(const char* name, const char* value);
std::string get_env_var(const char* name);
// The shell-status meaning: -6 not run, -7 ended by a signal, -8 failed, else 0.
int check_shell_op_result(int status);

// Prints the screen with acquisition paused: 0 done, -1 no printer (or busy),
// -2 the capture or the filters failed.
int kernel_print_screen(int copies, int mode, int scaling);
