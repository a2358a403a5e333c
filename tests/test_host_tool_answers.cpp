// The host tools against what they are given and answered: dsopc facing an
// instrument stand-in that answers wrongly (oversized, short, out of range)
// fails with an error and writes nothing; fb2png and dsopc take regular files
// only and never wait on a named pipe.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/sim_usb.h"
#include "host/pc_client.h"
#include "opt/pc_uart.h"
#include "support/firmware_process.h"
#include "support/settings_layout.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Answer = std::function<std::vector<Bytes>(const host::PcFrame& request)>;

// The instrument's end of the USB link, answering each request frame with the
// messages `answer` gives, one tool connection after another. `beforeLast`,
// when given, is called with the tool's process id before the last message
// of an answer goes out.
class FakeInstrument {
public:
    FakeInstrument(const std::string& root, Answer answer, std::function<void(pid_t)> beforeLast = {})
        : m_answer(std::move(answer)), m_beforeLast(std::move(beforeLast))
    {
        const std::string path = board::sim_usb_socket_path(root);
        fs::create_directories(fs::path(path).parent_path());
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        m_listen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 1) != 0) return;
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeInstrument()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listen);
    }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) serve(fd);
        }
    }
    void serve(int fd)
    {
        std::vector<std::uint8_t> buf(1 << 16);
        while (!m_stop) {
            pollfd c{fd, POLLIN, 0};
            if (::poll(&c, 1, 50) == 0) continue;
            const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            host::PcFrame request;
            if (n >= 4) request = {buf[0], buf[3], Bytes(buf.begin() + 4, buf.begin() + n - 1)};
            bool gone = false;
            const std::vector<Bytes> answer = m_answer(request);
            for (std::size_t i = 0; i < answer.size() && !gone; ++i) {
                if (m_beforeLast && i + 1 == answer.size()) m_beforeLast(peer_of(fd));
                gone = ::send(fd, answer[i].data(), answer[i].size(), MSG_NOSIGNAL) !=
                       static_cast<ssize_t>(answer[i].size());
            }
            if (gone) break;
        }
        ::close(fd);
    }

    static pid_t peer_of(int fd)
    {
        ucred cred{};
        socklen_t len = sizeof cred;
        return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : -1;
    }

    Answer m_answer;
    std::function<void(pid_t)> m_beforeLast;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

Bytes frame(std::uint8_t cmd, Bytes payload) { return host::pc_build_frame('S', cmd, payload); }

