// Acquisition and trigger programming: the register writes the software FPGA
// sees, in value and order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "board/devices.h"
#include "board/sim_fpga.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

using board::SimFpga;
using Writes = std::vector<std::pair<unsigned, std::uint16_t>>;

// Fixture for tests that compare complete write sequences. It adds a fresh settings record to the
// simulated device, because some operations take their input from that record and not from
// arguments.
class FpgaProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::fpga_up());
        setup = DsoSetup{};
        // The operations get the address of the member, so a test can change setup after this
        // point and the next call sees it.
        set_dso_address(&setup);
    }
    void TearDown() override
    {
        testsupport::fpga_down();
    }

    // Joins the last values written to a register pair, low half in the lower register number.
    std::uint32_t ReadBack32(unsigned low) const
    {
        return static_cast<std::uint32_t>(fpga.written(low)) | (static_cast<std::uint32_t>(fpga.written(low + 1)) << 16);
    }

    // Turns the log into plain pairs, so one comparison covers registers, values, order and the
    // number of writes.
    Writes writes() const
    {
        Writes out;
        for (const auto& e : fpga.write_log()) out.emplace_back(e.reg, e.value);
        return out;
    }

    testsupport::TempRoot root;
    SimFpga& fpga = board::sim_fpga();
    DsoSetup setup{};
};

TEST_F(FpgaProgramTest, EveryOperationSlotIsFilledExceptTheReservedOne)
{
    using Slot = void (*)();
    static_assert(sizeof(Slot) == sizeof(void*));
    // Slots are compared as raw bytes with a value-initialized table, whose pointers are null, so
    // the loop needs no slot names. Position 86 must still be null and the other 89 must not.
    const auto* base = reinterpret_cast<const unsigned char*>(&e_fpga) + FPGA_SLOT_BASE;
    FpgaEvent empty{};
    const auto* emptyBase = reinterpret_cast<const unsigned char*>(&empty) + FPGA_SLOT_BASE;
    for (int pos = 0; pos < 90; ++pos) {
        const bool same = std::equal(base + pos * sizeof(void*), base + (pos + 1) * sizeof(void*),
                                     emptyBase + pos * sizeof(void*));
        EXPECT_EQ(same, pos == 86) << "slot " << pos;
    }
    EXPECT_EQ(e_fpga.SetFpgaTrigTpyeToForce, &SetFpgaTrigTpyeToForce);
    EXPECT_EQ(e_fpga.SetCh1VgaVal, &SetCh1VgaVal);
}

TEST_F(FpgaProgramTest, PulseTimeWindowCountsClockPeriodsAtBothRates)
{
    // The argument is in picoseconds: 1000000 is 1 us, or 100 periods of 10 ns. The count goes to
    // registers 4 and 5, then 95% of it to 8 and 9, then 105% to 6 and 7. At 125 MSa/s the count
    // is 125, and the limits 118.75 and 131.25 are rounded down.
    SetTrigPulseTime_Org(1000000);
    EXPECT_EQ(writes(), (Writes{{4, 100}, {5, 0}, {8, 95}, {9, 0}, {6, 105}, {7, 0}}));

    Fpga_SetOneChipSpsEQ125M();
    fpga.clear_write_log();
    SetTrigPulseTime_Org(1000000);
    EXPECT_EQ(writes(), (Writes{{4, 125}, {5, 0}, {8, 118}, {9, 0}, {6, 131}, {7, 0}}));
}

TEST_F(FpgaProgramTest, PulseTimeWindowKeepsLongTimesIn64Bits)
{
    // 100 s at 100 MSa/s: 10^10 periods, past 32 bits; the limits are computed
    // from the full count and only their low 32 bits are written.
    const std::int64_t n = 10000000000;
    // The low 32 bits of the count are 1410065408. Limits taken from that cut value would differ
    // from the expected ones, whose full values are 9.5 and 10.5 times 10^9.
    SetTrigPulseTime_Org(n * 10000);
    const auto low32 = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
    EXPECT_EQ(ReadBack32(4), low32(n));
    EXPECT_EQ(ReadBack32(8), low32(n * 95 / 100));
    EXPECT_EQ(ReadBack32(6), low32(n * 105 / 100));
}

