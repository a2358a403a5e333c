// Writes onto a medium stay on it: links planted on the USB disk named like
// the files the instrument writes there lead onto the instrument's own files
// (the calibration record, the screen file, the control socket's file, the
// EEPROM backup); every save, move and redirect replaces such a link or is
// refused, and never writes through it. A full medium keeps the old file
// whole. The board's own state files never follow a link onto the host.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "board/sim_media.h"
#include "init/dso.h"
#include "opt/process.h"
#include "opt/save_recall.h"
#include "opt/utility_opt_wave.h"
#include "support/own_file_system.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The instrument's own files a planted link may point at, with what they hold.
struct OwnFile {
    const char* path;
    std::string content;
};
const std::vector<OwnFile> kOwnFiles = {
    {"/param/sav/chk7qm_091023", std::string(300, 'C')},
    {"/dev/dso-lcd", std::string(4096, 'L')},
    {"/sim/control", "control"},
    {"/i2c.log", std::string(256, 'E')},
};

class MediaWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& f : kOwnFiles) root.write_file(f.path, f.content);
        fs::create_directories(root.host("/mnt/udisk"));
    }
    void plant(const std::string& fw, const std::string& target)
    {
        fs::create_directories(fs::path(root.host(fw)).parent_path());
        ASSERT_EQ(::symlink(target.c_str(), root.host(fw).c_str()), 0) << fw;
    }
    void expect_own_files_whole(const std::string& what)
    {
        for (const auto& f : kOwnFiles) EXPECT_EQ(root.read_file(f.path), f.content) << what << ": " << f.path;
    }
    bool regular(const std::string& fw) { return fs::is_regular_file(fs::symlink_status(root.host(fw))); }

    testsupport::TempRoot root;
};

// mv moves the name itself: a link as the destination is replaced, whatever
// it points at; "link/" still names the folder the link leads to.
TEST_F(MediaWrites, MoveReplacesALinkAtTheDestination)
{
    for (const auto& own : kOwnFiles) {
        const std::string dst = "/mnt/udisk/WaveData10.csv";
        fs::remove(root.host(dst));
        plant(dst, own.path);
        root.write_file("/dsocsv.tmp", "1,2\r\n");
        EXPECT_EQ(Process_Run({"mv", "/dsocsv.tmp", dst}), 0) << own.path;
        EXPECT_TRUE(regular(dst)) << own.path;
        EXPECT_EQ(root.read_file(dst), "1,2\r\n") << own.path;
        expect_own_files_whole(std::string("mv onto a link to ") + own.path);
    }
    // A link to a folder is replaced too, not entered ...
    plant("/mnt/udisk/pic", "/param/sav");
    root.write_file("/x.bmp", "B");
    EXPECT_EQ(Process_Run({"mv", "/x.bmp", "/mnt/udisk/pic"}), 0);
    EXPECT_TRUE(regular("/mnt/udisk/pic"));
    EXPECT_FALSE(root.exists("/param/sav/x.bmp"));
    // ... unless the operand says it is a folder.
    plant("/mnt/udisk/into", "/mnt/udisk/sub");
    fs::create_directories(root.host("/mnt/udisk/sub"));
    root.write_file("/y.bmp", "Y");
    EXPECT_EQ(Process_Run({"mv", "/y.bmp", "/mnt/udisk/into/"}), 0);
    EXPECT_EQ(root.read_file("/mnt/udisk/sub/y.bmp"), "Y");
}

// A copy into a folder on the disk (a waveform file or a video copied over)
// replaces a link of the copied file's name instead of writing through it.
TEST_F(MediaWrites, CopyIntoAFolderReplacesALink)
{
    for (const auto& own : kOwnFiles) {
        fs::remove(root.host("/mnt/udisk/3.zvt"));
        plant("/mnt/udisk/3.zvt", own.path);
        root.write_file("/mnt/sd/wave_sav/3.zvt", "wave");
        EXPECT_EQ(Process_Run({"cp", "/mnt/sd/wave_sav/3.zvt", "/mnt/udisk/"}), 0) << own.path;
        EXPECT_TRUE(regular("/mnt/udisk/3.zvt")) << own.path;
        EXPECT_EQ(root.read_file("/mnt/udisk/3.zvt"), "wave") << own.path;
        expect_own_files_whole(std::string("cp onto a link to ") + own.path);
    }
}

// The redirect of the SD check writes the file it names, not what a link of
// that name leads to.
TEST_F(MediaWrites, RedirectReplacesALink)
{
    plant("/disk_sta.info", "/dev/dso-lcd");
    EXPECT_EQ(Process_Run({"df", "-h"}, {.path = "/disk_sta.info"}), 0);
    EXPECT_TRUE(regular("/disk_sta.info"));
    EXPECT_NE(root.read_file("/disk_sta.info").find("Filesystem"), std::string::npos);
    expect_own_files_whole("df -h > /disk_sta.info");
}

