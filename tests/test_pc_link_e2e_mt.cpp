// The PC client against the running firmware over the simulated USB link:
// settings round trip, panel lock, RUN/STOP as a virtual key, the screen, a
// waveform, files and the clock; malformed frames get no answer.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "host/pc_client.h"
#include "host/web_panel.h"
#include "init/dso.h"
#include "support/firmware_process.h"
#include "board/sim_control.h"
#include "support/settings_layout.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using testsupport::FirmwareProcess;
using testsupport::source_dir;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    return testsupport::eventually(done, limit);
}

// Offsets of the shipped layout's items (4 bytes each but the 64-bit ones).
constexpr int kCh1Vb = 4;
constexpr int kCh2Vb = 40;
constexpr int kTrigState = 72;

using testsupport::item32;

void put32(std::vector<std::uint8_t>& b, int at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); }

using testsupport::shipped_layout_item;

// A root, firmware and client of its own for each test, so that no test sees
// the settings, signal or files another left.
class PcLinkFirmware {
protected:
    PcLinkFirmware()
    {
        root.write_file("/protocol.inf", layout);
        root.write_file("/pclink_debug.on", "");
        board::set_root(root.dir());
        firmware = std::make_unique<FirmwareProcess>(root.dir());
        linked = !layout.empty() && firmware->started() && link();
    }
    // The client (a new one after a test dropped it) connected and answered.
    bool link()
    {
        if (!client) client = std::make_unique<host::PcClient>();
        return eventually([this] { return client->peer().connected() || client->connect(root.dir()); }) &&
               eventually([this] { return client->ping(); });
    }
    // A new firmware on the same root after the file at path is written
    // (a model marker, a run setup): started and linked.
    bool restart_with(const char* path, const std::string& content)
    {
        client.reset();
        firmware.reset();
        root.write_file(path, content);
        firmware = std::make_unique<FirmwareProcess>(root.dir());
        return firmware->started() && link();
    }
    testsupport::TempRoot root;
    const std::string layout = testsupport::shipped_settings_layout();
    std::unique_ptr<FirmwareProcess> firmware;
    std::unique_ptr<host::PcClient> client = std::make_unique<host::PcClient>();
    bool linked = false;
};

// Started by the base before the members below take the client.
class PcLink : public PcLinkFirmware, public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(linked) << "the firmware's PC link never answered"; }

    std::vector<std::uint8_t> raw_setup()
    {
        auto f = pc.request('C', 0x02);
        return f ? f->payload : std::vector<std::uint8_t>{};
    }

    host::PcClient& pc = *client;

    // The display passes the firmware on the root has done, -1 without an
    // answer (a new connection each time: a restart ends the old one).
    static long long display_passes_done()
    {
        board::SimControlClient panel;
        if (!panel.connect(board::sim_control_socket_path()).empty()) return -1;
        const std::string reply = panel.request("display", 15000);
        if (reply.rfind("ok ", 0) != 0) return -1;
        std::istringstream in(reply.substr(3));
        long long begun = -1, done = -1;
        in >> begun >> done;
        return in ? done : -1;
    }
    // Display passes drawn one after another, the firmware running throughout.
    // Call through ASSERT_NO_FATAL_FAILURE.
    void passes_go_on(const char* after)
    {
        long long from = -1;
        ASSERT_TRUE(eventually([&] { return (from = display_passes_done()) >= 0; })) << "no display probe";
        constexpr long long kPasses = 10;
        EXPECT_TRUE(eventually([&] { return !firmware->running() || display_passes_done() >= from + kPasses; },
                               std::chrono::seconds(60)))
            << "no display passes " << after;
        ASSERT_TRUE(firmware->running()) << "the firmware stopped " << after;
    }
};

