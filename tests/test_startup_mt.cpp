// The firmware program started as on the board: a fresh board root, with and
// without a listening guard. What the guard receives, that start-up completes,
// the start counter, and the order of the start-up steps.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "init/dso.h"
#include "opt/save_recall.h"
#include "opt/socket.h"
#include "support/firmware_process.h"
#include "support/test_support.h"

namespace {

using testsupport::build_program;
using Firmware = testsupport::FirmwareProcess;

std::string read_text(const std::string& hostPath)
{
    std::ifstream f(hostPath);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The firmware started on `root` to end once its start-up is done: it starts
// and ends with status 0. Call through ASSERT_NO_FATAL_FAILURE.
void expect_start_up_ends_well(const testsupport::TempRoot& root)
{
    Firmware fw(root.dir(), {"DSO_EXIT_AFTER_START=1"});
    ASSERT_TRUE(fw.started());
    EXPECT_EQ(fw.wait_exit(std::chrono::seconds(60)), 0);
}

TEST(Startup, GuardReceivesRegistrationAndHeartbeatAndFirmwareSurvivesItsLoss)
{
    testsupport::TempRoot root;
    const SocketPeerAddr addr{GUARD_SOCKET_PATH, 0};
    UtilServerSocket* server = util_server_socket_create(&addr, 1);
    ASSERT_NE(server, nullptr);

    Firmware fw(root.dir(), {});
    ASSERT_TRUE(fw.started());
    pollfd p{server->fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 20000), 1) << "the firmware never connected";
    const int fd = util_server_socket_accept(server);
    ASSERT_GE(fd, 0);

    const auto line = [&] {
        char buffer[1024];
        const int got = util_server_socket_readtimed(fd, buffer, sizeof buffer, 10000);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string("<none>");
    };
    EXPECT_EQ(line(), fw.program() + "\n");
    EXPECT_EQ(line(), "rm /param/sav/run*\n");
    EXPECT_EQ(line(), "reboot\n");
    const auto first = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(line(), "echo\n");
    EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::milliseconds(900));

    util_server_socket_disconnect(fd);
    util_server_socket_destroy(server);
    // Several beats go to a closed link.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(fw.running()) << "the firmware ended when the guard went away";
}

TEST(Startup, CompletesWithoutGuardAndCountsStarts)
{
    testsupport::TempRoot root;
    for (int start = 0; start < 2; ++start) {
        Firmware fw(root.dir(), {"DSO_EXIT_AFTER_START=1"});
        ASSERT_TRUE(fw.started());
        ASSERT_EQ(fw.wait_exit(std::chrono::seconds(60)), 0);
        const std::vector<std::string> info = lines_of(root.read_file("/sys.inf"));
        ASSERT_EQ(info.size(), 5u);
        EXPECT_EQ(info[0].rfind("[KVX type]", 0), 0u);
        EXPECT_EQ(info[1], "[soft version]2.06.3(130131.0)");
        EXPECT_EQ(info[2].rfind("[fpga version]0x", 0), 0u);
        // The first start finds no file and writes 0; each later start adds one.
        EXPECT_EQ(info[3], "[start time]" + std::to_string(start));
        EXPECT_EQ(info[4], "[update time]0");
    }
}