// A chunked answer as the instrument sends it: full data frames, a shorter
// last one (empty when the size is a multiple) and the end frame with the sum.
std::vector<Bytes> chunked(std::uint8_t cmd, const Bytes& data)
{
    std::vector<Bytes> out;
    unsigned sum = 0;
    for (std::size_t at = 0;;) {
        const std::size_t n = std::min<std::size_t>(PC_UART_DATA_CHUNK, data.size() - at);
        Bytes p{1};
        p.insert(p.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        for (std::size_t i = 1; i < p.size(); ++i) sum += p[i];
        out.push_back(frame(cmd, p));
        at += n;
        if (n < static_cast<std::size_t>(PC_UART_DATA_CHUNK)) break;
    }
    out.push_back(frame(cmd, {2, static_cast<std::uint8_t>(sum & 0xFF)}));
    return out;
}

struct ToolRun {
    int status = -1;  // -1: still running after the limit (then killed)
    std::string output;  // standard output and error
};

// One tool of the build with its output in a file; killed after `limit`.
ToolRun run_tool(const testsupport::TempRoot& root, const char* name, std::vector<std::string> args,
                 std::chrono::seconds limit = std::chrono::seconds(60))
{
    const std::string log = root.dir() + "/tool.out";
    ToolRun run;
    {
        testsupport::FirmwareProcess tool(root.dir(), {}, name, std::move(args), log);
        run.status = tool.wait_exit(limit);  // still running: killed here, at the end of its scope
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

TEST(DsopcAnswers, WrongAnswersAreErrorsAndWriteNothing)
{
    constexpr std::size_t kLayoutTotal = 568;  // the shipped layout's [TOTAL]
    const Bytes screen(host::PC_SCREEN_BYTES, 7);
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after --root; "OUT" is the output file
        Answer answer;
        int status;
        const char* says;  // part of the output
        std::string layout = testsupport::shipped_settings_layout();  // the root's /protocol.inf
    };
    const Case cases[] = {
        {"a whole screen", {"screenshot", "OUT"}, [&](const host::PcFrame&) { return chunked(0xA0, screen); }, 0, ""},
        {"a screen and a half",
         {"screenshot", "OUT"},
         [](const host::PcFrame&) { return chunked(0xA0, Bytes(612480, 7)); },
         1,
         "more than 384000 bytes"},
        {"a short screen",
         {"screenshot", "OUT"},
         [](const host::PcFrame&) { return chunked(0xA0, Bytes(100000, 7)); },
         1,
         "holds 100000 bytes"},
        {"a file read that never ends",
         {"read-file", "/x", "OUT"},
         [](const host::PcFrame&) {
             Bytes full{1};
             full.resize(PC_UART_DATA_CHUNK + 1, 0x55);
             return std::vector<Bytes>(host::PC_READ_FILE_MAX / PC_UART_DATA_CHUNK + 2, frame(0x90, full));
         },
         1,
         "more than 67108864 bytes"},
        {"a file read ended without its last frame",
         {"read-file", "/x", "OUT"},
         [](const host::PcFrame&) {
             auto frames = chunked(0x90, Bytes(PC_UART_DATA_CHUNK, 1));
             frames.erase(frames.end() - 2);  // the empty last data frame
             frames.back() = frame(0x90, {2, static_cast<std::uint8_t>(PC_UART_DATA_CHUNK & 0xFF)});
             return frames;
         },
         1,
         "without its last data frame"},
        {"a file read",
         {"read-file", "/x", "OUT"},
         [](const host::PcFrame&) { return chunked(0x90, {'h', 'i'}); },
         0,
         ""},
        {"the settings as the layout lays them out",
         {"read-setup", "OUT"},
         [](const host::PcFrame&) { return std::vector<Bytes>{frame(0x81, Bytes(kLayoutTotal, 3))}; },
         0,
         ""},
        {"a short settings read",
         {"read-setup", "OUT"},
         [](const host::PcFrame&) { return std::vector<Bytes>{frame(0x81, Bytes(100, 3))}; },
         1,
         "answered with 100 bytes, not the 568 of the settings layout"},
        {"an oversized settings read",
         {"read-setup", "OUT"},
         [](const host::PcFrame&) { return std::vector<Bytes>{frame(0x81, Bytes(kLayoutTotal + 1, 3))}; },
         1,
         "answered with 569 bytes"},
        {"a settings read beside a layout without its size",
         {"read-setup", "OUT"},
         [](const host::PcFrame&) { return std::vector<Bytes>{frame(0x81, Bytes(kLayoutTotal, 3))}; },
         1,
         "gives no size",
         "[START]\n[VERT-CH1-DISP] 4\n[END]\n"},
        {"a clock of all 0xFF",
         {"clock"},
         [](const host::PcFrame&) { return std::vector<Bytes>{frame(0xA1, Bytes(7, 0xFF))}; },
         1,
         "no date and time"},
        {"a clock",
         {"clock"},
         [](const host::PcFrame&) { return std::vector<Bytes>{frame(0xA1, {0xEF, 0x07, 7, 4, 12, 30, 15})}; },
         0,
         "2031-07-04 12:30:15"},
        {"a key answer naming no menu",
         {"key", "3"},
         [](const host::PcFrame&) { return std::vector<Bytes>{frame(0x93, {200})}; },
         1,
         "names no menu"},
        {"a lock state of 7",
         {"lock", "1"},
         [](const host::PcFrame&) { return std::vector<Bytes>{frame(0x92, {1, 7})}; },
         1,
         "not 0 or 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempRoot root;
        root.write_file("/protocol.inf", c.layout);
        FakeInstrument instrument(root.dir(), c.answer);
        const std::string out = root.dir() + "/out.bin";
        std::vector<std::string> args{"--root", root.dir()};
        for (const std::string& a : c.args) args.push_back(a == "OUT" ? out : a);
        const ToolRun run = run_tool(root, "dsopc", args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("65535-255-255"), std::string::npos) << run.output;
        if (std::find(c.args.begin(), c.args.end(), "OUT") != c.args.end()) {
            EXPECT_EQ(fs::exists(out), c.status == 0) << "an output file after a wrong answer";
        }
    }
}

// Asked for help, each tool prints its usage and exits 0 without a root or an
// instrument; a bare or unknown command is bad usage (exit 2).
TEST(HostToolHelp, HelpIsPrintedAndExitsZero)
{
    testsupport::TempRoot root;
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Case> cases = {
        {"dsopc", {"--help"}, 0},
        {"dsopc", {"-h"}, 0},
        {"dsopc", {"--root", root.dir(), "--help"}, 0},
        {"dsopc", {}, 2},
        {"dsopc", {"--root", root.dir(), "nonsense"}, 2},
        {"dsopanel", {"--help"}, 0},
        {"fb2png", {"--help"}, 0},
        {"dsoweb", {"--help"}, 0},
    };
    for (const Case& c : cases) {
        std::string line = c.tool;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        const ToolRun run = run_tool(root, c.tool, c.args, std::chrono::seconds(20));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.output.rfind(std::string("usage: ") + c.tool, 0), 0U) << run.output;
    }
}

// The high-water mark of a process's resident memory in KiB (0 unknown).
long peak_resident_kib(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// A long file read goes to the output file as it comes: the tool's memory
// does not grow with the answer, and an answer whose sum fails at the end
// leaves neither the file nor a temporary beside it.
TEST(DsopcAnswers, ALongFileReadIsWrittenAsItComes)
{
    constexpr std::size_t kLong = 30u << 20;
    const Bytes small(100000, 0x21);
    Bytes data(kLong);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 13));
    struct Case {
        const char* what;
        const Bytes* data;
        bool sumHolds;
    };
    long peak[3] = {};
    const Case cases[] = {{"a short answer", &small, true}, {"a long answer", &data, true},
                          {"a long answer whose sum fails", &data, false}};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        testsupport::TempRoot root;
        std::vector<Bytes> answer = chunked(0x90, *c.data);
        if (!c.sumHolds) answer.back() = frame(0x90, {2, static_cast<std::uint8_t>(answer.back()[5] + 1)});
        FakeInstrument instrument(
            root.dir(), [&](const host::PcFrame&) { return answer; },
            [&](pid_t tool) { peak[k] = peak_resident_kib(tool); });
        const std::string out = root.dir() + "/out.bin";
        const ToolRun run = run_tool(root, "dsopc", {"--root", root.dir(), "read-file", "/x", out});
        EXPECT_EQ(run.status, c.sumHolds ? 0 : 1) << run.output;
        if (c.sumHolds) {
            std::ifstream in(out, std::ios::binary);
            const Bytes got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            EXPECT_TRUE(got == *c.data) << "the file holds " << got.size() << " bytes";
        } else {
            EXPECT_NE(run.output.find("sum does not hold"), std::string::npos) << run.output;
            EXPECT_FALSE(fs::exists(out));
        }
        std::size_t names = 0;
        for (const auto& entry : fs::directory_iterator(root.dir()))
            names += entry.path().filename().string().rfind("out.bin", 0) == 0 ? 1 : 0;
        EXPECT_EQ(names, c.sumHolds ? 1u : 0u) << "a temporary was left beside the output";
    }
    ASSERT_GT(peak[0], 0);
    // Held whole, the long answer alone would take 30 MiB more.
    EXPECT_LT(peak[1] - peak[0], 8 * 1024) << peak[0] << " KiB for the short answer";
    EXPECT_LT(peak[2] - peak[0], 8 * 1024) << peak[0] << " KiB for the short answer";
}