TEST_F(PcLink, SetupRoundTrip)
{
    auto before = pc.read_setup();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->size(), 568u);
    auto changed = *before;
    const std::int32_t vb = item32(changed, kCh1Vb);
    const std::int32_t newVb = vb == 5 ? 6 : 5;
    std::memcpy(changed.data() + kCh1Vb, &newVb, 4);
    ASSERT_EQ(pc.write_setup(changed), 0);
    auto after = pc.read_setup();
    ASSERT_TRUE(after);
    EXPECT_EQ(item32(*after, kCh1Vb), newVb);
    EXPECT_EQ(item32(*after, kCh2Vb), item32(*before, kCh2Vb));
    // The raw record holds it too.
    const auto raw = raw_setup();
    ASSERT_EQ(raw.size(), DSO_SETUP_SIZE);
    std::int32_t rawVb = 0;
    std::memcpy(&rawVb, raw.data() + offsetof(DsoSetup, ch) + offsetof(ChannelSetup, vb), 4);
    EXPECT_EQ(rawVb, newVb);
    // A buffer of the wrong size is refused and changes nothing.
    changed.pop_back();
    EXPECT_EQ(pc.write_setup(changed), 255);
    after = pc.read_setup();
    ASSERT_TRUE(after);
    EXPECT_EQ(item32(*after, kCh1Vb), newVb);
}

TEST_F(PcLink, LockAndUnlockThePanel)
{
    const auto keyLock = [&] {
        const auto raw = raw_setup();
        std::int32_t v = -1;
        if (raw.size() == DSO_SETUP_SIZE) std::memcpy(&v, raw.data() + offsetof(DsoSetup, keyLock), 4);
        return v;
    };
    EXPECT_EQ(pc.lock_panel(true), 1);
    EXPECT_EQ(keyLock(), 1);
    EXPECT_EQ(pc.lock_panel(false), 0);
    EXPECT_EQ(keyLock(), 0);
}

// A read the instrument refuses (a channel that is off, math off) frees the
// panel as a finished one does: at once, so the next panel key is handled.
TEST_F(PcLink, ARefusedWaveformReadFreesThePanelAtOnce)
{
    const auto keyLock = [&] {
        const auto raw = raw_setup();
        std::int32_t v = -1;
        if (raw.size() == DSO_SETUP_SIZE) std::memcpy(&v, raw.data() + offsetof(DsoSetup, keyLock), 4);
        return v;
    };
    board::SimControlClient panel;
    ASSERT_TRUE(eventually([&] { return panel.connected() || panel.connect(board::sim_control_socket_path()).empty(); }));
    struct Case {
        int selector;
        const char* what;
    };
    for (const Case c : {Case{1, "CH2 off"}, Case{3, "math off"}}) {
        EXPECT_FALSE(pc.read_wave(c.selector).has_value()) << c.what;
        EXPECT_EQ(keyLock(), 0) << c.what << ": the refused read left the panel locked";
    }
    // CH2 on from the panel right after a refused read, then read.
    EXPECT_FALSE(pc.read_wave(1).has_value());
    ASSERT_EQ(panel.request("key CH2 click", 15000), "ok");
    ASSERT_EQ(panel.request("wait 60000", 65000), "ok");
    EXPECT_TRUE(eventually([&] { return pc.read_wave(1).has_value(); })) << "the CH2 key was dropped";
}

// A raw setup write of the record's first 100 bytes (the debug set) changes
// nothing past them.
TEST_F(PcLink, APartialRawSetupWriteLeavesTheRestOfTheRecord)
{
    const auto before = raw_setup();
    ASSERT_EQ(before.size(), DSO_SETUP_SIZE);
    const std::vector<std::uint8_t> head(before.begin(), before.begin() + 100);
    ASSERT_TRUE(pc.request('C', 0x40, head));
    const auto after = raw_setup();
    ASSERT_EQ(after.size(), DSO_SETUP_SIZE);
    for (std::size_t i = 100; i < after.size(); ++i) {
        // Words the running instrument changes by itself.
        if (i >= offsetof(DsoSetup, trigFreq) && i < offsetof(DsoSetup, trigFreq) + 8) continue;
        ASSERT_EQ(after[i], before[i]) << "byte " << i << ": " << int(before[i]) << " to " << int(after[i]);
    }
}

TEST_F(PcLink, RunStopAsAVirtualKey)
{
    const auto state = [&] {
        auto s = pc.read_setup();
        return s ? item32(*s, kTrigState) : -1;
    };
    ASSERT_TRUE(eventually([&] { return state() != 0; })) << "the factory setup runs";
    ASSERT_GE(pc.press_virtual_key(19), 0);
    EXPECT_TRUE(eventually([&] { return state() == 0; })) << "RUN/STOP did not stop";
    ASSERT_GE(pc.press_virtual_key(19), 0);
    EXPECT_TRUE(eventually([&] { return state() != 0; })) << "RUN/STOP did not restart";
}

