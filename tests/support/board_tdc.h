// The simulated board's factory TDC tables in a test root, as a new
// instrument has them (scripts/root.d/35-tdc.sh makes the same files).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board/sim_acquisition.h"
#include "support/test_support.h"

namespace testsupport {

// The offsets for the 125 MHz clock (the set the firmware chooses from).
inline std::array<std::int32_t, 50> board_tdc_offsets() { return board::SimAcquisition::factory_tdc_offsets(8e-9); }

// The table files of every kind for both clocks, in the firmware's text layout.
inline void write_board_tdc_tables(const TempRoot& root)
{
    const char* const kinds[] = {"/tdc_edge", "/tdc_pulse", "/tdc_slope", "/tdc_overtime"};
    for (int clock = 0; clock < 2; ++clock) {
        const auto o = board::SimAcquisition::factory_tdc_offsets(clock == 1 ? 8e-9 : 10e-9);
        std::string text = "=================Start====================\n[tdc_offset--] xxxx(unit:ps)\n";
        for (int t = 0; t < 50; ++t)
            text += "[tdc_offset" + std::to_string(100 + t).substr(1) + "] " + std::to_string(o[static_cast<std::size_t>(t)]) + "\n";
        text += "================End=======================\n";
        for (const char* k : kinds) root.write_file(std::string(k) + (clock == 1 ? "125M" : ""), text);
    }
}

}  // namespace testsupport
