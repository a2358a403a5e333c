// The external-RAM ports are not read: the frame is read through the internal
// FIFO as far as the record's loop count goes, bounded by the pool buffer.
#include "opt/acq_large_store.h"

#include <algorithm>

#include "opt/mem_manage.h"
#include "opt/store_depth.h"
#include "opt/wave_acq_event.h"

void Acq_GetFifoDataInLargeStore_1000B(std::int16_t* ch1, std::int16_t* ch2)
{
    const int fdat = GetAcqFDAT();
    const int perLoop = (fdat >= 3 && fdat <= 5) ? 2 : ((fdat == 9 || fdat == 10) ? 8 : 4);
    const int count = std::min(Acq_GetUnscanFifoDataCnt(fdat, Store_GetAcqDepthLib() + ACQ_FIFO_EXTRA),
                               GetSingleMemSize() / perLoop);
    Acq_GetFifoData1000B(ch1, ch2, count, Acq_GetUnscanFifoVoidDataCnt(fdat, count), fdat);
}
