// The front-panel page driven in a headless browser: the page loads, its
// screen image is the frame buffer through the capture palette, a click on
// RUN/STOP and a detent of the CH1 volts/div knob reach the panel stand-in,
// and with the firmware running they stop acquisition and reprogram CH1.
//
// The knob goes first so its effect is seen while the instrument still runs.
// A small driver page (served beside the panel page by the test) opens the
// panel in a frame, works its controls like a user and posts what it saw
// back to the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "board/sim_control.h"
#include "board/sim_fpga.h"
#include "board/sim_panel.h"
#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "host/web_panel.h"
#include "opt/utility_opt_palette.h"
#include "support/firmware_process.h"
#include "support/test_support.h"


namespace {

using Bytes = std::vector<std::uint8_t>;

std::string browser_program()
{
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (::access(p, X_OK) == 0) return p;
    return "";
}

// A child process killed and reaped when it goes out of scope.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log)
    {
        std::vector<std::string> a = args;
        std::vector<char*> argv;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        std::vector<std::string> e = env;
        std::vector<char*> envp;
        for (auto& s : e) envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // its helpers end with it
        posix_spawnattr_setpgroup(&attr, 0);
        m_ok = ::posix_spawn(&m_pid, argv[0], &actions, &attr, argv.data(), envp.data()) == 0;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return m_ok; }
    // True once the child ended by itself within the limit.
    bool ended_within(std::chrono::milliseconds limit)
    {
        const bool ended = testsupport::eventually(
            [&] { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, limit);
        if (ended) m_pid = -1;
        return ended;
    }

private:
    pid_t m_pid = -1;
    bool m_ok = false;
};

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return testsupport::eventually(done, limit);
}

// FNV-1a over the red, green and blue bytes of every pixel, rows top down:
// the driver page computes the same over the picture it shows.
std::uint32_t rgb_digest_of_frame(const Bytes& fb)
{
    std::uint32_t h = 2166136261u;
    auto mix = [&](std::uint8_t b) { h = (h ^ b) * 16777619u; };
    for (const std::uint8_t index : fb) {
        const std::uint32_t c = colors_plat[index];  // 0xBBGGRR
        mix(c & 0xFF);
        mix(c >> 8 & 0xFF);
        mix(c >> 16 & 0xFF);
    }
    return h;
}

constexpr const char* kDriverPage = R"HTML(<!doctype html><html><body>
<iframe id="panel" src="/" width="1400" height="900"></iframe>
<script>
"use strict";
// The test prints these marks when no report comes: they say how far the page got.
const mark = text => fetch("/progress", {method: "POST", body: text}).catch(() => {});
const report = text => fetch("/result", {method: "POST", body: text})
  .then(r => { if (!r.ok) throw new Error(r.status); })
  .catch(e => { mark("report failed: " + e); setTimeout(() => report(text), 500); });
const frame = document.getElementById("panel");
const until = (what, test, then, left = 400) => {
  let ok = false;
  try { ok = test(); } catch (e) { ok = false; }
  if (ok) {
    mark(what);
    try { then(); } catch (e) { report("error after " + what + ": " + e); }
  }
  else if (left === 0) report("timeout waiting for " + what);
  else setTimeout(() => until(what, test, then, left - 1), 50);
};
mark("driver page runs");
// The panel page is polled for rather than waited for by its load event:
// the live screen keeps asking for pictures, which can hold that event back.
// The picture is read while one is on show: between two pictures the image
// can be empty (a new one loading, or one the server could not give).
const shown = () => frame.contentDocument.getElementById("screen");
until("the panel shows a screen",
      () => frame.contentWindow.screenFrames >= 1 && shown().complete && shown().naturalWidth > 0, () => {
  const w = frame.contentWindow, d = frame.contentDocument;
  const img = shown();
  const c = document.createElement("canvas"); c.width = img.naturalWidth; c.height = img.naturalHeight;
  const g = c.getContext("2d"); g.drawImage(img, 0, 0);
  const px = g.getImageData(0, 0, c.width, c.height).data;
  let h = 2166136261 >>> 0;
  for (let i = 0; i < px.length; i += 4)
    for (let k = 0; k < 3; ++k) h = Math.imul(h ^ px[i + k], 16777619) >>> 0;
  const knob = d.getElementById("CH1_VOLT"), r = knob.getBoundingClientRect();
  knob.dispatchEvent(new MouseEvent("click", {clientX: r.right - 4, clientY: r.top + r.height / 2, bubbles: true}));
  until("the knob was answered", () => w.panelLog.length >= 1, () => {
    const run = d.getElementById("RUN_STOP");
    run.dispatchEvent(new PointerEvent("pointerdown", {button: 0, bubbles: true}));
    run.dispatchEvent(new PointerEvent("pointerup", {button: 0, bubbles: true}));
    until("the key was answered", () => w.panelLog.length >= 2, () => {
      // The screen row beside the middle of each menu key.
      const s = img.getBoundingClientRect();
      const rows = ["F0","F1","F2","F3","F4","F5","F6","F7"].map(n => {
        const b = d.getElementById(n).getBoundingClientRect();
        return Math.round(((b.top + b.bottom) / 2 - s.top) * img.naturalHeight / s.height);
      });
      report([c.width, c.height, h].join(" ") + "\n" + w.panelLog.map(e => e.status + " " + e.text).join("\n") +
             "\n" + rows.join(" "));
    });
  });
});
</script></body></html>)HTML";