TEST_F(PcLink, ScreenshotIsTheFrameBuffer)
{
    // A running sweep redraws the screen between the two reads: stop it for the
    // comparison (a few tries still cover the status line), then run again.
    const auto state = [&] {
        auto s = pc.read_setup();
        return s ? item32(*s, kTrigState) : -1;
    };
    const bool wasRunning = state() != 0;
    if (wasRunning) {
        ASSERT_GE(pc.press_virtual_key(19), 0);
        ASSERT_TRUE(eventually([&] { return state() == 0; }));
    }
    bool same = false;
    for (int attempt = 0; attempt < 20 && !same; ++attempt) {
        auto shot = pc.snapshot();
        ASSERT_TRUE(shot);
        ASSERT_EQ(shot->size(), 800u * 480u);
        std::ifstream fb(root.host("/dev/dso-lcd"), std::ios::binary);
        std::vector<std::uint8_t> screen(800 * 480);
        fb.read(reinterpret_cast<char*>(screen.data()), static_cast<std::streamsize>(screen.size()));
        same = screen == *shot;
    }
    EXPECT_TRUE(same);
    if (wasRunning) {
        EXPECT_GE(pc.press_virtual_key(19), 0);
    }
}

TEST_F(PcLink, WaveformOfCh1)
{
    // The stand-in's CH1 is a 1 kHz square: a frame holds both of its levels.
    decltype(pc.read_wave(0)) wave;
    ASSERT_TRUE(eventually([&] {
        wave = pc.read_wave(0);
        return wave.has_value();
    })) << "no CH1 frame reached the PC";
    ASSERT_FALSE(wave->empty());
    const auto [low, high] = std::minmax_element(wave->begin(), wave->end());
    // 0..0.3 V through the factory x10 probe on 1 V/div: three divisions of
    // 25 points, inside the screen, a little noisy.
    EXPECT_GT(*low, -127) << "clipped at the bottom";
    EXPECT_LT(*high, 127) << "clipped at the top";
    EXPECT_NEAR(*high - *low, 75, 10) << "a 3 V square on 1 V/div";
    // The low level is not one flat value: the most common one holds less than 90 % of it.
    const int mid = (*low + *high) / 2;
    std::map<int, int> lowLevel;
    int lowSamples = 0;
    for (const int s : *wave)
        if (s < mid) {
            ++lowLevel[s];
            ++lowSamples;
        }
    int common = 0;
    for (const auto& [value, n] : lowLevel) common = std::max(common, n);
    EXPECT_LT(common * 10, lowSamples * 9) << "no noise on the low level";
}

TEST_F(PcLink, EveryWaveformReadAnswersRunningAndStopped)
{
    const auto state = [&] {
        auto s = pc.read_setup();
        return s ? item32(*s, kTrigState) : -1;
    };
    ASSERT_TRUE(eventually([&] { return pc.read_wave(0).has_value(); })) << "no CH1 frame reached the PC";
    for (const bool stopped : {false, true}) {
        if (stopped) {
            ASSERT_GE(pc.press_virtual_key(19), 0);
            ASSERT_TRUE(eventually([&] { return state() == 0; }));
        }
        for (int read = 0; read < 20; ++read) {
            const auto wave = pc.read_wave(0);
            ASSERT_TRUE(wave.has_value()) << (stopped ? "stopped" : "running") << ", read " << read << " had no data";
            const auto [low, high] = std::minmax_element(wave->begin(), wave->end());
            EXPECT_GE(*high - *low, 20) << "read " << read << " is not the square";
        }
    }
    EXPECT_FALSE(pc.read_wave(1).has_value()) << "CH2 is off: no data";
}

// With the alternate trigger each frame carries one channel; every read of a
// shown channel still answers with its samples.
TEST_F(PcLink, AlternateTriggerAnswersEveryShownChannel)
{
    const auto original = pc.read_setup();
    ASSERT_TRUE(original);
    auto settings = *original;
    put32(settings, shipped_layout_item("TRIG-TYPE").first, 5);
    put32(settings, shipped_layout_item("VERT-CH2-DISP").first, 1);
    ASSERT_EQ(pc.write_setup(settings), 0);
    ASSERT_TRUE(eventually([&] { return pc.read_wave(0).has_value() && pc.read_wave(1).has_value(); }))
        << "no frame of both channels reached the PC";
    for (int read = 0; read < 20; ++read)
        for (const int ch : {0, 1})
            EXPECT_TRUE(pc.read_wave(ch).has_value()) << "CH" << ch + 1 << ", read " << read << " had no data";
    ASSERT_EQ(pc.write_setup(*original), 0);
}

