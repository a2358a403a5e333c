// A soak of the running firmware from outside, through the host interfaces:
//   firmware_soak --root DIR [--firmware PROGRAM | --pid PID] [--minutes M]
//                 [--seconds S] [--interval S] [--seed N]
// DIR is a board root (scripts/make-root.sh DIR makes one); the tool starts
// PROGRAM (dso_firmware beside the tool; a sanitizer build's firmware works
// too) on it, or works the firmware PID already running there. For M minutes
// (30; --seconds gives the time in seconds instead) it plays at once:
//  - the panel: random keys and knob turns (sim/control);
//  - the bench: every few seconds one of the USB disk in or out, the SD card
//    in or out, a printer attached or taken away, PRINT, a setup save or
//    recall, a reference save, a CSV save (the save pages' keys); files the
//    saves leave on a medium that is out are removed, so the disk stays small;
//  - the PC (the USB link): waveform reads of CH1 and CH2, screen reads,
//    settings reads and writes of the settings read at the start with a few
//    items moved, run control, panel-lock releases, virtual keys, frames with
//    random payloads and garbage.
// Every interval (30 s) it prints the elapsed time, the firmware's VmRSS and
// VmHWM, its threads and open files, the pool's free and total buffers and
// the actions played so far; at the end the first and last figures and the
// largest, and the first sanitizer report line of DIR/sim/firmware.log. The
// seed is printed (--seed replays one). Exit 0 when the firmware lived
// through it and its log has no sanitizer report, 1 otherwise, 2 on bad usage.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "board/sim_control.h"
#include "host/firmware_watch.h"
#include "host/pc_client.h"
#include "host/pc_wave_csv.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Counts {
    std::atomic<long> keys{0}, knobs{0}, media{0}, prints{0}, saves{0}, recalls{0}, pc{0}, pcWaves{0};
};

// Files a save leaves on a medium that is out (they wait in sim/udisk or
// sim/sd): pictures, CSV files and waveform files go, setups stay.
void prune_waiting_files(const std::string& root)
{
    std::error_code ec;
    for (const char* dir : {"/sim/udisk", "/sim/sd"}) {
        for (const auto& e : fs::directory_iterator(root + dir, ec)) {
            const std::string name = e.path().filename().string();
            const bool picture = name.rfind("pic_", 0) == 0;
            const auto ext = e.path().extension();
            if (picture || ext == ".csv" || ext == ".bmp" || ext == ".gif") fs::remove_all(e.path(), ec);
        }
    }
}

class Soak {
public:
    Soak(std::string root, unsigned seed) : m_root(std::move(root)), m_seed(seed) {}

    bool connect()
    {
        const auto end = Clock::now() + 120s;
        while (Clock::now() < end) {
            if (m_panel.connected() || m_panel.connect(board::sim_control_socket_path()).empty())
                if (m_panel.request("lock", 5000).rfind("ok", 0) == 0) break;
            std::this_thread::sleep_for(200ms);
        }
        m_keys = board::sim_control_reply_words(m_panel.request("keys", 5000));
        m_knobs = board::sim_control_reply_words(m_panel.request("knobs", 5000));
        host::PcClient pc;
        if (pc.connect(m_root)) m_settings = pc.read_setup();
        return !m_keys.empty() && !m_knobs.empty() && m_settings.has_value();
    }

    // A reply that did not come in time closes the connection: the traffic
    // goes on over a new one (a sanitized firmware on a loaded machine can be
    // that slow). False while none can be made.
    static bool reconnected(board::SimControlClient& hand)
    {
        if (hand.connected() || hand.connect(board::sim_control_socket_path()).empty()) return true;
        std::this_thread::sleep_for(500ms);
        return false;
    }

    void panel_traffic(const std::atomic<bool>& done)
    {
        board::SimControlClient hand;
        if (!hand.connect(board::sim_control_socket_path()).empty()) return;
        std::mt19937 rng(m_seed);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        for (int i = 0; !done.load(); ++i) {
            if (!reconnected(hand)) continue;
            if (pick(2) == 0) {
                hand.request("key " + m_keys[pick(m_keys.size())] + " click", 5000);
                ++m_counts.keys;
            } else {
                const int n = static_cast<int>(pick(6)) + 1;
                hand.request("knob " + m_knobs[pick(m_knobs.size())] + (pick(2) ? " +" : " -") + std::to_string(n) + " 8",
                             5000);
                ++m_counts.knobs;
            }
            if (i % 8 == 7) hand.request("wait 20000", 25000);
        }
    }