// Kills every process whose environment holds `marker`: the browser's
// zygote, renderers and helpers leave its process group and can outlive it,
// and a browser left running slows or blocks the next start.
void kill_marked_processes(const std::string& marker)
{
    for (int round = 0; round < 50; ++round) {
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream in(entry.path() / "environ", std::ios::binary);
            const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (env.find(marker) == std::string::npos) continue;
            ++found;
            ::kill(static_cast<pid_t>(std::stol(name)), SIGKILL);
        }
        if (found == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The browser's environment: the test's, with a home and caches of its own
// in the work folder and a marker its every process inherits.
std::vector<std::string> browser_environment(const std::string& work_dir, const std::string& marker)
{
    std::vector<std::string> env;
    for (auto& e : testsupport::firmware_environment(work_dir))
        if (e.rfind("HOME=", 0) != 0 && e.rfind("XDG_", 0) != 0 && e.rfind("TMPDIR=", 0) != 0) env.push_back(e);
    const std::string home = work_dir + "/browser-home";
    std::filesystem::create_directories(home + "/tmp");
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_CACHE_HOME=" + home + "/cache");
    env.push_back("TMPDIR=" + home + "/tmp");
    env.push_back(marker);
    return env;
}

// A headless browser on one page; it and every process it started are
// killed when this goes out of scope.
class Browser {
public:
    Browser(const std::string& work_dir, const std::string& name, std::vector<std::string> page_args)
        : m_marker("DSO_TEST_BROWSER=" + work_dir + "/" + name)
    {
        auto args = browser_args(work_dir + "/" + name + "-profile");
        args.insert(args.end(), page_args.begin(), page_args.end());
        m_child.emplace(args, browser_environment(work_dir, m_marker), work_dir + "/" + name + ".log");
    }
    ~Browser()
    {
        m_child.reset();
        kill_marked_processes(m_marker);
    }
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    Child& process() { return *m_child; }

private:
    static std::vector<std::string> browser_args(const std::string& profile)
    {
        std::filesystem::create_directories(profile);
        std::vector<std::string> args = {browser_program(),
                                         "--headless",
                                         "--disable-gpu",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--no-proxy-server",
                                         "--disable-crash-reporter",
                                         "--disable-breakpad",
                                         "--enable-logging=stderr",
                                         "--user-data-dir=" + profile};
        if (::geteuid() == 0) args.push_back("--no-sandbox");
        return args;
    }

    std::string m_marker;
    std::optional<Child> m_child;
};

// Runs the driver page in a headless browser against `server` and returns
// what it posted back; empty on time-out, with what the page and the server
// saw in `trace`.
class BrowserRun {
public:
    explicit BrowserRun(host::WebPanelServer& server)
    {
        server.http().Get("/drive", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kDriverPage, "text/html");
        });
        server.http().Post("/progress", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.body == "the panel shows a screen") m_panelWorked = true;
            note("page: " + req.body);
            res.set_content("ok", "text/plain");
        });
        server.http().Post("/result", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_lock);
            m_result = req.body;
            m_done.notify_all();
            res.set_content("ok", "text/plain");
        });
        server.http().set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            if (req.path != "/progress" && (req.path != "/screen.png" || res.status != 200))
                note("served " + req.method + " " + req.path + " " + std::to_string(res.status));
        });
    }

    // The first browser start on a machine reads the browser and its
    // libraries from disk and fills the font and shader caches: under a full
    // parallel test run that alone took minutes. A blank page is loaded once
    // first, with a time limit of its own, so the page's limit below measures
    // the page; a browser that cannot start at all still fails here.
    static bool warm_up(const std::string& work_dir)
    {
        Browser browser(work_dir, "warm-up", {"--dump-dom", "about:blank"});
        return browser.process().started() && browser.process().ended_within(std::chrono::seconds(150));
    }

    std::optional<std::string> run(const host::WebPanelServer& server, const std::string& work_dir,
                                   const std::string& name, std::chrono::seconds limit)
    {
        note("starting " + name);
        Browser browser(work_dir, name, {"http://127.0.0.1:" + std::to_string(server.port()) + "/drive"});
        if (!browser.process().started()) return std::nullopt;
        std::unique_lock lock(m_lock);
        m_done.wait_for(lock, limit, [&] { return m_result.has_value(); });
        return m_result;
    }

    // Whether the page came as far as working the panel's controls.
    bool panel_worked() const { return m_panelWorked; }

    std::string trace()
    {
        std::lock_guard lock(m_lock);
        return m_trace;
    }