TEST_F(PcLink, WritingBackTheSettingsReadChangesNothing)
{
    const auto raw_word = [&](std::size_t at) {
        const auto raw = raw_setup();
        std::int32_t v = -1;
        if (raw.size() == DSO_SETUP_SIZE) std::memcpy(&v, raw.data() + at, 4);
        return v;
    };
    // The factory setup: the CH1 page, the menu shown.
    const std::int32_t menu = raw_word(offsetof(DsoSetup, menuId));
    ASSERT_GT(menu, 0);
    ASSERT_EQ(raw_word(offsetof(DsoSetup, dispMenu)), 1);
    const auto before = pc.read_setup();
    ASSERT_TRUE(before);
    ASSERT_EQ(pc.write_setup(*before), 0);
    EXPECT_EQ(raw_word(offsetof(DsoSetup, menuId)), menu);
    EXPECT_EQ(raw_word(offsetof(DsoSetup, dispMenu)), 1);
    const auto after = pc.read_setup();
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), before->size());
    const auto [freqAt, freqSize] = shipped_layout_item("TRIG-FREQUENCY");
    for (std::size_t i = 0; i < before->size(); ++i) {
        if (static_cast<int>(i) >= freqAt && static_cast<int>(i) < freqAt + freqSize) continue;  // measured
        EXPECT_EQ((*after)[i], (*before)[i]) << "byte " << i;
    }
}

// A trigger level the PC writes is the level the CH1 position knob then
// carries along: its arrow follows the trace from where the PC put it.
TEST_F(PcLink, TheLevelThePcWroteFollowsTheNextPositionTurn)
{
    const auto [vposAt, vposSize] = shipped_layout_item("TRIG-VPOS");
    const auto vpos = [&] {
        const auto s = pc.read_setup();
        return s && s->size() >= static_cast<std::size_t>(vposAt) + 4 ? item32(*s, vposAt) : -9999;
    };
    board::SimControlClient panel;
    ASSERT_TRUE(eventually([&] { return panel.connected() || panel.connect(board::sim_control_socket_path()).empty(); }));
    auto settings = pc.read_setup();
    ASSERT_TRUE(settings);
    const std::int32_t before = item32(*settings, vposAt);
    const std::int32_t written = before == 30 ? 20 : 30;
    put32(*settings, vposAt, written);
    ASSERT_EQ(pc.write_setup(*settings), 0);
    ASSERT_EQ(vpos(), written);
    ASSERT_TRUE(eventually([&] { return panel.request("lock", 15000) == "ok 0"; }));
    ASSERT_EQ(panel.request("knob CH1_POS +10 40", 15000), "ok");
    ASSERT_EQ(panel.request("wait 60000", 65000), "ok");
    EXPECT_TRUE(eventually([&] { return vpos() == written + 10; })) << "the level arrow is at " << vpos();
}

TEST_F(PcLink, AlternateTriggerWithXyKeepsTheInstrumentRunning)
{
    // A model that offers alternate triggering (the bare root is the model without it).
    ASSERT_TRUE(restart_with("/kvx2718r", ""));
    auto settings = client->read_setup();
    ASSERT_TRUE(settings);
    put32(*settings, shipped_layout_item("TRIG-TYPE").first, 5);
    put32(*settings, shipped_layout_item("DISPLAY-FORMAT").first, 1);
    ASSERT_EQ(client->write_setup(*settings), 0);
    // The display passes that follow draw the frames of one channel each.
    ASSERT_NO_FATAL_FAILURE(passes_go_on("on a settings write it took"));
    ASSERT_TRUE(client->ping());
    auto now = client->read_setup();
    ASSERT_TRUE(now);
    EXPECT_EQ(item32(*now, shipped_layout_item("TRIG-TYPE").first), 5) << "alternate trigger is on";
    EXPECT_EQ(item32(*now, shipped_layout_item("DISPLAY-FORMAT").first), 0) << "alternate trigger shows YT";
    // The same settings as the record kept for the next start.
    const auto rawFrame = client->request('C', 0x02);
    auto image = rawFrame ? rawFrame->payload : std::vector<std::uint8_t>{};
    ASSERT_EQ(image.size(), DSO_SETUP_SIZE);
    const std::int32_t on = 1;
    std::memcpy(image.data() + offsetof(DsoSetup, swapTrig), &on, 4);
    std::memcpy(image.data() + offsetof(DsoSetup, dispFormat), &on, 4);
    ASSERT_TRUE(restart_with("/param/sav/run7qm_100302", std::string(image.begin(), image.end())));
    ASSERT_NO_FATAL_FAILURE(passes_go_on("at start-up"));
    now = client->read_setup();
    ASSERT_TRUE(now);
    EXPECT_EQ(item32(*now, shipped_layout_item("TRIG-TYPE").first), 5);
}

