// The firmware's resident memory at the 2M record, stage by stage, read from
// outside as a user's instruments would:
//   firmware_memory --root DIR [--firmware PROGRAM | --pid PID] [--reads N] [--settle S] [--maps KB]
// DIR is a board root of a model with the 2M record (scripts/make-root.sh DIR
// makes one). The tool starts PROGRAM (dso_firmware beside the tool) on it,
// sets the 2M record through the panel (ACQ, then F5 until a settings read
// says 2M), puts the USB disk in and saves a CSV file from the save page
// (SAVE_RECALL, F3, F2), then reads CH1's waveform N times (30) with dsopc,
// (or measures the firmware PID already running on DIR)
// and prints VmRSS, VmHWM, threads and open files of the firmware after each
// stage, each beside the limit: the sample-buffer pool (its buffer count from
// the `pool` request, times the 2M buffer) plus 20 MB. dsopc's output goes to
// DIR/sim/memory-tool.log, the firmware's to
// DIR/sim/firmware.log; --maps lists after each stage the mappings with at
// least KB resident, largest first (from /proc/PID/smaps).
// Exit 0 when every stage was reached (the figures are printed, not judged),
// 1 when one was not, 2 on bad usage.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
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

// A 2M buffer of the pool: the record and its 100 guard points, 16-bit.
constexpr double kPoolBufferBytes = (2000000.0 + 100.0) * 2.0;
constexpr double kMB = 1e6;
constexpr double kHeadroomMB = 20.0;
constexpr int kDepthCode2M = -1;  // the settings read codes the 2M record -1

bool poll_until(const auto& done, std::chrono::milliseconds limit, std::chrono::milliseconds every = 100ms)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(every);
    }
    return done();
}

class Bench {
public:
    Bench(std::string root, pid_t firmware) : m_root(std::move(root)), m_firmware(firmware) {}

    bool connect()
    {
        if (!poll_until([&] { return m_panel.connected() || m_panel.connect(board::sim_control_socket_path()).empty(); },
                        120s))
            return false;
        // The panel-lock probe is registered just before the threads start.
        return poll_until([&] { return m_panel.request("lock", 5000).rfind("ok", 0) == 0; }, 120s);
    }

    std::string ask(const std::string& request, int timeoutMs = 25000)
    {
        const std::string reply = m_panel.request(request, timeoutMs);
        if (reply.rfind("ok", 0) != 0) std::fprintf(stderr, "firmware_memory: %s -> %s\n", request.c_str(), reply.c_str());
        return reply;
    }
    void press(const char* key)
    {
        ask(std::string("key ") + key + " click");
        ask("wait 20000");
    }

    int pool_total()
    {
        std::istringstream in(m_panel.request("pool", 5000));
        std::string ok;
        int free = -1, total = -1;
        in >> ok >> free >> total;
        return ok == "ok" ? total : -1;
    }

    std::optional<std::int64_t> depth_code()
    {
        host::PcClient pc;
        if (!pc.connect(m_root)) return std::nullopt;
        const auto settings = pc.read_setup();
        if (!settings) return std::nullopt;
        std::ifstream in(m_root + "/protocol.inf");
        const std::string layout((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return host::pc_setting_value(layout, *settings, "ACQURIE-STORE-DEPTH");
    }

    bool set_2m()
    {
        press("ACQ");
        // 4K, 40K, 512K, (1M where the time base allows it) 2M: one F5 each,
        // the next once the last is in force.
        for (int i = 0; i < 6; ++i) {
            const auto before = depth_code();
            if (before == kDepthCode2M) return true;
            press("F5");
            poll_until([&] { return depth_code() != before; }, 60s, 200ms);
        }
        return depth_code() == kDepthCode2M;
    }

    std::vector<fs::path> disk_csv_files() const
    {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_root + "/mnt/udisk", ec))
            if (e.path().extension() == ".csv") out.push_back(e.path());
        return out;
    }

    bool save_csv()
    {
        if (ask("media usb in").rfind("ok", 0) != 0) return false;
        std::this_thread::sleep_for(1500ms);  // the firmware looks for the disk every second
        const std::size_t before = disk_csv_files().size();
        press("SAVE_RECALL");
        press("F3");  // the CSV page: its list opens
        press("F2");  // save
        // Done once the file is on the disk and the temporary is gone.
        const bool saved = poll_until(
            [&] { return disk_csv_files().size() > before && !fs::exists(m_root + "/dsocsv.tmp"); }, 180s, 200ms);
        press("F6");  // the list closed: it holds the knobs
        return saved;
    }