TEST_F(FpgaProgramTest, DacWordsAreClampedAndCarryTheCommandWord)
{
    // Codes are limited to 0..65535 before they become a word. Without that, 65536 would wrap to 0
    // and throw the output to the other end of its range.
    const std::vector<std::pair<int, std::uint16_t>> cases = {
        {-5, 0}, {0, 0}, {60800, 60800}, {65535, 65535}, {65536, 65535}, {70000, 65535}};
    for (const auto& [code, expected] : cases) {
        fpga.clear_write_log();
        SetFpgaTrigVerticDac(code);
        EXPECT_EQ(writes(), (Writes{{24, expected}, {25, 0x0030}})) << code;
    }
    // The data word goes to the listed register and the command word to the one after it. The
    // first slope level shares register 24 with the trigger level, and the second shares 26 with
    // the video trigger, so the later call wins.
    const std::vector<std::pair<void (*)(int), unsigned>> dacs = {
        {SetFpgaCh1VerticDac, 36}, {SetFpgaCh2VerticDac, 32}, {SetFpgaVideoTrigDac, 26},
        {SetFpgaEdgeSensiDac, 34}, {SetFpgaAutockBaseDac, 22}, {SetFpgaCh1_20MhzVolt, 28},
        {SetFpgaCh2_20MhzVolt, 30}, {SetFpgaTrigSlopeV1, 24},   {SetFpgaTrigSlopeV2, 26}};
    for (const auto& [op, reg] : dacs) {
        fpga.clear_write_log();
        op(1234);
        EXPECT_EQ(writes(), (Writes{{reg, 1234}, {reg + 1, 0x0030}})) << reg;
    }
    fpga.clear_write_log();
    // These three operations send nothing to the device.
    SetFpgaInvertVgaDac(100);
    SetFpgaTimeAmplificationDac(100);
    SetFpgaCh1VgaDac(100);
    EXPECT_TRUE(writes().empty());
}

TEST_F(FpgaProgramTest, ForceWritesTypeFiveThenThePreviousWord)
{
    // The type code is the low three bits: 0x8013 becomes 0x8015 for the forced trigger, and the
    // second write brings back type 3 with the other bits as before.
    e_fpga.shadow[0] = 0x8013;
    SetFpgaTrigTpyeToForce();
    EXPECT_EQ(writes(), (Writes{{0, 0x8015}, {0, 0x8013}}));
    EXPECT_EQ(e_fpga.shadow[0], 0x8013);
}

TEST_F(FpgaProgramTest, TriggerTypesWriteRegisterZeroAndOnlyShadowRegisterOne)
{
    struct Case {
        void (*op)();
        std::uint16_t type;
        std::uint16_t reg1;  // from a register 1 shadow of 0x000F
    };
    const std::vector<Case> cases = {
        {SetFpgaTrigTpyeToEdge, 0, 0x0007},     {SetFpgaTrigTpyeToPulse, 1, 0x0005},
        {SetFpgaTrigTpyeToVideo, 2, 0x0007},    {SetFpgaTrigTpyeToSlope, 3, 0x000D},
        {SetFpgaTrigTpyeToOvertime, 4, 0x0007},
    };
    for (const Case& c : cases) {
        // Both shadows are reset for each case, since the operation before has changed them.
        // 0x80F8 has the type bits clear and its neighbours set, so a write that touched bits 3 to
        // 7 or bit 15 would show.
        e_fpga.shadow[0] = 0x80F8;
        e_fpga.shadow[1] = 0x000F;
        fpga.clear_write_log();
        c.op();
        EXPECT_EQ(writes(), (Writes{{0, static_cast<std::uint16_t>(0x80F8 | c.type)}})) << c.type;
        EXPECT_EQ(e_fpga.shadow[1], c.reg1) << c.type;
    }
}

TEST_F(FpgaProgramTest, TriggerParameterBits)
{
    // The slope and pulse conditions share the two-bit field 0x0060, which is replaced and not
    // merely OR-ed: "less than" leaves 0x0060, and the later pulse condition reduces it to 0x0020.
    // Edge and polarity have one bit each.
    SetFpgaTrigEdgeToDown();
    SetFpgaTrigPulseToPositive();
    SetFpgaTrigSlopeToWhenLt();
    EXPECT_EQ(e_fpga.shadow[0], 0x0008 | 0x0010 | 0x0060);
    SetFpgaTrigEdgeToUp();
    SetFpgaTrigPulseToNegative();
    SetFpgaTrigPulseToWhenNet();
    EXPECT_EQ(e_fpga.shadow[0], 0x0020);
    EXPECT_EQ(fpga.written(0), 0x0020);
}