// The panel keeps the dual view apart from alternate triggering and from the
// fine time base (F7 is refused in both): a settings write that puts them
// together keeps the trigger and drops the dual view, keeps the dual view and
// drops the fine time base.
TEST_F(PcLink, AWriteNeverPutsTheDualViewWithAlternateTriggerOrTheFineTimeBase)
{
    ASSERT_TRUE(restart_with("/kvx2718r", ""));
    const auto item = [&](const std::vector<std::uint8_t>& s, const char* key) {
        return item32(s, shipped_layout_item(key).first);
    };
    const auto raw_word = [&](std::size_t at) {
        const auto f = client->request('C', 0x02);
        std::int32_t v = -1;
        if (f && f->payload.size() == DSO_SETUP_SIZE) std::memcpy(&v, f->payload.data() + at, 4);
        return v;
    };
    // The fine time base on in the live record (raw, as no panel key gives it
    // beside the dual view), then a write that turns the dual view on.
    auto raw = client->request('C', 0x02);
    ASSERT_TRUE(raw);
    auto image = raw->payload;
    ASSERT_EQ(image.size(), DSO_SETUP_SIZE);
    const std::int32_t on = 1;
    std::memcpy(image.data() + offsetof(DsoSetup, horizTbFine) + offsetof(DataItem, value), &on, 4);
    ASSERT_TRUE(client->request('C', 0x40, image));
    ASSERT_EQ(raw_word(offsetof(DsoSetup, horizTbFine) + offsetof(DataItem, value)), 1);
    auto settings = client->read_setup();
    ASSERT_TRUE(settings);
    put32(*settings, shipped_layout_item("CONTROL-MUL-WIN").first, 1);
    ASSERT_EQ(client->write_setup(*settings), 0);
    auto now = client->read_setup();
    ASSERT_TRUE(now);
    EXPECT_EQ(item(*now, "CONTROL-MUL-WIN"), 1) << "the dual view the PC asked for";
    EXPECT_EQ(raw_word(offsetof(DsoSetup, horizTbFine) + offsetof(DataItem, value)), 0) << "fine time base in the dual view";
    // Alternate trigger written beside the dual view.
    put32(*now, shipped_layout_item("TRIG-TYPE").first, 5);
    ASSERT_EQ(client->write_setup(*now), 0);
    now = client->read_setup();
    ASSERT_TRUE(now);
    EXPECT_EQ(item(*now, "TRIG-TYPE"), 5) << "alternate trigger is on";
    EXPECT_EQ(item(*now, "CONTROL-MUL-WIN"), 0) << "the dual view with alternate trigger";
}

// A settings write keeps an id it sends out of range (display format 7 is no
// format; clamped it was FFT; over-time is past the last trigger type of the
// bare root's model), and still holds a position it sends out of range at the
// nearer bound.
TEST_F(PcLink, AWriteKeepsOutOfRangeIdsAndBoundsPositions)
{
    const auto item = [&](const char* key) {
        const auto s = pc.read_setup();
        return s ? item32(*s, shipped_layout_item(key).first) : -9999;
    };
    const std::int32_t format = item("DISPLAY-FORMAT");
    const std::int32_t type = item("TRIG-TYPE");
    auto settings = pc.read_setup();
    ASSERT_TRUE(settings);
    put32(*settings, shipped_layout_item("DISPLAY-FORMAT").first, 7);
    put32(*settings, shipped_layout_item("TRIG-TYPE").first, 4);
    put32(*settings, shipped_layout_item("TRIG-VPOS").first, 30000);
    ASSERT_EQ(pc.write_setup(*settings), 0);
    EXPECT_EQ(item("DISPLAY-FORMAT"), format);
    EXPECT_EQ(item("TRIG-TYPE"), type);
    const std::int32_t level = item("TRIG-VPOS");
    EXPECT_GT(level, 0) << "the level was not held at its bound";
    EXPECT_LT(level, 30000);
}

