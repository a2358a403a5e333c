#include "opt/math_fft.h"

#include "init/startup_trace.h"

void Init_MathFFT()
{
    Startup_RecordLeast("Init_MathFFT");
}
