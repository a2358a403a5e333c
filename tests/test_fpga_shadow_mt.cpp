// Several threads program the FPGA through the shadowed primitives: each
// read-modify-write of a shadow word and its device write is one step, so no
// thread's bits are lost, in the shadow or in the register.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "board/sim_fpga.h"
#include "init/dso.h"
#include "opt/fpga_event.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

TEST(FpgaShadow, ConcurrentSwitchWritesKeepEveryThreadsBits)
{
    testsupport::TempRoot root;
    ASSERT_NO_FATAL_FAILURE(testsupport::fpga_up());
    DsoSetup setup{};
    set_dso_address(&setup);
    constexpr int kReg = FPGA_WR_FRONT_END;
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            const auto bit = static_cast<std::uint16_t>(1U << t);
            for (int i = 0; i < 2000; ++i) {
                write_fpga_switch_param(kReg, 0, bit);
                write_fpga_switch_param(kReg, 1, bit);
                write_mask_param(kReg, bit, bit);
            }
        });
    for (std::thread& t : threads) t.join();
    constexpr std::uint16_t kAll = (1U << kThreads) - 1;
    EXPECT_EQ(Fpga_ShadowWord(kReg) & kAll, kAll) << "a thread's bit was lost in the shadow";
    EXPECT_EQ(board::sim_fpga().written(kReg) & kAll, kAll) << "the register holds an older word than the shadow";
    testsupport::fpga_down();
}

}  // namespace