// The model without alternate triggering and long records gets neither from
// a settings write.
TEST_F(PcLink, TheShortModelGetsNoAlternateTriggerNorALongRecordFromTheLink)
{
    ASSERT_FALSE(root.exists("/kvx2718r")) << "the bare root is the short model";
    auto settings = pc.read_setup();
    ASSERT_TRUE(settings);
    put32(*settings, shipped_layout_item("TRIG-TYPE").first, 5);
    put32(*settings, shipped_layout_item("ACQURIE-STORE-DEPTH").first, 6);  // 512K as the read codes it
    ASSERT_EQ(pc.write_setup(*settings), 0);
    const auto now = pc.read_setup();
    ASSERT_TRUE(now);
    EXPECT_NE(item32(*now, shipped_layout_item("TRIG-TYPE").first), 5) << "alternate trigger on the short model";
    EXPECT_EQ(item32(*now, shipped_layout_item("ACQURIE-STORE-DEPTH").first), 0) << "a long record on the short model";
}

// A main time base written faster than the record length allows stops where
// the time/div knob does: 200 ns at 4K with one channel, not 2 ns.
TEST_F(PcLink, AWrittenMainTimeBaseStopsWhereTheKnobStops)
{
    auto settings = pc.read_setup();
    ASSERT_TRUE(settings);
    put32(*settings, shipped_layout_item("HORIZ-TB").first, 0);
    ASSERT_EQ(pc.write_setup(*settings), 0);
    const auto now = pc.read_setup();
    ASSERT_TRUE(now);
    EXPECT_EQ(item32(*now, shipped_layout_item("HORIZ-TB").first), 6) << "faster than 200 ns at 4K";
}

// A written window time base slower than the main, or faster while the main
// is above the least, is the main's again, as the time/div knob leaves them.
TEST_F(PcLink, AWrittenWindowTimeBaseKeepsToTheMain)
{
    const int tb = shipped_layout_item("HORIZ-TB").first;
    const int winTb = shipped_layout_item("HORIZ-WIN-TB").first;
    for (const int window : {20, 8}) {
        SCOPED_TRACE(window);
        auto settings = pc.read_setup();
        ASSERT_TRUE(settings);
        put32(*settings, tb, 14);
        put32(*settings, winTb, window);
        ASSERT_EQ(pc.write_setup(*settings), 0);
        const auto now = pc.read_setup();
        ASSERT_TRUE(now);
        EXPECT_EQ(item32(*now, tb), 14);
        EXPECT_EQ(item32(*now, winTb), 14) << "the window time base stays apart from the main";
    }
}

TEST_F(PcLink, AnUploadHoldsTheKeysAndAnAbandonedOneResumesWithinSeconds)
{
    board::SimControlClient panel;
    ASSERT_TRUE(eventually([&] { return panel.connected() || panel.connect(board::sim_control_socket_path()).empty(); }));
    ASSERT_EQ(panel.request("signal 1 noise=0.05", 5000).rfind("ok", 0), 0u);
    const auto raw_menu = [&] {
        const auto raw = raw_setup();
        std::int32_t v = -1;
        if (raw.size() == DSO_SETUP_SIZE) std::memcpy(&v, raw.data() + offsetof(DsoSetup, menuId), 4);
        return v;
    };
    const std::int32_t menu = raw_menu();
    ASSERT_GE(menu, 0);
    std::vector<std::uint8_t> name = {0};
    for (char c : std::string("/upload.bin")) name.push_back(static_cast<std::uint8_t>(c));
    ASSERT_TRUE(pc.request('C', 0x50, name)) << "the upload's name frame got no answer";
    // A panel key in the middle of the transfer changes nothing meanwhile (its
    // words wait in the key buffer: the panel's wait would end only once the
    // key thread reads them, after the upload).
    ASSERT_EQ(panel.request("key TRIG", 5000), "ok");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(raw_menu(), menu) << "a key acted during the upload";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The PC falls silent: the screen comes alive again within seconds.
    const auto frozen = [&] {
        std::ifstream fb(root.host("/dev/dso-lcd"), std::ios::binary);
        std::vector<std::uint8_t> screen(800 * 480);
        fb.read(reinterpret_cast<char*>(screen.data()), static_cast<std::streamsize>(screen.size()));
        return screen;
    };
    const auto still = frozen();
    EXPECT_TRUE(eventually([&] { return frozen() != still; }, std::chrono::seconds(20)))
        << "the threads stopped for the upload never came back";
    EXPECT_TRUE(eventually([&] { return raw_menu() != menu; })) << "the key pressed meanwhile acts afterwards";
}

