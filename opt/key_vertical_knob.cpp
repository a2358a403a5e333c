#include "opt/key_vertical_knob.h"

#include "init/startup_trace.h"

void init_fft_volt_base_param()
{
    Startup_RecordLeast("init_fft_volt_base_param");
}