TEST_F(FpgaProgramTest, SamplingPathAndStoreFields)
{
    OpenFpgaScanSwitch();
    OpenFpgaDacCtrlEnbleSwitch();
    Fpga_OpenFpgaOverFreqSwitch();
    Fpga_SetFpgaFifoToPeakAcq();
    Fpga_SetFpgaLongStoreEq500MHz();
    // The five calls add up in one register to 0xD280; a call that rewrote the word from scratch
    // would lose the bits of those before it.
    EXPECT_EQ(fpga.written(0), 0x8000 | 0x1000 | 0x4000 | 0x0200 | 0x0080);
    EXPECT_EQ(Fpga_CheckIsShortStore(), 0);
    Fpga_SetFpgaShortStore();
    EXPECT_EQ(Fpga_CheckIsShortStore(), 1);
    OpenFpgaAutoChkSignSwitch();
    EXPECT_EQ(fpga.written(66), 0x0002);

    fpga.clear_write_log();
    // The value 2 is ignored without a write, while 1 sets bit 4 of register 1.
    Fpga_SetChFullStore(2);
    EXPECT_TRUE(writes().empty());
    Fpga_SetChFullStore(1);
    EXPECT_EQ(writes(), (Writes{{1, 0x0010}}));
}

TEST_F(FpgaProgramTest, CountersGoLowPairThenHighWord)
{
    // A counter takes three registers in a row: the low half of the first argument, its high half,
    // then the second argument. 0xFFFF0000 shows the halves are not swapped, giving 0 and then
    // 0xFFFF.
    SetFpgaPreTrigCounter(0x12345678, 0x9ABC);
    SetFpgaDelayTrigCounter(1, 2);
    SetFpgaAcqDataCounter(0xFFFF0000, 0);
    EXPECT_EQ(writes(), (Writes{{13, 0x5678}, {14, 0x1234}, {15, 0x9ABC}, {16, 1}, {17, 0}, {18, 2},
                                {19, 0}, {20, 0xFFFF}, {21, 0}}));
}

TEST_F(FpgaProgramTest, HoldOffInTenNanosecondUnitsThenHoldClearPulse)
{
    e_fpga.shadow[46] = 0x0001;  // auto trigger stays on
    // 10^9 ps over 10000 ps per unit is 100000, or 0x186A0, split over registers 10 and 11. The
    // pulse on bit 1 of register 46 follows the new time and leaves bit 0 set throughout.
    setup.trigHoldTime.value = 1000000000;  // 1 ms
    Fpga_SetTrigHoldTime();
    EXPECT_EQ(writes(), (Writes{{10, 0x86A0}, {11, 0x0001}, {46, 0x0003}, {46, 0x0001}}));
    // Independent of the clock rate.
    Fpga_SetOneChipSpsEQ125M();
    fpga.clear_write_log();
    Fpga_SetTrigHoldTime();
    // Counted in 8 ns periods the time would be 125000, whose low word is 0xE848, so an unchanged
    // 0x86A0 proves the fixed unit.
    EXPECT_EQ(writes()[0], (std::pair<unsigned, std::uint16_t>{10, 0x86A0}));
}

TEST_F(FpgaProgramTest, StrobesReturnToZero)
{
    // Bit 4 stands for unrelated content that both strobes must keep while they raise and drop
    // their own bit, 0 for the trigger and 1 for the FIFO.
    e_fpga.shadow[45] = 0x0010;
    ClrFpgaTrig();
    Fpga_ClrFifo();
    EXPECT_EQ(writes(), (Writes{{45, 0x0011}, {45, 0x0010}, {45, 0x0012}, {45, 0x0010}}));
    // The SSRAM reset pulse stays in the shadow.
    EXPECT_EQ(e_fpga.shadow[66] & 1, 0);
}

TEST_F(FpgaProgramTest, VideoLineCodes)
{
    struct Case {
        int standard, line, code;
    };
    const std::vector<Case> cases = {{0, 263, 1289}, {0, 264, 1291}, {0, 4, 271},   {0, 5, 1026}, {0, 267, 1}, {0, 525, 264},
                                     {0, 526, 0},    {1, 625, 318},  {1, 626, 0},   {1, 1, 320},  {1, 7, 1035}, {1, 314, 1},
                                     {2, 10, 0}};
    for (const Case& c : cases) EXPECT_EQ(Fpga_VideoLineCode(c.standard, c.line), c.code) << c.standard << "/" << c.line;

    e_fpga.shadow[12] = 0x0400 | 0x1800 | 0x03FF;  // positive, all-fields mode, old line
    SetFpgaVideoScanLines(0, 263);
    // Line-number mode first, then the code OR-ed in whole (1289 sets bit 10).
    EXPECT_EQ(writes(), (Writes{{12, 0x0400 | 0x0800 | 0x03FF}, {12, 0x0800 | 1289}}));
}

TEST_F(FpgaProgramTest, NegativeVideoLineKeepsTheSyncSelection)
{
    // A recalled record may hold any line number: 2 x (-300) + 263 is
    // negative and would set bits 11-15 if written whole.
    SetFpgaVideoScanLines(0, -300);
    // The result -337 is 0xFEAF as a 16-bit word, with bits 11 to 15 all set; just the line-number
    // mode 0x0800 may remain there.
    EXPECT_EQ(e_fpga.shadow[12] & 0xF800, 0x0800);
}

