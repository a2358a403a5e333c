// The analogue front end: switch sequences of registers 64 and 65.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "board/devices.h"
#include "board/sim_fpga.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

using Writes = std::vector<std::pair<unsigned, std::uint16_t>>;

// Starts each test with a freshly linked switch table and a running simulated FPGA. The tests
// compare its write log, which shows order and repeats, or the shadow, which holds the last word
// kept for a register.
class IoEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::fpga_up());
        e_io = IoEvent{};
        ASSERT_EQ(link_io_event(&e_io), 0);
        e_io.ch1Vb = &vb[0];
        e_io.ch2Vb = &vb[1];
    }
    void TearDown() override
    {
        testsupport::fpga_down();
    }
    Writes writes() const
    {
        Writes out;
        for (const auto& e : fpga.write_log()) out.emplace_back(e.reg, e.value);
        return out;
    }

    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    DataItem vb[2] = {{5, 10, 0}, {5, 10, 0}};
};

TEST_F(IoEventTest, CouplingSwitchesOneWritePerBitThenTheTriggerPathWord)
{
    struct Case {
        int pos;  // 25 + 3 x ch + coupling code
        std::uint16_t start;
        Writes expected;
    };
    // Register 65's shadow holds a trigger path word with stray serial bits
    // (a raw PC write): they never go out with the re-sent word.
    const std::uint16_t path = 0x0348;
    // Position 25 sets 0x0002, 0x0004 and 0x0080 one at a time, giving 0x0002, 0x0006, 0x0086.
    // Position 27 starts from 0x0086 and clears the last two: 0x0082, 0x0002. A step that changes
    // no bit is still written. CH2 does the same with 0x0200, 0x0400 and 0x4000. The path word
    // 0x0348 goes out as 0x0048, without 0x0300.
    const std::vector<Case> cases = {
        {25, 0x0000, {{64, 0x0002}, {64, 0x0006}, {64, 0x0086}, {65, 0x0048}}},
        {26, 0x0086, {{64, 0x0086}, {64, 0x0086}, {64, 0x0006}, {65, 0x0048}}},
        {27, 0x0086, {{64, 0x0086}, {64, 0x0082}, {64, 0x0002}, {65, 0x0048}}},
        {28, 0x0000, {{64, 0x0200}, {64, 0x0600}, {64, 0x4600}, {65, 0x0048}}},
        {29, 0x4600, {{64, 0x4600}, {64, 0x4600}, {64, 0x0600}, {65, 0x0048}}},
        {30, 0x4600, {{64, 0x4600}, {64, 0x4200}, {64, 0x0200}, {65, 0x0048}}},
    };
    for (const Case& c : cases) {
        // Setting the shadow directly makes no register write, so the log holds just what the slot
        // sends.
        e_fpga.shadow[64] = c.start;
        e_fpga.shadow[65] = path;
        fpga.clear_write_log();
        Io_SlotAt(e_io, c.pos)();
        EXPECT_EQ(writes(), c.expected) << "position " << c.pos;
        EXPECT_EQ(e_fpga.shadow[65], path);
    }
}

TEST_F(IoEventTest, BandwidthLimitWritesSwitchPathWordThenDac)
{
    e_fpga.shadow[65] = 0x0008;
    Io_SlotAt(e_io, 6)();  // CH1 limit on
    EXPECT_EQ(writes(), (Writes{{64, 0x0000}, {65, 0x0008}, {28, 60800}, {29, 0x0030}}));
    fpga.clear_write_log();
    Io_SlotAt(e_io, 7)();  // CH2 limit off
    // The CH2 switch bit 0x0800 is set when the limit is off. CH1 uses registers 28 and 29, CH2
    // uses 30 and 31, and the DAC pair comes after both switch words.
    EXPECT_EQ(writes(), (Writes{{64, 0x0800}, {65, 0x0008}, {30, 43200}, {31, 0x0030}}));
}

TEST_F(IoEventTest, MaxRatePathAndCalibrationInput)
{
    OpenIoCh1MaxSpsSwitch();
    EXPECT_EQ(e_fpga.shadow[64], 0x0010);
    OpenIoCh2MaxSpsSwitch();
    // Opening the CH2 path also drops the CH1 bit 0x0010: the two are never on together here.
    EXPECT_EQ(e_fpga.shadow[64], 0x0001);
    CloseIoCh2MaxSpsSwitch();
    EXPECT_EQ(e_fpga.shadow[64], 0x0000);
    Io_SlotAt(e_io, 22)();
    Io_SlotAt(e_io, 24)();
    EXPECT_EQ(e_fpga.shadow[64], 0x0040 | 0x2000);
    Io_SlotAt(e_io, 21)();
    // Position 21 closes the CH1 calibration input alone; CH2's 0x2000 has to survive.
    EXPECT_EQ(e_fpga.shadow[64], 0x2000);
}

