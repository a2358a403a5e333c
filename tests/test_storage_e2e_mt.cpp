// From outside the running firmware: the simulated USB disk put in and taken
// out through the control socket, setups saved to and recalled from the disk
// and the internal memory from the save/recall pages, a reference saved and
// shown; what the user sees is read off the screen, the setup through the PC
// link's settings read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "host/pc_client.h"
#include "init/dso.h"
#include "opt/wave_color.h"
#include "support/built_languages.h"
#include "support/logged_firmware.h"
#include "support/panel_firmware.h"
#include "support/pc_panel_firmware.h"
#include "support/screen_text.h"
#include "support/settings_layout.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Region;

constexpr AreaFont kFont{2, 6};
constexpr Region kWaveArea{0, 0, 660, 480};
constexpr int kCh1Vb = 4;  // offset of CH1-VB in the shipped transfer layout

using testsupport::item32;

class Storage : public testsupport::PcPanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            testsupport::settings_layout_up(root);
            // Power-on 42 of this instrument: an earlier session's count is told apart.
            root.write_file("/sys.inf", "[start time]41\n[update time]2\n");
            // The messages and the list title are texts of the language file the build made.
            testsupport::built_languages_up(root);
        });
        Init_Fonts();
    }

    bool shows(const std::string& text, const Region& region = kWaveArea,
               std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto g = testsupport::render_text(text, kFont);
        const bool found = eventually([&] { return testsupport::text_in_region(screen(), kScreenWidth, g, region); }, limit);
        return found;
    }
    std::int32_t ch1_vb()
    {
        const auto s = s_pc->read_setup();
        return s && s->size() > kCh1Vb + 4 ? item32(*s, kCh1Vb) : -1;
    }

};

