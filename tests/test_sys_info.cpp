// System information file, start counter, position limits and test options.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "init/dso.h"
#include "opt/sys_info.h"
#include "support/test_support.h"

namespace {

// Runs the system information, position limit, acquisition type, test option and ADC correction
// functions against a temporary root, and checks what they leave in memory and on disk. They are
// not handed the settings: SetUp zeroes m_setup and registers its address, and results are read
// back from that structure. A test plants its files and settings before the call, since these are
// the input. Globals such as g_multAdcModify lie outside the fixture, which does not reset them.
class SysInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&m_setup, 0, sizeof m_setup);
        set_dso_address(&m_setup);
    }
    testsupport::TempRoot m_root;
    DsoSetup m_setup;
};

TEST_F(SysInfoTest, MissingFileStartsCountersAtZeroAndWritesFiveLines)
{
    // Non-zero seeds show that the zeros below are written by InitSysInfo and not left over from
    // SetUp.
    m_setup.startCnt = 7;
    m_setup.updateCnt = 9;
    InitSysInfo();
    EXPECT_EQ(m_setup.startCnt, 0);
    EXPECT_EQ(m_setup.updateCnt, 0);
    const std::string text = m_root.read_file("/sys.inf");
    const std::string expected = std::string("[KVX type]") + m_setup.modelText + "\n" +
                                 "[soft version]2.06.3(130131.0)\n" + "[fpga version]" + m_setup.fpgaVersion +
                                 "\n" + "[start time]0\n" + "[update time]0\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(std::string(m_setup.fpgaVersion).rfind("0x", 0), 0u);
    EXPECT_FALSE(m_root.exists("/sys.inf.tmp"));
}

TEST_F(SysInfoTest, StartCountRaisedUpdateCountKept)
{
    m_root.write_file("/sys.inf", "[KVX type]x\n[soft version]y\n[fpga version]0x1\n[start time]41\n[update time]2\n");
    InitSysInfo();
    EXPECT_EQ(m_setup.startCnt, 42);
    EXPECT_EQ(m_setup.updateCnt, 2);
    const std::string text = m_root.read_file("/sys.inf");
    // The newline in the search ends the number, so 420 would not pass for 42.
    EXPECT_NE(text.find("[start time]42\n"), std::string::npos);
    EXPECT_NE(text.find("[update time]2\n"), std::string::npos);
}

TEST_F(SysInfoTest, UpdateIncrementAndMissingTag)
{
    m_root.write_file("/sys.inf", "[update time]5\n");
    // The arguments are the amounts added to the start and update counts: 5 + 1 gives 6, while an
    // absent tag gives 0 and not 0 + 1.
    AddStartTime(1, 1);
    EXPECT_EQ(m_setup.startCnt, 0);  // tag absent
    EXPECT_EQ(m_setup.updateCnt, 6);
}

TEST_F(SysInfoTest, HugeForeignCountDoesNotOverflow)
{
    // Twenty digits exceed even 64 bits; the count stops at INT32_MAX, and the added 1 must not
    // wrap it to a negative number.
    m_root.write_file("/sys.inf", "[start time]99999999999999999999\n");
    AddStartTime(1, 0);
    EXPECT_EQ(m_setup.startCnt, INT32_MAX);
}

TEST_F(SysInfoTest, UnwritableTemporaryKeepsEarlierFile)
{
    const std::string before = "[start time]41\n[update time]2\n";
    m_root.write_file("/sys.inf", before);
    m_root.write_file("/sys.inf.tmp/blocker", "");  // a folder where the temporary file goes
    EXPECT_EQ(CreateSysInfo(), -1);
    EXPECT_EQ(m_root.read_file("/sys.inf"), before);
}

