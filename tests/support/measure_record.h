// A zeroed setup record with both channels shown at 1 V/div and the window
// time base at 2 us/div, measurement initialised on it. Header only, no test
// framework: the measurement benchmark uses it too.
#pragma once

#include <cstring>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/measure_wave.h"

namespace testsupport {

inline void measure_record_up()
{
    std::memset(&dso_group.setup, 0, sizeof dso_group.setup);
    set_dso_address(&dso_group.setup);
    init_dso_group(&dso_group);
    Init_MeasureWave();
    for (int ch = 0; ch < 2; ++ch) {
        dso_group.setup.ch[ch].disp.value = 1;
        dso_group.setup.ch[ch].vb.value = 8;
    }
    dso_group.setup.horizWinTb.value = 9;
}

}  // namespace testsupport