TEST_F(PcLink, FineVoltsPerDivScalesTheTrace)
{
    board::SimControlClient panel;
    ASSERT_TRUE(eventually([&] { return panel.connected() || panel.connect(board::sim_control_socket_path()).empty(); }));
    ASSERT_EQ(panel.request("signal 1 shape=square freq=1000 amp=1 offset=0 noise=0", 5000).rfind("ok", 0), 0u);
    // A +-1 V square through a x1 probe at 1 V/div, then 510 mV/div fine.
    const auto span = [&] {
        const auto wave = pc.read_wave(0);
        if (!wave) return -1;
        const auto [low, high] = std::minmax_element(wave->begin(), wave->end());
        return *high - *low;
    };
    auto settings = pc.read_setup();
    ASSERT_TRUE(settings);
    put32(*settings, shipped_layout_item("VERT-CH1-PROBE").first, 0);
    put32(*settings, shipped_layout_item("VERT-CH1-VB").first, 8);
    put32(*settings, shipped_layout_item("VERT-CH1-POS").first, 0);
    put32(*settings, shipped_layout_item("VERT-CH1-FINE").first, 1);
    put32(*settings, shipped_layout_item("VERT-CH1-CNT-FINE").first, 0);
    ASSERT_EQ(pc.write_setup(*settings), 0);
    int coarse = -1;
    ASSERT_TRUE(eventually([&] { return (coarse = span()) > 40; }));
    // 49 fine steps down from 1 V/div with the knob: 510 mV/div.
    // (A busy key thread may take a burst of detents as fewer steps: turned on
    // until the setting says 49.)
    const auto fine_step = [&] {
        const auto now = pc.read_setup();
        return now ? item32(*now, shipped_layout_item("VERT-CH1-CNT-FINE").first) : -1;
    };
    ASSERT_TRUE(eventually(
        [&] {
            const int at = fine_step();
            if (at < 0 || at >= 49) return at == 49;
            panel.request("knob CH1_VOLT +" + std::to_string(49 - at) + " 30", 20000);
            panel.request("wait", 20000);
            return fine_step() == 49;
        },
        std::chrono::seconds(60)))
        << "not 510 mV/div";
    settings = pc.read_setup();
    ASSERT_TRUE(settings);
    ASSERT_EQ(item32(*settings, shipped_layout_item("VERT-CH1-VB").first), 8);
    const int wanted = coarse * 1000 / 510;
    int fine = -1;
    EXPECT_TRUE(eventually([&] { return std::abs((fine = span()) - wanted) <= wanted / 20; }))
        << fine << " points peak to peak at 510 mV/div, " << wanted << " wanted (" << coarse << " at 1 V/div)";
}