    void bench_traffic(const std::atomic<bool>& done)
    {
        board::SimControlClient hand;
        if (!hand.connect(board::sim_control_socket_path()).empty()) return;
        std::mt19937 rng(m_seed + 1);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        const auto keys = [&](std::initializer_list<const char*> list) {
            for (const char* k : list) {
                hand.request(std::string("key ") + k + " click", 5000);
                hand.request("wait 20000", 25000);
            }
        };
        bool usb = false, sd = false;
        while (!done.load()) {
            if (!reconnected(hand)) continue;
            for (int i = 0; i < 30 && !done.load(); ++i) std::this_thread::sleep_for(100ms);
            switch (pick(9)) {
            case 0:
                usb = !usb;
                hand.request(std::string("media usb ") + (usb ? "in" : "out"), 5000);
                if (!usb) prune_waiting_files(m_root);
                ++m_counts.media;
                break;
            case 1:
                sd = !sd;
                hand.request(std::string("media sd ") + (sd ? "in" : "out"), 5000);
                if (!sd) prune_waiting_files(m_root);
                ++m_counts.media;
                break;
            case 2:
                hand.request(pick(2) ? "printer 1020" : "printer off", 5000);
                break;
            case 3:
                keys({"PRINT"});
                ++m_counts.prints;
                break;
            case 4:
                keys({"SAVE_RECALL", "F2", "F4"});  // a setup saved
                ++m_counts.saves;
                break;
            case 5:
                keys({"SAVE_RECALL", "F2", "F5"});  // and recalled
                ++m_counts.recalls;
                break;
            case 6:
                keys({"SAVE_RECALL", "F1", "F3"});  // a reference saved
                ++m_counts.saves;
                break;
            case 7:
                keys({"SAVE_RECALL", "F3", "F2", "F6"});  // a CSV file saved, the list closed
                ++m_counts.saves;
                break;
            default:
                keys({"SAVE_RECALL", "F3", "F3", "F6"});  // the focused CSV file recalled
                ++m_counts.recalls;
                break;
            }
        }
    }

    void pc_traffic(const std::atomic<bool>& done)
    {
        host::PcClient pc;
        std::mt19937 rng(m_seed + 2);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        auto bytes = [&](std::size_t n) {
            std::vector<std::uint8_t> b(n);
            for (auto& c : b) c = static_cast<std::uint8_t>(rng());
            return b;
        };
        const std::vector<std::uint8_t> commands = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x13, 0x14, 0x20, 0x21, 0x7E, 0xFF};
        while (!done.load()) {
            if (!pc.peer().connected() && !pc.connect(m_root)) {
                std::this_thread::sleep_for(500ms);
                continue;
            }
            switch (pick(11)) {
            case 0: pc.send(pick(2) ? 'S' : 'C', commands[pick(commands.size())], bytes(pick(40))); break;
            case 1: pc.send_raw(bytes(pick(64) + 1)); break;
            case 2: {
                auto buf = *m_settings;
                for (int i = 0; i < 3; ++i) buf[pick(buf.size())] = static_cast<std::uint8_t>(rng() % 8);
                pc.write_setup(buf);
                break;
            }
            case 3: pc.run_stop(pick(4) == 0); break;
            case 4: pc.press_virtual_key(static_cast<int>(pick(50))); break;
            case 5: pc.snapshot(); break;
            case 6:
            case 7:
                pc.read_wave(pick(2) ? host::kPcWaveCh1 : host::kPcWaveCh2);
                ++m_counts.pcWaves;
                break;
            // The panel let go, as after a transfer: the link redraws the
            // key-lock cell from its own thread, beside whatever key runs.
            case 8: pc.lock_panel(false); break;
            default: pc.read_setup(); break;
            }
            ++m_counts.pc;
            while (pc.receive(0)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + pick(200)));
        }
        // The instrument running again for whoever comes next.
        pc.run_stop(false);
    }

    std::string pool()
    {
        if (!reconnected(m_panel)) return "-";
        const auto w = board::sim_control_reply_words(m_panel.request("pool", 5000));
        return w.size() == 2 ? w[0] + "/" + w[1] : "-";
    }

    std::string counts() const
    {
        char text[200];
        std::snprintf(text, sizeof text, "keys %ld knobs %ld media %ld print %ld saves %ld recalls %ld pc %ld (waves %ld)",
                      m_counts.keys.load(), m_counts.knobs.load(), m_counts.media.load(), m_counts.prints.load(),
                      m_counts.saves.load(), m_counts.recalls.load(), m_counts.pc.load(), m_counts.pcWaves.load());
        return text;
    }