// What cut writes or a planted trap leave at the fixed temporaries (a pipe
// that would block an open for writing, a link onto a file of the
// instrument, a cut setup save's temporary) is gone after a start, which
// completes and leaves that file as it was.
TEST(Startup, LeftoverTemporariesAreRemoved)
{
    testsupport::TempRoot root;
    const std::string cal = "/param/keep.dat";
    const std::string calText(300, 'C');
    root.write_file(cal, calText);
    root.write_file("/param/sav/run7qm_100302.tmp", "cut setup");
    const std::vector<std::string> pipes = {"/sys.inf.tmp", "/msg"};
    const std::vector<std::string> links = {"/tmpp", "/dsocsv.tmp", "/param/sav/set7qm_100302_1.tmp"};
    for (const std::string& p : pipes) ASSERT_EQ(::mkfifo(root.host(p).c_str(), 0644), 0);
    for (const std::string& l : links) std::filesystem::create_symlink(cal, root.host(l));
    Firmware fw(root.dir(), {"DSO_EXIT_AFTER_START=1"});
    ASSERT_TRUE(fw.started());
    ASSERT_EQ(fw.wait_exit(std::chrono::seconds(60)), 0);
    for (const char* p : {"/param/sav/run7qm_100302.tmp", "/sys.inf.tmp", "/msg", "/tmpp", "/dsocsv.tmp",
                          "/param/sav/set7qm_100302_1.tmp"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root.dir() + p))) << p;
    EXPECT_EQ(root.read_file(cal), calText);
    EXPECT_NE(root.read_file("/sys.inf").find("[start time]0"), std::string::npos);
}

TEST(Startup, StepsRunInOrderWithEveryTableLinkedBeforeAnyInit)
{
    testsupport::TempRoot root;
    const std::string tracePath = root.dir() + "/trace.txt";
    Firmware fw(root.dir(), {"DSO_EXIT_AFTER_START=1", "DSO_STARTUP_TRACE=" + tracePath});
    ASSERT_TRUE(fw.started());
    ASSERT_EQ(fw.wait_exit(std::chrono::seconds(60)), 0);

    const std::vector<std::string> trace = lines_of(read_text(tracePath));
    const auto at = [&](const std::string& step) {
        const auto it = std::find(trace.begin(), trace.end(), step);
        return it == trace.end() ? -1 : static_cast<int>(it - trace.begin());
    };
    const std::vector<std::string> links = {
        "link_autocheck_event", "link_memory_manage", "link_data_event", "link_save_recall_event",
        "link_dev_event", "link_fpga_event", "link_io_event", "link_show_unwavearea_lcd_event",
        "link_acq_wave_event", "link_wave_soft_event", "link_disp_wave_event", "link_mult_frames_ram_manage",
        "link_calculation_manage", "link_pc_uart_event", "link_sync_event", "link_key_event",
        "link_kernel_event"};
    int previous = at("set_dso_address");
    ASSERT_GE(previous, 0);
    for (const std::string& link : links) {
        const int here = at(link);
        ASSERT_GT(here, previous) << link << " out of order";
        previous = here;
    }
    // Nothing between the setup record's pointer and the kernel's link is an init.
    const int kernelLink = at("link_kernel_event");
    for (int i = at("set_dso_address") + 1; i < kernelLink; ++i)
        EXPECT_EQ(trace[static_cast<std::size_t>(i)].find("init"), std::string::npos)
            << trace[static_cast<std::size_t>(i)] << " ran before every table was linked";

    const std::vector<std::string> order = {"platform_init", "Init_Tst", "set_dso_address", "link_kernel_event",
                                            "init_dso_group", "Init_DsoData", "init_acq_type",
                                            "Init_WaveCable", "init_kernel_event", "Init_RefWave",
                                            "ShowHardwareInitInfo", "Limites_Init", "InitSysInfo", "started"};
    previous = -1;
    for (const std::string& step : order) {
        const int here = at(step);
        ASSERT_GT(here, previous) << step << " missing or out of order";
        previous = here;
    }
    // The steps run through the kernel table and the module inits are in the
    // record by their own names, each once.
    for (const char* step : {"openAllDevices", "Init_Icon", "init_fft_volt_base_param", "initCalculationManageParam",
                             "initAcqWaveEvent", "initDispWaveEvent", "initWaveSoftEvent", "initPcUartEvent",
                             "initSyncEvent", "InitHorizPositionEvent", "initLcdUnwaveareaShow", "initHardWareIo",
                             "initFpgaRunParam", "InitChkBaseVolt", "Init_HelpSys", "Init_MathFFT", "Sync_FlushAvgOpt"})
        EXPECT_EQ(std::count(trace.begin(), trace.end(), step), 1) << step;
}

