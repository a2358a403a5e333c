// From outside the running firmware: the USB file list of the CSV page on the
// screen. A save that cannot write says so over the list and the instrument
// goes on with the files it had; PRINT ends the list with its wait line and
// its hold of the acquisition; the page's File List item follows the list;
// a delete leaves no message of an earlier action.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "disp/disp_string.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"
#include "support/trace_edges.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::Region;

constexpr AreaFont kFont{2, 6};
constexpr Region kWaveArea{15, 28, 656, 449};
constexpr std::uint8_t kCh1TraceColour = 35;
// The two radio rows of the CSV page's File List item.
constexpr Region kListItem{662, 378, 798, 432};
// A spot inside the list window's body, clear of its names.
constexpr int kListBodyX = 330, kListBodyY = 300;

class FileList : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        // The messages and the list title are texts of the language file the build made.
        start_firmware([](const testsupport::TempRoot& root) {
            testsupport::built_languages_up(root);
            root.write_file("/kvx2718r", "");  // a model with the dual view
        });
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
    // The File List item as it looks with the list off and on, taken with
    // the list open on the CSV page (left open).
    void list_item_looks(std::vector<std::uint8_t>& off, std::vector<std::uint8_t>& on)
    {
        press("F5");
        off = screen_pixels(kListItem);
        press("F5");
        on = screen_pixels(kListItem);
        ASSERT_NE(off, on) << "the item looks the same with the list off and on";
    }
    // The FIFO is read again within a few frames while the acquisition runs.
    bool acquiring()
    {
        const long long before = fifo_reads();
        return eventually([&] { return fifo_reads() > before; }, std::chrono::seconds(10));
    }
    static bool captured()
    {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(s_root->host("/mnt/udisk"), ec))
            if (e.path().extension() == ".bmp") return true;
        return false;
    }
    // The disk out and emptied, the instrument running: the next test starts afresh.
    void leave()
    {
        ASSERT_EQ(ask("media usb out").rfind("ok", 0), 0U);
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(s_root->host("/sim/udisk"), ec)) fs::remove_all(e.path(), ec);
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
    leave();
}

// PRINT with the list open saves the screen; the list, its "Saving the
// screen..." line and its hold of the acquisition end with it, the page's
// item says the list is off, RUN/STOP stops and runs again, and the System
// Information window opened next has no part of the list around it.
TEST_F(FileList, PrintEndsTheOpenListAndItsHold)
{
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(save_csv_on_disk(files));
    std::vector<std::uint8_t> off, on;
    ASSERT_NO_FATAL_FAILURE(list_item_looks(off, on));
    ASSERT_TRUE(eventually([&] { return on_screen(files[0]); }));
    const auto open = screen();
    const std::uint8_t listBody = open[static_cast<std::size_t>(kListBodyY) * kScreenWidth + kListBodyX];

    press("PRINT");
    ASSERT_TRUE(eventually(captured)) << "no picture on the disk";
    EXPECT_TRUE(eventually([&] {
        return !on_screen(files[0]) && !on_screen("Saving the screen...") && screen_pixels(kListItem) == off;
    })) << "the list, its wait line or its item's On outlast the print";
    EXPECT_TRUE(acquiring()) << "the acquisition stays held after the print";
    press("RUN_STOP");
    EXPECT_TRUE(eventually([&] { return !acquiring(); })) << "RUN/STOP does not stop after the print";
    press("RUN_STOP");
    EXPECT_TRUE(acquiring()) << "RUN/STOP does not run again after the print";

    press("UTILITY");
    press("F1");  // System Information
    ASSERT_TRUE(eventually([] { return on_screen("System Information"); }));
    // Above and below the window, inside where the list was.
    auto list_left = [&] {
        const auto s = screen();
        int n = 0;
        for (const int y : {70, 90, 385, 405})
            for (int x = 140; x < 530; ++x) n += s[static_cast<std::size_t>(y) * kScreenWidth + x] == listBody ? 1 : 0;
        return n;
    };
    EXPECT_EQ(list_left(), 0) << "part of the list is still around the System Information window";
    press("F1");
    leave();
}

// Recalled, the file's message shows; a delete then shows no message of its
// own (its operation has none on success) and takes the recall's away, and
// the File List item is on while the list it opened is shown.
TEST_F(FileList, ADeleteLeavesNoMessageOfTheRecallBefore)
{
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(save_csv_on_disk(files));
    std::vector<std::uint8_t> off, on;
    ASSERT_NO_FATAL_FAILURE(list_item_looks(off, on));
    press("F2");  // a second file
    ASSERT_TRUE(eventually([&] { return disk_files(".csv").size() == 2; }));

    press("F3");  // recall: the list closes, the message shows
    ASSERT_TRUE(eventually([] { return on_screen("File recalled"); })) << "no message of the recall";
    EXPECT_EQ(screen_pixels(kListItem), off);
    press("F4");  // the list again
    EXPECT_TRUE(eventually([&] { return screen_pixels(kListItem) == on; })) << "the item does not say the list is open";
    press("F4");  // delete the file in focus
    ASSERT_TRUE(eventually([&] { return disk_files(".csv").size() == 1; })) << "nothing was deleted";
    EXPECT_TRUE(eventually([] { return !on_screen("File recalled"); })) << "the recall's message outlasts the delete";
    EXPECT_EQ(screen_pixels(kListItem), on);

    press("F6");
    press("RUN_STOP");  // the recall stopped the instrument
    leave();
}

// In the dual view, stopped, the list opened from the CSV page goes whole
// when it is closed (its Off, Back, another page): both windows, above and
// under the zoom strip, look as they did before it opened (the strip's clock
// may move on meanwhile).
TEST_F(FileList, InTheStoppedDualViewTheClosedListLeavesNothingBehind)
{
    ASSERT_EQ(ask("media usb in").rfind("ok usb=in", 0), 0U);
    ASSERT_TRUE(eventually([&] { return s_root->exists("/mnt/udisk"); }));
    // The tests before leave it running; a recall among them stops it, so
    // the stop below is made from a running instrument for sure.
    if (!acquiring()) press("RUN_STOP");
    ASSERT_TRUE(acquiring()) << "the instrument does not run";
    press("HORIZ");
    press("F1");  // the dual view
    press("RUN_STOP");
    // Stopped: the last frame is in and the held one is drawn.
    fifo_reads_once(Lamps::Stopped);
    const Region overview{15, 28, 656, 168}, zoomed{15, 198, 656, 449};
    for (const char* close : {"F5", "F6", "CH1"}) {
        SCOPED_TRACE(close);
        // Both windows as two reads 200 ms apart agree on them.
        std::vector<std::uint8_t> top, bottom;
        ASSERT_TRUE(eventually([&] {
            const auto a = screen_pixels(overview), b = screen_pixels(zoomed);
            std::this_thread::sleep_for(200ms);
            top = screen_pixels(overview);
            bottom = screen_pixels(zoomed);
            return !top.empty() && a == top && b == bottom;
        })) << "the held dual view never held still";
        press("SAVE_RECALL");
        press("F3");  // the CSV page: its list opens
        ASSERT_TRUE(eventually([&] { return screen_pixels(zoomed) != bottom; })) << "the list never came";
        press(close);
        EXPECT_TRUE(eventually([&] { return screen_pixels(overview) == top && screen_pixels(zoomed) == bottom; }))
            << "the list or part of it stays in the dual view";
    }
    press("RUN_STOP");
    press("HORIZ");
    press("F1");
    leave();
}

}  // namespace