private:
    std::string m_root;
    unsigned m_seed;
    board::SimControlClient m_panel;
    std::vector<std::string> m_keys, m_knobs;
    std::optional<std::vector<std::uint8_t>> m_settings;
    Counts m_counts;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: firmware_soak --root DIR [--firmware PROGRAM | --pid PID] [--minutes M] [--seconds S]\n"
                 "                     [--interval S] [--seed N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    host::FirmwareOptions target;
    long seconds = 30 * 60;
    int interval = 30;
    unsigned seed = std::random_device{}();
    const bool understood = target.read(argc, argv, [&](std::string_view k, const std::string& v) {
        if (k == "--minutes") seconds = 60L * std::clamp(std::stol(v), 1L, 24L * 60);
        else if (k == "--seconds") seconds = std::clamp(std::stol(v), 1L, 24L * 3600);
        else if (k == "--interval") interval = std::clamp(std::stoi(v), 1, 3600);
        else if (k == "--seed") seed = static_cast<unsigned>(std::stoul(v));
        else return false;
        return true;
    });
    if (!understood) return usage();
    host::WatchedFirmware fw;
    if (!fw.enter(target, "firmware_soak")) return 2;
    const std::string root = fw.root();
    const pid_t pid = fw.pid();
    const auto alive = [&] { return fw.alive(); };
    std::printf("firmware %s, pid %d, root %s, %ld s, seed %u\n", fw.started_here() ? target.program.c_str() : "(running)",
                static_cast<int>(pid), root.c_str(), seconds, seed);
    std::fflush(stdout);

    Soak soak(root, seed);
    if (!soak.connect()) {
        std::fprintf(stderr, "firmware_soak: the firmware's start-up did not finish%s\n", alive() ? "" : " (it ended)");
        return 1;
    }
    std::atomic<bool> done{false};
    std::thread panel([&] { soak.panel_traffic(done); });
    std::thread bench([&] { soak.bench_traffic(done); });
    std::thread pc([&] { soak.pc_traffic(done); });

    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    host::ProcessFigures first, last, largest;
    bool lived = true;
    for (auto next = start + std::chrono::seconds(interval);; next += std::chrono::seconds(interval)) {
        while (Clock::now() < std::min(next, end) && (lived = alive())) std::this_thread::sleep_for(200ms);
        if (!lived) break;
        const host::ProcessFigures f = host::process_figures(pid);
        if (first.rssKb < 0) first = f;
        last = f;
        largest.rssKb = std::max(largest.rssKb, f.rssKb);
        largest.threads = std::max(largest.threads, f.threads);
        largest.fds = std::max(largest.fds, f.fds);
        const double at = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%7.0f s  VmRSS %6.1f MB  VmHWM %6.1f MB  threads %3d  fds %3d  pool %s  %s\n", at,
                    static_cast<double>(f.rssKb) * 1024.0 / 1e6, static_cast<double>(f.peakKb) * 1024.0 / 1e6, f.threads,
                    f.fds, soak.pool().c_str(), soak.counts().c_str());
        std::fflush(stdout);
        if (Clock::now() >= end) break;
    }
    done = true;
    panel.join();
    bench.join();
    pc.join();

    std::printf("VmRSS first %.1f MB, last %.1f MB, largest %.1f MB; threads %d..%d (largest %d); fds %d..%d (largest %d)\n",
                static_cast<double>(first.rssKb) * 1024.0 / 1e6, static_cast<double>(last.rssKb) * 1024.0 / 1e6,
                static_cast<double>(largest.rssKb) * 1024.0 / 1e6, first.threads, last.threads, largest.threads, first.fds,
                last.fds, largest.fds);
    const std::string sanitizer = host::sanitizer_line(root + "/sim/firmware.log");
    std::printf("sanitizer report: %s\n", sanitizer.empty() ? "none" : sanitizer.c_str());
    lived = lived && alive();
    if (!lived) std::printf("the firmware ended during the soak\n");
    return lived && sanitizer.empty() ? 0 : 1;
}
