// One firmware process for a test suite, driven from outside through the
// panel stand-in's control socket; the software FPGA's register log, read
// through the same socket, shows what the firmware did.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "board/sim_control.h"
#include "disp/disp_string.h"
#include "support/firmware_process.h"
#include "support/panel_actions.h"
#include "support/screen_text.h"
#include "support/test_support.h"

namespace testsupport {

class PanelFirmwareTest : public ::testing::Test {
protected:
    static constexpr int kRegTrigPath = 65;
    static constexpr int kSerialMask = 0x0700;
    static constexpr int kSerialLed = 0x0100;

    // Its start-up takes a few seconds: one firmware for the suite.
    static void SetUpTestSuite() { start_firmware(); }
    // The suite's firmware started in a new root, after `prepare` has put
    // its files there (a model marker, tables), with `extraEnv` beside the
    // root in its environment.
    static void start_firmware(const std::function<void(const TempRoot&)>& prepare = {},
                               std::vector<std::string> extraEnv = {})
    {
        s_root = new TempRoot();
        board::set_root(s_root->dir());
        if (prepare) prepare(*s_root);
        s_firmware = new FirmwareProcess(s_root->dir(), std::move(extraEnv));
    }
    static void TearDownTestSuite()
    {
        delete s_firmware;
        s_firmware = nullptr;
        delete s_root;
        s_root = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_firmware->started());
        // A sanitized start-up beside a full parallel run can take a minute.
        constexpr auto kStartUp = std::chrono::seconds(120);
        ASSERT_TRUE(eventually([&] { return client.connected() || client.connect(board::sim_control_socket_path()).empty(); },
                               kStartUp))
            << "the simulated board's control socket never came up";
        // Start-up lights the key LEDs, then, just before it starts the key
        // thread, registers the panel-lock probe: keys sent before that wait
        // unread, and a loaded machine can take seconds between the two.
        ASSERT_TRUE(eventually([&] { return !leds().empty(); }, kStartUp)) << "start-up never lit the LEDs";
        ASSERT_TRUE(eventually([&] { return ask("lock").rfind("ok", 0) == 0; }, kStartUp))
            << "start-up never reached its threads (no panel-lock probe)";
    }

    // A failed check may be a hung instrument: say where its threads are.
    void TearDown() override
    {
        if (HasFailure() && s_firmware != nullptr) {
            const bool alive = s_firmware->running();
            std::cout << "firmware " << (alive ? "running" : "gone") << " at the failure";
            if (!alive) std::cout << " (exit status " << s_firmware->wait_exit(std::chrono::seconds(0)) << ")";
            if (alive) std::cout << "; its threads:\n" << process_stacks(s_firmware->pid(), s_root->host("/firmware-stacks.txt"));
            std::cout << std::endl;
        }
    }

