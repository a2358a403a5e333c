// Printing the screen through the board's real filter chain (CUPS's
// imagetoraster and Debian's hpcups as the raster driver, with the LaserJet
// 1010 family's description) into the simulated printer's device file, on a
// firmware started once in this process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "board/host_programs.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "opt/process.h"
#include "opt/printer.h"
#include "opt/utility_opt_print.h"
#include "support/firmware_process.h"
#include "support/message_capture.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
// Null until the environment below runs its set-up callback; the root belongs to the environment,
// and this only points at it.
const testsupport::TempRoot* g_root = nullptr;

// The board's printer part of a new root (scripts/root.d/60-printer.sh).
void install_printer_part(const testsupport::TempRoot& root)
{
    const std::string cmd = "ROOT='" + root.dir() + "' bash -c '. \"" + testsupport::source_dir() +
                            "/scripts/root.d/60-printer.sh\"'";
    // A failed ASSERT returns from this function only, and the caller carries on.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// The initialiser registers the environment before main starts; GoogleTest then owns it and sets
// it up once, ahead of the first test.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new StartedFirmware([](const testsupport::TempRoot& root) {
    g_root = &root;
    install_printer_part(root);
}));

// The argument vectors the filters were started with, newest job last.
std::vector<std::vector<std::string>> filter_calls()
{
    std::vector<std::vector<std::string>> out;
    // The history holds other programs too, so only those whose path begins with the filter folder
    // count.
    for (const ProcessRecord& r : Process_History())
        if (!r.argv.empty() && r.argv[0].find("/usr/lib/cups/filter/") == 0) out.push_back(r.argv);
    return out;
}

class Printing : public ::testing::Test {
protected:
    // Each test begins with no printer and an empty history, so filter_calls() returns just the
    // jobs it started itself. The filters are checked every time because one test below removes
    // the driver and installs it again.
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        if (!g_root->exists("/etc/printer/laserjet.ppd") || !g_root->exists(PRINTER_RASTER_FILTER) ||
            !g_root->exists(PRINTER_DRIVER_FILTER))
            GTEST_FAIL() << "the board's print filters are not installed (scripts/install-deps.sh)";
        board::sim_detach_printer();
        Process_ClearHistory();
    }
    void TearDown() override { board::sim_detach_printer(); }
    static std::string device() { return g_root->read_file(PRINTER_DEVICE); }

    testsupport::MessageCapture m_messages;
};

TEST_F(Printing, EveryKnownModelGetsAPrinterDataStream)
{
    struct Case {
        const char* model;
        int row;
    };
    for (Case c : {Case{"HP LaserJet 1022", 0}, {"HP LaserJet 1020", 1}, {"HP LaserJet 1010", 2}}) {
        ASSERT_TRUE(board::sim_attach_printer(c.model));
        // Without this the list would still hold the previous model's message and the comparison
        // with a single MSG_PRINTING would fail.
        m_messages.clear();
        EXPECT_EQ(kernel_print_screen(1, 0, 100), 0) << c.model;
        EXPECT_EQ(get_active_printer_id(), c.row) << c.model;
        EXPECT_EQ(get_env_var("PPD"), PRINTER_PPD_FILE);
        EXPECT_EQ(m_messages.ids(), std::vector<int>{MSG_PRINTING}) << c.model;
        const std::string data = device();
        // A printer job in the driver's language: reset, PJL, the page.
        EXPECT_GT(data.size(), 1000u) << c.model;
        // The literal is split after \x1b because a hex escape takes in every hex digit that
        // follows, and E is one. rfind with position 0 matches only at the very start of the data.
        EXPECT_EQ(data.rfind("\x1b" "E\x1b%-12345X@PJL", 0), 0u) << c.model;
        EXPECT_NE(data.find("ENTER LANGUAGE"), std::string::npos) << c.model;
        EXPECT_EQ(get_active_printer_status(), 0);
        board::sim_detach_printer();
    }
}

