// The pool and frame-stack tables reached before their link: the process ends
// with a failure status (no wait on the console, which would hang a restart).
// Nothing in this program links them.
#include <gtest/gtest.h>

#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"

TEST(UnlinkedTables, PoolTableStopsTheProcess)
{
    EXPECT_EXIT(get_memory_manage_address(), ::testing::ExitedWithCode(1), "p_mem");
}

TEST(UnlinkedTables, FrameStackTableStopsTheProcess)
{
    EXPECT_EXIT(get_mult_frames_ram_manage_address(), ::testing::ExitedWithCode(1), "p_multram");
}

TEST(UnlinkedTables, APoolWithNoBuffersYieldsNull)
{
    // Before the first init every request is refused at once.
    EXPECT_EQ(RequestBuffFromMem(), nullptr);
    EXPECT_EQ(GetSingleMemSize(), 0);
    int16_t x = 0;
    EXPECT_EQ(ReturnBufToMem(&x), -2);
}
