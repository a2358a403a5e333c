// The video player from the panel, with the real player program: a short
// video made here with Debian's encoder (ffmpeg, from synthetic colour
// patterns) lies on the simulated SD card; the utility pages lead to its
// list, F1 plays it and its frames reach the screen at 16 bits beside our
// control column, the option keys and the knob drive the player (pause, seek,
// volume), and leaving returns the 8-bit scope screen. The copy and delete
// options act on the media that are there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/host.h"
#include "board/board_root.h"
#include "disp/disp_string.h"
#include "opt/video_play.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Region;

constexpr AreaFont kFont{2, 6};
constexpr Region kMenu{660, 0, 800, 480};
constexpr Region kList{16, 42, 656, 432};
constexpr Region kWave{0, 0, 660, 480};
constexpr std::size_t kScreen8 = 800 * 480;
constexpr std::size_t kScreen16 = 800 * 480 * 2;
// The video's picture, 160 x 120, lies centred: rows 180..299, columns 320..479;
// its white box moves along rows 230..249.
constexpr int kSolidX = 400, kSolidY = 200;

bool have_program(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    return false;
}

class VideoPlayer : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            testsupport::built_languages_up(root);
            std::error_code ec;
            s_tools = have_program("ffmpeg") && have_program("mplayer");
            if (s_tools) {
                // 110 s of grey growing brighter with the time (luma 16 + 2 per
                // second), so the picture tells the playing time; a white box
                // moves all the time.
                fs::create_directories(root.host("/sim/sd"), ec);
                const std::vector<std::string> encode{
                    "ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=black:s=160x120:r=25:d=110,geq=lum='16+2*T':cb=128:cr=128,"
                    "drawbox=x='mod(t*40\\,140)':y=50:w=20:h=20:color=white:t=fill",
                    "-c:v", "mpeg2video", "-g", "25", "-q:v", "8", "/sim/sd/a_colours.avi"};
                s_tools = board::run_command(encode, {}) == 0;
            }
            root.write_file("/sim/sd/clip.mpg", "not a video, only copied");
        });
        Init_Fonts();
    }
    void SetUp() override
    {
        if (!s_tools) GTEST_SKIP() << "ffmpeg and mplayer are needed (scripts/packages.txt installs them)";
        PanelFirmwareTest::SetUp();
    }

    bool shows(const std::string& text, const Region& region, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        const auto g = testsupport::render_text(text, kFont);
        return eventually([&] { return testsupport::text_in_region(screen(), kScreenWidth, g, region); }, limit);
    }
    // A file operation runs in the key thread and holds its result on the
    // screen for a second before the list comes back: the panel's wait ends
    // only at the key scan after it, when the result has gone. So the key is
    // clicked and the screen looked at while the operation runs.
    void start_file_operation(const std::string& key) { ASSERT_EQ(ask("key " + key + " click"), "ok"); }
    // Every file operation shows its result in the same place: once this
    // one's has gone, the next one's cannot be mistaken for it.
    bool gone(const std::string& text)
    {
        const auto g = testsupport::render_text(text, kFont);
        return eventually([&] { return !testsupport::text_in_region(screen(), kScreenWidth, g, kWave); });
    }
    static std::size_t screen_bytes()
    {
        std::error_code ec;
        const auto n = fs::file_size(s_root->host("/dev/dso-lcd"), ec);
        return ec ? 0 : static_cast<std::size_t>(n);
    }
    // The screen at 16 bits; empty while it is not.
    static std::vector<std::uint16_t> screen16()
    {
        std::vector<std::uint16_t> px(kScreen16 / 2);
        std::ifstream fb(s_root->host("/dev/dso-lcd"), std::ios::binary);
        fb.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(kScreen16));
        if (fb.gcount() != static_cast<std::streamsize>(kScreen16)) px.clear();
        return px;
    }
    static std::uint16_t at(const std::vector<std::uint16_t>& px, int x, int y)
    {
        return px.empty() ? 0 : px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
    }
    // The playing time the picture shows, in seconds; -1 while it shows none.
    static double video_time()
    {
        const std::uint16_t p = at(screen16(), kSolidX, kSolidY);
        const int r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
        if (p == 0 || std::abs(r - g) > 12 || std::abs(b - g) > 12) return -1;
        return g / 1.164 / 2.0;
    }
    // A seek moved the playing time by about `seconds` (10 forward, -10 back)
    // beyond what the time passing since `t0` explains.
    bool seeked(double t0, std::chrono::steady_clock::time_point w0, int seconds)
    {
        return eventually([&] {
            const double t = video_time();
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
            return t >= 0 && (seconds > 0 ? (t - t0) - wall >= 5 : wall - (t - t0) >= 5);
        });
    }
    // The picture's moving box changes the screen between two looks.
    static std::vector<std::uint16_t> box_rows()
    {
        const auto px = screen16();
        std::vector<std::uint16_t> rows;
        for (int y = 230; y < 250 && !px.empty(); ++y)
            for (int x = 320; x < 480; ++x) rows.push_back(at(px, x, y));
        return rows;
    }
    bool moving()
    {
        return eventually([] {
            const auto before = box_rows();
            usleep(300000);
            return !before.empty() && before != box_rows();
        });
    }
    bool still()
    {
        return eventually([] {
            const auto before = box_rows();
            usleep(600000);
            return !before.empty() && before == box_rows();
        });
    }
    // Control bitmap `index` stands whole at its place in the column, but for
    // the stop button's last rows, under the volume button drawn after it.
    bool control_shows(int index)
    {
        const VideoPicInfo pic = Video_GetPicInfo(index);
        if (pic.bitmap == nullptr) return false;
        const int rows = pic.y == 370 ? 420 - 370 : pic.rows;
        return eventually([&] {
            const auto px = screen16();
            if (px.empty()) return false;
            for (int row = 0; row < rows; ++row)
                for (int col = 0; col < VIDEO_PIC_WIDTH; ++col)
                    if (at(px, pic.x + col, pic.y + row) != pic.bitmap[row * VIDEO_PIC_WIDTH + col]) return false;
            return true;
        });
    }
    // The first row of the USB disk's (left) or the SD card's list, where
    // the focus mark shows after a medium switch.
    static std::vector<std::uint8_t> first_row(int medium)
    {
        const auto px = screen();
        std::vector<std::uint8_t> row;
        const int left = 16 + (medium == VIDEO_MEDIUM_USB ? 8 : 308);
        for (int y = 42 + 28; y < 42 + 50 && !px.empty(); ++y)
            for (int x = left; x < left + 292; ++x) row.push_back(px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)]);
        return row;
    }
    // The player processes started for this root that are running.
    static std::vector<pid_t> players()
    {
        std::vector<pid_t> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            std::ifstream in(e.path() / "cmdline", std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string cmd = text.str();
            if (cmd.rfind("mplayer", 0) == 0 && cmd.find(s_root->dir() + "/sim/video_out") != std::string::npos)
                found.push_back(static_cast<pid_t>(std::atoi(e.path().filename().c_str())));
        }
        return found;
    }
    static bool player_running() { return !players().empty(); }
    int mixer_percent()
    {
        const std::string text = s_root->read_file("/sim/mixer");
        const auto at = text.find("Master ");
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 7);
    }
    // From wherever the utility pages are: their third page, the options
    // page, and its video player entry.
    void open_video_list()
    {
        press("UTILITY");
        // F6 steps through the utility pages; each shows its number.
        int page = 0;
        ASSERT_TRUE(eventually([&] {
            for (int p = 1; p <= 3; ++p)
                if (testsupport::text_in_region(screen(), kScreenWidth, testsupport::render_text(std::to_string(p) + "/3", kFont), kMenu))
                    page = p;
            return page != 0;
        })) << "no utility page";
        for (; page < 3; ++page) {
            press("F6");
            ASSERT_TRUE(shows(std::to_string(page + 1) + "/3", kMenu));
        }
        press("F5");
        ASSERT_TRUE(shows("Player", kMenu));  // "Video Player" on two lines
        press("F1");
    }

    static inline bool s_tools = false;
};