// Waits (bounded) until the file holds the text.
bool wait_for_text(const std::string& hostPath, const std::string& text, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (read_text(hostPath).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(Startup, GuardStandInRunsTheRecoveryLineInsideTheRootWhenTheBeatStops)
{
    testsupport::TempRoot root;
    root.write_file("/param/sav/run7qm_100302", "run");
    root.write_file("/param/sav/set7qm_1003021", "kept");
    const std::string log = root.host("/tmp/guard.log");
    Firmware guard(root.dir(), {}, "guard_stub", {"--root", root.dir(), "--recover", "--silence", "2000"});
    ASSERT_TRUE(guard.started());
    ASSERT_TRUE(wait_for_text(log, "listening", std::chrono::seconds(20)));
    {
        Firmware fw(root.dir(), {});
        ASSERT_TRUE(fw.started());
        ASSERT_TRUE(wait_for_text(log, "line 4: echo", std::chrono::seconds(30)));
        EXPECT_TRUE(wait_for_text(log, "line 2: rm /param/sav/run*", std::chrono::seconds(1)));
        EXPECT_TRUE(root.exists("/param/sav/run7qm_100302"));
    }  // the firmware is killed here: its link closes
    ASSERT_TRUE(wait_for_text(log, "recovery (heartbeat stopped): rm /param/sav/run* -> 0", std::chrono::seconds(20)));
    EXPECT_FALSE(root.exists("/param/sav/run7qm_100302"));
    EXPECT_TRUE(root.exists("/param/sav/set7qm_1003021"));
    guard.signal(SIGTERM);
    EXPECT_EQ(guard.wait_exit(std::chrono::seconds(20)), 0);
}

}  // namespace

namespace {

// A second firmware on a root already in use would take over its PC link and
// files: it refuses to start and the first one keeps its link.
TEST(Startup, ASecondFirmwareOnARootInUseRefusesToStart)
{
    testsupport::TempRoot root;
    Firmware first(root.dir(), {});
    ASSERT_TRUE(first.started());
    const std::string link = root.dir() + "/dev/misc/usb_char";
    ASSERT_TRUE(testsupport::eventually([&] { return std::filesystem::exists(link); }, std::chrono::seconds(60)));
    struct stat st_before{};
    ASSERT_EQ(::stat(link.c_str(), &st_before), 0);

    Firmware second(root.dir(), {"DSO_EXIT_AFTER_START=1"});
    ASSERT_TRUE(second.started());
    const int status = second.wait_exit(std::chrono::seconds(60));
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1);
    EXPECT_TRUE(first.running());
    struct stat st_after{};
    ASSERT_EQ(::stat(link.c_str(), &st_after), 0);
    EXPECT_EQ(st_after.st_ino, st_before.st_ino) << "the link socket was made again";
}

// Whatever the board's clock offset file holds, start-up completes.
TEST(Startup, ExtremeClockOffsetsDoNotStopTheStart)
{
    for (const char* offset : {"9223372036854775807", "-9223372036854775808", "12600000000", "-1900000000"}) {
        SCOPED_TRACE(offset);
        testsupport::TempRoot root;
        root.write_file("/sim/clock_offset", std::string(offset) + "\n");
        root.write_file("/sim/rtc_offset", std::string(offset) + "\n");
        ASSERT_NO_FATAL_FAILURE(expect_start_up_ends_well(root));
    }
}

}  // namespace

namespace {

// A run setup of the right size whose values lie far outside what the
// instrument sets (with min and max to match, so the file's own limits pass
// them): start-up applies it without a fault.
TEST(Startup, ARunSetupWithExtremeValuesStarts)
{
    using Change = void (*)(DsoSetup&);
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    const std::pair<const char*, Change> cases[] = {
        {"contrast", [](DsoSetup& d) { d.contrast = {hi, hi, lo}; }},
        {"coupling", [](DsoSetup& d) { d.ch[0].coup = {hi, hi, lo}; d.ch[1].coup = {lo, hi, lo}; }},
        {"window time base", [](DsoSetup& d) { d.horizWinTb = {lo, hi, lo}; }},
    };
    static DsoSetup image;
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        testsupport::TempRoot root;
        set_dso_address(&image);
        RecallDefaultSetup();
        change(image);
        root.write_file(SAVE_RUN_SETUP_FILE, std::string(reinterpret_cast<const char*>(&image), sizeof image));
        ASSERT_NO_FATAL_FAILURE(expect_start_up_ends_well(root));
    }
}

}  // namespace

