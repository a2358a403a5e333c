// The simulated board's peak-detect store: with the FIFO set to peak detect
// by the firmware's own sync, each pair of samples of a frame is the lowest
// and the highest conversion over its two sample periods, so a sine far above
// the sample rate fills its envelope and a 50 ns pulse is kept at 8 ms/div;
// the sample store of the same setup keeps neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_frontend.h"
#include "board/sim_trigger.h"
#include "init/dso.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/acq_board.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

constexpr int kSlowTimeBase = 20;  // 8 ms/div: 40 us a sample at 4K
constexpr int kSampleMode = 0, kPeakMode = 1;
constexpr unsigned kRegCh1Offset = 36;

class SimPeakDetect : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::sync_board_up(setup, true, false));
        SetIoCh1CoupleToDc();
        // One gain whatever the VGA word (0.1 V is 50 codes), 0 V at the centre code.
        board::FrontEndParams p = board::sim_frontend().params();
        p.vgaCurve = {{0, 500.0}};
        p.offsetZeroWord = {fpga.written(kRegCh1Offset), p.offsetZeroWord[1]};
        board::sim_frontend().set_params(p);
    }
    void TearDown() override { testsupport::sync_board_down(); }

    // One CH1 frame of the short store at the slow time base in `mode`, as
    // codes above centre in time order (the divided-clock layout of ports 0 and 2).
    std::vector<int> frame(int mode, const board::SignalSource& source)
    {
        fpga.set_signal(0, source);
        setup.acqMode.value = mode;
        setup.horizTb.value = kSlowTimeBase;
        setup.horizWinTb.value = kSlowTimeBase;
        Store_Init();
        CancelFpgaAutoTrig();
        trig.set_time(m_start);
        RunSyncAcqParam();
        EnableFpgaAutoTrig();
        const double div = static_cast<double>(GetTimeBaseVal(kSlowTimeBase, 0)) * 1e-12;
        m_start += 22.0 * div + trig.params().autoTimeoutSeconds;
        trig.set_time(m_start);
        int stored = 0;
        ReadFpgaStoreSign(&stored);
        EXPECT_NE(stored, 0) << "no frame stored";
        m_start += 1.0;
        const std::size_t loops = fpga.fifo_size(0);
        std::vector<std::uint16_t> p0(loops), p2(loops);
        fpga.read_block(0, p0.data(), loops);
        fpga.read_block(2, p2.data(), loops);
        std::vector<int> out;
        for (std::size_t k = 0; k < loops; ++k)
            for (int v : {p0[k] >> 8, p2[k] & 0xFF, p2[k] >> 8, p0[k] & 0xFF}) out.push_back(v - board::kAdcCentre);
        return out;
    }
    // The source's amplitude and offset as CH1 converts them, in codes.
    double amplitude_codes()
    {
        const board::ChannelSnapshot c = board::sim_frontend().snapshot(fpga, 0);
        return c.input.amplitude_v * c.codesPerVolt;
    }
    double offset_codes()
    {
        const board::ChannelSnapshot c = board::sim_frontend().snapshot(fpga, 0);
        return (c.input.offset_v + c.offsetVolts) * c.codesPerVolt;
    }

    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    board::SimTrigger& trig = board::sim_trigger();
    DsoSetup setup{};
    double m_start = 1.0;
};

TEST_F(SimPeakDetect, PeakDetectProgramsThePeakStore)
{
    frame(kPeakMode, board::SimFpga::default_signal(1));
    EXPECT_EQ((fpga.written(0) >> 8) & 3, 2) << "the sync did not set the FIFO to peak detect";
}

TEST_F(SimPeakDetect, SineFarAboveTheSampleRateFillsItsEnvelope)
{
    // 25 kHz: a whole number of periods in every sample period.
    const board::SignalSource sine{.shape = board::SignalShape::sine, .frequency_hz = 25000.0, .amplitude_v = 0.1};
    const std::vector<int> s = frame(kPeakMode, sine);
    const double peak = amplitude_codes(), mid = offset_codes();
    ASSERT_GT(peak, 20.0);
    ASSERT_GE(s.size(), 4000u);
    int full = 0;
    for (std::size_t j = 0; j + 1 < s.size(); j += 2) {
        EXPECT_LE(s[j], s[j + 1]) << "pair " << j / 2 << " is not lowest then highest";
        if (std::abs(s[j] - (mid - peak)) <= 2.0 && std::abs(s[j + 1] - (mid + peak)) <= 2.0) ++full;
    }
    EXPECT_GE(full, static_cast<int>(s.size() / 2) - 2) << "pairs spanning -" << peak << ".." << peak;

    // The sample store sees the same phase at every sample: a flat line.
    const std::vector<int> plain = frame(kSampleMode, sine);
    const auto [lo, hi] = std::minmax_element(plain.begin(), plain.end());
    EXPECT_LT(*hi - *lo, peak / 2) << "the sample store is expected to alias the sine to a line";
}

TEST_F(SimPeakDetect, FiftyNanosecondPulseIsKeptAtASlowTimeBase)
{
    // 50 Hz, 50 ns high: 8 pulses in the record of 20 x 8 ms.
    const board::SignalSource pulse{.shape = board::SignalShape::pulse, .frequency_hz = 50.0, .amplitude_v = 0.1,
                                    .offset_v = 0.0, .duty = 50e-9 * 50.0};
    const std::vector<int> s = frame(kPeakMode, pulse);
    const double high = amplitude_codes(), rest = offset_codes();
    ASSERT_GT(high, 20.0);
    ASSERT_GE(s.size(), 4000u);
    int pulses = 0;
    for (std::size_t j = 0; j + 1 < s.size(); j += 2) {
        EXPECT_NEAR(s[j], rest, 2) << "pair " << j / 2 << ": the low stays at the rest level";
        if (s[j + 1] > rest + high / 2) {
            EXPECT_NEAR(s[j + 1], rest + high, 2) << "pair " << j / 2;
            ++pulses;
        } else {
            EXPECT_NEAR(s[j + 1], rest, 2) << "pair " << j / 2;
        }
    }
    EXPECT_GE(pulses, 7);
    EXPECT_LE(pulses, 9);

    const std::vector<int> plain = frame(kSampleMode, pulse);
    EXPECT_LT(*std::max_element(plain.begin(), plain.end()), rest + high / 2) << "a 40 us sample period catching 50 ns";
}

}  // namespace
