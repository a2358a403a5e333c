// From outside the running firmware: the record pages reached from the panel
// record the CH1 square, the storage page writes the frames to a ".rec" file
// on the USB disk, and loading that file back plays the recorded square
// while the live signal has changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/panel_firmware.h"
#include "support/screen_text.h"
#include "support/trace_edges.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWaveLeft = 40;
constexpr int kWaveRight = 630;
constexpr int kWaveTop = 30;
constexpr int kWaveBottom = 440;
constexpr std::uint8_t kCh1TraceColour = 35;
constexpr std::uintmax_t kFileBytes = 48 + 20 * 2 * (4000 + 100);

class RecordScreen : public testsupport::PanelFirmwareTest {
protected:
    void SetUp() override
    {
        PanelFirmwareTest::SetUp();
        Init_Fonts();  // our renderer draws the texts looked for
    }
    void send(const std::string& request)
    {
        ASSERT_EQ(ask(request).rfind("ok", 0), 0U) << request;
        ASSERT_EQ(ask("wait"), "ok");
    }
    void keys(std::initializer_list<const char*> names)
    {
        for (const char* k : names) send(std::string("key ") + k + " click");
    }
    // Rows spanned by the CH1 trace in the wave area.
    static std::optional<int> ch1_height()
    {
        const auto r = testsupport::trace_rows(screen(), kCh1TraceColour, {kWaveLeft, kWaveRight, kWaveTop, kWaveBottom});
        if (!r) return std::nullopt;
        return r->height();
    }
    static bool height_within(int low, int high)
    {
        const auto h = ch1_height();
        return h && *h >= low && *h <= high;
    }
    // The counter box of the record pages on the screen `s` shows `text`.
    static bool box_shows_on(const std::vector<std::uint8_t>& s, const std::string& text)
    {
        return !s.empty() && testsupport::text_in_region(s, kScreenWidth, testsupport::render_text(text, AreaFont{2, 6}),
                                                         testsupport::Region{31, 390, 229, 414});
    }
    static bool box_shows(const std::string& text) { return box_shows_on(screen(), text); }
    // The ".rec" files on the USB disk.
    static std::vector<std::filesystem::path> rec_files()
    {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(s_root->host("/mnt/udisk"), ec))
            if (e.path().extension() == ".rec") out.push_back(e.path());
        return out;
    }
};

TEST_F(RecordScreen, RecordStoreLoadAndPlayFromThePanel)
{
    send("media usb in");
    send("signal 1 shape=square freq=1000 amp=0.05 offset=0");
    ASSERT_TRUE(eventually([] { return height_within(30, 80); })) << "no CH1 square about one division high";
    // UTILITY, its pages 2 and 3, the record pages; record mode; start recording.
    keys({"UTILITY", "F6", "F6", "F2", "F1", "F5"});
    ASSERT_TRUE(eventually([] { return box_shows("Record:20"); })) << "the recording did not take its 20 frames";
    // The live square doubles.
    send("signal 1 amp=0.1");
    ASSERT_TRUE(eventually([] { return height_within(70, 170); })) << "the live square did not grow";
    // Playback mode stops and shows the first recorded frame, not the live one.
    keys({"F1"});
    EXPECT_TRUE(eventually([] { return height_within(30, 80); })) << "playback does not show the recorded frame";
    // Storage mode runs again: the live square is back.
    keys({"F1"});
    EXPECT_TRUE(eventually([] { return height_within(70, 170); })) << "storage mode did not run again";
    // Its file page; the save puts the 20 frames in a file.
    keys({"F4", "F2"});
    EXPECT_TRUE(eventually([&] { return !rec_files().empty(); })) << "no recording was stored";
    const auto files = rec_files();
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(std::filesystem::file_size(files[0]), kFileBytes);

    // Loading the file stops and plays the recorded square back.
    keys({"F3"});
    EXPECT_TRUE(eventually([] { return height_within(30, 80); })) << "the loaded frames are not shown";
    keys({"F4"});
    // Playing: the count of frames played goes on past the first (it may pass
    // any one count between two screens, and it stays at the last frame).
    EXPECT_TRUE(eventually([] {
        const std::vector<std::uint8_t> s = screen();
        for (int n = 2; n <= 20; ++n)
            if (box_shows_on(s, "Play:" + std::to_string(n))) return true;
        return false;
    })) << "the playback never went past its first frame";
    for (int k = 0; k < 5; ++k) {
        ASSERT_TRUE(eventually([] { return ch1_height().has_value(); }));
        EXPECT_TRUE(height_within(30, 80)) << "playback shows the live signal";
        std::this_thread::sleep_for(100ms);
    }
    // At its end the page's frame number is the counter box's.
    const testsupport::Region curFrameValue{660, 215, 800, 270};
    const auto last = testsupport::render_text("20", AreaFont{2, 6});
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::uint8_t> s = screen();
        return box_shows_on(s, "Play:20") && testsupport::text_in_region(s, kScreenWidth, last, curFrameValue);
    })) << "the Cur Frame item does not follow the frames played";
}

}  // namespace
