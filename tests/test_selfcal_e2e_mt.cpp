// Self-calibration on the running firmware: the simulated board's front end
// gets lane offsets and offset-DAC zero errors in whole counts, the utility
// page starts the calibration (F4 prompt, F5 run), and the calibration file
// holds what was injected; a dc input then lands on its exact row. F4 during
// the run leaves the previous file byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/sim_frontend.h"
#include "disp/disp_string.h"
#include "host/pc_client.h"
#include "init/dso.h"
#include "opt/autocheck_param.h"
#include "opt/language_res.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"


namespace {

namespace fs = std::filesystem;
using testsupport::Region;

constexpr std::array<int, 8> kLanes = {2, -1, 3, -2, 1, 0, 2, -1};
constexpr std::array<int, 2> kZero = {29557, 29468};
const char* const kFrontEnd = "frontend lanes=2,-1,3,-2,1,0,2,-1 zero=29557,29468";
constexpr Region kWaveArea{0, 28, 656, 450};
const AreaFont kWindowFont{2, 6};
// The menu strip's fourth item, F4's button on the utility page.
constexpr Region kF4Button{656, 290, 800, 350};
// A whole run takes a minute or two with the short pauses; under ThreadSanitizer
// beside other full runs it has taken over four minutes (the ctest limit of
// this file is set above this bound).
constexpr auto kRunLimit = std::chrono::seconds(600);

class SelfCal : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware(
            [](const testsupport::TempRoot& root) {
                root.write_file("/pclink_debug.on", "");
                testsupport::built_languages_up(root);
            },
            {"DSO_SHORT_PAUSES=1"});
        static DsoSetup setup{};
        setup.languageId = {0, 10, 0};
        set_dso_address(&setup);
        Init_Fonts();
        init_language_res();
    }

    static std::string file_path() { return s_root->host(std::string(AUTOCHECK_FILE_DIR) + AUTOCHECK_FILE_NAME); }
    static std::vector<char> file_bytes()
    {
        std::ifstream in(file_path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void quiet_inputs()
    {
        for (const char* ch : {"1", "2"})
            ASSERT_EQ(ask(std::string("signal ") + ch + " shape=dc amp=0 offset=0 noise=0").rfind("ok", 0), 0u);
    }

    static bool on_screen(const testsupport::Glyphs& glyphs)
    {
        const std::vector<std::uint8_t> fb = screen();
        return !fb.empty() && testsupport::text_in_region(fb, kScreenWidth, glyphs, kWaveArea);
    }
    bool shows(const std::string& text)
    {
        const testsupport::Glyphs glyphs = testsupport::render_text(text, kWindowFont);
        return eventually([&] { return on_screen(glyphs); }, std::chrono::seconds(60));
    }
    bool gone(const std::string& text)
    {
        const testsupport::Glyphs glyphs = testsupport::render_text(text, kWindowFont);
        return eventually([&] { return !on_screen(glyphs); }, std::chrono::seconds(60));
    }

    // The prompt names the start key, the progress window the abort key.
    void start_calibration()
    {
        // A PC request holds the panel for a few seconds after it.
        ASSERT_TRUE(eventually([&] { return ask("lock") == "ok 0"; })) << "the panel stays locked";
        press("ACQ");      // from any other page UTILITY opens its first page
        press("UTILITY");
        press("F4");
        ASSERT_TRUE(shows(GetAutoChkStartWinStr(LANGUAGE_ENGLISH, 1))) << "no prompt window";
        ASSERT_NE(std::string(GetAutoChkStartWinStr(LANGUAGE_ENGLISH, 1)).find("F5"), std::string::npos);
        press("F5");
        ASSERT_TRUE(shows(GetAutoChkingWinStr(LANGUAGE_ENGLISH, 2))) << "no progress window";
        ASSERT_NE(std::string(GetAutoChkingWinStr(LANGUAGE_ENGLISH, 2)).find("F4"), std::string::npos);
        // F4's button names the abort the window offers.
        std::string abort = GetOtherWordsStr(LANGUAGE_ENGLISH, 6);
        const testsupport::Glyphs caption = testsupport::render_text(abort, kWindowFont);
        EXPECT_TRUE(eventually([&] {
            const std::vector<std::uint8_t> fb = screen();
            return !fb.empty() && testsupport::text_in_region(fb, kScreenWidth, caption, kF4Button);
        })) << "F4 does not read \"" << abort << "\"";
        for (char& c : abort) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(std::string(GetAutoChkingWinStr(LANGUAGE_ENGLISH, 2)).find(abort), std::string::npos)
            << "the window and F4 name different actions";
    }

    std::optional<std::vector<std::int8_t>> ch1_wave()
    {
        if (!pc.peer().connected() && !pc.connect(s_root->dir())) return std::nullopt;
        return pc.read_wave(0);
    }

    host::PcClient pc;
};

// Offset-DAC counts that move a trace by less than half a point at range r:
// the noiseless board's codes cannot tell those words apart.
int unresolved_counts(int ch, int r)
{
    AutoCheckParam defaults;
    RecallDefaultAutoCheckParam(&defaults);
    board::SimFrontEnd frontEnd;
    const double pointsPerCount =
        board::FrontEndParams{}.offsetVoltPerCount * frontEnd.vga_codes_per_volt(defaults.vgaGain[ch][r]);
    return static_cast<int>(std::floor(0.5 / pointsPerCount));
}

TEST_F(SelfCal, StoresTheInjectedErrorsAndADcInputLandsOnItsRow)
{
    ASSERT_EQ(ask(kFrontEnd).rfind("ok", 0), 0u);
    quiet_inputs();
    start_calibration();
    ASSERT_TRUE(eventually([&] { return file_bytes().size() == AUTOCHECK_PARAM_SIZE; }, kRunLimit))
        << "no calibration file was written";
    EXPECT_TRUE(shows(GetAutoChkEndWinStr1(LANGUAGE_ENGLISH, 1))) << "no success window";
    const auto bytes = file_bytes();
    AutoCheckParam p;
    std::memcpy(&p, bytes.data(), sizeof p);
    for (int row = 1; row <= 3; ++row)
        for (int lane = 0; lane < 8; ++lane)
            EXPECT_EQ(p.laneOffset[row][lane], -kLanes[lane]) << "row " << row << " lane " << lane;
    for (int lane = 0; lane < 8; ++lane) EXPECT_EQ(p.laneOffset[0][lane], -kLanes[lane & 1]) << "lane " << lane;
    for (int ch = 0; ch < 2; ++ch)
        for (int r = 0; r < CHK_RANGES; ++r)
            EXPECT_NEAR(p.vertDac[ch][r].zeroDac, kZero[ch], unresolved_counts(ch, r)) << "CH" << ch + 1 << " range " << r;

    // The result window closes with the next key (F6 then goes on to the
    // second utility page).
    press("F6");
    // A PC request holds the panel: the key goes in first.
    ASSERT_TRUE(gone(GetAutoChkEndWinStr1(LANGUAGE_ENGLISH, 1))) << "the key did not close the result window";
    // A dc level then lands on the row its voltage gives: the factory setup
    // shows CH1 at 100 mV a division of its input (1 V/div through its 10x
    // probe), so 0 V is the centre row and 0.2 V two divisions (50 points) up.
    for (const auto& [offset, row] : {std::pair{"0", 0}, std::pair{"0.2", 50}}) {
        ASSERT_EQ(ask(std::string("signal 1 shape=dc amp=0 noise=0 offset=") + offset).rfind("ok", 0), 0u);
        std::vector<std::int8_t> wave;
        EXPECT_TRUE(eventually(
            [&] {
                const auto w = ch1_wave();
                if (!w || w->empty()) return false;
                wave = *w;
                for (std::int8_t v : wave)
                    if (v != row) return false;
                return true;
            },
            std::chrono::seconds(60)))
            << offset << " V is not on row " << row << " everywhere (first sample "
            << (wave.empty() ? std::string("none") : std::to_string(wave[0])) << ")";
    }
}

TEST_F(SelfCal, F4DuringTheRunKeepsThePreviousFile)
{
    // A previous calibration: the factory record with one changed word.
    std::vector<char> previous(AUTOCHECK_PARAM_SIZE, 0);
    AutoCheckParam p;
    RecallDefaultAutoCheckParam(&p);
    p.vertDac[0][5].zeroDac = 30001;
    std::memcpy(previous.data(), &p, sizeof p);
    {
        fs::create_directories(fs::path(file_path()).parent_path());
        std::ofstream out(file_path(), std::ios::binary | std::ios::trunc);
        out.write(previous.data(), static_cast<std::streamsize>(previous.size()));
    }
    ASSERT_EQ(ask(kFrontEnd).rfind("ok", 0), 0u);
    quiet_inputs();
    start_calibration();
    press("F4");
    EXPECT_TRUE(shows(GetAutoChkEndWinStr3(LANGUAGE_ENGLISH, 1))) << "F4 did not end the calibration";
    EXPECT_EQ(file_bytes(), previous);
    press("F6");
    EXPECT_TRUE(gone(GetAutoChkEndWinStr3(LANGUAGE_ENGLISH, 1))) << "the key did not close the window";
    EXPECT_EQ(file_bytes(), previous);
}

// An offset DAC that cannot reach 0 V: the servo drives the word to its end,
// the error window shows the code (CH1 as channel 1, range 10, zero step) at once, and the
// previous file stays as it was.
TEST_F(SelfCal, AnUnreachableZeroEndsWithTheErrorWindowAndKeepsTheFile)
{
    const std::vector<char> previous = [] {
        std::vector<char> bytes(AUTOCHECK_PARAM_SIZE, 0);
        AutoCheckParam p;
        RecallDefaultAutoCheckParam(&p);
        p.vertDac[1][3].zeroDac = 29000;
        std::memcpy(bytes.data(), &p, sizeof p);
        return bytes;
    }();
    {
        fs::create_directories(fs::path(file_path()).parent_path());
        std::ofstream out(file_path(), std::ios::binary | std::ios::trunc);
        out.write(previous.data(), static_cast<std::streamsize>(previous.size()));
    }
    // 0 V lies below the DAC's lowest word: the servo runs into that end.
    ASSERT_EQ(ask("frontend lanes=0,0,0,0,0,0,0,0 zero=-20000,-20000").rfind("ok", 0), 0u);
    quiet_inputs();
    start_calibration();
    EXPECT_TRUE(shows(std::string(GetAutoChkEndWinStr2(LANGUAGE_ENGLISH, 1)) + " 0x10a00")) << "no error window";
    EXPECT_EQ(file_bytes(), previous);
    press("F6");
    EXPECT_TRUE(gone(GetAutoChkEndWinStr2(LANGUAGE_ENGLISH, 1))) << "the key did not close the window";
    EXPECT_EQ(file_bytes(), previous);
    // The information bar's trigger cell is drawn again with the setup back.
    constexpr Region kTrigCell{335, 449, 335 + 166, 480};
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::uint8_t> fb = screen();
        if (fb.empty()) return false;
        const std::uint8_t first = fb[static_cast<std::size_t>(kTrigCell.top * kScreenWidth + kTrigCell.left)];
        for (int y = kTrigCell.top; y < kTrigCell.bottom; ++y)
            for (int x = kTrigCell.left; x < kTrigCell.right; ++x)
                if (fb[static_cast<std::size_t>(y * kScreenWidth + x)] != first) return true;
        return false;
    }, std::chrono::seconds(60)))
        << "the trigger cell stayed blank";
    ASSERT_EQ(ask("frontend lanes=0,0,0,0,0,0,0,0 zero=29520,29520").rfind("ok", 0), 0u);
}

}  // namespace