TEST_F(IoEventTest, TriggerCouplingChangesOnlyItsBitsInOneWrite)
{
    const std::vector<std::pair<void (*)(), std::uint16_t>> cases = {
        {SetIoTrigCoupleToDc, 0x08},       {SetIoTrigCoupleToAc, 0x04},       {SetIoTrigCoupleToHfReject, 0x28},
        {SetIoTrigCoupleToLfReject, 0x00}, {SetIoTrigCoupleToVideoPos, 0x04}, {SetIoTrigCoupleToVideoNeg, 0x14},
    };
    for (const auto& [op, bits] : cases) {
        e_fpga.shadow[65] = 0x00BC;  // CH2 source, every coupling bit
        fpga.clear_write_log();
        op();
        // The coupling bits are 0x003C. For AC, 0x00BC loses them and gains 0x0004, giving 0x0084.
        // A single write means no mixed coupling reaches the register in between.
        EXPECT_EQ(writes(), (Writes{{65, static_cast<std::uint16_t>(0x0080 | bits)}})) << bits;
    }
}

TEST_F(IoEventTest, TriggerSourceWritesTheExternalDividerFirst)
{
    e_fpga.shadow[65] = 0x0008;
    SetIoTrigSrcToExt5();
    // Bit 0x8000 of register 64 goes out before the source changes. The source sits in bits 0x00C0
    // of register 65: CH1 0x00, EXT 0x40, CH2 0x80, AC 0xC0; coupling bit 0x0008 stays.
    EXPECT_EQ(writes(), (Writes{{64, 0x8000}, {65, 0x0048}}));
    fpga.clear_write_log();
    SetIoTrigSrcToCh1();
    EXPECT_EQ(writes(), (Writes{{64, 0x0000}, {65, 0x0008}}));
    SetIoTrigSrcToAc();
    EXPECT_EQ(e_fpga.shadow[65], 0x00C8);
    SetIoTrigSrcToCh2();
    EXPECT_EQ(e_fpga.shadow[65], 0x0088);
    SetIoTrigSrcToExt();
    EXPECT_EQ(e_fpga.shadow[65], 0x0048);
}

TEST_F(IoEventTest, SerialWordsBypassTheShadow)
{
    e_fpga.shadow[65] = 0x0048;
    SetCh1VgaVal(0x1FF);
    SetCh2VgaVal(12);
    SetIoLed(0x104);
    // The CH1 gain keeps its low eight bits under 0x0200, so 0x1FF becomes 0x02FF; CH2 uses
    // 0x0400, so 12 becomes 0x040C. The shadow must not take these words, or the next path write
    // would be built on them.
    EXPECT_EQ(writes(), (Writes{{65, 0x02FF}, {65, 0x040C}, {65, 0x0104}}));
    EXPECT_EQ(e_fpga.shadow[65], 0x0048);
    // Through the FPGA table as well.
    e_fpga.SetCh2VgaVal(7);
    EXPECT_EQ(fpga.written(65), 0x0407);
}

TEST_F(IoEventTest, AttenuatorFollowsTheVoltsPerDivision)
{
    vb[0].value = 7;
    Io_SlotAt(e_io, 46)();
    EXPECT_EQ(e_fpga.shadow[64], 0x0020);
    // The switch point lies between 6 and 7: 7 sets the CH1 bit 0x0020 and 6 clears it.
    vb[0].value = 6;
    SyncCh1InputSignReduceSwitch();
    EXPECT_EQ(e_fpga.shadow[64], 0x0000);
    vb[1].value = 10;
    Io_SlotAt(e_io, 47)();
    EXPECT_EQ(e_fpga.shadow[64], 0x1000);

    fpga.clear_write_log();
    // Channel numbers other than 0 and 1 must write nothing, and the calls after them write
    // nothing for valid channels either.
    OpenIoChInputDiv25Switch(2);
    CloseIoChInputDiv25Switch(-1);
    SyncChannelInputSignReduceSwitch(2);
    OpenIoCh1InputDiv10Switch();
    OpenIoCh1InputDiv50Switch();
    IO_CtrlChCAP(0, 1);
    EXPECT_TRUE(writes().empty());
}

TEST_F(IoEventTest, LinkKeepsTheSetupPointers)
{
    ASSERT_EQ(link_io_event(&e_io), 0);
    EXPECT_EQ(e_io.ch1Vb, &vb[0]);
    EXPECT_EQ(get_io_event_address(), &e_io);
    EXPECT_EQ(e_io.SetIoCh1CoupleToDc, &SetIoCh1CoupleToDc);
    // Callers reach slots by computed position, so the table order is part of the contract: 30, 7
    // and 23 must stay these CH2 functions.
    EXPECT_EQ(Io_SlotAt(e_io, 25 + 3 * 1 + 2), &SetIoCh2CoupleToGnd);
    EXPECT_EQ(Io_SlotAt(e_io, 5 + 2 * 1), &CloseIoCh2BandwidthLimitSwitch);
    EXPECT_EQ(Io_SlotAt(e_io, 21 + 2 * 1), &CloseIoCh2AutoCheckSwitch);
}

}  // namespace
