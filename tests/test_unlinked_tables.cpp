// Module tables reached before their link: the process ends with a failure
// status (no wait on the console, which would hang a restart). Nothing in this
// program links them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>

#include "opt/calculation_dac_volt.h"
#include "opt/horiz_position.h"
#include "opt/io_event.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_zoom_mov_operate.h"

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

namespace {

struct Accessor {
    const char* table;
    std::function<void()> reach;
};
void PrintTo(const Accessor& a, std::ostream* out)
{
    *out << a.table;
}

class UnlinkedTable : public ::testing::TestWithParam<Accessor> {};

TEST_P(UnlinkedTable, StopsTheProcessWithAFailureStatus)
{
    EXPECT_EXIT(GetParam().reach(), ::testing::ExitedWithCode(EXIT_FAILURE), "linked");
}

INSTANTIATE_TEST_SUITE_P(
    Tables, UnlinkedTable,
    ::testing::Values(Accessor{"horizontal", [] { get_horiz_position_event_address(); }},
                      Accessor{"frontend", [] { get_io_event_address(); }},
                      Accessor{"display", [] { get_disp_wave_event_address(); }},
                      Accessor{"acquisition", [] { get_acq_wave_event_address(); }},
                      Accessor{"calculation", [] { get_calculation_manage_address(); }},
                      Accessor{"ytVertical", [] { get_yt_vertic_event_address(); }},
                      Accessor{"fftVertical", [] { get_fft_vertic_event_address(); }}),
    [](const auto& info) { return std::string(info.param.table); });

}  // namespace