TEST_F(Printing, SettingsReachTheFilters)
{
    ASSERT_TRUE(board::sim_attach_printer("HP LaserJet 1020"));
    struct Case {
        int copies, mode, scaling;
        std::string copiesArg, options;
    };
    // A negative count becomes 1, so -4 reaches the filters as "1", while 7 is held to "3". Mode 1
    // puts ppi=0x0 in front of the other options.
    const std::vector<Case> cases = {
        {2, 0, 100, "2", "landscape scaling=100"},
        {0, 0, 50, "0", "landscape scaling=50"},         // copies 0 stay 0
        {-4, 1, 100, "1", "ppi=0x0 landscape scaling=100"},
        {7, 5, 50, "3", "landscape scaling=50"},         // at most 3 copies; a strange mode is plain
    };
    for (const Case& c : cases) {
        // Each print adds two records, so the second round would find four calls if the history
        // were kept.
        Process_ClearHistory();
        EXPECT_EQ(kernel_print_screen(c.copies, c.mode, c.scaling), 0);
        const auto calls = filter_calls();
        ASSERT_EQ(calls.size(), 2u);
        // The order is that of CUPS filters: program, job, user, title, copies, options and then
        // the file. The driver gets no file argument, which by the same convention means it reads
        // its standard input.
        const std::vector<std::string> raster = {PRINTER_RASTER_FILTER, "10", "", "", c.copiesArg, c.options,
                                                 "/tmp/save_bmp.bmp"};
        const std::vector<std::string> driver = {PRINTER_DRIVER_FILTER, "10", "", "", c.copiesArg, c.options};
        EXPECT_EQ(calls[0], raster);
        EXPECT_EQ(calls[1], driver);
    }
}

TEST_F(Printing, NewerKernelHasNoWatchButStillPrints)
{
    ASSERT_TRUE(board::sim_attach_printer("HP LaserJet 1022"));
    // The printer is attached, yet the watch reports 0 and shows no message; the print below still
    // reaches the device.
    EXPECT_EQ(detect_printer(), 0);
    EXPECT_TRUE(m_messages.ids().empty());
    EXPECT_EQ(kernel_print_screen(1, 0, 100), 0);
    EXPECT_FALSE(device().empty());
}

TEST_F(Printing, NoPrinterIsMinusOne)
{
    EXPECT_EQ(Search_Uprinter(), 0);
    EXPECT_EQ(kernel_print_screen(1, 0, 100), -1);
    // The job stops before a filter is started, not after one has failed.
    EXPECT_TRUE(filter_calls().empty());
}

TEST_F(Printing, UnknownModelPrintsWithoutDescription)
{
    ASSERT_TRUE(board::sim_attach_printer("Some Other Printer"));
    EXPECT_EQ(get_cur_printer_desc(), -1);
    kernel_print_screen(1, 0, 100);
    // Row 0 is also the LaserJet 1022's, so this id alone does not tell an unknown model; the -1
    // from get_cur_printer_desc() does.
    EXPECT_EQ(get_active_printer_id(), 0);
    EXPECT_EQ(get_env_var("PPD"), "");
}

TEST_F(Printing, MissingDriverIsAFailureNotSuccess)
{
    ASSERT_TRUE(board::sim_attach_printer("HP LaserJet 1010"));
    std::filesystem::remove(g_root->host(PRINTER_DRIVER_FILTER));
    // -2 tells a failed job from the -1 given when no printer is attached. These checks are
    // EXPECTs, so a failure still reaches the line that puts the driver back for later tests.
    EXPECT_EQ(kernel_print_screen(1, 0, 100), -2);
    EXPECT_TRUE(device().empty());
    install_printer_part(*g_root);
}

TEST_F(Printing, ShellStatusMeaning)
{
    struct Case {
        int status, result;
    };
    // -1 is what system() returns when it cannot start a child, and 128 + 9 is the shell's status
    // for a command killed by signal 9. 127, a command not found, counts as an ordinary failure,
    // as 1 does.
    for (Case c : {Case{0, 0}, {-1, -6}, {1, -8}, {127, -8}, {128 + 9, -7}})
        EXPECT_EQ(check_shell_op_result(c.status), c.result) << c.status;
}

TEST_F(Printing, BackendNamesTheAttachedModel)
{
    ASSERT_TRUE(board::sim_attach_printer("HP LaserJet 1020"));
    init_dso_print();
    EXPECT_EQ(get_cur_printer_desc(), 1);
    // The description file must not be left behind once the model has been read.
    EXPECT_FALSE(g_root->exists(PRINTER_DESC_FILE));
    board::sim_detach_printer();
    EXPECT_EQ(init_dso_print(), -1);
}

TEST(PrintManagerDeathTest, NullRecordStops)
{
    // The call runs in a child process, so its exit does not end the test run. Both the exit code
    // 1 and the text on standard error have to match.
    EXPECT_EXIT(print_man_init(nullptr), ::testing::ExitedWithCode(1), "print_man!=");
}

}  // namespace