    int pc_reads(int n)
    {
        const std::string dsopc = host::sibling_program("dsopc");
        const std::string out = m_root + "/tmp/firmware_memory_wave.csv";
        const std::string log = m_root + "/sim/memory-tool.log";
        int done = 0;
        for (int i = 0; i < n; ++i)
            if (host::run_program(dsopc, {"--root", m_root, "wave", "CH1", out}, m_root, log, 120s) == 0) ++done;
        fs::remove(out);
        return done;
    }

    void report(const char* stage, int poolTotal, long mapsKb)
    {
        const host::ProcessFigures f = host::process_figures(m_firmware);
        const double rss = static_cast<double>(f.rssKb) * 1024.0 / kMB;
        const double peak = static_cast<double>(f.peakKb) * 1024.0 / kMB;
        std::printf("%-34s VmRSS %6.1f MB  VmHWM %6.1f MB  threads %3d  fds %3d", stage, rss, peak, f.threads, f.fds);
        if (poolTotal > 0) {
            const double limit = poolTotal * kPoolBufferBytes / kMB + kHeadroomMB;
            std::printf("  limit %.1f MB: %s", limit, rss <= limit ? "within" : "OVER");
        }
        std::printf("\n");
        if (mapsKb > 0)
            for (const std::string& m : host::resident_mappings(m_firmware, mapsKb)) std::printf("    %s\n", m.c_str());
        std::fflush(stdout);
    }

private:
    std::string m_root;
    pid_t m_firmware;
    board::SimControlClient m_panel;
};

int usage()
{
    std::fprintf(stderr, "usage: firmware_memory --root DIR [--firmware PROGRAM | --pid PID] [--reads N] [--settle S] [--maps KB]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    host::FirmwareOptions target;
    int reads = 30, settle = 10;
    long mapsKb = 0;
    const bool understood = target.read(argc, argv, [&](std::string_view k, const std::string& v) {
        if (k == "--reads") reads = std::clamp(std::stoi(v), 1, 1000);
        else if (k == "--settle") settle = std::clamp(std::stoi(v), 1, 600);
        else if (k == "--maps") mapsKb = std::clamp(std::stol(v), 1L, 1L << 30);
        else return false;
        return true;
    });
    if (!understood) return usage();
    host::WatchedFirmware fw;
    if (!fw.enter(target, "firmware_memory")) return 2;
    const std::string root = fw.root();
    const pid_t pid = fw.pid();
    const auto alive = [&] { return fw.alive(); };
    std::printf("firmware %s, pid %d, root %s\n", fw.started_here() ? target.program.c_str() : "(running)", static_cast<int>(pid),
                root.c_str());
    Bench bench(root, pid);
    const auto fail = [&](const char* what) {
        std::fprintf(stderr, "firmware_memory: %s%s\n", what, alive() ? "" : " (the firmware ended)");
        return 1;
    };
    if (!bench.connect()) return fail("the firmware's start-up did not finish");
    bench.ask("signal 1 shape=square freq=1000 amp=0.1 offset=0 duty=0.5 noise=0");
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    bench.report("started (record as the root had it)", -1, mapsKb);

    if (!bench.set_2m()) return fail("the record length did not reach 2M");
    const int pool = bench.pool_total();
    std::printf("2M pool: %d buffers of %.2f MB = %.1f MB\n", pool, kPoolBufferBytes / kMB, pool * kPoolBufferBytes / kMB);
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    bench.report("2M, running", pool, mapsKb);

    if (!bench.save_csv()) return fail("the CSV save did not land on the disk");
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    bench.report("2M, after a CSV save", pool, mapsKb);

    const int done = bench.pc_reads(reads);
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const std::string stage = "2M, after " + std::to_string(done) + " PC waveform reads";
    bench.report(stage.c_str(), pool, mapsKb);
    if (done != reads) return fail("some PC waveform reads failed");

    std::this_thread::sleep_for(std::chrono::seconds(3 * settle));
    bench.report("2M, a while later", pool, mapsKb);
    const std::string sanitizer = host::sanitizer_line(root + "/sim/firmware.log");
    if (!sanitizer.empty()) std::printf("sanitizer: %s\n", sanitizer.c_str());
    return alive() ? 0 : fail("the firmware ended");
}
