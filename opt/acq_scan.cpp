// Roll-mode readout into the channel buffers used as a ring. The least body:
// nothing is read, the buffers keep what they hold.
#include "opt/module_table.h"
#include "opt/wave_acq_event.h"

void Acq_DoAcqScan(ChsWave* chs)
{
    if (chs == nullptr) Dso_FatalStop("pChsData != ((void *)0)", __FILE__, __LINE__, __func__);
}