// The disk is noticed on its own (the key thread looks every second), its
// files are listed on the setup page, a save adds one, and a recall brings
// the saved setup back; taking the disk out while the list is shown closes
// the list and says so.
TEST_F(Storage, UsbDiskSetupSaveAndRecallFromThePanel)
{
    ASSERT_EQ(ask("media usb in").rfind("ok usb=in", 0), 0U);
    EXPECT_TRUE(shows("USB disk connected")) << "no connect message on the screen";

    press("SAVE_RECALL");
    press("F2");  // setups
    const auto before = ch1_vb();
    ASSERT_GE(before, 0);
    // Medium: the USB disk, then save.
    press("F1");
    press("F4");
    std::vector<std::string> files;
    ASSERT_TRUE(eventually([&] { return !(files = disk_files(".set")).empty(); })) << "no setup file on the disk";
    EXPECT_EQ(fs::file_size(s_root->host("/mnt/udisk/" + files[0])), DSO_SETUP_SIZE);
    EXPECT_TRUE(shows(files[0])) << "the saved file is not in the list on the screen";

    // Another volts/div (with the list closed: it holds the knobs), then the
    // recall puts the saved one back.
    press("F6");
    ASSERT_EQ(ask("knob CH1_VOLT -2"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(eventually([&] { return ch1_vb() != before; })) << "the knob did not change CH1";
    press("SAVE_RECALL");
    press("F2");
    press("F5");
    EXPECT_TRUE(eventually([&] { return ch1_vb() == before; })) << "recalled CH1 volts/div " << ch1_vb();

    // Out with the disk while its list is shown.
    press("SAVE_RECALL");
    press("F2");
    ASSERT_TRUE(shows(files[0]));
    ASSERT_EQ(ask("media usb out").rfind("ok usb=out", 0), 0U);
    EXPECT_TRUE(shows("USB disk removed")) << "no removal message";
    const auto name = testsupport::render_text(files[0], kFont);
    EXPECT_TRUE(eventually([&] { return !testsupport::text_in_region(screen(), kScreenWidth, name, kWaveArea); }))
        << "the list of the disk that went is still shown";
    EXPECT_TRUE(s_root->exists("/sim/udisk/" + files[0])) << "the disk's file was lost when it went";
    // Back to the internal memory for the other cases.
    press("F1");
}

// Internal slots: saved, changed, recalled.
TEST_F(Storage, InternalSetupSlotSaveAndRecall)
{
    press("SAVE_RECALL");
    press("F2");
    const auto before = ch1_vb();
    ASSERT_GE(before, 0);
    press("F4");
    EXPECT_TRUE(shows("Saved"));
    ASSERT_EQ(ask("knob CH1_VOLT +1"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(eventually([&] { return ch1_vb() != before; }));
    press("SAVE_RECALL");
    press("F2");
    press("F5");
    EXPECT_TRUE(eventually([&] { return ch1_vb() == before; })) << "recalled CH1 volts/div " << ch1_vb();
}

// CH1's square saved as reference A: the files are written and, shown, the
// reference is drawn in its own colour in the wave area.
TEST_F(Storage, ReferenceSavedAndShownFromThePanel)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    press("SAVE_RECALL");
    press("F1");  // references
    press("F3");  // save (CH1 into A)
    EXPECT_TRUE(shows("Waveform saved as reference"));
    ASSERT_TRUE(eventually([&] { return s_root->exists("/param/sav/refa") && s_root->exists("/param/sav/refa.dat"); }));
    EXPECT_EQ(fs::file_size(s_root->host("/param/sav/refa")), 128u);
    press("F4");  // show
    // The live trace moves away (a flat line), so the reference's square is
    // what remains of the old picture, in the reference colour.
    ASSERT_EQ(ask("signal 1 shape=dc offset=0").rfind("ok", 0), 0U);
    const auto refPixels = [&] {
        const auto s = screen();
        std::size_t n = 0;
        for (int y = 30; y < 440; ++y)
            for (int x = 40; x < 630; ++x)
                if (s.size() == std::size_t{kScreenWidth} * kScreenHeight && s[static_cast<std::size_t>(y) * kScreenWidth + x] == ref_color) ++n;
        return n;
    };
    EXPECT_TRUE(eventually([&] { return refPixels() > 50; })) << "no reference trace drawn";
}

// From the utility pages to the waveform-file pages: CH1's held frame saved
// as numbered file 0 of the internal memory, then recalled at its scale.
TEST_F(Storage, WaveformFileSavedAndRecalledFromThePanel)
{
    open_waveform_file_operations();
    const auto saved = ch1_vb();
    press("F1");  // save
    const std::string file = "/param/sav/wave_sav/" + std::to_string(0) + ".zvt";
    ASSERT_TRUE(eventually([&] { return s_root->exists(file); })) << "no waveform file";
    const std::string bytes = s_root->read_file(file);
    ASSERT_GT(bytes.size(), 80u);
    EXPECT_EQ(bytes.substr(0, 3), "zvt");
    std::int32_t length = 0;
    std::memcpy(&length, bytes.data() + 8, 4);
    EXPECT_EQ(static_cast<std::size_t>(length) + 80, bytes.size());

    ASSERT_EQ(ask("knob CH1_VOLT +1"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(eventually([&] { return ch1_vb() != saved; }));
    press("F2");  // recall
    EXPECT_TRUE(eventually([&] { return ch1_vb() == saved; })) << "recalled CH1 volts/div " << ch1_vb();
    press("RUN_STOP");
}

// The CSV page saves CH1's 1 kHz square to the disk; Python's csv module reads
// the file as seconds and volts with the square's period and levels; the
// page's recall reads it back and stops the instrument.
TEST_F(Storage, CsvExportReadsInPythonAndRecalls)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(save_csv_on_disk(files));
    EXPECT_TRUE(shows(files[0]));

    const std::string out = s_root->host("/tmp/csv_check.txt");
    const std::string command = "python3 '" + testsupport::source_dir() + "/tests/csv_check.py' '" +
                                s_root->host("/mnt/udisk/" + files[0]) + "' > '" + out + "'";
    if (std::system("python3 -c 1 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    ASSERT_EQ(std::system(command.c_str()), 0);
    double period = 0, low = 0, high = 0;
    long rows = 0, size = 0;
    std::ifstream(out) >> period >> low >> high >> rows >> size;
    // Exactly the frame's points: the 4000 of the short record, each a row.
    EXPECT_EQ(rows, 4000);
    EXPECT_EQ(size, rows);
    EXPECT_NEAR(period, 1e-3, 2e-5);
    // 0.1 V amplitude around 0 through the factory setup's 10X probe.
    EXPECT_NEAR(low, -1.0, 0.1);
    EXPECT_NEAR(high, 1.0, 0.1);

    // Another volts/div (the list closed first: it holds the knobs); the
    // recall brings the file's scale back with its samples.
    const auto saved = ch1_vb();
    press("F6");
    ASSERT_EQ(ask("knob CH1_VOLT -2"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(eventually([&] { return ch1_vb() != saved; }));
    press("F3");  // the CSV page and its list again
    ASSERT_TRUE(shows(files[0]));
    press("F3");  // recall the file in focus
    EXPECT_TRUE(eventually([&] { return ch1_vb() == saved; })) << "recalled CH1 volts/div " << ch1_vb();
    press("F6");
    ASSERT_EQ(ask("media usb out").rfind("ok", 0), 0U);
}

// A setup saved in an earlier session holds that session's power-on count;
// recalled, it leaves this session's count, which names the files saved next
// (an older count would name them as files already on the disk).
TEST_F(Storage, RecalledSetupKeepsThisSessionsFileNames)
{
    press("SAVE_RECALL");
    press("F2");
    press("F4");  // slot 0 of the internal memory saved
    const std::string slot = "/param/sav/set7qm_100302.0";
    ASSERT_TRUE(eventually([&] { return s_root->exists(slot); }));
    std::string image = s_root->read_file(slot);
    ASSERT_EQ(image.size(), DSO_SETUP_SIZE);
    std::vector<std::uint8_t> bytes(image.begin(), image.end());
    ASSERT_EQ(item32(bytes, offsetof(DsoSetup, startCnt)), 42) << "this session's count was not saved";
    const std::int32_t earlier = 1;
    std::memcpy(image.data() + offsetof(DsoSetup, startCnt), &earlier, sizeof earlier);
    s_root->write_file(slot, image);
    press("F5");  // recall
    press("F6");

    std::vector<std::string> before = disk_files(".csv"), after;
    ASSERT_NO_FATAL_FAILURE(save_csv_on_disk(after));
    ASSERT_TRUE(eventually([&] { return (after = disk_files(".csv")).size() > before.size(); }));
    for (const std::string& name : after) {
        if (std::find(before.begin(), before.end(), name) != before.end()) continue;
        EXPECT_EQ(name.rfind("WaveData42", 0), 0u) << name << " is not named by this session's count";
    }
    press("F6");
    ASSERT_EQ(ask("media usb out").rfind("ok", 0), 0U);
}

// A recalled CSV file is what the stopped screen shows of CH1: the PC's
// waveform read answers with it, not with the last frame acquired before.
TEST_F(Storage, AfterACsvRecallThePcReadsTheRecalledTrace)
{
    const auto pk_pk = [&] {
        const auto w = s_pc->read_wave(0);
        if (!w || w->empty()) return -1;
        const auto [lo, hi] = std::minmax_element(w->begin(), w->end());
        return *hi - *lo;
    };
    // Running with CH1 shown, whatever the tests before left (a recall that
    // stopped the instrument, a reference on show): the factory setup.
    press("DEFAULT");
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0 noise=0").rfind("ok", 0), 0U);
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(save_csv_on_disk(files));
    press("F6");
    ASSERT_EQ(ask("signal 1 shape=dc amp=0 offset=0 noise=0").rfind("ok", 0), 0U);
    ASSERT_TRUE(eventually([&] { return pk_pk() >= 0 && pk_pk() < 10; })) << "CH1 never went flat";
    press("F3");  // the CSV page and its list
    press("F3");  // recall the file in focus: a square
    EXPECT_TRUE(eventually([&] { return pk_pk() >= 30; })) << "the PC read " << pk_pk() << " points peak to peak";
    press("F6");
    press("RUN_STOP");
    ASSERT_EQ(ask("media usb out").rfind("ok", 0), 0U);
}

}  // namespace
