// The video player's file lists and player commands, in a board root of
// their own: which names of a medium's listing are kept and how they show,
// what reaches the player's pipe for each command, and the volume levels.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "opt/process.h"
#include "opt/video_play.h"
#include "support/test_support.h"

namespace {

// Checks a video player module at three levels: pure text functions that filter a listing, lay out
// a page or build a load command; the selection state after a real folder scan; and the bytes or
// mixer command that control calls produce. The text tests need no fixture. The others use this
// one, which points the board root at a temporary directory, and a test that wants to see pipe
// traffic calls open_pipe() before the commands it checks. The pause flag and process history
// outlive a single test, so they are reset around each one.
class VideoPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        board::set_root(m_root.dir());
        // The history outlasts a test, and checks for an empty history or exactly one entry would
        // otherwise count commands of an earlier test.
        Process_ClearHistory();
    }
    // The player's end of the pipe: everything written so far.
    std::string drain()
    {
        std::string out;
        char buf[512];
        // The pipe is non-blocking, so the loop ends both on 0 (no writer has it open) and on -1
        // (open but empty). Reading consumes the bytes, so each call returns only what came since
        // the last one.
        for (ssize_t n; (n = ::read(m_pipe, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
    // Kept out of SetUp so that a test can first run commands with no reader. A failed ASSERT here
    // leaves only this helper, not the calling test.
    void open_pipe()
    {
        ASSERT_EQ(::mkfifo(m_root.host(VIDEO_FIFO).c_str(), 0600), 0);
        // Without O_NONBLOCK, opening a FIFO for reading would wait until some writer opened it.
        m_pipe = ::open(m_root.host(VIDEO_FIFO).c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(m_pipe, 0);
    }
    void TearDown() override
    {
        if (m_pipe >= 0) ::close(m_pipe);
        // The flags are the module's: leave it playing, with no file.
        if (CheckIsVideoPause()) Video_TogglePause();
    }

    testsupport::TempRoot m_root;
    int m_pipe = -1;
};

TEST(VideoListing, KeepsOnlyNamesThatNameAFileOfTheMediumWhole)
{
    const std::string usb = VIDEO_USB_DIR;
    // With the four characters of the extension this comes to VIDEO_NAME_SIZE - 1, leaving one
    // byte for the terminating NUL; one more character no longer fits.
    const std::string longest = usb + std::string(VIDEO_NAME_SIZE - 1 - usb.size() - 4, 'n') + ".mpg";
    struct Case {
        std::string line;
        int medium;
        bool kept;
    } cases[] = {
        {usb + "clip.mpg", VIDEO_MEDIUM_USB, true},
        {usb + "two words.avi", VIDEO_MEDIUM_USB, true},
        {usb + "crlf.mp4\r", VIDEO_MEDIUM_USB, true},
        {longest, VIDEO_MEDIUM_USB, true},
        {longest + "4", VIDEO_MEDIUM_USB, false},  // would not fit its buffer whole
        {usb + "sub/inner.mpg", VIDEO_MEDIUM_USB, false},
        {"/mnt/sd/card.mpg", VIDEO_MEDIUM_USB, false},
        {"/mnt/sd/card.mpg", VIDEO_MEDIUM_SD, true},
        {usb + "quote\"run.mpg", VIDEO_MEDIUM_USB, false},
        {usb + "tick'.mpg", VIDEO_MEDIUM_USB, false},
        {usb + "tab\tname.mpg", VIDEO_MEDIUM_USB, false},
        {usb, VIDEO_MEDIUM_USB, false},
        {usb + "..", VIDEO_MEDIUM_USB, false},
        {"ls: cannot access '/mnt/udisk/*.flv': No such file", VIDEO_MEDIUM_USB, false},
    };
    for (const Case& c : cases) {
        // The junk line in front means each case also checks that a line which is no path is
        // skipped without stopping the parse.
        const auto names = Video_ParseListing("first line is junk\n" + c.line + "\n", c.medium);
        std::string expected = c.line;
        if (!expected.empty() && expected.back() == '\r') expected.pop_back();
        EXPECT_EQ(names, c.kept ? std::vector<std::string>{expected} : std::vector<std::string>{}) << c.line;
    }
}

TEST(VideoListing, PageRowsDropTheFolderAndCutLongNamesCountingIt)
{
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) names.push_back(std::string(VIDEO_USB_DIR) + "f" + std::to_string(i) + ".mpg");
    // 45 characters, 56 with the folder: 26 of them show before the dots.
    const std::string long45 = std::string(41, 'a') + ".mpg";
    // Index 16 is the first row of page 2, as a page holds 16 rows; the 20 names therefore leave
    // four rows there.
    names[16] = std::string(VIDEO_USB_DIR) + long45;
    names[17] = "/mnt/sd/g.mpg";
    const std::string page1 = Video_PageText(names, 1);
    const std::string page2 = Video_PageText(names, 2);
    EXPECT_EQ(page1.rfind("f0.mpg\nf1.mpg\n", 0), 0U);
    EXPECT_EQ(std::count(page1.begin(), page1.end(), '\n'), VIDEO_ROWS_PER_PAGE);
    EXPECT_EQ(page2, long45.substr(0, 26) + "...\ng.mpg\nf18.mpg\nf19.mpg\n");
    EXPECT_EQ(Video_PageText(names, 3), "");
    EXPECT_EQ(Video_PageText(names, 0), "");
}

TEST_F(VideoPlay, SixtyFilesOnTheDiskListFiftyOnFourPages)
{
    // 59 videos and song.mp3 make the sixty playable files; notes.txt comes on top and must not be
    // listed. The list stops at 50, which at 16 rows a page is three full pages and one of two
    // rows.
    for (int i = 0; i < 59; ++i) m_root.write_file("/mnt/udisk/v" + std::to_string(100 + i) + ".mpg", "x");
    m_root.write_file("/mnt/udisk/song.mp3", "x");
    m_root.write_file("/mnt/udisk/notes.txt", "x");
    set_video_play_id(VIDEO_MEDIUM_USB);
    dovideo_play_show_files();
    const auto names = Video_GetFileNames(VIDEO_MEDIUM_USB);
    ASSERT_EQ(names.size(), 50U);
    for (const std::string& n : names) {
        EXPECT_EQ(n.rfind(VIDEO_USB_DIR, 0), 0U) << n;
        EXPECT_NE(n, "/mnt/udisk/notes.txt");
    }
    EXPECT_EQ(GetVideoFileParam()->fileCnt, 50);
    EXPECT_EQ(GetVideoFileParam()->pageCnt, 4);
    init_video_file_name();
    EXPECT_EQ(Video_GetSelectedFile(), names.front());
    // Down past the first page's rows: page 2, row 1, and that file selected.
    for (int i = 0; i < VIDEO_ROWS_PER_PAGE; ++i) video_play_select_file(0);
    EXPECT_EQ(GetVideoFileParam()->curPage, 2);
    EXPECT_EQ(GetVideoFileParam()->focus, 1);
    EXPECT_EQ(Video_GetSelectedFile(), names[16]);
    // Up from row 1 of page 2: page 1.
    video_play_select_file(1);
    EXPECT_EQ(GetVideoFileParam()->curPage, 1);
}

TEST(VideoLoad, ThePathGoesQuotedAndRelativeToTheRootOrNotAtAll)
{
    struct Case {
        const char* path;
        // An empty command means the path was refused. The empty path is not refused: it gives a
        // load of nothing, which stopping relies on.
        std::string command;
    } cases[] = {
        {"/mnt/udisk/a b.mpg", "loadfile \"mnt/udisk/a b.mpg\""},
        {"/mnt/sd/c.mp4", "loadfile \"mnt/sd/c.mp4\""},
        {"", "loadfile \"\""},
        {"/etc/passwd", ""},
        {"/mnt/udisk/../../etc/passwd", ""},
        {"/mnt/udisk/x.mpg\"\nrun rm -rf /", ""},
        {"/mnt/udisk/x.mpg\nquit", ""},
        {"mnt/udisk/relative.mpg", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Video_LoadCommand(c.path), c.command) << (c.path ? c.path : "null");
}

TEST_F(VideoPlay, EachCommandReachesThePipeAsOneLineAndAnEmptyOne)
{
    // Without a reader nothing is written and nothing waits.
    pause_video_play();
    EXPECT_TRUE(Process_History().empty());
    open_pipe();

    pause_video_play();
    EXPECT_EQ(drain(), "pause\n\n");
    EXPECT_EQ(CheckIsVideoPause(), 0);
    // The first argument counts steps, each sent as its own 10 second seek, and the second gives
    // the direction: 1 forward, 0 back.
    video_play_change_process(2, 1);
    EXPECT_EQ(drain(), "seek +10\n\nseek +10\n\n");
    video_play_change_process(1, 0);
    EXPECT_EQ(drain(), "seek -10\n\n");
    EXPECT_EQ(video_play_change_file("/mnt/udisk/a b.mpg"), 0);
    EXPECT_EQ(drain(), "loadfile \"mnt/udisk/a b.mpg\"\n\n");
    // A refused path returns -1 and writes nothing at all, not even the empty line.
    EXPECT_EQ(video_play_change_file("/mnt/udisk/x.mpg\nquit"), -1);
    EXPECT_EQ(drain(), "");

    // Paused: seeking sends nothing.
    pause_video_play_after_aframe();
    EXPECT_EQ(drain(), "pause\n\n");
    EXPECT_EQ(CheckIsVideoPause(), 1);
    video_play_change_process(3, 1);
    EXPECT_EQ(drain(), "");
    Video_TogglePause();
    EXPECT_EQ(drain(), "pause\n\n");
    EXPECT_EQ(CheckIsVideoPause(), 0);

    // Stop: paused on an empty file.
    stop_video_play();
    EXPECT_EQ(drain(), "pause\n\nloadfile \"\"\n\n");
    EXPECT_EQ(CheckIsVideoStop(), 1);
    terminal_video_play();
    EXPECT_EQ(drain(), "quit\n\nquit\n\n");
}

TEST_F(VideoPlay, VolumeLevelsSetTheMixer)
{
    // Levels outside 0 to 3 are held to the nearest end: 9 acts as 3 and -1 as 0.
    const std::pair<int, const char*> cases[] = {{0, "0%"}, {1, "35%"}, {2, "70%"}, {3, "78%"}, {9, "78%"}, {-1, "0%"}};
    for (const auto& [level, percent] : cases) {
        Process_ClearHistory();
        video_play_change_voice(level, 0);
        const auto history = Process_History();
        ASSERT_EQ(history.size(), 1U);
        EXPECT_EQ(history[0].argv, (std::vector<std::string>{"/sbin/amixer", "set", "Master", percent})) << level;
        // The arguments show what was asked of the mixer, this file what the simulated mixer then
        // holds.
        EXPECT_EQ(m_root.read_file("/sim/mixer"), std::string("Master ") + percent + "\n") << level;
    }
}

}  // namespace
