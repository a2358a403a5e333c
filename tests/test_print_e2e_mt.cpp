// From outside the running firmware: PRINT with the simulated USB disk saves
// the screen as it was at the key (BMP through the capture palette, GIF read
// back with Debian's giftopnm); without a disk it prints on the attached
// printer through the board's real filter chain; with neither, the message
// says there is no disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "opt/utility_opt_palette.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"

namespace {

namespace fs = std::filesystem;

class Print : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            const std::string cmd = "ROOT='" + root.dir() + "' bash -c '. \"" + testsupport::source_dir() +
                                    "/scripts/root.d/60-printer.sh\"'";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            // The messages looked for are texts of the language file the build made.
            testsupport::built_languages_up(root);
        });
        Init_Fonts();
    }
    static bool text_on(const std::vector<std::uint8_t>& s, const std::string& text)
    {
        constexpr testsupport::Region kWaveArea{0, 0, 660, 480};
        return testsupport::text_in_region(s, kScreenWidth, testsupport::render_text(text, AreaFont{2, 6}), kWaveArea);
    }
    static void plug_usb_disk(bool in)
    {
        if (in) s_root->write_file("/proc/partitions", "major minor  #blocks  name\n   8        1    7816704 sda1\n");
        else fs::remove(s_root->host("/proc/partitions"));
    }
    // The capture folders on the disk.
    static std::vector<std::string> folders()
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(s_root->host("/mnt/udisk")))
            if (e.is_directory()) out.push_back(e.path().filename().string());
        return out;
    }
    // The 24-bit BMP rows of a screen, bottom-up, through the capture palette.
    static std::string bmp_pixels(const std::vector<std::uint8_t>& fb)
    {
        std::string out;
        out.reserve(800 * 480 * 3);
        for (int y = 479; y >= 0; --y)
            for (int x = 0; x < 800; ++x) {
                const std::uint32_t e = colors_plat[fb[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)]];
                out += static_cast<char>(e >> 16);
                out += static_cast<char>(e >> 8);
                out += static_cast<char>(e);
            }
        return out;
    }
};

TEST_F(Print, UsbDiskGetsTheScreenAtTheKeyAsBmpAndGif)
{
    plug_usb_disk(true);
    // A still screen: stopped, so nothing redraws the waveform between the
    // key and the capture.
    ASSERT_EQ(ask("key RUN_STOP"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    // The capture folder with a GIF that `taken` does not hold yet.
    const auto new_capture = [&](const std::vector<std::string>& taken) {
        std::string folder;
        const bool found = eventually(
            [&] {
                for (const auto& f : folders())
                    if (std::find(taken.begin(), taken.end(), f) == taken.end() &&
                        s_root->exists("/mnt/udisk/" + f + "/" + f + ".gif"))
                        folder = f;
                return !folder.empty();
            },
            std::chrono::seconds(30));
        return found ? folder : std::string();
    };
    // The firmware notices a new disk at one of its periodic passes or at the
    // key, and then shows a message for five seconds, which can come between
    // a still screen and the key. A first PRINT makes sure it has noticed it.
    ASSERT_EQ(ask("key PRINT"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    const std::string first = new_capture({});
    ASSERT_FALSE(first.empty()) << "no capture folder with a GIF on the USB disk";
    // The screen held still for longer than a message stays.
    std::vector<std::uint8_t> before;
    ASSERT_TRUE(eventually(
        [&] {
            const std::vector<std::uint8_t> a = screen();
            std::this_thread::sleep_for(std::chrono::seconds(8));
            before = screen();
            return !before.empty() && a == before;
        },
        std::chrono::seconds(120)))
        << "the screen never held still after the first capture";
    ASSERT_EQ(ask("key PRINT"), "ok");
    const std::string folder = new_capture({first});
    ASSERT_FALSE(folder.empty()) << "the second PRINT made no capture folder with a GIF";
    EXPECT_EQ(folder.rfind("pic_", 0), 0u) << folder;
    const std::string stem = "/mnt/udisk/" + folder + "/" + folder;
    const std::string bmp = s_root->read_file(stem + ".bmp");
    ASSERT_EQ(bmp.size(), 1152054u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_TRUE(bmp.substr(54) == bmp_pixels(before)) << "the BMP is not the screen at the moment of the key";

    const std::string ppm = s_root->host("/tmp/e2e_readback.ppm");
    ASSERT_EQ(std::system(("giftopnm '" + s_root->host(stem + ".gif") + "' > '" + ppm + "' 2>/dev/null").c_str()), 0);
    const std::string pnm = s_root->read_file("/tmp/e2e_readback.ppm");
    const std::string header = "P6\n800 480\n255\n";
    ASSERT_EQ(pnm.substr(0, header.size()), header);
    // The same pixels: the BMP's rows bottom-up, blue first; the PPM's top-down, red first.
    int wrong = 0;
    for (int y = 0; y < 480 && wrong == 0; ++y)
        for (int x = 0; x < 800; ++x) {
            const std::size_t b = 54 + (static_cast<std::size_t>(479 - y) * 800 + static_cast<std::size_t>(x)) * 3;
            const std::size_t p = header.size() + (static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)) * 3;
            if (pnm[p] != bmp[b + 2] || pnm[p + 1] != bmp[b + 1] || pnm[p + 2] != bmp[b]) {
                ADD_FAILURE() << "GIF and BMP differ at (" << x << ", " << y << ")";
                ++wrong;
                break;
            }
        }
    ASSERT_EQ(ask("key RUN_STOP"), "ok");
    plug_usb_disk(false);
}

TEST_F(Print, EachPrinterModelGetsADataStream)
{
    plug_usb_disk(false);
    for (const char* model : {"1010", "1020", "1022"}) {
        ASSERT_EQ(ask(std::string("printer ") + model), "ok");
        ASSERT_TRUE(s_root->read_file("/dev/usb/lp0").empty());
        ASSERT_EQ(ask("key PRINT"), "ok");
        EXPECT_TRUE(eventually([&] { return s_root->read_file("/dev/usb/lp0").size() > 1000; }, std::chrono::seconds(30)))
            << "HP LaserJet " << model << " got no print data";
        const std::string data = s_root->read_file("/dev/usb/lp0");
        EXPECT_NE(data.find("@PJL"), std::string::npos) << model;
        ASSERT_EQ(ask("wait"), "ok");
        ASSERT_EQ(ask("printer off"), "ok");
    }
}

// Without a disk and without a printer nothing is printed: the message that
// says why stays, not a bare "Print failed" over it.
TEST_F(Print, WithNeitherDiskNorPrinterTheMessageSaysThereIsNoDisk)
{
    plug_usb_disk(false);
    ASSERT_EQ(ask("printer off"), "ok");
    ASSERT_EQ(ask("key PRINT"), "ok");
    ASSERT_EQ(ask("wait"), "ok");  // the key's handler has run
    std::vector<std::uint8_t> s;
    EXPECT_TRUE(eventually([&] { return text_on(s = screen(), "No USB disk"); }, std::chrono::seconds(10)))
        << "no \"No USB disk\" message after PRINT";
    EXPECT_FALSE(text_on(s, "Print failed")) << "\"Print failed\" is shown";
}

}  // namespace