TEST_F(VideoPlayer, AVideoPlaysAtSixteenBitsAndThePanelDrivesThePlayer)
{
    InitVideoCtlPic();  // the bitmaps the firmware draws, for comparison
    ASSERT_EQ(ask("media sd in").rfind("ok", 0), 0U);
    open_video_list();
    ASSERT_TRUE(shows("a_colours.avi", kList)) << "the SD card's list is not shown";
    ASSERT_TRUE(shows("clip.mpg", kList));
    ASSERT_EQ(screen_bytes(), kScreen8);

    press("F1");  // play the first file
    ASSERT_TRUE(eventually([] { return screen_bytes() == kScreen16; })) << "the screen never went to 16 bits";
    EXPECT_TRUE(eventually([] { return video_time() >= 0; })) << "no frame of the video reached the frame buffer";
    EXPECT_TRUE(moving());
    EXPECT_TRUE(player_running());
    for (int pic : {0, 17, 7, 5, 9, 2}) {
        if (pic == 0) {
            // The background shows where no button stands: its first rows.
            const VideoPicInfo bg = Video_GetPicInfo(0);
            ASSERT_EQ(bg.rows, 480);
            const auto px = screen16();
            for (int row = 0; row < 60; ++row)
                for (int col = 0; col < VIDEO_PIC_WIDTH; ++col)
                    ASSERT_EQ(at(px, 740 + col, row), bg.bitmap[row * VIDEO_PIC_WIDTH + col]) << row;
            continue;
        }
        EXPECT_TRUE(control_shows(pic)) << pic;
    }
    const int percent = mixer_percent();
    const int level = percent == 0 ? 0 : percent == 35 ? 1 : percent == 70 ? 2 : 3;
    EXPECT_TRUE(control_shows(10 + level)) << percent;

    // Pause and play on: the picture stands, then moves again.
    press("F3");
    EXPECT_TRUE(still()) << "the picture goes on while paused";
    EXPECT_TRUE(control_shows(4));
    // A seek while paused leaves the player paused where it is.
    const double paused_at = video_time();
    ASSERT_GE(paused_at, 0) << "the paused picture tells no playing time";
    press("F4");
    EXPECT_TRUE(control_shows(9));
    EXPECT_TRUE(still()) << "a seek set the paused player going";
    EXPECT_NEAR(video_time(), paused_at, 1.0);
    press("F3");
    EXPECT_TRUE(moving()) << "the picture stands after play";
    EXPECT_TRUE(control_shows(5));

    // A seek forward, then one back, each of 10 s.
    double t0 = video_time();
    auto w0 = std::chrono::steady_clock::now();
    press("F4");
    EXPECT_TRUE(seeked(t0, w0, 10)) << "the seek forward did not reach the player";
    ASSERT_TRUE(eventually([] { return video_time() >= 12; }));
    t0 = video_time();
    w0 = std::chrono::steady_clock::now();
    press("F2");
    EXPECT_TRUE(seeked(t0, w0, -10)) << "the seek back did not reach the player";
    EXPECT_TRUE(control_shows(7));

    // The knob sets the volume and its button.
    const int next = level == 3 ? 2 : level + 1;
    ASSERT_EQ(ask(std::string("knob MULTI ") + (level == 3 ? "-1" : "+1")), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    const int want[] = {0, 35, 70, 78};
    EXPECT_TRUE(eventually([&] { return mixer_percent() == want[next]; })) << mixer_percent();
    EXPECT_TRUE(control_shows(10 + next));

    // F1 goes back to the list at 8 bits, and plays from there again.
    press("F1");
    ASSERT_TRUE(eventually([] { return screen_bytes() == kScreen8; }));
    EXPECT_TRUE(shows("a_colours.avi", kList));
    ASSERT_TRUE(shows("To USB", kMenu));  // the page is drawn last
    press("F1");
    ASSERT_TRUE(eventually([] { return screen_bytes() == kScreen16; }));
    EXPECT_TRUE(moving());

    // Leaving: 8 bits again, the player gone and the scope's page on show.
    press("F6");
    ASSERT_TRUE(eventually([] { return screen_bytes() == kScreen8; })) << "the screen stayed at 16 bits";
    EXPECT_TRUE(shows("Options", kMenu)) << "the scope screen was not drawn again";
    EXPECT_TRUE(shows("Pass/Fail", kMenu));
    EXPECT_TRUE(eventually([] { return !player_running(); })) << "the player still runs";
}

// "To USB" needs the USB disk (with only the SD card in, it fails and copies
// nothing); with the disk in the copy is made, the medium switch shows it
// and delete removes it again.
TEST_F(VideoPlayer, CopyAndDeleteActOnTheMediaThatAreThere)
{
    ASSERT_EQ(ask("media sd in").rfind("ok", 0), 0U);
    ASSERT_EQ(ask("media usb out").rfind("ok", 0), 0U);
    open_video_list();
    ASSERT_TRUE(shows("clip.mpg", kList));
    ASSERT_EQ(ask("knob MULTI +1"), "ok");  // the second file: clip.mpg
    ASSERT_EQ(ask("wait"), "ok");

    start_file_operation("F3");
    EXPECT_TRUE(shows("Failed", kWave)) << "a copy without the USB disk was not refused";
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(gone("Failed"));
    EXPECT_FALSE(fs::exists(s_root->host("/mnt/udisk/clip.mpg")));
    EXPECT_FALSE(fs::exists(s_root->host("/sim/udisk/clip.mpg")));

    ASSERT_EQ(ask("media usb in").rfind("ok", 0), 0U);
    start_file_operation("F3");
    EXPECT_TRUE(shows("Done", kWave)) << "the copy to the USB disk did not report its success";
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(gone("Done"));
    EXPECT_TRUE(fs::exists(s_root->host("/mnt/udisk/clip.mpg"))) << "no copy on the disk";

    // The switch shows the USB disk's list with the focus on its first file.
    auto before = first_row(VIDEO_MEDIUM_USB);
    press("F5");
    ASSERT_TRUE(eventually([&] { return first_row(VIDEO_MEDIUM_USB) != before; }))
        << "the focus never moved to the USB disk's list";
    start_file_operation("F4");  // delete its first file
    EXPECT_TRUE(shows("Done", kWave)) << "the delete did not report its success";
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(gone("Done"));
    EXPECT_FALSE(fs::exists(s_root->host("/mnt/udisk/clip.mpg"))) << "not deleted";
    EXPECT_TRUE(fs::exists(s_root->host("/mnt/sd/clip.mpg")));

    before = first_row(VIDEO_MEDIUM_SD);
    press("F5");  // back to the SD card
    ASSERT_TRUE(eventually([&] { return first_row(VIDEO_MEDIUM_SD) != before; }));
    press("F6");
    EXPECT_TRUE(shows("Pass/Fail", kMenu));
}

}  // namespace