namespace {

// A pipe where start-up reads a file (one debug shell line makes one) never
// holds the start: it is not a file, and start-up goes on without it.
TEST(Startup, APipeInPlaceOfAStartUpFileDoesNotHangTheStart)
{
    for (const char* file : {"/sys.inf", "/i2c.log", SAVE_RUN_SETUP_FILE, "/param/sav/chk7qm_091023",
                             "/protocol.inf", "/icon/AcqAuto.ico", "/pclink_debug.on"}) {
        SCOPED_TRACE(file);
        testsupport::TempRoot root;
        std::filesystem::create_directories(std::filesystem::path(root.host(file)).parent_path());
        ASSERT_EQ(::mkfifo(root.host(file).c_str(), 0644), 0);
        ASSERT_NO_FATAL_FAILURE(expect_start_up_ends_well(root));
    }
}

}  // namespace

namespace {

// The guard stand-in takes registrations from the firmware it guards only:
// another local process that connects first and registers a recovery line
// is dropped unread, its line never runs, and the firmware that comes after
// it registers as always.
TEST(Startup, GuardStandInTakesNoLinesFromAnotherProcess)
{
    testsupport::TempRoot root;
    testsupport::TempRoot outside;
    board::set_root(root.dir());
    root.write_file("/param/sav/run7qm_100302", "run");
    root.write_file("/param/sav/set7qm_1003021", "kept");
    const std::string marker = outside.dir() + "/ran";
    const std::string log = root.host("/tmp/guard.log");
    Firmware guard(root.dir(), {}, "guard_stub", {"--root", root.dir(), "--recover", "--silence", "500"});
    ASSERT_TRUE(guard.started());
    ASSERT_TRUE(wait_for_text(log, "listening", std::chrono::seconds(20)));
    for (const std::string& recovery : {std::string("rm -rf /param"), "sh -c 'echo ran > " + marker + "'"}) {
        UtilClientSocket* client = util_client_socket_create(1);
        ASSERT_NE(client, nullptr);
        const SocketPeerAddr addr{GUARD_SOCKET_PATH, 0};
        ASSERT_EQ(util_client_socket_connect(client, &addr), 0);
        for (const std::string& line : {std::string("/intruder"), recovery, std::string("reboot")})
            (void)util_client_socket_write(client, line.c_str(), static_cast<int>(line.size()));
        util_client_socket_destroy(client);  // the link closes: a recovery, were it registered
    }
    ASSERT_TRUE(wait_for_text(log, "refused a connection from pid " + std::to_string(::getpid()), std::chrono::seconds(20)));
    guard.signal(SIGUSR1);  // a recovery on request: nothing registered
    ASSERT_TRUE(wait_for_text(log, "no recovery line registered", std::chrono::seconds(20))) << read_text(log);
    EXPECT_EQ(read_text(log).find("/intruder"), std::string::npos) << read_text(log);
    EXPECT_TRUE(root.exists("/param/sav/run7qm_100302"));
    EXPECT_FALSE(std::filesystem::exists(marker));

    // The firmware itself still registers.
    {
        Firmware fw(root.dir(), {});
        ASSERT_TRUE(fw.started());
        EXPECT_TRUE(wait_for_text(log, "line 2: rm /param/sav/run*", std::chrono::seconds(60))) << read_text(log);
    }
    EXPECT_TRUE(root.exists("/param/sav/set7qm_1003021"));
    guard.signal(SIGTERM);
    EXPECT_EQ(guard.wait_exit(std::chrono::seconds(20)), 0);
}

}  // namespace