// The temporary name is written fresh: a link planted there is replaced,
// never written through (the calibration record stays), and a pipe there is
// neither waited on nor written into.
TEST_F(SysInfoTest, ALinkOrPipeAtTheTemporaryIsReplaced)
{
    const std::string cal = "/param/sav/chk7qm_091023";
    const std::string calText(300, 'C');
    struct Case {
        const char* what;
        void (*place)(const std::string& host, const std::string& calHost);
    };
    const Case cases[] = {
        {"a link onto the calibration record",
         [](const std::string& h, const std::string& c) { std::filesystem::create_symlink(c, h); }},
        {"a link within the root", [](const std::string& h, const std::string&) {
             std::filesystem::create_symlink("/param/sav/chk7qm_091023", h);
         }},
        {"a pipe", [](const std::string& h, const std::string&) { ASSERT_EQ(::mkfifo(h.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_root.write_file(cal, calText);
        // Without this a file from the previous round could satisfy the check for [start time]
        // below.
        std::filesystem::remove(m_root.host("/sys.inf"));
        c.place(m_root.dir() + "/sys.inf.tmp", m_root.host(cal));
        // A plain open of a pipe for writing waits for a reader, so a wrong treatment of the pipe
        // would hang here.
        EXPECT_EQ(CreateSysInfo(), 0);
        EXPECT_EQ(m_root.read_file(cal), calText);
        EXPECT_NE(m_root.read_file("/sys.inf").find("[start time]"), std::string::npos);
        // symlink_status looks at the name itself; following a link would report a dangling one as
        // absent.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_root.dir() + "/sys.inf.tmp")));
    }
}

struct LimitCase {
    int ch;
    std::int32_t vbId;
    std::int32_t fine;
    std::int32_t saved;
    std::int32_t value;
    std::int32_t bound;
};

TEST_F(SysInfoTest, PositionLimits)
{
    // Limits per VoltBaseId from the table: 5000 2000 1000 500 1000 500 250 2000 1000 500 250.
    const LimitCase cases[] = {
        {0, 8, 0, 1500, 1000, 1000},    // 1 V/div: clamped to the limit
        {0, 8, 0, -1500, -1000, 1000},
        {0, 8, 0, 999, 999, 1000},
        {1, 0, 0, 6000, 5000, 5000},
        {1, 10, 0, -300, -250, 250},
        {0, 42, 0, 100000, 500, 500},   // foreign id: factory id 5 is used
    };
    for (const LimitCase& c : cases) {
        m_setup.ch[c.ch].vb.value = c.vbId;
        m_setup.ch[c.ch].cntFine.value = c.fine;
        DataItem item{0, 0, 0};
        // Upload stores the saved position per channel and Download returns it clamped, so the
        // order matters: 1500 with id 8 comes back as 1000, 999 unchanged.
        Limites_UploadVoltPos(c.saved, c.ch);
        Limites_DownloadVoltPos(&item, c.vbId, c.fine, c.ch);
        EXPECT_EQ(item.value, c.value) << "ch " << c.ch << " vb " << c.vbId << " saved " << c.saved;
        EXPECT_EQ(item.max, c.bound);
        EXPECT_EQ(item.min, -c.bound);
    }
}

TEST_F(SysInfoTest, FineStepWidensTheRangeInPoints)
{
    m_setup.ch[0].vb.value = 8;
    const std::int32_t fine = 50;
    // Half the volts per division doubles the limit in points: 1000 at 1 V/div becomes 2000, so
    // 1500 fits and 2500 is cut to 2000. The reported max stays at the table's 1000.
    ASSERT_EQ(cal_volt_base(fine, 0), 500000) << "fine step 50 should give 0.5 V/div";
    DataItem item{0, 0, 0};
    Limites_UploadVoltPos(1500, 0);
    Limites_DownloadVoltPos(&item, 8, fine, 0);
    EXPECT_EQ(item.value, 1500);
    EXPECT_EQ(item.max, 1000);
    Limites_UploadVoltPos(2500, 0);
    Limites_DownloadVoltPos(&item, 8, fine, 0);
    EXPECT_EQ(item.value, 2000);
}

TEST_F(SysInfoTest, InitUsesEachChannelsOwnFineStep)
{
    m_setup.ch[0].vb.value = 8;
    m_setup.ch[0].cntFine.value = 0;
    m_setup.ch[0].pos.value = 1500;
    m_setup.ch[1].vb.value = 8;
    // The channels differ only in the fine step, so using channel 0's step for both would cut this
    // channel's 1500 to 1000 as well.
    m_setup.ch[1].cntFine.value = 50;
    m_setup.ch[1].pos.value = 1500;
    Limites_Init();
    EXPECT_EQ(m_setup.ch[0].pos.value, 1000);
    EXPECT_EQ(m_setup.ch[1].pos.value, 1500);
    EXPECT_EQ(m_setup.ch[1].pos.max, 1000);
}

TEST_F(SysInfoTest, AcquisitionTypeFile)
{
    const auto write_int = [&](std::int32_t v) {
        m_root.write_file("cur_acq.type", std::string(reinterpret_cast<const char*>(&v), sizeof v));
    };
    const auto read_int = [&] {
        const std::string s = m_root.read_file("cur_acq.type");
        std::int32_t v = -1;
        // Any size other than four bytes leaves -1, so a file of the wrong length cannot pass for
        // a stored 0.
        if (s.size() == sizeof v) std::memcpy(&v, s.data(), sizeof v);
        return v;
    };
    write_int(1);
    init_acq_type();
    EXPECT_EQ(maskEqu[0], 1);
    EXPECT_EQ(read_int(), 1);

    write_int(7);
    EXPECT_EQ(GetCurAcqType(), 0);
    EXPECT_EQ(read_int(), 0);

    m_root.write_file("cur_acq.type", "ab");  // shorter than four bytes
    EXPECT_EQ(GetCurAcqType(), 0);
    EXPECT_EQ(read_int(), 0);
}

TEST_F(SysInfoTest, MissingAcquisitionTypeFileIsCreatedWithZero)
{
    EXPECT_EQ(GetCurAcqType(), 0);
    EXPECT_EQ(m_root.read_file("cur_acq.type").size(), 4u);
}

TEST_F(SysInfoTest, TestFileForcesFilterCorner)
{
    std::int32_t corner = -1;
    m_root.write_file("/tst", "[other]3\n[filter]12\n");
    Init_Tst();
    EXPECT_EQ(CheckFileTstOn(), 1);
    EXPECT_EQ(TST_GetCornerFreqID(&corner), 1);
    EXPECT_EQ(corner, 12);

    m_root.write_file("/tst", "[other]3\n");
    // The second load has to drop the 12 from the first, or the corner would still be reported as
    // forced.
    Init_Tst();
    EXPECT_EQ(TST_GetCornerFreqID(&corner), 0);
}

TEST_F(SysInfoTest, AdcLaneCorrections)
{
    m_root.write_file("/param/adc_off", "[ad3_off]-4\n[ad1_off]5\n[ad8_off]300\n");
    // The entry [adN_off] goes to index N - 1. Clearing the global array first shows that a lane
    // without an entry, such as the second, stays 0.
    g_multAdcModify.fill(0);
    Init_MultAdcModify();
    EXPECT_EQ(g_multAdcModify[0], 5);  // entries in any order
    EXPECT_EQ(g_multAdcModify[1], 0);
    EXPECT_EQ(g_multAdcModify[2], -4);
    EXPECT_EQ(g_multAdcModify[7], static_cast<std::int8_t>(300));  // kept in 8 bits
}

TEST(SysInfoTime, DiffMs)
{
    // Pairs are seconds and microseconds. An end before its start gives 0, and the last case
    // borrows across seconds: 2000 ms - 800 ms = 1200 ms.
    EXPECT_EQ(time_diff_ms({5, 0}, {4, 0}), 0);
    EXPECT_EQ(time_diff_ms({5, 100000}, {5, 350000}), 250);
    EXPECT_EQ(time_diff_ms({5, 900000}, {7, 100000}), 1200);
}

}  // namespace
