/*
 * Checks the register operations against a simulated FPGA: what a call leaves in the shadow copy,
 * what reaches the device and in what order. Writes are judged by the shadow in e_fpga, the
 * simulator's write log and its last written value, while reads are fed through set_read_register
 * or fifo_push. Some calls go through the slots of the e_fpga table, others straight to the
 * functions. The fixture brings the device up before a test and down after it; the last test does
 * without the fixture because it needs a table that was never linked.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "board/devices.h"
#include "board/sim_fpga.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

using board::SimFpga;

// Index of the hardware version item that selects the external RAM size. SetUp and TearDown both
// empty it, so a "3" set by one test cannot widen the address in the next.
constexpr int kHwItemBuf = 7;

class FpgaEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside fpga_up only returns from that function; the wrapper makes SetUp
        // return too, and the test body is then skipped.
        ASSERT_NO_FATAL_FAILURE(testsupport::fpga_up());
        I2c_SetHardwareVersionItem(kHwItemBuf, "");
    }
    void TearDown() override
    {
        testsupport::fpga_down();
        I2c_SetHardwareVersionItem(kHwItemBuf, "");
    }

    // As a member it exists before SetUp runs and is destroyed after TearDown, so the device goes
    // up and down while the root is still there.
    testsupport::TempRoot root;
    SimFpga& fpga = board::sim_fpga();
};

TEST_F(FpgaEventTest, MaskWriteChangesOnlyTheMaskedBitsAndWritesTheWholeWord)
{
    // The low three bits are replaced and the rest kept: 0x8012 without mask 7 is 0x8010, and OR 5
    // gives 0x8015.
    e_fpga.shadow[0] = 0x8012;
    EXPECT_EQ(write_mask_param(0, 5, 7), 0x8015);
    EXPECT_EQ(e_fpga.shadow[0], 0x8015);
    const auto log = fpga.write_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reg, 0);
    EXPECT_EQ(log[0].value, 0x8015);
}

TEST_F(FpgaEventTest, SetParamDoesNotMaskTheValueAndWritesNothing)
{
    e_fpga.shadow[12] = 0x3C00;
    // Bits outside the mask are OR-ed in as given (the video line codes of
    // 1024 and more rely on it).
    EXPECT_EQ(set_fpga_param(12, 0x0501, 0x03FF), 0x3D01);
    EXPECT_EQ(e_fpga.shadow[12], 0x3D01);
    EXPECT_TRUE(fpga.write_log().empty());
    // The comparison covers just the masked bits: 0x3D01 & 0x03FF is 0x0101, so 0x0101 matches and
    // 0x0100 does not.
    EXPECT_EQ(CheckMaskParam(12, 0x0101, 0x03FF), 1);
    EXPECT_EQ(CheckMaskParam(12, 0x0100, 0x03FF), 0);
}

TEST_F(FpgaEventTest, SwitchParamReachesTheFpgaOnlyWithTheNextWrite)
{
    EXPECT_EQ(set_fpga_switch_param(1, 1, 0x0006), 0x0006);
    EXPECT_EQ(set_fpga_switch_param(1, 0, 0x0002), 0x0004);
    EXPECT_TRUE(fpga.write_log().empty());
    EXPECT_EQ(fpga.written(1), 0);

    // The single write carries the whole shadow word, so the 0x0004 left by the two earlier calls
    // goes out together with the new bit 0.
    EXPECT_EQ(write_fpga_switch_param(1, 1, 0x0001), 0x0005);
    ASSERT_EQ(fpga.write_log().size(), 1u);
    EXPECT_EQ(fpga.written(1), 0x0005);
    // Only 1 means on: any other value clears.
    EXPECT_EQ(write_fpga_switch_param(1, 2, 0x0004), 0x0001);
    EXPECT_EQ(fpga.written(1), 0x0001);
}

// Each trigger type sets its path bits of register 1 (bits 1..3) in the
// shadow only, leaves register 1's other bits, and writes its type code into
// register 0 at once.
TEST_F(FpgaEventTest, TriggerTypeSetsItsPathBitsAndWritesItsType)
{
    struct Case {
        void (*select)();
        std::uint16_t fromClear, fromSet, type;
    };
    // The two start states tell a cleared bit from an untouched one. Edge turns 0 into 0 and
    // 0x000E into 0x0006, so it clears bit 3 and leaves bits 1 and 2 alone; pulse ends at 0x0004
    // from both, so it fixes all three.
    const Case cases[] = {
        {SetFpgaTrigTpyeToEdge, 0x0000, 0x0006, 0},    {SetFpgaTrigTpyeToPulse, 0x0004, 0x0004, 1},
        {SetFpgaTrigTpyeToVideo, 0x0000, 0x0006, 2},   {SetFpgaTrigTpyeToSlope, 0x000C, 0x000C, 3},
        {SetFpgaTrigTpyeToOvertime, 0x0002, 0x0006, 4},
    };
    for (const Case& c : cases) {
        for (const bool pathsSet : {false, true}) {
            const std::uint16_t others = 0x8031;
            e_fpga.shadow[1] = static_cast<std::uint16_t>(others | (pathsSet ? 0x000E : 0));
            // All three type bits start set, so type 0 passes only if the old code is cleared
            // before the new one goes in.
            e_fpga.shadow[0] = 0x8007;
            fpga.clear_write_log();
            c.select();
            EXPECT_EQ(e_fpga.shadow[1], others | (pathsSet ? c.fromSet : c.fromClear)) << c.type << pathsSet;
            const auto log = fpga.write_log();
            ASSERT_EQ(log.size(), 1u) << c.type;
            EXPECT_EQ(log[0].reg, 0);
            EXPECT_EQ(log[0].value, 0x8000 | c.type);
        }
    }
}

TEST_F(FpgaEventTest, WritesKeepTheShadowAndTheOrderOfHalves)
{
    // The value is cut to 16 bits: 0x12345 is stored and sent as 0x2345.
    WriteFpga16Bit(3, 0x12345);
    EXPECT_EQ(e_fpga.shadow[3], 0x2345);
    EXPECT_EQ(fpga.written(3), 0x2345);

    fpga.clear_write_log();
    // The low half goes to the first register and is written first.
    WriteFpga32Bit(10, 11, 0x00ABCDEF);
    EXPECT_EQ(e_fpga.shadow[10], 0xCDEF);
    EXPECT_EQ(e_fpga.shadow[11], 0x00AB);
    const auto log = fpga.write_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].reg, 10);
    EXPECT_EQ(log[0].value, 0xCDEF);
    EXPECT_EQ(log[1].reg, 11);
    EXPECT_EQ(log[1].value, 0x00AB);

    write_param(45, 2);
    EXPECT_EQ(e_fpga.shadow[45], 2);
    EXPECT_EQ(fpga.written(45), 2);
}

TEST_F(FpgaEventTest, ReadsComeFromTheReadFileNotTheShadow)
{
    // The shadow gets a different value on purpose: a read taken from it would yield 0x7777 in the
    // low half instead of 0x186A0, which is 100000.
    write_param(8, 0x7777);
    fpga.set_read_register(8, 0x86A0);
    fpga.set_read_register(9, 0x0001);
    EXPECT_EQ(ReadFpgaRet32Bit(8, 9), 100000u);
    fpga.set_read_register(7, 0x8000);
    EXPECT_EQ(ReadFpgaRet16Bit(7), -32768);
    fpga.set_read_register(7, 0x7FFF);
    EXPECT_EQ(ReadFpgaRet16Bit(7), 32767);
}

TEST_F(FpgaEventTest, PcRawWriteOutsideTheShadowIsRefused)
{
    // The first register past the shadow is refused as well as far-off and negative ones; the last
    // valid index is FPGA_SHADOW_REGS - 1, tried below.
    for (int reg : {-1, FPGA_SHADOW_REGS, 127, 128, 100000}) {
        EXPECT_EQ(WriteFpgaRegParam(reg, 0xABCD), -1) << reg;
    }
    EXPECT_TRUE(fpga.write_log().empty());
    for (std::uint16_t word : e_fpga.shadow) EXPECT_EQ(word, 0);

    EXPECT_EQ(WriteFpgaRegParam(FPGA_SHADOW_REGS - 1, 0xABCD), 0);
    EXPECT_EQ(e_fpga.shadow[FPGA_SHADOW_REGS - 1], 0xABCD);
    EXPECT_EQ(fpga.written(FPGA_SHADOW_REGS - 1), 0xABCD);
}

TEST_F(FpgaEventTest, DownloadTestNeedsEveryBitOfTheLoadedMask)
{
    struct Case {
        std::uint32_t version;
        int loaded;
    };
    // The mask 0x55008000 has bits 15, 24, 26, 28 and 30. The last case has all of them but bit
    // 15, so a test for any nonzero overlap would wrongly accept it.
    const Case cases[] = {
        {0x55008000u, 1},
        {0xFFFFFFFFu, 1},              // other bits do not matter
        {0x55008000u & ~(1u << 24), 0},  // bit 24 clear
        {0xFFFFFFFFu & ~(1u << 15), 0},
        {0x00000000u, 0},
        {0x55007FFFu, 0},
    };
    for (const auto& c : cases) {
        fpga.set_version(c.version);
        EXPECT_EQ(GetFpgaVersionInfo(), c.version);
        EXPECT_EQ(Fpga_CheckSoftDownLoad(), c.loaded) << std::hex << c.version;
    }
}

TEST_F(FpgaEventTest, UnmappedWindowFailsTheDownloadTest)
{
    close_fpga_device();
    EXPECT_EQ(Fpga_CheckSoftDownLoad(), 0);
}

TEST_F(FpgaEventTest, ExternalRamAddressAndCountFollowTheRamSize)
{
    // The high count register is all ones so that the mask shows: three bits stay for the larger
    // RAM (0x71234), two for the other (0x31234). The address 0x7FFFF is cut the same way, its
    // high word becoming 7 or 3.
    fpga.set_read_register(FPGA_RD_EXT_CNT_HIGH, 0xFFFF);
    fpga.set_read_register(FPGA_RD_EXT_CNT_LOW, 0x1234);
    struct Case {
        const char* buf_item;
        std::uint16_t high;
    };
    // Only the exact text "3" means the larger RAM.
    for (const Case c : {Case{"3", 7}, Case{"", 3}, Case{"2", 3}, Case{"33", 3}}) {
        I2c_SetHardwareVersionItem(kHwItemBuf, c.buf_item);
        fpga.clear_write_log();
        Fpga_SetExternFifoReadAddr(0x7FFFF);
        const auto log = fpga.write_log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].reg, FPGA_WR_EXT_ADDR_LOW);
        EXPECT_EQ(log[0].value, 0xFFFF);
        EXPECT_EQ(log[1].reg, FPGA_WR_EXT_ADDR_HIGH);
        EXPECT_EQ(log[1].value, c.high) << c.buf_item;
        EXPECT_EQ(Fpga_ReadExternFifoSaveddotNum(), (std::uint32_t{c.high} << 16) + 0x1234u);
    }
    // The read address bypasses the shadow.
    EXPECT_EQ(e_fpga.shadow[FPGA_WR_EXT_ADDR_LOW], 0);
    EXPECT_EQ(e_fpga.shadow[FPGA_WR_EXT_ADDR_HIGH], 0);
}

// Records the port numbers in the order they are read, which the data in the output buffer alone
// would not prove. Writes are ignored.
class PortOrder : public board::FpgaModel {
public:
    void on_write(SimFpga&, unsigned, std::uint16_t) override {}
    void before_read(SimFpga&, unsigned reg) override { reads.push_back(reg); }
    std::vector<unsigned> reads;
};

TEST_F(FpgaEventTest, FifoGroupsInterleaveThePortBytes)
{
    // The high digit of a byte names its place in the word and the low digit its port. One group
    // takes a word from each port and stores eight bytes: the low bytes of ports 0 and 1, their
    // high bytes, then the same for ports 2 and 3.
    const std::array<std::vector<std::uint16_t>, 4> ports{{
        {0xB0A0, 0xD0C0},
        {0xB1A1, 0xD1C1},
        {0xB2A2, 0xD2C2},
        {0xB3A3, 0xD3C3},
    }};
    for (unsigned p = 0; p < 4; ++p) fpga.fifo_push(p, ports[p]);
    PortOrder order;
    fpga.set_model(&order);
    std::array<std::uint8_t, 17> out{};
    // Two groups fill 16 bytes; this guard byte behind them must survive.
    out[16] = 0x5A;
    e_fpga.Fpga_ReadFifo(out.data(), 2);
    // The model is a local object while the simulator outlives the test, so the pointer has to be
    // withdrawn before the test ends.
    fpga.set_model(nullptr);

    const std::array<std::uint8_t, 17> expected{0xA0, 0xA1, 0xB0, 0xB1, 0xA2, 0xA3, 0xB2, 0xB3,
                                                0xC0, 0xC1, 0xD0, 0xD1, 0xC2, 0xC3, 0xD2, 0xD3, 0x5A};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(order.reads, (std::vector<unsigned>{0, 1, 2, 3, 0, 1, 2, 3}));

    // No groups, no reads.
    Fpga_ReadFifo(nullptr, 0);
    Fpga_ReadFifo(out.data(), -3);
    EXPECT_EQ(out, expected);
}

TEST_F(FpgaEventTest, StatusFlagsAndTriggerState)
{
    struct Case {
        std::uint16_t status;
        int trig_state;
        int stored;
    };
    // The bits rank in a fixed order for the trigger state: bit 2 gives 0 even when bits 3 and 4
    // are set (0x001C), then bit 3 gives 1, then bit 4 gives 2. With none of them the status word
    // itself comes back, as 0x41 does. The stored flag is bit 0 alone.
    const Case cases[] = {
        {0x0004, 0, 0}, {0x001C, 0, 0}, {0x0008, 1, 0}, {0x0018, 1, 0},
        {0x0011, 2, 1}, {0x0041, 0x41, 1}, {0x0000, 0, 0},
    };
    for (const auto& c : cases) {
        fpga.set_read_register(FPGA_RD_STATUS, c.status);
        int state = -1;
        e_fpga.ReadFpgaTrigSign(&state);
        EXPECT_EQ(state, c.trig_state) << std::hex << c.status;
        int flag = -1;
        EXPECT_EQ(e_fpga.ReadFpgaStoreSign(&flag), c.status);
        EXPECT_EQ(flag, c.stored);
        EXPECT_EQ(Fpga_CheckTrigdFlag(), (c.status & 0x04) ? 1 : 0);
        EXPECT_EQ(Fpga_CheckArmedFlag(), (c.status & 0x08) ? 1 : 0);
        EXPECT_EQ(Fpga_CheckReadyFlag(), (c.status & 0x10) ? 1 : 0);
        EXPECT_EQ(Fpga_CheckSignTrigFlag(), (c.status & 0x40) ? 1 : 0);
    }
}

TEST_F(FpgaEventTest, CountersAndTdc)
{
    // The upper bits of the register are dropped: 0xFFC5 yields 5.
    fpga.set_read_register(FPGA_RD_TDC, 0xFFC5);
    EXPECT_EQ(Fpga_ReadTdc(), 5);
    fpga.set_read_register(FPGA_RD_TAC_LOW, 0x5678);
    fpga.set_read_register(FPGA_RD_TAC_HIGH, 0x1234);
    EXPECT_EQ(Fpga_ReadTac(), 0x12345678u);
    fpga.set_read_register(FPGA_RD_AFTER_TRIG_LOW, 0x0002);
    fpga.set_read_register(FPGA_RD_AFTER_TRIG_HIGH, 0x8001);
    EXPECT_EQ(Fpga_GetExtDataCntAfterTrig(), 0x80010002u);

    fpga.set_read_register(FPGA_RD_FIFO_DOT_CNT, 0x8001);
    fpga.set_read_register(FPGA_RD_FIFO2_DOT_CNT, 0xFFFF);
    std::uint16_t dots = 0;
    e_fpga.Fpga_ReadSingleFifoSaveddotNum(&dots);
    EXPECT_EQ(dots, 0x8001);
    // The same register word 0x8001 is a plain 32769 through the 16-bit call above, but these
    // calls sign-extend it to -32767.
    int signed_count = 0;
    ReadFpgaFIFO1Cnt(&signed_count);
    EXPECT_EQ(signed_count, -32767);
    ReadFpgaSingleFifoSaveddotNum(&signed_count);
    EXPECT_EQ(signed_count, -32767);
    ReadFpgaFIFO2DotCnt(&signed_count);
    EXPECT_EQ(signed_count, -1);
}

TEST_F(FpgaEventTest, PortCopiesReadOnePortEach)
{
    const std::vector<std::uint16_t> words{10, 11, 12};
    for (unsigned p = 0; p < 4; ++p) fpga.fifo_push(p, words);
    std::array<std::uint16_t, 4> got{};
    got.fill(0xEEEE);
    Fpga_ReadFifo24(got.data(), 2);
    EXPECT_EQ(got, (std::array<std::uint16_t, 4>{10, 11, 0xEEEE, 0xEEEE}));
    EXPECT_EQ(fpga.fifo_size(1), 1u);
    EXPECT_EQ(fpga.fifo_size(0), 3u);

    got.fill(0xEEEE);
    // These three calls read nothing: the buffer keeps its fill value and no queue gets shorter.
    Fpga_ReadFifo2(got.data(), 4);
    Fpga_ReadFifo3(got.data(), 4);
    Fpga_ReadExternFifo(got.data(), 4);
    EXPECT_EQ(got[0], 0xEEEE);
    for (unsigned p = 0; p < 4; ++p) EXPECT_EQ(fpga.fifo_size(p), p == 1 ? 1u : 3u);

    // The second and third calls overwrite what the first one stored. Both begin with 10, the
    // front of a full queue, so neither draws on a port that an earlier call has emptied.
    Fpga_ReadFifo13(got.data(), 3);
    Fpga_ReadFifo57(got.data(), 1);
    Fpga_ReadFifo68(got.data() + 1, 3);
    EXPECT_EQ(got, (std::array<std::uint16_t, 4>{10, 10, 11, 12}));
}

TEST_F(FpgaEventTest, LinkKeepsTheShadowAndFillsOnlyItsOwnSlots)
{
    e_fpga.shadow[0] = 0x1234;
    FpgaEvent& t = *get_fpga_event_address();
    EXPECT_EQ(&t, &e_fpga);
    // An emptied slot proves that linking really fills the table, while the shadow value set above
    // must come through unchanged.
    t.SetFpgaTrigTpyeToEdge = nullptr;
    ASSERT_EQ(link_fpga_event(&e_fpga), 0);
    EXPECT_EQ(e_fpga.shadow[0], 0x1234);
    // Linking fills the operation slots again.
    EXPECT_EQ(e_fpga.SetFpgaTrigTpyeToEdge, &SetFpgaTrigTpyeToEdge);
    EXPECT_EQ(e_fpga.SetFpgaPreTrigCounter, &SetFpgaPreTrigCounter);
    EXPECT_TRUE(fpga.write_log().empty());
    EXPECT_EQ(e_fpga.ReadFpgaStoreSign, &ReadFpgaStoreSign);
    EXPECT_EQ(e_fpga.Fpga_ReadFifo, &Fpga_ReadFifo);
}

TEST(FpgaEventUnlinked, AddressOfAnUnlinkedTableStopsTheProgram)
{
    // A fresh process, so the table really was never linked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The call ends the process with a failure status and a message instead of returning an
    // address. It runs in a child process, so the test program itself goes on.
    EXPECT_EXIT(get_fpga_event_address(), ::testing::ExitedWithCode(EXIT_FAILURE), "never linked");
}

}  // namespace
