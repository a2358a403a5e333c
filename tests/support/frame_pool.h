// The factory setup in a test's own record with a frame pool of its own
// buffer length, at the pool count of the shortest record, for tests of the
// processing steps without the acquisition. Call through
// ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/data_event.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"

namespace testsupport {

inline void frame_pool_up(DsoSetup& setup, int bufferLength)
{
    set_dso_address(&setup);
    RecallDefaultSetup_1();
    Store_Init();
    ASSERT_EQ(InitMem(bufferLength), 0);
}

// The same over dso_group's setup with the events the waveform record calls
// linked: the factory record `points` long, the wave cable up and CH1's held
// frame in `held` (zeroed to the buffer length) from sample `start`.
inline void record_frame_pool_up(int points, int bufferLength, std::vector<std::int16_t>& held, int start)
{
    set_dso_address(&dso_group.setup);
    link_data_event(&e_data);
    link_memory_manage(&e_mem);
    link_mult_frames_ram_manage(&e_multram);
    RecallDefaultSetup_1();
    Store_Init();
    ASSERT_EQ(Store_GetStoreDepthLib(), points);
    ASSERT_EQ(InitMem(bufferLength), 0);
    WaveCable& cable = *get_wave_cable_address();
    init_wave_cable(&cable);
    held.assign(static_cast<std::size_t>(bufferLength), 0);
    cable.heldChs.ch[CHS_CH1] = {held.data(), start};
}

}  // namespace testsupport
