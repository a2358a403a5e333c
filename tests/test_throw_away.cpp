// The throw-away after a setting change, on a firmware started once in this
// process: while no trigger came the frequency counter gates on a short
// window until the frames of the new setting arrive.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/sim_fpga.h"
#include "opt/fpga_event.h"
#include "opt/kernel_flags.h"
#include "opt/key_disp_mode.h"
#include "support/started_firmware.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new testsupport::StartedFirmware());

// The gate words written, as 32-bit counts, in order.
std::vector<std::uint32_t> gates_written()
{
    std::vector<std::uint32_t> out;
    std::uint32_t low = 0;
    for (const auto& w : board::sim_fpga().write_log()) {
        if (w.reg == FPGA_WR_FREQ_GATE_LOW) low = w.value;
        if (w.reg == FPGA_WR_FREQ_GATE_LOW + 1) out.push_back(low | (std::uint32_t{w.value} << 16));
    }
    return out;
}

TEST(ThrowAway, AnUntriggeredFrameGatesTheCounterShortThenTheThrowAwayGatesOnIdZero)
{
    ASSERT_EQ(testsupport::StartedFirmware::s_exit, 0);
    struct Case {
        const char* name;
        bool triggered;
        int gateBefore;
        std::vector<std::uint32_t> gates;
    };
    const Case cases[] = {
        {"not triggered", false, 0, {FPGA_FREQ_GATE_BASE >> 8, FPGA_FREQ_GATE_BASE}},
        {"triggered", true, 0, {FPGA_FREQ_GATE_BASE}},
        // A gate left by an earlier step (the automatic setup's) ends as id 0 too.
        {"triggered, other gate before", true, 5, {FPGA_FREQ_GATE_BASE}},
    };
    for (const Case& c : cases) {
        SetFpgaTrigFreqCntTimer(c.gateBefore);
        c.triggered ? SetCurrAcqTrigFlag() : ClrCurrAcqTrigFlag();
        board::sim_fpga().clear_write_log();
        DelayThrowAwayWave();
        EXPECT_EQ(gates_written(), c.gates) << c.name;
        EXPECT_EQ(Fpga_GetTrigFreqCntTimer(), 0) << c.name;
    }
}

}  // namespace
