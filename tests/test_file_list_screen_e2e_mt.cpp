// From outside the running firmware: the USB file list of the CSV page on the
// screen. A save that cannot write says so over the list and the instrument
// goes on with the files it had.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"
#include "support/trace_edges.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Region;

constexpr AreaFont kFont{2, 6};
constexpr Region kWaveArea{15, 28, 656, 449};
constexpr std::uint8_t kCh1TraceColour = 35;

class FileList : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        // The messages and the list title are texts of the language file the build made.
        start_firmware([](const testsupport::TempRoot& root) { testsupport::built_languages_up(root); });
        Init_Fonts();
    }
    static bool on_screen(const std::string& text, const Region& region = kWaveArea)
    {
        const auto s = screen();
        return !s.empty() && testsupport::text_in_region(s, kScreenWidth, testsupport::render_text(text, kFont), region);
    }
    static std::string contents(const std::string& diskFile)
    {
        std::ifstream in(s_root->host("/mnt/udisk/" + diskFile), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::optional<testsupport::TraceRows> ch1()
    {
        return testsupport::trace_rows(screen(), kCh1TraceColour, {kWaveArea.left, kWaveArea.right, kWaveArea.top, kWaveArea.bottom});
    }
};

// A folder where the next CSV file would go: the save says it failed over the
// list at once, keeps the file saved before and leaves the folder; closed,
// the list gives the screen back to the live trace, and opened again it
// lists no entry for the folder.
TEST_F(FileList, ACsvSaveThatCannotWriteSaysSoAndTheInstrumentGoesOn)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.05 offset=0").rfind("ok", 0), 0U);
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(save_csv_on_disk(files));
    ASSERT_EQ(files.size(), 1U);
    const std::string saved = files[0];
    const std::string before = contents(saved);
    ASSERT_FALSE(before.empty());
    // The next name counts one on from the first: <stem><power-ons>0.csv, then ...1.csv.
    ASSERT_TRUE(saved.ends_with("0.csv")) << saved;
    const std::string next = saved.substr(0, saved.size() - 5) + "1.csv";
    const fs::path folder = s_root->host("/mnt/udisk/" + next);
    ASSERT_TRUE(fs::create_directory(folder));

    press("F2");
    EXPECT_TRUE(eventually([] { return on_screen("Failed"); }, std::chrono::seconds(10))) << "no failure message";
    EXPECT_FALSE(on_screen("Please wait...")) << "the wait line stays after the save ended";
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(disk_files(".csv").size(), 2U) << "a file beside the first and the folder";
    EXPECT_EQ(contents(saved), before) << "the file saved before changed";

    press("F5");  // the list off
    ASSERT_EQ(ask("signal 1 amp=0.1").rfind("ok", 0), 0U);
    EXPECT_TRUE(eventually([] {
        const auto h = ch1();
        return h && h->height() > 70;
    })) << "the live trace does not go on after the failed save";
    press("F5");  // the list on again
    EXPECT_TRUE(eventually([&] { return on_screen(saved); }));
    EXPECT_FALSE(on_screen(next + ":")) << "the folder is listed as a file";

    press("F6");
    fs::remove(folder);
    ASSERT_EQ(ask("media usb out").rfind("ok", 0), 0U);
}

}  // namespace