TEST_F(FpgaProgramTest, VideoSyncSelection)
{
    // Selection 1 takes the standard and line from the settings record, so 625 in standard 1 must
    // give the code 318 of the table above. Selections 5 and -1 lie outside the range and leave
    // the register alone.
    setup.trig.videoPal.value = 1;
    setup.trig.videoLine.value = 625;
    SetFpgaVideoTrigSyn(1);
    EXPECT_EQ(e_fpga.shadow[12], 0x0800 | 318);
    SetFpgaVideoTrigSyn(3);
    EXPECT_EQ(e_fpga.shadow[12] & 0x3800, 0x1800);
    fpga.clear_write_log();
    SetFpgaVideoTrigSyn(5);
    SetFpgaVideoTrigSyn(-1);
    EXPECT_TRUE(writes().empty());
}

TEST_F(FpgaProgramTest, FrequencyGateAndEdgeFrequency)
{
    // The gate length goes out low half first, then bit 0 of register 45 is pulsed. 15000000
    // periods of 10 ns are 0.15 s, so 1200 counted edges mean 8000 Hz.
    SetFpgaTrigFreqCntTimer(3);
    EXPECT_EQ(writes(), (Writes{{43, 15000000 & 0xFFFF}, {44, 15000000 >> 16}, {45, 1}, {45, 0}}));
    fpga.set_read_register(4, 1200);
    fpga.set_read_register(5, 0);
    EXPECT_EQ(Fpga_GetEdgeTrigFreq(), 8000u);
}

TEST_F(FpgaProgramTest, TriggerFrequencyModes)
{
    // This setting gates for 1.2 s: 54000000 edges give 45000000 Hz and 1200 give 1000 Hz. Mode 0
    // returns the edge result, mode 1 returns 0, and mode 2 chooses between edge and pulse count.
    SetFpgaTrigFreqCntTimer(0);
    // Edge result exactly 45000000: the pulse count is used.
    fpga.set_read_register(4, 54000000 & 0xFFFF);
    fpga.set_read_register(5, 54000000 >> 16);
    fpga.set_read_register(11, 1200);
    fpga.set_read_register(12, 0);
    std::uint32_t f = 7;
    EXPECT_EQ(GetTrigFreq(&f, 2), 1);
    EXPECT_EQ(f, 1000u);
    EXPECT_EQ(GetTrigFreq(&f, 0), 1);
    EXPECT_EQ(f, 45000000u);
    GetTrigFreq(&f, 1);
    EXPECT_EQ(f, 0u);
    // Above 45 MHz the edge count stands.
    fpga.set_read_register(4, 54000012 & 0xFFFF);
    GetTrigFreq(&f, 2);
    EXPECT_EQ(f, 45000010u);
}

TEST_F(FpgaProgramTest, PeriodCountVariants)
{
    fpga.set_read_register(8, 0);
    fpga.set_read_register(9, 0);
    // With 0 the result is in millihertz, with 1 in hertz. A count of 0 is raised to one 10 ns
    // tick, which avoids a division by zero and gives 10^8 Hz, or 10^11 mHz.
    EXPECT_EQ(GetTrigFreqByMeasurePulse(0), 100000000000);  // 0 counts as 1
    fpga.set_read_register(8, 0x86A0);
    fpga.set_read_register(9, 0x0001);  // 100000 ticks: 1 ms
    EXPECT_EQ(GetTrigFreqByMeasurePulse(1), 1000);
    EXPECT_EQ(GetTrigFreqByAuto(), 1000000);  // millihertz below 10 kHz
}

}  // namespace

namespace {

// Without the FPGA device (open or map failed) the operations still run: the
// download test then fails and start-up can show its error box.
TEST(FpgaProgramUnmapped, OperationsRunAndTheDownloadTestFails)
{
    testsupport::TempRoot root;
    // Removing the device makes the open call fail, so what follows runs without a mapped window.
    // The shadow is then cleared by hand because no fixture does it here, and linking must still
    // succeed.
    board::unregister_device("/dev/dso-fpga");
    EXPECT_NE(open_fpga_device(), 0);
    e_fpga.shadow.fill(0);
    ASSERT_EQ(link_fpga_event(&e_fpga), 0);
    SetFpgaTrigTpyeToForce();
    Fpga_ClrFifo();
    SetFpgaTrigFreqCntTimer(0);
    SetFpgaCh1VerticDac(29520);
    EXPECT_EQ(Fpga_GetEdgeTrigFreq(), 0u);
    EXPECT_EQ(Fpga_CheckSoftDownLoad(), 0);
    // The shadow takes the value even though no device received it, while reads above gave 0.
    EXPECT_EQ(e_fpga.shadow[36], 29520);
}

}  // namespace
