// Short-store frame readout: a known code pattern in the four FIFO ports gives
// the 16-bit samples of each format in lane order with the lane offsets or the
// per-code correction table; and the table's construction.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "board/devices.h"
#include "board/sim_fpga.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

constexpr int kLoopsMax = 2100;

// Port p, word i: two codes that name their port, word and byte.
std::uint8_t code_of(int port, int word, int high) { return static_cast<std::uint8_t>((word * 8 + port * 2 + high + 3) & 0xFF); }

// A byte of a port: (port, high byte?, lane).
struct Src { int port, high, lane; };
// The list size is the number of samples a channel gets per loop. An empty list means the format
// must not touch that channel's buffer.
struct Layout {
    int fdat;
    std::vector<Src> ch1;  // time order within one group
    std::vector<Src> ch2;
};
// Time order inside a group of each format, and the lane of each position.
const std::vector<Src> kDivCh1{{0, 1, 2}, {2, 0, 4}, {2, 1, 6}, {0, 0, 0}};
// Each entry is the CH1 entry at the same place with port and lane one higher, so CH2 uses ports 1
// and 3 and the odd lanes.
const std::vector<Src> kDivCh2{{1, 1, 3}, {3, 0, 5}, {3, 1, 7}, {1, 0, 1}};
// The same four bytes as the divided order, rotated by one: the high byte of port 0 closes the
// group instead of opening it.
const std::vector<Src> k500Ch1{{2, 0, 4}, {2, 1, 6}, {0, 0, 0}, {0, 1, 2}};
// Only the low bytes count here. The high byte of each word is still taken from the FIFO, but
// gives no sample.
const std::vector<Src> k250Ch1{{2, 0, 4}, {0, 0, 0}};
const std::vector<Src> k250Ch2{{3, 0, 5}, {1, 0, 1}};
// All eight bytes go to one channel, in lane order starting at lane 3 and wrapping from 7 to 0.
const std::vector<Src> kFull{{1, 1, 3}, {2, 0, 4}, {3, 0, 5}, {2, 1, 6}, {3, 1, 7}, {0, 0, 0}, {1, 0, 1}, {0, 1, 2}};
const Layout kLayouts[] = {
    {0, kDivCh1, {}}, {1, {}, kDivCh2}, {2, kDivCh1, kDivCh2}, {3, k250Ch1, {}}, {4, {}, k250Ch2},
    {5, k250Ch1, k250Ch2}, {6, k500Ch1, {}}, {7, {}, kDivCh2}, {8, k500Ch1, kDivCh2}, {9, kFull, {}},
    {10, {}, kFull},
};

class AcqReadoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT inside a helper only returns from that helper; this wrapper makes it end
        // SetUp too.
        ASSERT_NO_FATAL_FAILURE(testsupport::fpga_up());
        link_acq_wave_event(&e_acq);
        // The event is a global, so this drops what an earlier test left in it. The fields below
        // must be set after it, or they would be wiped again.
        e_acq = AcqWaveEvent{};
        e_acq.readFifoCount = e_fpga.Fpga_ReadSingleFifoSaveddotNum;
        e_acq.pScan = &scan;
        // The readout follows this pointer into the fixture's array, so a test can change the
        // offsets in place without linking again.
        e_acq.pLaneOffset = offsets.data();
        set_dso_address(&setup);
        setup.acqStoreDepth.value = 0;
        Store_Init();
        // Selects the lane offsets again, since the table test switches to the table and does not
        // switch back.
        Acq_SetAdMfyType(0);
    }
    void TearDown() override
    {
        testsupport::fpga_down();
    }
    // Fills every port with `loops` words of the pattern (the FIFO dot count too).
    void fill(int loops) { testsupport::fill_fifo_ports(fpga, loops, code_of); }
    // Port 0, word 0, high byte has code 4; lane 2 adds 7 and centring takes 128, which gives
    // -117.
    std::int16_t expect_offset(const Src& s, int word) const
    {
        return static_cast<std::int16_t>(code_of(s.port, word, s.high) + offsets[static_cast<std::size_t>(s.lane)] - 128);
    }
    // A table entry already holds the 128 of the centring and is subtracted, whereas a lane offset
    // is added.
    std::int16_t expect_table(const Src& s, int word) const
    {
        const int c = code_of(s.port, word, s.high);
        return static_cast<std::int16_t>(c - Acq_GetAdModifyTable()[static_cast<std::size_t>(c)][static_cast<std::size_t>(s.lane)]);
    }
    // Checks a channel buffer against the layout, words from `first` on.
    void check(const std::vector<std::int16_t>& buf, const std::vector<Src>& layout, int loops, int first, bool table)
    {
        const int g = static_cast<int>(layout.size());
        for (int k = 0; k < loops; ++k)
            for (int pos = 0; pos < g; ++pos) {
                const Src& s = layout[static_cast<std::size_t>(pos)];
                const std::int16_t want = table ? expect_table(s, first + k) : expect_offset(s, first + k);
                // Loop 2, position 1 of a four-sample group is buffer index 9. A mismatch ends
                // this helper only; the calling test goes on.
                ASSERT_EQ(buf[static_cast<std::size_t>(k * g + pos)], want) << "loop " << k << " pos " << pos;
            }
    }

    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    DsoSetup setup{};
    std::int32_t scan = 0;
    // Eight different values, so a byte corrected with another lane's offset gives a wrong sample.
    std::array<std::int8_t, 8> offsets{-3, 5, 7, -9, 11, -13, 2, 1};
};

