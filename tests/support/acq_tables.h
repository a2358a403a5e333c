// The acquisition road's operation tables linked (IO, calculation, acquisition,
// synchronisation, software processing with its horizontal, interpolation,
// averaging and filter sub-tables, memory, frame stacks) over the factory
// setup in `setup`. Header only, no test framework: the acquisition benchmark
// uses it too.
#pragma once

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/autocheck_param.h"
#include "opt/calculation_dac_volt.h"
#include "opt/horiz_position.h"
#include "opt/io_event.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/save_recall.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_soft_event.h"

namespace testsupport {

inline void acq_tables_up(DsoSetup& setup)
{
    link_io_event(&e_io);
    link_calculation_manage(&e_calculate);
    link_acq_wave_event(&e_acq);
    link_sync_event(&e_sync);
    link_memory_manage(&e_mem);
    link_mult_frames_ram_manage(&e_multram);
    link_wave_soft_event(&e_wav_soft);
    init_dso_group(&dso_group);
    set_dso_address(&setup);
    RecallDefaultSetup_1();
    RecallDefaultAutoCheckParam(get_autocheck_param_address());
    InitWaveSoftEvent();
}

}  // namespace testsupport
