// The simulated board under a benchmark: a fresh board root under /tmp, the
// FPGA opened and linked, the board's acquisition installed with its clock in
// the bench's hand; all undone and the root removed at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "board/board_root.h"
#include "board/devices.h"
#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"
#include "opt/fpga_event.h"

namespace testsupport {

struct BenchBoard {
    BenchBoard()
    {
        char tmpl[] = "/tmp/dso-bench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made != nullptr ? made : "";
        board::set_root(dir);
        board::sim_fpga_reset();
        board::sim_fpga_install();
        board::sim_acquisition_install();
        board::sim_trigger().use_manual_time(true);
        open_fpga_device();
        e_fpga.shadow.fill(0);
        link_fpga_event(&e_fpga);
    }
    ~BenchBoard()
    {
        board::sim_trigger().set_next(nullptr);
        close_fpga_device();
        board::unregister_device("/dev/dso-fpga");
        board::sim_fpga_reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    BenchBoard(const BenchBoard&) = delete;
    BenchBoard& operator=(const BenchBoard&) = delete;

    std::string dir;
};

}  // namespace testsupport