private:
    void note(const std::string& line)
    {
        std::lock_guard lock(m_lock);
        m_trace += line + "\n";
    }

    std::mutex m_lock;
    std::condition_variable m_done;
    std::optional<std::string> m_result;
    std::string m_trace;
    std::atomic<bool> m_panelWorked{false};
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class WebPanelBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (browser_program().empty()) GTEST_SKIP() << "no chromium installed";
    }
    // Serves the panel on the board's control socket and the root's screen,
    // runs the driver page once and hands back its four report lines.
    static void run_page(const testsupport::TempRoot& root, std::vector<std::string>& lines)
    {
        ASSERT_TRUE(BrowserRun::warm_up(root.dir()))
            << "the browser never loaded a blank page; its log: " << root.read_file("/warm-up.log");
        host::WebPanelServer server(board::sim_control_socket_path(), root.host("/dev/dso-lcd"));
        BrowserRun browser(server);
        ASSERT_EQ(server.start("127.0.0.1", 0), "");
        // A browser that never showed the panel is started once more (its
        // trace is kept); one that worked the controls is not, as a second
        // pass would press them again.
        auto result = browser.run(server, root.dir(), "browser", std::chrono::seconds(60));
        if (!result && !browser.panel_worked())
            result = browser.run(server, root.dir(), "browser-again", std::chrono::seconds(90));
        server.stop();
        ASSERT_TRUE(result.has_value()) << "the page never reported; what it and the server saw:\n"
                                        << browser.trace() << "browser log: " << root.read_file("/browser.log");
        lines = lines_of(*result);
        ASSERT_EQ(lines.size(), 4U) << *result << "\n" << browser.trace();
    }
};

