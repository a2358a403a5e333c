/*
 * Starts and stops the simulated board as a whole and claims the board root for one process. A
 * start installs the devices one after another, gathers the reason of a part that fails and
 * carries on with the rest. The EEPROM is installed before the sample RAM is sized, because the
 * size is read from its contents. The control server starts last, when the devices its requests
 * work on are in place.
 */
#include "board/sim_board.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "board/board.h"
#include "board/board_root.h"
#include "board/sim_acquisition.h"
#include "board/sim_control.h"
#include "board/sim_fpga.h"
#include "board/sim_i2c.h"
#include "board/sim_lcd.h"
#include "board/sim_media.h"
#include "board/sim_misc.h"
#include "board/sim_trigger.h"
#include "board/sim_usb.h"

namespace board {

bool sim_board_start(std::string* error, bool control)
{
    std::string reasons;
    auto fail = [&reasons](const std::string& why) {
        if (!reasons.empty()) reasons += "; ";
        reasons += why;
    };
    sim_fpga_install();
    sim_acquisition_install();  // the analogue front end, trigger and acquisition behind the registers
    if (!sim_lcd_install()) fail("frame buffer file " + sim_lcd_file() + " cannot be made");
    std::string usb_error;
    if (!sim_usb_install(&usb_error)) fail(usb_error);
    if (!sim_i2c_install()) fail("EEPROM file " + sim_eeprom_file() + " cannot be made");
    // The sample RAM fitted is the one production wrote into the EEPROM.
    sim_acquisition().set_external_ram_loops(sim_external_ram_loops(sim_eeprom_contents()));
    sim_misc_install();
    sim_media_install();
    sim_control_stop();  // a server of an earlier root would serve the wrong board
    if (control && !sim_control_start()) fail("control socket " + sim_control_socket_path() + " cannot be served");
    // Written on success too, as an empty string, so an earlier message does not linger.
    if (error) *error = reasons;
    return reasons.empty();
}

void sim_board_stop()
{
    // Stopped first: its thread has ended before the devices its requests touch are taken away.
    sim_control_stop();
    sim_misc_uninstall();
    sim_i2c_uninstall();
    sim_usb_uninstall();
    sim_lcd_uninstall();
    unregister_device("/dev/dso-fpga");
}

bool board_claim_root(std::string* error)
{
    static int held = -1;  // kept open for the life of the process
    if (held >= 0) return true;
    std::error_code ec;
    std::filesystem::create_directories(path("/sim"), ec);
    const std::string file = path("/sim/root.lock");
    const int fd = open_own_state("/sim/root.lock", O_RDWR);
    if (fd < 0) {
        if (error) *error = "cannot open " + file + ": " + std::strerror(errno);
        return false;
    }
    // LOCK_NB makes a second process fail at once instead of waiting. The lock goes with the open
    // descriptor, so the system frees it when the process ends, even though the lock file stays
    // behind.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = errno == EWOULDBLOCK ? "another firmware runs on the board root " + root()
                                          : "cannot lock " + file + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    held = fd;
    return true;
}

bool board_start(std::string* error)
{
    return sim_board_start(error, true);
}

void board_stop()
{
    sim_board_stop();
}

}  // namespace board