TEST_F(PcLink, DsopcWaveWritesTimeAndVoltsOfTheChannel)
{
    board::SimControlClient panel;
    ASSERT_TRUE(eventually([&] { return panel.connected() || panel.connect(board::sim_control_socket_path()).empty(); }));
    // 0..0.3 V at the connector, 0..3 V through a x10 probe on 1 V/div.
    ASSERT_EQ(panel.request("signal 1 shape=square freq=1000 amp=0.15 offset=0.15 noise=0", 5000).rfind("ok", 0), 0u);
    auto settings = pc.read_setup();
    ASSERT_TRUE(settings);
    put32(*settings, shipped_layout_item("VERT-CH1-PROBE").first, 1);
    put32(*settings, shipped_layout_item("VERT-CH1-VB").first, 5);  // 100 mV x 10
    put32(*settings, shipped_layout_item("VERT-CH1-FINE").first, 0);
    put32(*settings, shipped_layout_item("VERT-CH1-CNT-FINE").first, 0);
    put32(*settings, shipped_layout_item("VERT-CH1-POS").first, -25);
    ASSERT_EQ(pc.write_setup(*settings), 0);
    const std::string csv = root.host("/wave.csv");
    const auto dsopc = [&](const std::string& channel) {
        FirmwareProcess run(root.dir(), {}, "dsopc", {"--root", root.dir(), "wave", channel, csv});
        return run.wait_exit(std::chrono::seconds(60));
    };
    EXPECT_EQ(dsopc("CH7"), 2) << "an unknown channel is refused";
    EXPECT_EQ(dsopc("CH2"), 1) << "CH2 is off";
    ASSERT_TRUE(eventually([&] { return dsopc("ch1") == 0; }));
    std::ifstream in(csv);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "time_s,volts,sample");
    std::vector<double> t, v;
    while (std::getline(in, line)) {
        double a = 0, b = 0;
        int raw = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%d", &a, &b, &raw), 3) << line;
        t.push_back(a);
        v.push_back(b);
    }
    ASSERT_GT(v.size(), 100u);
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    EXPECT_NEAR(*low, 0.0, 0.25);
    EXPECT_NEAR(*high, 3.0, 0.25);
    // Rising edges through 1.5 V one period (1 ms) apart.
    std::vector<double> rising;
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 1.5 && v[i] >= 1.5) rising.push_back(t[i]);
    ASSERT_GE(rising.size(), 2u) << "fewer than two periods on the screen";
    for (std::size_t i = 1; i < rising.size(); ++i) EXPECT_NEAR(rising[i] - rising[i - 1], 1e-3, 0.05e-3);
}

TEST_F(PcLink, ThePageShowsThePanelLockAndGivesAChannelAsCsv)
{
    host::WebPanelServer page(board::sim_control_socket_path(), root.host("/dev/dso-lcd"));
    ASSERT_EQ(page.start("127.0.0.1", 0), "");
    httplib::Client http("127.0.0.1", page.port());
    http.set_read_timeout(30, 0);
    const auto status = [&] {
        const auto r = http.Get("/status");
        return r ? r->body : std::string();
    };
    EXPECT_EQ(status(), "ok board=up lock=0\n");
    ASSERT_EQ(pc.lock_panel(true), 1);
    EXPECT_EQ(status(), "ok board=up lock=1\n");
    ASSERT_EQ(pc.lock_panel(false), 0);
    EXPECT_EQ(status(), "ok board=up lock=0\n");
    // The page's CSV goes over the PC link: this test's client makes way.
    client.reset();
    std::string body;
    EXPECT_TRUE(eventually([&] {
        const auto csv = http.Get("/wave.csv?ch=CH1");
        body = csv ? csv->body : std::string("no answer");
        return csv && csv->status == 200;
    })) << body;
    EXPECT_EQ(body.rfind("time_s,volts,sample\n", 0), 0u);
    EXPECT_GT(std::count(body.begin(), body.end(), '\n'), 100);
    page.stop();
    ASSERT_TRUE(link());
}

TEST_F(PcLink, FilesAndClock)
{
    root.write_file("/note.txt", "hello from the instrument");
    auto file = pc.read_file("/note.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file->begin(), file->end()), "hello from the instrument");
    ASSERT_TRUE(pc.set_clock({2031, 7, 4, 12, 30, 15}));
    auto c = pc.get_clock();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->year, 2031);
    EXPECT_EQ(c->month, 7);
    EXPECT_EQ(c->day, 4);
    EXPECT_EQ(c->hour, 12);
}

TEST_F(PcLink, MalformedFramesGetNoAnswer)
{
    const auto before = pc.read_setup();
    ASSERT_TRUE(before);
    std::vector<std::uint8_t> good = host::pc_build_frame('S', 0x01, {});
    std::vector<std::vector<std::uint8_t>> bad = {good, {'S', 0, 0, 0x01, 0x54}, {good.begin(), good.end() - 1}, good,
                                                  std::vector<std::uint8_t>(10241, 'S')};
    bad[0][0] = 'Q';
    bad[3].back() ^= 0x5A;
    for (const auto& f : bad) {
        ASSERT_TRUE(pc.send_raw(f));
        EXPECT_FALSE(pc.receive(300)) << "answered a malformed frame of " << f.size() << " bytes";
    }
    const auto after = pc.read_setup();
    ASSERT_TRUE(after);
    EXPECT_EQ(item32(*after, kCh1Vb), item32(*before, kCh1Vb));
}

}  // namespace