TEST_F(WebPanelBrowser, PageShowsTheScreenAndWorksThePanel)
{
    testsupport::TempRoot root;
    Bytes fb(800 * 480);
    for (std::size_t i = 0; i < fb.size(); ++i) fb[i] = static_cast<std::uint8_t>(i % 800 / 3 + i / 800 * 5);
    root.write_file("/dev/dso-lcd", std::string(fb.begin(), fb.end()));

    board::SimFpga fpga;
    board::SimPanel panel(fpga);
    // No firmware reads the key words here: the panel plays them on its own
    // clock instead of holding each action for reads that never come.
    ASSERT_TRUE(panel.set_pacing(board::PanelPacing::raw));
    ASSERT_TRUE(board::sim_control_start(panel, fpga));
    std::vector<std::string> lines;
    ASSERT_NO_FATAL_FAILURE(run_page(root, lines));
    EXPECT_EQ(lines[0], "800 480 " + std::to_string(rgb_digest_of_frame(fb))) << "the picture is not the frame buffer";
    EXPECT_EQ(lines[1], "200 ok");
    EXPECT_EQ(lines[2], "200 ok");

    // Each menu key sits beside the item it works on the pages of six items
    // of one key each, F0 beside the title and F7, which works no item,
    // beside none of them.
    std::istringstream rowText(lines[3]);
    std::vector<int> rows;
    for (int r = 0; rowText >> r;) rows.push_back(r);
    ASSERT_EQ(rows.size(), 8U) << lines[3];
    EXPECT_TRUE(rows[0] >= 0 && rows[0] < MENU_HEAD_HEIGHT) << "F0 at row " << rows[0];
    EXPECT_GE(rows[7], SCREEN_HEIGHT) << "F7 beside the menu strip";
    for (const int page : {MENU_ID_CH1, MENU_ID_TRIG_EDGE, MENU_ID_UTILITY, MENU_ID_AUTOSET_SQUARE,
                           MENU_ID_HORIZ_PAGE2, MENU_ID_UTILITY_PAGE2, MENU_ID_WAVE_RECORD_PLAY_PAGE1}) {
        int top = MENU_HEAD_HEIGHT;
        for (int k = 0; k < 6; ++k) {
            const int bottom = top + m_aiMenuItemHeight[static_cast<std::size_t>(page)][static_cast<std::size_t>(k)];
            EXPECT_TRUE(rows[k + 1] >= top && rows[k + 1] < bottom)
                << "page " << page << ": F" << k + 1 << " at row " << rows[k + 1] << ", its item at rows " << top
                << ".." << bottom - 1;
            top = bottom;
        }
    }

    ASSERT_TRUE(panel.wait_idle(std::chrono::seconds(10)));
    std::vector<std::uint16_t> words;
    while (fpga.key_words_waiting() > 0) words.push_back(fpga.read(board::fpga_reg::kKeyWord));
    board::sim_control_stop();
    const auto* run = board::panel_find_key("RUN_STOP");
    const auto* volt = board::panel_find_knob("CH1_VOLT");
    ASSERT_TRUE(run != nullptr && volt != nullptr);
    const auto detent = board::panel_detent_words(*volt, true);
    std::vector<std::uint16_t> expected(detent.begin(), detent.end());
    expected.push_back(board::panel_contact_word(run->address, true));
    expected.push_back(board::panel_contact_word(run->address, false));
    EXPECT_EQ(words, expected) << "one clockwise CH1 volts/div detent, then a RUN/STOP click";
}

constexpr int kRegTrigPath = 65;  // the serial path to the LEDs and the front-end gains
constexpr int kSerialMask = 0x0700;
constexpr int kSerialLed = 0x0100;
constexpr int kSerialCh1Gain = 0x0200;
constexpr int kLedStop = 0x08;
constexpr int kLedRun = 0x04;

std::vector<int> serial_writes(board::SimControlClient& control, int selector)
{
    std::vector<int> out;
    const std::string reply = control.request("writes " + std::to_string(kRegTrigPath), 15000);
    if (reply.rfind("ok", 0) != 0) return out;
    std::istringstream in(reply.substr(2));
    for (int v = 0; in >> v;)
        if ((v & kSerialMask) == selector) out.push_back(v & 0xFF);
    return out;
}

TEST_F(WebPanelBrowser, PageStopsTheRunningFirmwareAndChangesCh1Scale)
{
    testsupport::TempRoot root;
    const std::string program = testsupport::build_program("dso_firmware");
    Child firmware({program}, testsupport::firmware_environment(root.dir()), root.dir() + "/firmware.log");
    ASSERT_TRUE(firmware.started());
    board::SimControlClient control;
    ASSERT_TRUE(eventually([&] { return control.connected() || control.connect(board::sim_control_socket_path()).empty(); }))
        << "the firmware's board never came up";
    auto last_led = [&](int bit, bool lit) {
        const auto l = serial_writes(control, kSerialLed);
        return !l.empty() && ((l.back() & bit) != 0) == lit;
    };
    ASSERT_TRUE(eventually([&] { return last_led(kLedRun, true); })) << "the factory setup runs";
    ASSERT_EQ(control.request("writes clear", 5000), "ok");

    std::vector<std::string> lines;
    ASSERT_NO_FATAL_FAILURE(run_page(root, lines));
    EXPECT_EQ(lines[0].rfind("800 480 ", 0), 0U) << "the live screen is shown";
    EXPECT_EQ(lines[1], "200 ok");
    EXPECT_EQ(lines[2], "200 ok");

    EXPECT_TRUE(eventually([&] { return !serial_writes(control, kSerialCh1Gain).empty(); }))
        << "the CH1 volts/div detent did not reprogram the CH1 gain";
    EXPECT_TRUE(eventually([&] { return last_led(kLedStop, true) && last_led(kLedRun, false); }))
        << "RUN/STOP did not stop acquisition";
}

}  // namespace