// A named pipe, a device or a folder is refused at once, as the frame buffer,
// the picture, a settings file to send or an output file.
TEST(HostToolFiles, OnlyRegularFilesAreTakenAndNoneIsWaitedOn)
{
    testsupport::TempRoot root;
    const std::string fifo = root.dir() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fb = root.dir() + "/fb.raw";
    std::ofstream(fb, std::ios::binary) << std::string(host::PC_SCREEN_BYTES, '\x07');
    FakeInstrument instrument(root.dir(), [](const host::PcFrame&) { return chunked(0x90, {'h', 'i'}); });
    const std::vector<std::vector<std::string>> fb2png = {
        {"--fb", fifo, root.dir() + "/a.png"},
        {"--fb", "/dev/zero", root.dir() + "/b.png"},
        {"--fb", root.dir(), root.dir() + "/c.png"},
        {"--fb", fb, fifo},
    };
    for (const auto& args : fb2png) {
        SCOPED_TRACE("fb2png " + args[1] + " " + args[2]);
        const ToolRun run = run_tool(root, "fb2png", args, std::chrono::seconds(20));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("not a regular file"), std::string::npos) << run.output;
    }
    for (const char* png : {"/a.png", "/b.png", "/c.png"}) EXPECT_FALSE(fs::exists(root.dir() + png)) << png;
    const std::vector<std::vector<std::string>> dsopc = {
        {"--root", root.dir(), "write-setup", fifo},
        {"--root", root.dir(), "read-file", "/x", fifo},
    };
    for (const auto& args : dsopc) {
        SCOPED_TRACE("dsopc " + args[2]);
        const ToolRun run = run_tool(root, "dsopc", args, std::chrono::seconds(20));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("not a regular file"), std::string::npos) << run.output;
    }
}

}  // namespace
