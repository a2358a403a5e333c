// Roll readout: the ring reset from the record length and the menu, the
// readers' placement of each port byte in the ring with its wrap, and the
// simulated board's continuous stream at the divided sample rate read back
// through the readers as one unbroken ramp of time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"
#include "init/dso.h"
#include "opt/calculation_dac_volt.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/kernel_wiring.h"
#include "opt/key_disp_mode.h"
#include "opt/mem_manage.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/acq_tables.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

class AcqRollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::fpga_up());
        testsupport::acq_tables_up(setup);
        InitAcqWaveEvent();
        Store_Init();
        Init_MemoryManage();
        ch1.assign(static_cast<std::size_t>(GetSingleMemSize()), 0x5555);
        ch2.assign(static_cast<std::size_t>(GetSingleMemSize()), 0x5555);
        chs.ch[CHS_CH1].samples = ch1.data();
        chs.ch[CHS_CH2].samples = ch2.data();
    }
    void TearDown() override { testsupport::fpga_down(); }

    // Words of every port: word i of port p holds codes that name it.
    static std::uint8_t code_of(int port, int word, int high)
    {
        return static_cast<std::uint8_t>((word * 8 + port * 2 + high + 40) & 0xFF);
    }
    void fill(int loops) { testsupport::fill_fifo_ports(fpga, loops, code_of); }

    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    DsoSetup setup{};
    std::vector<std::int16_t> ch1, ch2;
    ChsWave chs{};
};

// The ring keeps a margin at each end of the record: a tenth with the menu,
// a fiftieth without; the lead is a division of acquired points.
TEST_F(AcqRollTest, RingResetFollowsRecordLengthAndMenu)
{
    struct Case {
        int depth, menu;
        int start, length, perDiv;
    };
    const Case cases[] = {
        {0, 1, 400, 3200, 200}, {0, 0, 80, 3840, 200}, {2, 1, 4000, 32000, 2000}, {3, 0, 8000, 384000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " menu " << c.menu);
        setup.acqStoreDepth.value = c.depth;
        setup.dispMenu.value = c.menu;
        Store_Init();
        e_acq.ring.writeIndex = 1234;
        e_acq.ring.firstPass = 0;
        ResetAcqScanDataWin();
        const ScanRingParam& r = e_acq.ring;
        EXPECT_EQ(r.firstPass, 1);
        EXPECT_EQ(r.ringStart, c.start);
        EXPECT_EQ(r.ringLength, c.length);
        EXPECT_EQ(r.span, c.length);
        EXPECT_EQ(r.pointsPerDiv, c.perDiv);
        EXPECT_EQ(r.writeIndex, c.start);
        EXPECT_EQ(r.prevWriteIndex, c.start);
    }
}

// A read across the ring's end: the first loop fills the last four places,
// the next two continue at the ring start; both channels stay aligned; lane
// offset 0 corrects CH1 and lane offset 1 CH2 in every position.
TEST_F(AcqRollTest, ReadWrapsAtRingEndAndKeepsChannelsAligned)
{
    setup.dispMenu.value = 1;
    ResetAcqScanDataWin();
    e_acq.ring.writeIndex = 3596;
    const std::array<std::int8_t, 8> offsets{-3, 5, 7, -9, 11, -13, 2, 1};
    e_acq.pLaneOffset = offsets.data();
    struct Case {
        int fdat;
        bool ch1, ch2;
    };
    for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}}) {
        SCOPED_TRACE(c.fdat);
        e_acq.ring.writeIndex = 3596;
        e_acq.ring.firstPass = 1;
        std::fill(ch1.begin(), ch1.end(), 0x5555);
        std::fill(ch2.begin(), ch2.end(), 0x5555);
        fpga.fifo_clear();
        fill(3);
        e_acq.fdat = c.fdat;
        setup.acqScan.value = 1;
        Acq_DoAcq(&chs);
        EXPECT_EQ(e_acq.ring.writeIndex, 408);
        EXPECT_EQ(e_acq.ring.prevWriteIndex, 3596);
        EXPECT_EQ(e_acq.ring.firstPass, 0);
        // Group position k of loop i at ring place: 3596.. then 400..
        const int places[3] = {3596, 400, 404};
        // Time order of a group: hi(P0), lo(P2), hi(P2), lo(P0) for CH1; P1/P3 for CH2.
        const int port[4] = {0, 2, 2, 0}, high[4] = {1, 0, 1, 0};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k) {
                const auto at = static_cast<std::size_t>(places[i] + k);
                const int want1 = code_of(port[k], i, high[k]) + offsets[0] - 128;
                const int want2 = code_of(port[k] + 1, i, high[k]) + offsets[1] - 128;
                EXPECT_EQ(ch1[at], c.ch1 ? want1 : 0x5555) << "ch1 loop " << i << " pos " << k;
                EXPECT_EQ(ch2[at], c.ch2 ? want2 : 0x5555) << "ch2 loop " << i << " pos " << k;
            }
        EXPECT_EQ(ch1[408], 0x5555);
        EXPECT_EQ(ch1[3595], 0x5555);
        EXPECT_EQ(ch1[399], 0x5555) << "the margin before the ring is never written";
    }
    // Nothing waiting: the new span is empty.
    fpga.fifo_clear();
    fpga.set_read_register(FPGA_RD_FIFO_DOT_CNT, 0);
    Acq_DoAcq(&chs);
    EXPECT_EQ(e_acq.ring.writeIndex, e_acq.ring.prevWriteIndex);
}

