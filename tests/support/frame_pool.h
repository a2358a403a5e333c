// The factory setup in a test's own record with a frame pool of its own
// buffer length, at the pool count of the shortest record, for tests of the
// processing steps without the acquisition. Call through
// ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include "init/dso.h"
#include "opt/mem_manage.h"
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

}  // namespace testsupport