TEST_F(AcqReadoutTest, EveryFormatPlacesEachPortByteAtItsPositionWithItsLaneOffset)
{
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(testing::Message() << "format " << l.fdat);
        // Ports the previous format did not use still hold its words, which would upset the port
        // sizes checked at the end.
        fpga.fifo_clear();
        // The frame is 4064 samples in every format, so the loops depend on the group: 1016 for
        // four samples, 2032 for two, 508 for eight.
        const int loops = Acq_GetUnscanFifoDataCnt(l.fdat, 4000 + 64);
        const int g = static_cast<int>(std::max(l.ch1.size(), l.ch2.size()));
        EXPECT_EQ(loops * g, 4064);
        fill(loops);
        // The filler lies far above any corrected 8-bit code, so an unwritten place is
        // recognisable. The room past 4064 lets an overrun show up.
        std::vector<std::int16_t> ch1(4200, 0x5555), ch2(4200, 0x5555);
        ChsWave chs;
        chs.ch[CHS_CH1].samples = ch1.data();
        chs.ch[CHS_CH2].samples = ch2.data();
        e_acq.fdat = l.fdat;
        Acq_DoAcq(&chs);
        if (!l.ch1.empty()) check(ch1, l.ch1, loops, 0, false);
        else EXPECT_EQ(ch1[0], 0x5555);  // the other channel's buffer is left alone
        if (!l.ch2.empty()) check(ch2, l.ch2, loops, 0, false);
        else EXPECT_EQ(ch2[0], 0x5555);
        EXPECT_EQ(ch1[4064], 0x5555);
        EXPECT_EQ(ch2[4064], 0x5555);
        // Exactly the used ports were read, each `loops` times.
        for (int p = 0; p < 4; ++p) {
            bool used = false;
            for (const Src& s : l.ch1) used |= s.port == p;
            for (const Src& s : l.ch2) used |= s.port == p;
            EXPECT_EQ(fpga.fifo_size(static_cast<unsigned>(p)), used ? 0u : static_cast<std::size_t>(loops)) << "port " << p;
        }
    }
}

TEST_F(AcqReadoutTest, OlderWordsBeyondTheFrameAreDropped)
{
    // A group of four needs 1016 words, so 1100 waiting words are 84 too many: buffer index 0 must
    // come from word 84.
    fill(1100);
    std::vector<std::int16_t> ch1(4200), ch2(4200);
    ChsWave chs;
    chs.ch[CHS_CH1].samples = ch1.data();
    e_acq.fdat = FDAT_CH1_100M;
    Acq_DoAcq(&chs);
    check(ch1, kDivCh1, 1016, 84, false);
}