    // A sanitized firmware beside a full parallel test run can stall for seconds.
    static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        return testsupport::eventually(done, limit);
    }
    // The numbers of an "ok ..." reply; none for any other reply.
    static std::vector<int> values_of(const std::string& reply)
    {
        std::vector<int> out;
        if (reply.rfind("ok", 0) != 0) return out;
        std::istringstream in(reply.substr(2));
        for (int v = 0; in >> v;) out.push_back(v);
        return out;
    }

    // A plain "wait" waits up to a minute here: paced, it ends once the
    // firmware has read the words and run their handlers, which a sanitized
    // firmware on a loaded machine can take long over.
    std::string ask(const std::string& request)
    {
        if (request == "wait") return client.request("wait 60000", 65000);
        const bool waits = request.rfind("wait ", 0) == 0;
        return client.request(request, waits ? 65000 : 15000);
    }
    // A key clicked, read by the firmware and its handler run.
    void press(const std::string& key) { ASSERT_TRUE(testsupport::press(client, key)); }
    // Detents 40 ms apart, each read by the firmware before the next.
    void turn(const std::string& knob, int detents)
    {
        ASSERT_TRUE(panel_done(client, "knob " + knob + " " + (detents > 0 ? "+" : "") + std::to_string(detents) + " 40"));
    }
    // The simulated USB disk put in and CH1 saved on it from the CSV page,
    // whose list is left open; `files` gets the CSV files then on the disk.
    // Call through ASSERT_NO_FATAL_FAILURE.
    void save_csv_on_disk(std::vector<std::string>& files)
    {
        ASSERT_EQ(ask("media usb in").rfind("ok usb=in", 0), 0U);
        ASSERT_TRUE(eventually([&] { return s_root->exists("/mnt/udisk"); }));
        press("SAVE_RECALL");
        press("F3");  // CSV: the list opens
        press("F2");  // save
        ASSERT_TRUE(eventually([&] { return !(files = disk_files(".csv")).empty(); })) << "no CSV file on the disk";
    }
    // From the utility pages to the waveform files' operations: F1 saves
    // CH1's held frame as file 0 of the internal memory, F2 recalls it.
    void open_waveform_file_operations()
    {
        press("UTILITY");
        press("UTILITY");
        press("UTILITY");  // page 43
        press("F5");       // the utility option page
        press("F3");       // waveform files
        press("F6");       // their operations
    }
    std::vector<int> writes(int reg) { return values_of(ask("writes " + std::to_string(reg))); }
    // The bytes sent down one serial line of the trigger-path register.
    std::vector<int> serial(int selector)
    {
        std::vector<int> out;
        for (int v : writes(kRegTrigPath))
            if ((v & kSerialMask) == selector) out.push_back(v & 0xFF);
        return out;
    }
    std::vector<int> leds() { return serial(kSerialLed); }

    // The words the firmware has read from the FPGA's FIFO since power-on, -1 without an answer.
    long long fifo_reads()
    {
        const auto v = values_of(ask("fifo"));
        return v.empty() ? -1 : v[0];
    }
    // The run state the RUN/STOP key's two lamps show (the last LED word:
    // STOP alone lit, or RUN alone; the firmware writes one lamp at a time).
    // It sets them at start-up, after every key's handler but a knob's and
    // when a single, a pass/fail test, a record or the PC link stops the
    // acquisition (and the PC link runs it), so they are a sure sign where a
    // pause in the FIFO reads may be only a busy machine.
    enum class Lamps { Stopped, Running };
    static constexpr int kLampRun = 0x04;
    static constexpr int kLampStop = 0x08;
    bool lamps_show(Lamps state)
    {
        const auto l = leds();
        if (l.empty()) return false;
        const bool stopped = (l.back() & kLampStop) != 0 && (l.back() & kLampRun) == 0;
        const bool running = (l.back() & kLampRun) != 0 && (l.back() & kLampStop) == 0;
        return state == Lamps::Stopped ? stopped : running;
    }
    // The FIFO count once the lamps show `state` (up to `limit`). Stopped,
    // no frame is read after that until RUN or SINGLE: a frame being read is
    // in before the stop and none is read after it. After SINGLE from a stop,
    // Running says the single is armed (a frame would end it and light STOP
    // again).
    long long fifo_reads_once(Lamps state, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        EXPECT_TRUE(eventually([&] { return lamps_show(state); }, limit))
            << "the RUN/STOP lamps never showed " << (state == Lamps::Stopped ? "stopped" : "running");
        return fifo_reads();
    }
    // Once a frame has been read since the call and a display pass begun
    // after that read has ended, so the next screen is not the one before
    // again however slow the display is. False past `limit` for either.
    bool next_frame_drawn(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        const long long reads = fifo_reads();
        if (reads < 0 || !eventually([&] { return fifo_reads() > reads; }, limit)) return false;
        const long long begun = display_passes().begun;
        return begun >= 0 && eventually([&] { return display_passes().done > begun; }, limit);
    }
    // The display thread's passes since power-on, from the board's display
    // probe; -1 each without an answer.
    struct DisplayPasses {
        long long begun = -1, done = -1;
    };
    DisplayPasses display_passes()
    {
        const auto v = values_of(ask("display"));
        return v.size() >= 2 ? DisplayPasses{v[0], v[1]} : DisplayPasses{};
    }

    static constexpr int kScreenWidth = 800;
    static constexpr int kScreenHeight = 480;
    // The live screen, 800 x 480 palette indices row by row; empty while the
    // frame buffer file is not there yet.
    static std::vector<std::uint8_t> screen()
    {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
        std::ifstream fb(s_root->host("/dev/dso-lcd"), std::ios::binary);
        fb.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
        if (fb.gcount() != static_cast<std::streamsize>(pixels.size())) pixels.clear();
        return pixels;
    }
    // The first of the candidates seen in the region of the live screen, drawn
    // in `font` (the suite has set the fonts up), waiting at most `limit`; ""
    // when none showed.
    static std::string first_shown(const std::vector<std::string>& candidates, const Region& region,
                                   std::chrono::milliseconds limit, AreaFont font = AreaFont{2, 6})
    {
        std::vector<Glyphs> glyphs;
        for (const std::string& c : candidates) glyphs.push_back(render_text(c, font));
        std::string found;
        eventually(
            [&] {
                const std::vector<std::uint8_t> fb = screen();
                for (std::size_t i = 0; i < glyphs.size(); ++i)
                    if (text_in_region(fb, kScreenWidth, glyphs[i], region)) {
                        found = candidates[i];
                        return true;
                    }
                return false;
            },
            limit);
        return found;
    }
    // The pixel at column x, row y of a screen().
    static std::uint8_t at(const std::vector<std::uint8_t>& s, int x, int y)
    {
        return s[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
    }
    // The live screen's pixels inside a region, row by row; empty as screen().
    static std::vector<std::uint8_t> screen_pixels(const Region& r)
    {
        const auto s = screen();
        std::vector<std::uint8_t> out;
        if (s.empty()) return out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                out.push_back(s[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)]);
        return out;
    }
    // The names of the files with this extension (".csv") on the simulated USB disk.
    static std::vector<std::string> disk_files(const std::string& ext)
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(s_root->host("/mnt/udisk"), ec))
            if (e.path().extension() == ext) out.push_back(e.path().filename().string());
        return out;
    }

    static inline TempRoot* s_root = nullptr;
    static inline FirmwareProcess* s_firmware = nullptr;
    board::SimControlClient client;
};

// A suite that looks for the firmware's texts on the screen: this process
// draws them with the same fonts to know what to look for.
class PanelScreenTest : public PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware();
        Init_Fonts();
    }
};

}  // namespace testsupport