// The board's state files are replaced through "<name>.tmp": a link planted
// there, even one leading straight onto the host, is never written through.
TEST_F(MediaWrites, StateFilesNeverFollowALinkOntoTheHost)
{
    testsupport::TempRoot outside;
    board::set_root(root.dir());
    const std::string victim = outside.dir() + "/victim";
    {
        std::FILE* f = std::fopen(victim.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("host file", f);
        std::fclose(f);
    }
    struct Step {
        const char* file;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"/sim/clock_offset", [] { Process_Run({"date", "-s", "2030-01-02 03:04:05"}); }},
        {"/sim/rtc_offset", [] { Process_Run({"hwclock", "-w"}); }},
        {"/sim/mounts", [] { Process_Run({"mount", "/dev/sda1", "/mnt/udisk"}); }},
        {"/proc/partitions", [] { board::sim_media_insert(board::SimMedium::usb); }},
    };
    for (const Step& s : steps) {
        fs::create_directories(fs::path(root.host(s.file)).parent_path());
        fs::remove(root.host(std::string(s.file) + ".tmp"));
        ASSERT_EQ(::symlink(victim.c_str(), root.host(std::string(s.file) + ".tmp").c_str()), 0) << s.file;
        s.run();
        std::FILE* f = std::fopen(victim.c_str(), "r");
        ASSERT_NE(f, nullptr) << s.file;
        char buf[32] = {};
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        EXPECT_EQ(std::string(buf, n), "host file") << s.file;
        EXPECT_TRUE(regular(s.file)) << s.file << " was not written";
    }
}

// A USB disk that is its own, small file system (a tmpfs in a child with its
// own user and mount namespaces). A move or copy that does not fit leaves the
// old file whole and no temporary behind; a link there onto the instrument's own file
// (on the other file system) is replaced, not written through.
TEST_F(MediaWrites, MoveOntoAFullMediumKeepsTheOldFile)
{
    const std::string old(1000, 'o');
    root.write_file("/big.csv", std::string(200 * 1024, 'n'));
    root.write_file("/small.csv", "s\r\n");
    const std::string disk = root.host("/mnt/udisk");
    const int result = testsupport::on_own_file_system(disk, "size=64k", [&] {
        int failed = 0;
        root.write_file("/mnt/udisk/WaveData20.csv", old);
        if (Process_Run({"mv", "/big.csv", "/mnt/udisk/WaveData20.csv"}) == 0) failed |= 1;
        if (root.read_file("/mnt/udisk/WaveData20.csv") != old) failed |= 2;
        for (const auto& e : fs::directory_iterator(disk))
            if (e.path().filename() != "WaveData20.csv") failed |= 4;
        if (!root.exists("/big.csv")) failed |= 8;  // the source stays when the move failed
        if (Process_Run({"cp", "/big.csv", "/mnt/udisk/WaveData20.csv"}) == 0) failed |= 1;
        if (root.read_file("/mnt/udisk/WaveData20.csv") != old) failed |= 2;
        if (::symlink("/param/sav/chk7qm_091023", (disk + "/SetUp10.set").c_str()) != 0) failed |= 16;
        if (Process_Run({"mv", "/small.csv", "/mnt/udisk/SetUp10.set"}) != 0) failed |= 32;
        if (root.read_file("/param/sav/chk7qm_091023") != kOwnFiles[0].content) failed |= 64;
        if (!fs::is_regular_file(fs::symlink_status(disk + "/SetUp10.set"))) failed |= 128;
        return failed;
    });
    if (result == testsupport::kNoOwnFileSystem) GTEST_SKIP() << "no second file system can be mounted here";
    EXPECT_EQ(result, 0) << "failed checks (bits): " << result;
}

// A setup or a pass/fail rule saved to the disk under a name (or a temporary
// name) that is a link onto one of the instrument's files writes a regular
// file on the disk and leaves the instrument's file whole; a pipe or folder
// of that name makes the save fail.
TEST_F(MediaWrites, SetupAndRuleSavesReplaceLinksAndRefuseStrangeFiles)
{
    DsoSetup record{};
    set_dso_address(&record);
    link_save_recall_event(&e_save_recall);
    RecallDefaultSetup();
    struct Save {
        const char* name;
        std::function<int(const char*)> run;
        std::size_t size;
    };
    const Save saves[] = {
        {"setup", [](const char* p) { return SaveDsoToFile(p); }, DSO_SETUP_SIZE},
        {"rule", [](const char* p) { return SavePassFailReg(p); }, 0},
    };
    for (const Save& save : saves) {
        for (const auto& own : kOwnFiles) {
            for (const char* planted : {"", ".tmp"}) {
                const std::string dst = "/mnt/udisk/SetUp10.set";
                fs::remove(root.host(dst));
                fs::remove(root.host(dst + ".tmp"));
                plant(dst + planted, own.path);
                const std::string what = std::string(save.name) + " onto a link" + planted + " to " + own.path;
                EXPECT_GE(save.run(dst.c_str()), 0) << what;
                EXPECT_TRUE(regular(dst)) << what;
                if (save.size != 0) {
                    EXPECT_EQ(root.read_file(dst).size(), save.size) << what;
                }
                expect_own_files_whole(what);
            }
        }
        const std::string fifo = "/mnt/udisk/Fifo.set";
        fs::remove(root.host(fifo));
        ASSERT_EQ(::mkfifo(root.host(fifo).c_str(), 0644), 0);
        EXPECT_LT(save.run(fifo.c_str()), 0) << save.name << " onto a pipe";
        EXPECT_TRUE(fs::is_fifo(root.host(fifo))) << save.name;
        fs::create_directories(root.host("/mnt/udisk/Folder.set/inner"));
        EXPECT_LT(save.run("/mnt/udisk/Folder.set"), 0) << save.name << " onto a folder";
        // A folder on the disk that is a link onto the instrument's own folder.
        plant("/mnt/udisk/sub", "/param/sav");
        EXPECT_LT(save.run("/mnt/udisk/sub/SetUp11.set"), 0) << save.name << " through a folder link";
        EXPECT_FALSE(root.exists("/param/sav/SetUp11.set")) << save.name;
        fs::remove(root.host("/mnt/udisk/sub"));
    }
}

}  // namespace