// The board streams while its scan switch is open: reads 20 ms apart give the
// samples of a ramp of time, one after the other with no sample lost or
// repeated across reads and across the ring's wrap.
TEST_F(AcqRollTest, BoardStreamReadsBackAsOneUnbrokenTrace)
{
    struct Case {
        int depth;
        int tb;  // window time base
    };
    for (const Case c : {Case{0, 23}, Case{1, 23}}) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth);
        board::sim_acquisition_install();
        board::sim_trigger().use_manual_time(true);
        board::sim_trigger().set_time(1.0);
        setup.acqStoreDepth.value = c.depth;
        setup.horizTb.value = c.tb;
        setup.horizWinTb.value = c.tb;
        setup.dispMenu.value = 1;
        setup.ch[0].disp.value = 1;
        setup.ch[1].disp.value = 0;
        Store_Init();
        Init_MemoryManage();
        InitHardWareIo(0, 0);
        Kernel_InitCalculationManageParam(0, 0);
        Kernel_ApplyChVoltBase(0);
        ch1.assign(static_cast<std::size_t>(GetSingleMemSize()), 0);
        chs.ch[CHS_CH1].samples = ch1.data();
        chs.ch[CHS_CH2].samples = nullptr;
        setup.acqScan.value = 1;
        RunSyncAcqParam();
        ASSERT_EQ(GetAcqFDAT(), FDAT_CH1_100M);
        e_fpga.OpenFpgaScanSwitch();
        e_fpga.Fpga_ClrFifo();
        ResetAcqScanDataWin();
        // A sine of 400 samples a period: sample j of the stream was taken at
        // 1 s + j sample periods, so a lost or repeated read shifts its phase.
        const double ts = board::SimTrigger::sample_period(fpga);
        ASSERT_GT(ts, 0.0);
        board::SignalSource sine;
        sine.frequency_hz = 1.0 / (400 * ts);
        sine.amplitude_v = 0.2;
        fpga.set_signal(0, sine);
        double t = 1.0;
        std::vector<int> stream;
        while (static_cast<int>(stream.size()) < e_acq.ring.ringLength + 400) {
            t += 0.02;
            board::sim_trigger().set_time(t);
            Acq_DoAcq(&chs);
            const ScanRingParam r = e_acq.ring;
            auto take = [&](int from, int to) {
                for (int i = from; i < to; ++i) stream.push_back(ch1[static_cast<std::size_t>(i)]);
            };
            if (r.writeIndex >= r.prevWriteIndex) {
                take(r.prevWriteIndex, r.writeIndex);
            } else {
                take(r.prevWriteIndex, r.ringStart + r.ringLength);
                take(r.ringStart, r.writeIndex);
            }
        }
        EXPECT_EQ(e_acq.ring.firstPass, 0) << "the ring wrapped";
        const auto [lo, hi] = std::minmax_element(stream.begin(), stream.end());
        const double amp = (*hi - *lo) / 2.0, mid = (*hi + *lo) / 2.0;
        ASSERT_GT(amp, 10.0) << "ts " << ts << " samples " << stream.size() << " first " << stream.front();
        int off = 0;
        for (std::size_t j = 0; j < stream.size(); ++j) {
            const double want = mid + amp * std::sin(2 * M_PI * sine.frequency_hz * (1.0 + static_cast<double>(j) * ts));
            if (std::abs(stream[j] - want) > 3.0) ++off;
        }
        EXPECT_EQ(off, 0) << "of " << stream.size() << " samples";
        board::sim_trigger().use_manual_time(false);
    }
}

}  // namespace
