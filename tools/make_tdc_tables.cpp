// Writes the simulated board's factory TDC tables into a board root: every
// trigger kind for both sample clocks, through the firmware's own table
// writer, as the factory leaves a new instrument.
//   make_tdc_tables ROOT
#include <cstdio>

#include "board/board_root.h"
#include "board/sim_acquisition.h"
#include "opt/tdc.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    board::set_root(argv[1]);
    for (int clock = 0; clock < TDC_CLOCKS; ++clock) {
        TdcTable table{};
        table.offset = board::SimAcquisition::factory_tdc_offsets(clock == 1 ? 8e-9 : 10e-9);
        for (int kind = 0; kind < TDC_KINDS; ++kind)
            if (WriteTdcToFile(Tdc_FileName(kind, clock), &table) != 0) {
                std::fprintf(stderr, "make_tdc_tables: cannot write %s\n", Tdc_FileName(kind, clock));
                return 1;
            }
    }
    return 0;
}