TEST_F(AcqReadoutTest, FastFormatsUseThePerCodeTableSlowFormatsNever)
{
    // The values run from -4 to 4 and differ between neighbouring codes, so an entry taken one
    // code off is noticed.
    AdLinearSource src{};
    for (int c = 0; c < 256; ++c)
        for (int n = 0; n < 8; ++n) src[static_cast<std::size_t>(c)][static_cast<std::size_t>(n)] = static_cast<std::int8_t>((c * 7 + n * 3) % 9 - 4);
    Acq_SetAdMfyType(1);
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(testing::Message() << "format " << l.fdat);
        fpga.fifo_clear();
        e_acq.fdat = l.fdat;
        // The table depends on the format, so it is rebuilt after the format is set. The expected
        // samples come from this same table: the test proves which entry is applied, not its
        // value.
        Acq_SetupAcqModelMultAdTable(&src);
        const int loops = Acq_GetUnscanFifoDataCnt(l.fdat, 4064);
        fill(loops);
        std::vector<std::int16_t> ch1(4200), ch2(4200);
        ChsWave chs;
        chs.ch[CHS_CH1].samples = ch1.data();
        chs.ch[CHS_CH2].samples = ch2.data();
        Acq_DoAcq(&chs);
        // Formats 0 to 2 keep the lane offsets even though the table is selected.
        const bool table = l.fdat >= 3;
        if (!l.ch1.empty()) check(ch1, l.ch1, loops, 0, table);
        if (!l.ch2.empty()) check(ch2, l.ch2, loops, 0, table);
    }
}

TEST_F(AcqReadoutTest, EmptyFifoGivesTheEmptyWordAndUnknownFormatsReadNothing)
{
    std::vector<std::int16_t> ch1(4200, 7), ch2(4200, 7);
    ChsWave chs;
    chs.ch[CHS_CH1].samples = ch1.data();
    chs.ch[CHS_CH2].samples = ch2.data();
    fill(10);
    // One past the last known format, 10.
    e_acq.fdat = 11;
    Acq_DoAcq(&chs);
    EXPECT_EQ(ch1[0], 7);
    EXPECT_EQ(fpga.fifo_size(0), 10u);
    fpga.fifo_clear();
    // The fill also set this count, so it is put to zero along with the words.
    fpga.set_read_register(FPGA_RD_FIFO_DOT_CNT, 0);
    // With zero offsets only the centring by 128 remains in the expected sample.
    std::fill(offsets.begin(), offsets.end(), 0);
    e_acq.fdat = FDAT_CH1_100M;
    Acq_DoAcq(&chs);
    EXPECT_EQ(ch1[0], board::SimFpga::kFifoEmptyWord - 128);
}

TEST(AcqCorrectionTable, ZeroSourceCentresEveryLaneAndSaturatedRunsContinue)
{
    e_acq = AcqWaveEvent{};
    link_acq_wave_event(&e_acq);
    AdLinearSource src{};
    SetAcqFDAT(FDAT_DUAL_250M);
    Acq_SetupAcqModelMultAdTable(&src);
    // A lane equal to its reference needs no correction, so only the centre 128 is left.
    for (const auto& row : Acq_GetAdModifyTable())
        for (std::int16_t v : row) ASSERT_EQ(v, 128);
    EXPECT_EQ(200 - Acq_GetAdModifyTable()[200][3], 72);

    src[253][0] = src[254][0] = src[255][0] = 127;
    Acq_SetupAcqModelMultAdTable(&src);
    // This is a reference to the table itself, so the checks further down see each rebuild.
    const auto& t = Acq_GetAdModifyTable();
    EXPECT_EQ(t[253][0], 127 + 128);
    // The 8-bit source cannot go beyond 127, so a second saturated code in a row counts on by one.
    EXPECT_EQ(t[254][0], 128 + 128);
    EXPECT_EQ(t[255][0], 128);  // end codes take the odd-lane reference

    // Lanes follow their reference: even lanes lane 4, odd lanes lane 1; the full
    // interleave aligns all eight to lane 0.
    AdLinearSource dev{};
    for (auto& row : dev) row = {3, -2, 5, 1, 2, -1, 0, 4};
    // The format picks the reference lane, so it must be set before the table is built.
    SetAcqFDAT(FDAT_DUAL_500M);
    Acq_SetupAcqModelMultAdTable(&dev);
    EXPECT_EQ(t[100][4], 130);  // ref lane: 2 - 2 + 2 + 128
    EXPECT_EQ(t[100][0], 3 - 2 + 2 + 128);
    EXPECT_EQ(t[100][3], 1 + 1 - 1 + 128);
    SetAcqFDAT(FDAT_CH1_1G);
    Acq_SetupAcqModelMultAdTable(&dev);
    EXPECT_EQ(t[100][0], 3 - 3 + 3 + 128);
    EXPECT_EQ(t[100][5], -1 - 3 + 3 + 128);
    // End code 0 takes the value of reference lane 0, which is 3, giving 131; lane 5's own -1
    // would give 127.
    EXPECT_EQ(t[0][5], 3 + 128);
}

}  // namespace