namespace {

// A suite of its own: its test ends the firmware.
class VideoPlayerStop : public VideoPlayer {};

// Stopping the firmware while the player runs ends the player with it. A
// playing player ends by itself once nobody reads its frames; a paused one
// writes none and would wait on for commands.
TEST_F(VideoPlayerStop, StoppingTheFirmwareEndsThePlayer)
{
    ASSERT_EQ(ask("media sd in").rfind("ok", 0), 0U);
    open_video_list();
    ASSERT_TRUE(shows("a_colours.avi", kList)) << "the SD card's list is not shown";
    press("F1");
    ASSERT_TRUE(eventually([] { return player_running(); })) << "the player never started";
    ASSERT_TRUE(moving());
    press("F3");
    ASSERT_TRUE(still()) << "the player did not pause";
    const std::vector<pid_t> before = players();

    s_firmware->signal(SIGTERM);
    EXPECT_NE(s_firmware->wait_exit(std::chrono::seconds(60)), -1) << "the firmware did not end on SIGTERM";
    const bool ended = eventually([] { return !player_running(); });
    EXPECT_TRUE(ended) << "the player outlived the firmware";
    // Not left running past the test.
    if (!ended)
        for (pid_t pid : before) ::kill(pid, SIGKILL);
}

}  // namespace
