/*
 * Runs the board's command runner against a temporary folder that stands in for the board's root,
 * and checks the exit status, the files left behind and the recorded history. Commands come in as
 * an argument list, as a line of text or as a pipe of stages, and name firmware paths such as
 * /mnt/udisk, which the tests look at through the root's host folder. The history is shared by the
 * whole test process, so the fixture empties it before each of its tests. Several tests compare
 * complete before and after snapshots of a folder, so a change nobody asked for shows up as well
 * as a wrong result.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "board/devices.h"
#include "board/host_programs.h"
#include "opt/process.h"
#include "support/own_file_system.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Every entry below a host directory (relative names, folders marked with a
// trailing "/"), with file contents, for before/after comparisons.
std::map<std::string, std::string> snapshot(const std::string& host_dir)
{
    // The error_code forms keep the walk from throwing: a folder that cannot be opened gives the
    // end iterator at once and so an empty map, and a failed step ends the walk early.
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(host_dir, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string rel = fs::relative(it->path(), host_dir).string();
        // is_directory follows links, so a link to a folder has to be ruled out here. It ends up
        // as "<special>", and the iterator does not descend into it by default.
        if (it->is_directory() && !it->is_symlink()) {
            out[rel + "/"] = "";
        } else if (it->is_regular_file()) {
            std::FILE* f = std::fopen(it->path().c_str(), "rb");
            std::string content;
            char buf[256];
            // Reading in counted blocks keeps null bytes and length exact. A file that cannot be
            // opened skips the loop and is recorded with empty content.
            for (std::size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) content.append(buf, n);
            if (f) std::fclose(f);
            out[rel] = content;
        } else {
            out[rel] = "<special>";
        }
    }
    return out;
}

class ProcessTest : public ::testing::Test {
protected:
    // Tests that check the exact number of records depend on this, because the history outlives a
    // single test.
    void SetUp() override { Process_ClearHistory(); }
    testsupport::TempRoot root;
};

// One row of the table below: the state to set up, the command to run and the state to find. The
// rows fill the fields by position, so a new field has to go at the end or every row has to
// change.
struct FileCase {
    // Label printed when a check fails. The loop has no other way of telling which row it was in.
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // created before
    std::vector<std::string> dirs;                           // created before
    std::vector<std::string> argv;
    int status;
    // Paths not named here or in the next two fields are not looked at, so a row proves nothing
    // about other files.
    std::vector<std::pair<std::string, std::string>> expect;  // path and content afterwards
    std::vector<std::string> gone;                             // paths that must not exist afterwards
    std::vector<std::string> dirs_after;                       // folders that must exist afterwards
};

TEST_F(ProcessTest, FileUtilitiesWorkOnBoardPaths)
{
    // Some rows use /mnt/udisk, /mnt/sd or /param/sav without listing them under dirs, so they
    // count on the temporary root providing those folders. Files below other folders, such as
    // /d/s/b, need no dirs entry because write_file makes the parents.
    const std::vector<FileCase> cases = {
        {"cp to a new name", {{"/a", "A"}}, {}, {"cp", "/a", "/b"}, 0, {{"/a", "A"}, {"/b", "A"}}, {}, {}},
        {"cp overwrites", {{"/a", "A"}, {"/b", "old"}}, {}, {"cp", "/a", "/b"}, 0, {{"/b", "A"}}, {}, {}},
        {"cp into a folder", {{"/tmp/save_bmp.gif", "G"}}, {"/mnt/udisk/pic"},
         {"cp", "/tmp/save_bmp.gif", "/mnt/udisk/pic/"}, 0, {{"/mnt/udisk/pic/save_bmp.gif", "G"}}, {}, {}},
        {"cp into a relative folder", {{"/x.set", "S"}}, {}, {"cp", "/x.set", "mnt/udisk"}, 0,
         {{"/mnt/udisk/x.set", "S"}}, {}, {}},
        {"cp several into a folder", {{"/a", "A"}, {"/b", "B"}}, {"/d"}, {"cp", "/a", "/b", "/d"}, 0,
         {{"/d/a", "A"}, {"/d/b", "B"}}, {}, {}},
        {"cp of a missing file fails", {}, {}, {"cp", "/nothing", "/b"}, 1, {}, {"/b"}, {}},
        {"cp of a folder needs -r", {{"/d/a", "A"}}, {}, {"cp", "/d", "/e"}, 1, {}, {"/e"}, {}},
        {"cp -r copies a tree", {{"/d/a", "A"}, {"/d/s/b", "B"}}, {}, {"cp", "-r", "/d", "/e"}, 0,
         {{"/e/a", "A"}, {"/e/s/b", "B"}, {"/d/a", "A"}}, {}, {}},
        {"cp onto itself fails and keeps it", {{"/a", "A"}}, {}, {"cp", "/a", "/./a"}, 1, {{"/a", "A"}}, {}, {}},
        {"cp -r into itself fails", {{"/d/a", "A"}}, {}, {"cp", "-r", "/d", "/d/sub"}, 1, {{"/d/a", "A"}},
         {"/d/sub"}, {}},
        {"mv renames", {{"/dsosetup.tmp", "S"}}, {}, {"mv", "/dsosetup.tmp", "/param/sav/set1"}, 0,
         {{"/param/sav/set1", "S"}}, {"/dsosetup.tmp"}, {}},
        {"mv replaces", {{"/t", "new"}, {"/f", "old"}}, {}, {"mv", "/t", "/f"}, 0, {{"/f", "new"}}, {"/t"}, {}},
        {"mv into a folder", {{"/t", "T"}}, {"/d"}, {"mv", "/t", "/d"}, 0, {{"/d/t", "T"}}, {"/t"}, {}},
        {"mv of a missing file fails", {}, {}, {"mv", "/nothing", "/b"}, 1, {}, {"/b"}, {}},
        {"rm removes a file", {{"/a", "A"}, {"/b", "B"}}, {}, {"rm", "/a"}, 0, {{"/b", "B"}}, {"/a"}, {}},
        {"rm of a missing file fails", {}, {}, {"rm", "/nothing"}, 1, {}, {}, {}},
        {"rm -f of a missing file succeeds", {}, {}, {"rm", "-f", "/nothing"}, 0, {}, {}, {}},
        {"rm of a folder needs -r", {{"/d/a", "A"}}, {}, {"rm", "/d"}, 1, {{"/d/a", "A"}}, {}, {}},
        {"rm -rf removes a tree", {{"/d/a", "A"}, {"/d/s/b", "B"}}, {}, {"rm", "-rf", "/d"}, 0, {}, {"/d"}, {}},
        {"rm takes options after the operand", {{"/usr/up/x/a", "A"}}, {}, {"rm", "/usr/up/x", "-rf"}, 0, {},
         {"/usr/up/x"}, {}},
        {"rm refuses the root", {{"/a", "A"}}, {}, {"rm", "-rf", "/"}, 1, {{"/a", "A"}}, {}, {}},
        {"rm refuses ..", {{"/a", "A"}}, {"/d"}, {"rm", "-rf", "/d/.."}, 1, {{"/a", "A"}}, {}, {"/d"}},
        {"mkdir", {}, {}, {"mkdir", "/mnt/sd/wave_sav"}, 0, {}, {}, {"/mnt/sd/wave_sav"}},
        {"mkdir of an existing folder fails", {}, {"/d"}, {"mkdir", "/d"}, 1, {}, {}, {"/d"}},
        {"mkdir without its parent fails", {}, {}, {"mkdir", "/x/y"}, 1, {}, {"/x"}, {}},
        {"mkdir -p makes parents and accepts existing", {}, {"/mnt/udisk/a"}, {"mkdir", "-p", "/mnt/udisk/a/b/c"},
         0, {}, {}, {"/mnt/udisk/a/b/c"}},
        {"touch creates an empty file", {}, {}, {"touch", "/param/sav/new"}, 0, {{"/param/sav/new", ""}}, {}, {}},
        {"touch keeps the content", {{"/a", "A"}}, {}, {"touch", "/a"}, 0, {{"/a", "A"}}, {}, {}},
        {"cat concatenates into the output", {{"/a", "A"}, {"/b", "B"}}, {}, {"cat", "/a", "/b"}, 0,
         {{"/out", "AB"}}, {}, {}},
        {"cat of a missing file fails", {}, {}, {"cat", "/nothing"}, 1, {{"/out", ""}}, {}, {}},
        {"an unknown option is refused", {{"/a", "A"}}, {}, {"rm", "-z", "/a"}, 1, {{"/a", "A"}}, {}, {}},
    };
    for (const auto& c : cases) {
        // A new root for each row keeps leftovers of one command from changing the next. Creating
        // it also makes it the root that Process_Run works in.
        testsupport::TempRoot fresh;
        for (const auto& d : c.dirs) fs::create_directories(fresh.host(d));
        for (const auto& [p, content] : c.files) fresh.write_file(p, content);
        // The cat rows send their output to /out. The row with an absent input expects /out to
        // exist and be empty, so the output file is created even when the command then fails.
        bool with_output = c.argv[0] == "cat";
        int status = Process_Run(std::span<const std::string>(c.argv), {with_output ? "/out" : ""});
        EXPECT_EQ(status, c.status) << c.what;
        for (const auto& [p, content] : c.expect) {
            // Existence is checked apart from content because some rows expect empty content, as
            // for touch on a new name.
            EXPECT_TRUE(fresh.exists(p)) << c.what << ": " << p;
            EXPECT_EQ(fresh.read_file(p), content) << c.what << ": " << p;
        }
        for (const auto& p : c.gone) EXPECT_FALSE(fresh.exists(p)) << c.what << ": " << p;
        for (const auto& p : c.dirs_after) EXPECT_TRUE(fs::is_directory(fresh.host(p))) << c.what << ": " << p;
    }
}

TEST_F(ProcessTest, ModesAndPipesAreMadeAsAsked)
{
    // The source stays empty throughout, which is why the later copies over /ro are recognised by
    // its content becoming empty.
    root.write_file("/tmpp", "");
    EXPECT_EQ(Process_Run({"chmod", "777", "/tmpp"}), 0);
    struct stat st{};
    ASSERT_EQ(::stat(root.host("/tmpp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    // Taking write from group and others clears the bits 0022, so 0777 becomes 0755. This shows
    // that the symbolic form works on the current mode and does not replace it.
    EXPECT_EQ(Process_Run({"chmod", "go-w", "/tmpp"}), 0);
    ASSERT_EQ(::stat(root.host("/tmpp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // Neither an octal number nor a symbolic mode, so it has to be refused.
    EXPECT_EQ(Process_Run({"chmod", "99x", "/tmpp"}), 1);

    // "cp -f" replaces a read-only file; plain cp does not.
    root.write_file("/ro", "old");
    ASSERT_EQ(Process_Run({"chmod", "444", "/ro"}), 0);
    // The superuser may write to a file of mode 0444, so the plain copy would succeed there. The
    // refusal can be checked for an ordinary user only.
    if (::geteuid() != 0) {
        EXPECT_EQ(Process_Run({"cp", "/tmpp", "/ro"}), 1);
        EXPECT_EQ(root.read_file("/ro"), "old");
    }
    EXPECT_EQ(Process_Run({"cp", "-f", "/tmpp", "/ro"}), 0);
    EXPECT_EQ(root.read_file("/ro"), "");

    EXPECT_EQ(Process_Run({"mkfifo", "/tmp/fifofile"}), 0);
    ASSERT_EQ(::stat(root.host("/tmp/fifofile").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The name is taken by now, and mkfifo does not accept an existing one.
    EXPECT_EQ(Process_Run({"mkfifo", "/tmp/fifofile"}), 1);
}

TEST_F(ProcessTest, ShellCharactersInANameStayOneLiteralName)
{
    // A shell would split, expand or execute these, or take "-rf" for an option. Process_Run gets
    // separate arguments, so each name has to arrive as one operand, character for character.
    const std::vector<std::string> names = {
        "a';reboot;'.set", "* .mpg", "my file.csv", "$(touch pwned).set", "`touch pwned`.set",
        "a\"b.rec",        "-rf",    "x > y.set",   "semi;colon|pipe&amp.zvt", "*",
    };
    for (const auto& name : names) {
        testsupport::TempRoot fresh;
        fresh.write_file("/mnt/udisk/" + name, "data");
        // The two neighbours catch a name that was interpreted after all: a wildcard would match
        // bystander.set, and "x > y.set" cut at its spaces would name the file x.
        fresh.write_file("/mnt/udisk/bystander.set", "keep");
        fresh.write_file("/mnt/udisk/x", "keep too");
        auto before = snapshot(fresh.dir());

        // cp copies exactly that file; "--" keeps a name that looks like an option literal.
        EXPECT_EQ(Process_Run({"cp", "--", "/mnt/udisk/" + name, "/param/sav/"}), 0) << name;
        auto after_cp = snapshot(fresh.dir());
        // The expected tree is changed by one entry per command and compared whole, so any extra,
        // lost or altered file fails. Its keys have no leading slash because snapshot stores
        // relative names.
        auto expected = before;
        expected["param/sav/" + name] = "data";
        EXPECT_EQ(after_cp, expected) << name;

        // mv renames exactly that file.
        EXPECT_EQ(Process_Run({"mv", "--", "/param/sav/" + name, "/param/sav/" + name + ".old"}), 0) << name;
        expected.erase("param/sav/" + name);
        expected["param/sav/" + name + ".old"] = "data";
        EXPECT_EQ(snapshot(fresh.dir()), expected) << name;

        // rm removes exactly that file and nothing else.
        EXPECT_EQ(Process_Run({"rm", "-rf", "--", "/mnt/udisk/" + name}), 0) << name;
        expected.erase("mnt/udisk/" + name);
        EXPECT_EQ(snapshot(fresh.dir()), expected) << name;
        // Running the text inside the names would leave these traces: reboot writes /sim/reboot,
        // and "touch pwned" would create its file in the root, which is the working directory.
        EXPECT_FALSE(fresh.exists("/sim/reboot")) << name;
        EXPECT_FALSE(fresh.exists("/pwned")) << name;
    }
}

TEST_F(ProcessTest, PathsCannotLeaveTheRoot)
{
    // A folder beside the root stands for the rest of the host.
    std::string outside = root.dir() + "-beside";
    // The folder shares the root's parent and has the root's name plus a suffix, so a ".." that
    // really climbed would reach it.
    fs::create_directories(outside);
    std::FILE* f = std::fopen((outside + "/victim").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("host data", f);
    std::fclose(f);
    std::string beside = fs::path(outside).filename().string();
    root.write_file("/param/sav/a", "A");

    // Climbing stops at the root, so the path means a folder of that name inside it. Nothing is
    // there yet, and rm -f counts an absent file as success.
    EXPECT_EQ(Process_Run({"rm", "-rf", "../../" + beside + "/victim"}), 0);
    EXPECT_EQ(Process_Run({"cp", "/param/sav/a", "/../../" + beside + "/planted"}), 1);  // no such folder inside
    // With no such folder inside, the name becomes the new file name. The file therefore ends up
    // as "/" plus the name of the outside folder, which is checked below.
    EXPECT_EQ(Process_Run({"mv", "/param/sav/a", "../" + beside}), 0);                   // lands inside
    // The move above has made that name a regular file, so nothing can be found below it. The
    // status is 1, and /stolen holds nothing.
    EXPECT_EQ(Process_Run({"cat", "/../../../" + beside + "/victim"}, {"/stolen"}), 1);
    EXPECT_EQ(Process_RunLine("ls /../../* > /tmp/listing"), 0);

    EXPECT_EQ(snapshot(outside), (std::map<std::string, std::string>{{"victim", "host data"}}));
    EXPECT_EQ(root.read_file("/" + beside), "A");
    EXPECT_EQ(root.read_file("/stolen"), "");
    std::string listing = root.read_file("/tmp/listing");
    // The folder heading proves that the pattern listed the root itself, under firmware names. The
    // two checks after it rule out host paths and the outside file.
    EXPECT_NE(listing.find("/param:\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(root.dir()), std::string::npos) << listing;
    EXPECT_EQ(listing.find("victim"), std::string::npos) << listing;
    fs::remove_all(outside);
}

TEST_F(ProcessTest, ListingsShowFirmwarePaths)
{
    // The files are created out of order, so the listings below also show that matches come out
    // sorted.
    root.write_file("/mnt/udisk/SetUp121.set", "");
    root.write_file("/mnt/udisk/SetUp120.set", "");
    root.write_file("/mnt/udisk/WaveData10.csv", "");
    root.write_file("/kvx7qm_200", "");

    EXPECT_EQ(Process_RunLine("ls /mnt/udisk/*.set > /usbsavefile.tmp"), 0);
    EXPECT_EQ(root.read_file("/usbsavefile.tmp"), "/mnt/udisk/SetUp120.set\n/mnt/udisk/SetUp121.set\n");

    EXPECT_EQ(Process_RunLine("ls /kvx* > /tmpkvx"), 0);
    EXPECT_EQ(root.read_file("/tmpkvx"), "/kvx7qm_200\n");

    // A folder lists its names only.
    EXPECT_EQ(Process_Run({"ls", "/mnt/udisk/"}, {"/names"}), 0);
    EXPECT_EQ(root.read_file("/names"), "SetUp120.set\nSetUp121.set\nWaveData10.csv\n");

    // Patterns that match nothing stay as they are: ls complains about them
    // and still lists the ones that matched.
    root.write_file("/mnt/sd/b.avi", "");
    root.write_file("/mnt/sd/a.mp4", "");
    // The *.mpg pattern matches nothing and is handed on as a literal name, which makes the status
    // 2. The other matches are sorted across all operands: a.mp4 comes first although its pattern
    // is last. The redirection needs no space before it.
    EXPECT_EQ(Process_RunLine("ls /mnt/sd/*.mpg  /mnt/sd/*.avi /mnt/sd/*.mp4> /videosavefilesd.tmp"), 2);
    EXPECT_EQ(root.read_file("/videosavefilesd.tmp"), "/mnt/sd/a.mp4\n/mnt/sd/b.avi\n");

    // No match at all: the listing file exists and is empty.
    EXPECT_EQ(Process_RunLine("ls /mnt/udisk/*.pfr > /usbsavefile.tmp"), 2);
    EXPECT_TRUE(root.exists("/usbsavefile.tmp"));
    EXPECT_EQ(root.read_file("/usbsavefile.tmp"), "");

    // Process_Run never expands: the "*" is part of the name.
    EXPECT_EQ(Process_Run({"ls", "/kvx*"}, {"/tmpkvx"}), 2);
    EXPECT_EQ(root.read_file("/tmpkvx"), "");

    // ">>" appends.
    EXPECT_EQ(Process_Run({"ls", "/kvx7qm_200"}, {"/tmpkvx", true}), 0);
    EXPECT_EQ(Process_Run({"ls", "/kvx7qm_200"}, {"/tmpkvx", true}), 0);
    EXPECT_EQ(root.read_file("/tmpkvx"), "/kvx7qm_200\n/kvx7qm_200\n");

    // The long form ends each line with the name as given.
    root.write_file("/mnt/udisk/SetUp120.set", "12345");
    EXPECT_EQ(Process_Run({"ls", "-l", "/mnt/udisk/SetUp120.set"}, {"/long"}), 0);
    std::string long_line = root.read_file("/long");
    // rfind with start position 0 can match at the beginning only, so this is a test for a prefix.
    EXPECT_EQ(long_line.rfind("-rw", 0), 0u) << long_line;
    EXPECT_NE(long_line.find(" 5 "), std::string::npos) << long_line;
    // The expected tail is 25 characters: one space, 11 for "/mnt/udisk/", 12 for "SetUp120.set"
    // and the newline.
    EXPECT_EQ(long_line.substr(long_line.size() - 25), " /mnt/udisk/SetUp120.set\n") << long_line;

    EXPECT_EQ(Process_Glob("/mnt/udisk/SetUp*"),
              (std::vector<std::string>{"/mnt/udisk/SetUp120.set", "/mnt/udisk/SetUp121.set"}));
    // A relative pattern is matched from the root and gives relative names back, without a slash
    // added in front.
    EXPECT_EQ(Process_Glob("mnt/sd/*"), (std::vector<std::string>{"mnt/sd/a.mp4", "mnt/sd/b.avi"}));
}

TEST_F(ProcessTest, KernelReleaseFollowsTheBoard)
{
    struct Case {
        const char* file;  // null: no file
        const char* shown;
    };
    const Case cases[] = {{nullptr, "2.6.30.4\n"}, {"2.6.13\n", "2.6.13\n"}, {"2.6.30.4", "2.6.30.4\n"}, {"", "2.6.30.4\n"}};
    for (const auto& c : cases) {
        ::unlink(root.host("/sim/kernel_release").c_str());
        if (c.file) root.write_file("/sim/kernel_release", c.file);
        EXPECT_EQ(Process_RunLine("uname -r > /ker_rel_tmp_file"), 0);
        EXPECT_EQ(root.read_file("/ker_rel_tmp_file"), c.shown) << (c.file ? c.file : "(none)");
    }
    root.write_file("/sim/kernel_release", "2.6.13\n");
    EXPECT_EQ(Process_Run({"uname", "-a"}, {"/u"}), 0);
    // The start of the line is compared and the rest left open, since the test fixes no more than
    // the system name, the host name and the release.
    EXPECT_EQ(root.read_file("/u").rfind("Linux dso 2.6.13 ", 0), 0u) << root.read_file("/u");
}

TEST_F(ProcessTest, ClockProgramsChangeOnlyTheBoardClock)
{
    std::time_t host_before = std::time(nullptr);
    // The digits are month, day, hour, minute, year and seconds, here midnight on 1 January 2009.
    EXPECT_EQ(Process_Run({"date", "010100002009.00"}), 0);
    std::time_t expected = 1230768000;  // 2009-01-01 00:00:00 UTC
    // The board clock keeps running between setting and reading it, so a few seconds of difference
    // are allowed.
    EXPECT_LE(std::llabs(static_cast<long long>(board::board_time() - expected)), 5);
    EXPECT_GE(std::time(nullptr), host_before);  // the host clock went on as before

    // Printing uses the board clock.
    EXPECT_EQ(Process_Run({"date", "+%Y-%m-%d"}, {"/d"}), 0);
    EXPECT_EQ(root.read_file("/d"), "2009-01-01\n");

    // An impossible date is refused and changes nothing.
    std::int64_t offset = board::clock_offset();
    // 31 February is refused here, and month 13 in the next line, which uses the short form
    // without a year.
    EXPECT_EQ(Process_Run({"date", "023112002010.00"}), 1);
    EXPECT_EQ(Process_Run({"date", "13011200"}), 1);
    EXPECT_EQ(board::clock_offset(), offset);

    // hwclock -w copies the system clock into the hardware clock; -s back.
    EXPECT_EQ(board::rtc_offset(), 0);
    EXPECT_EQ(Process_Run({"hwclock", "-w"}), 0);
    EXPECT_EQ(board::rtc_offset(), offset);
    // Moving the system clock to 2030 makes the two clocks differ, so the following hwclock -s has
    // something to restore.
    EXPECT_EQ(Process_Run({"date", "060112302030.15"}), 0);
    EXPECT_NE(board::clock_offset(), offset);
    EXPECT_EQ(Process_Run({"hwclock", "-s"}), 0);
    EXPECT_EQ(board::clock_offset(), offset);

    // Records are kept oldest first, so the first date command is at the front. The hwclock record
    // is searched for, which leaves its position free.
    auto history = Process_History();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history.front().argv, (std::vector<std::string>{"date", "010100002009.00"}));
    EXPECT_EQ(history.front().status, 0);
    bool saw_hwclock = std::any_of(history.begin(), history.end(), [](const ProcessRecord& r) {
        return r.argv == std::vector<std::string>{"hwclock", "-w"} && r.status == 0;
    });
    EXPECT_TRUE(saw_hwclock);
}

// Checks the parser directly, without running a program. It needs no root, hence the plain TEST.
TEST(DateArgument, TheFormsOfTheDateProgram)
{
    // Forms without a year take it from this time. It lies in 2009, which decides whether 29
    // February exists.
    std::time_t now = 1230768000 + 3 * 86400;  // 2009-01-04
    struct Case {
        const char* text;
        bool ok;
        std::time_t when;
    };
    // Results are UTC: 030112002009 is 1 March 2009 at noon, that is 1230768000 plus 59 days and
    // 12 hours, or 1235908800. The refused forms have a day or hour out of range, seven digits, a
    // single digit for the seconds or a letter.
    const Case cases[] = {
        {"123123592012.58", true, 1356998398},  // MMDDhhmmYYYY.ss
        {"02291200", false, 0},  // 2009 has no 29 February
        {"030112002009", true, 1235908800},
        {"0301120009", true, 1235908800},  // two-digit year
        {"02311200", false, 0},
        {"12312400", false, 0},
        {"1231235", false, 0},
        {"12312359.6", false, 0},
        {"1231235a", false, 0},
    };
    for (const auto& c : cases) {
        std::time_t t = 0;
        bool ok = board::parse_date_argument(c.text, now, t);
        EXPECT_EQ(ok, c.ok) << c.text;
        // The time is compared on success only, so the test makes no demand on what a refused
        // argument leaves in t.
        if (ok) {
            EXPECT_EQ(t, c.when) << c.text;
        }
    }
}

TEST_F(ProcessTest, UmountClearsTheSimulatedMount)
{
    board::sim_mount("/dev/sda1", "/mnt/udisk");
    // A trailing slash names the same mount point.
    EXPECT_TRUE(board::sim_is_mounted("/mnt/udisk/"));
    EXPECT_EQ(Process_RunLine("umount /mnt/udisk"), 0);
    EXPECT_FALSE(board::sim_is_mounted("/mnt/udisk"));
    // Nothing is mounted there any more, so a second umount fails. The folder itself has to
    // survive both.
    EXPECT_EQ(Process_RunLine("umount /mnt/udisk"), 1);
    EXPECT_TRUE(fs::is_directory(root.host("/mnt/udisk")));
    auto history = Process_History();
    // Both umount lines are recorded, the failed one too, while the direct call to sim_mount
    // leaves no record.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].argv, (std::vector<std::string>{"umount", "/mnt/udisk"}));
    EXPECT_EQ(history[1].status, 1);
}

TEST_F(ProcessTest, DiskReportNamesTheSdCardWhenMounted)
{
    EXPECT_EQ(Process_RunLine("df -h >/disk_sta.info"), 0);
    std::string report = root.read_file("/disk_sta.info");
    EXPECT_EQ(report.rfind("Filesystem", 0), 0u) << report;
    // Without a mounted card the report must not name one. This is also what gives the check after
    // mounting its meaning.
    EXPECT_EQ(report.find("mmcblk"), std::string::npos) << report;

    board::sim_mount("/dev/mmcblk0p1", "/mnt/sd");
    EXPECT_EQ(Process_RunLine("df -h >/disk_sta.info"), 0);
    report = root.read_file("/disk_sta.info");
    auto at = report.find("/dev/mmcblk0p1");
    ASSERT_NE(at, std::string::npos) << report;
    // The search starts at the device name, so a mount point printed before that entry does not
    // count.
    EXPECT_NE(report.find(" /mnt/sd\n", at), std::string::npos) << report;
}

TEST_F(ProcessTest, AMissingProgramReturns127AndIsRecorded)
{
    // 127 is the status shells use for a command that was not found. It has to be the same for a
    // full path and for a bare name.
    EXPECT_EQ(Process_Run({"/usr/gpg149arm/bin/gpg-not-here", "--output", "/tmp/x", "-d", "/tmp/y"}, {"/o"}), 127);
    EXPECT_EQ(Process_RunLine("no-such-program-here a b"), 127);
    auto history = Process_History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].argv,
              (std::vector<std::string>{"/usr/gpg149arm/bin/gpg-not-here", "--output", "/tmp/x", "-d", "/tmp/y"}));
    // The history keeps the firmware path of the output, not the host path behind it.
    EXPECT_EQ(history[0].output, "/o");
    EXPECT_EQ(history[0].status, 127);
    EXPECT_EQ(history[1].argv, (std::vector<std::string>{"no-such-program-here", "a", "b"}));
    EXPECT_FALSE(root.exists("/tmp/x"));
}

// A program file under the root is never started, whatever its bits: the
// program paths the firmware names are the host's programs by a fixed table,
// and any other path is the host's program of that name.
TEST_F(ProcessTest, NoProgramIsStartedFromTheRoot)
{
    // Every planted script would write its arguments to this file beside the root, so its
    // existence proves that a script was started.
    const std::string ran = root.dir() + "-ran";
    struct Case {
        const char* path;
        std::vector<std::string> args;
        int status;  // -1: whatever the host program gives
    };
    // The two gpg rows need gpg installed on the host, and one of them reaches it through "..".
    // The last row plants an executable file whose name no host program has: it gives 127 although
    // the file is there.
    const Case cases[] = {
        {"/usr/gpg149arm/bin/gpg", {"--version"}, 0},
        {"/usr/lib/cups/filter/rastertohp", {}, -1},
        {"/usr/lib/cups/filter/imagetoraster", {}, -1},
        {"/usr/gpg149arm/bin/../bin/gpg", {"--version"}, 0},
        {"/tmp/planted-program-of-no-host", {}, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        root.write_file(c.path, "#!/bin/sh\necho \"$@\" > " + ran + "\n");
        fs::permissions(root.host(c.path), fs::perms(0755));
        std::vector<std::string> argv{c.path};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const int status = Process_Run(argv);
        if (c.status >= 0) {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_FALSE(fs::exists(ran));
        // Clears away a stray file, so that one failing row does not make the following ones fail
        // as well.
        fs::remove(ran);
    }
}

TEST_F(ProcessTest, RecoveryLineRemovesOnlyMatchingFiles)
{
    // Each file holds its own name. xrun has the pattern's text in the wrong place, and the file
    // in the root folder has a matching name in another folder, so neither may be removed.
    for (const char* n : {"run7qm_100302", "run1", "runs", "set7qm_100302", "xrun", "refa"})
        root.write_file(std::string("/param/sav/") + n, n);
    root.write_file("/run7qm_100302", "elsewhere");
    EXPECT_EQ(Process_RunLine("rm /param/sav/run*"), 0);
    auto left = snapshot(root.host("/param/sav"));
    EXPECT_EQ(left, (std::map<std::string, std::string>{
                        {"set7qm_100302", "set7qm_100302"}, {"xrun", "xrun"}, {"refa", "refa"}}));
    EXPECT_TRUE(root.exists("/run7qm_100302"));
    auto history = Process_History();
    ASSERT_EQ(history.size(), 1u);
    // The record holds both views: argv has the expanded names in sorted order, and line keeps the
    // text as it was given.
    EXPECT_EQ(history[0].argv, (std::vector<std::string>{"rm", "/param/sav/run1", "/param/sav/run7qm_100302",
                                                         "/param/sav/runs"}));
    EXPECT_EQ(history[0].line, "rm /param/sav/run*");
    // With nothing left to match, rm is handed the pattern and fails.
    EXPECT_EQ(Process_RunLine("rm /param/sav/run*"), 1);
}

TEST_F(ProcessTest, CommandLinesQuoteAndRefuseLikeAShellWouldNot)
{
    root.write_file("/mnt/udisk/kvx7qm(1).up", "pkg");
    root.write_file("/mnt/udisk/kvx7qm2.up", "other");
    // The package name quoted for a shell is copied with its parentheses.
    EXPECT_EQ(Process_RunLine("cp /mnt/udisk/kvx7qm'('1')'.up /tmp/kvx6035_9146.up"), 0);
    EXPECT_EQ(root.read_file("/tmp/kvx6035_9146.up"), "pkg");
    // A quoted wildcard is literal.
    EXPECT_EQ(Process_RunLine("rm '/mnt/udisk/kvx7qm*.up'"), 1);
    EXPECT_TRUE(root.exists("/mnt/udisk/kvx7qm2.up"));

    // Expansions and backgrounds are refused and nothing runs.
    root.write_file("/param/sav/a", "A");
    // Each line is turned down as a whole. Had "rm /param/sav/a &" been run without its last
    // character, the file would be gone.
    for (const char* line : {"rm /param/sav/$(echo a)", "rm /param/sav/`echo a`", "rm /param/sav/a &",
                             "rm /param/sav/a < /x", "rm \"/param/sav/$HOME\"", "rm 'unterminated"}) {
        // Starting from an empty history allows the check that a refused line leaves exactly one
        // record, with its text and status -1 but no arguments.
        Process_ClearHistory();
        EXPECT_EQ(Process_RunLine(line), -1) << line;
        EXPECT_TRUE(root.exists("/param/sav/a")) << line;
        auto history = Process_History();
        ASSERT_EQ(history.size(), 1u) << line;
        EXPECT_TRUE(history[0].argv.empty()) << line;
        EXPECT_EQ(history[0].line, line);
        EXPECT_EQ(history[0].status, -1) << line;
    }

    // Sequences run in order and respect the status.
    EXPECT_EQ(Process_RunLine("touch /s1 ; false && touch /s2 ; false || touch /s3"), 0);
    EXPECT_TRUE(root.exists("/s1"));
    EXPECT_FALSE(root.exists("/s2"));
    EXPECT_TRUE(root.exists("/s3"));
    EXPECT_EQ(Process_RunLine(""), 0);
    EXPECT_EQ(Process_RunLine("   # nothing"), 0);
}

// Redirections, separators and comments as the runner cuts them: what a line
// returns and what it leaves in its output file.
TEST_F(ProcessTest, LinesAreCutIntoWordsRedirectionsAndSeparators)
{
    struct Case {
        const char* line;
        int status;
        const char* path;
        const char* content;  // null: the file is not there
    };
    // The rows share one root, so each uses its own file, except where appending is the point. "#"
    // starts a comment only at the beginning of a word, and an empty command between two
    // semicolons is passed over. The rows with -1 also show that a malformed line is refused
    // before its output file is created.
    const Case cases[] = {
        {"echo a 2>/dev/null > /o1", 0, "/o1", "a\n"},
        {"echo a>/o2; echo b 2>&1 >>/o2", 0, "/o2", "a\nb\n"},
        {"echo a;; echo b > /o3", 0, "/o3", "b\n"},
        {"echo a# b \"c d\" > /o4", 0, "/o4", "a# b c d\n"},
        {"echo a #> /o5", 0, "/o5", nullptr},
        {"X=1", 0, "/o6", nullptr},
        {"echo a > > /o7", -1, "/o7", nullptr},
        {"echo a >", -1, "/o8", nullptr},
        {"echo a > /o9 | cat", -1, "/o9", nullptr},
        {"echo a | > /o10", -1, "/o10", nullptr},
        {"; echo a > /o11", -1, "/o11", nullptr},
        {"echo a > /o12 |", -1, "/o12", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Process_RunLine(c.line), c.status) << c.line;
        // Null and empty content differ: null demands that the file was never created.
        if (c.content == nullptr) {
            EXPECT_FALSE(root.exists(c.path)) << c.line;
        } else {
            EXPECT_EQ(root.read_file(c.path), c.content) << c.line;
        }
    }
}

TEST_F(ProcessTest, HistoryKeepsTheNewestCommands)
{
    // The commands are numbered from 0 to the limit plus 2. Three more than fit are run, so 0, 1
    // and 2 drop out, leaving "3" at the front.
    for (std::size_t i = 0; i < kProcessHistoryLimit + 3; ++i)
        Process_Run({"true", std::to_string(i)});
    auto history = Process_History();
    ASSERT_EQ(history.size(), kProcessHistoryLimit);
    EXPECT_EQ(history.front().argv[1], "3");
    EXPECT_EQ(history.back().argv[1], std::to_string(kProcessHistoryLimit + 2));
}

TEST_F(ProcessTest, AnOutsideLineRunsOnlyUtilities)
{
    root.write_file("/a", "A");
    // The relative output name lands in the root, because that is the working directory, so it is
    // the same file as /msg below.
    EXPECT_EQ(Process_RunLine("cp /a /b  > msg", ProcessScope::utilities), 0);
    EXPECT_EQ(root.read_file("/b"), "A");
    // env is a host program, which this scope does not start although the default scope does. The
    // status is 127, and the output file stays empty.
    EXPECT_EQ(Process_RunLine("env > /msg", ProcessScope::utilities), 127);
    EXPECT_EQ(root.read_file("/msg"), "");
    // cat is allowed but tr is not, and one refused stage is enough: the pipe gives 127 and no
    // output.
    EXPECT_EQ(Process_RunLine("cat /a | tr A B > /msg", ProcessScope::utilities), 127);
    EXPECT_EQ(root.read_file("/msg"), "");
    EXPECT_EQ(Process_RunLine("uname -r  > msg", ProcessScope::utilities), 0);
    EXPECT_EQ(root.read_file("/msg"), "2.6.30.4\n");
}

TEST_F(ProcessTest, WritingToAPipeNobodyReadsFailsAtOnce)
{
    ASSERT_EQ(Process_Run({"mkfifo", "/tmp/fifofile"}), 0);
    // Opening a pipe for writing normally waits until someone opens it for reading. With no reader
    // the runner has to return 1, or the caller would hang.
    EXPECT_EQ(Process_Run({"echo", "quit"}, {"/tmp/fifofile"}), 1);
    EXPECT_EQ(Process_RunLine("echo 'pause' >/tmp/fifofile"), 1);
}

TEST_F(ProcessTest, OutsideProgramsGetHostPathsAndPipes)
{
    // The environment and arguments name firmware paths; the program sees host paths.
    ProcessOutput out{"/env.txt"};
    // The value is given as a firmware path and has to reach the program with the root's host
    // folder in front. The line form below does the same with an assignment before the command.
    out.env = {"PPD=/etc/printer/laserjet.ppd"};
    ASSERT_EQ(Process_Run({"env"}, out), 0);
    EXPECT_NE(root.read_file("/env.txt").find("PPD=" + root.dir() + "/etc/printer/laserjet.ppd\n"),
              std::string::npos);
    EXPECT_EQ(Process_RunLine("PPD=/etc/printer/laserjet.ppd env > /env2.txt"), 0);
    EXPECT_NE(root.read_file("/env2.txt").find("PPD=" + root.dir() + "/etc/printer/laserjet.ppd\n"),
              std::string::npos);

    // Working directory is the root: relative names resolve inside it.
    root.write_file("/cur_acq.type", "xyz");
    // wc prints the name it was given, so this output also shows that a relative name is passed on
    // unchanged.
    EXPECT_EQ(Process_Run({"wc", "-c", "cur_acq.type"}, {"/wc"}), 0);
    EXPECT_EQ(root.read_file("/wc"), "3 cur_acq.type\n");

    // Pipes between utilities and outside programs, into a file.
    std::vector<std::vector<std::string>> stages = {{"echo", "hello"}, {"tr", "a-z", "A-Z"}, {"cat"}};
    EXPECT_EQ(Process_RunPipe(stages, {"/o"}), 0);
    EXPECT_EQ(root.read_file("/o"), "HELLO\n");
    EXPECT_EQ(Process_RunLine("cat /cur_acq.type | tr x X | tr y Y >> /o"), 0);
    // The input "xyz" has no newline. Each tr changes one letter, giving XYz, which is appended
    // after the earlier line.
    EXPECT_EQ(root.read_file("/o"), "HELLO\nXYz");
}

TEST_F(ProcessTest, InputReachesTheFirstCommandOnly)
{
    // A secret handed over on standard input, as a passphrase descriptor takes it.
    ProcessOutput out{"/o"};
    out.input = "8264quilbo\n";
    // The same input is given to a host program here and to one of the runner's own utilities
    // next, since both have to receive it.
    EXPECT_EQ(Process_Run({"tr", "a-z", "A-Z"}, out), 0);
    EXPECT_EQ(root.read_file("/o"), "8264QUILBO\n");
    EXPECT_EQ(Process_Run({"cat"}, out), 0);
    EXPECT_EQ(root.read_file("/o"), "8264quilbo\n");
    auto history = Process_History();
    ASSERT_EQ(history.size(), 2u);
    // What is passed as input must not turn up in the recorded arguments.
    for (const auto& r : history)
        for (const auto& a : r.argv) EXPECT_EQ(a.find("quilbo"), std::string::npos);

    // Input larger than a pipe holds, through a pipe of two stages.
    out.input.assign(300000, 'x');
    std::vector<std::vector<std::string>> stages = {{"cat"}, {"wc", "-c"}};
    EXPECT_EQ(Process_RunPipe(stages, out), 0);
    EXPECT_EQ(root.read_file("/o"), "300000\n");

    // A command that reads nothing does not hang on it.
    EXPECT_EQ(Process_Run({"echo", "ok"}, out), 0);
    EXPECT_EQ(root.read_file("/o"), "ok\n");
}

TEST_F(ProcessTest, HostChangingProgramsKeepTheirEffectInTheRoot)
{
    EXPECT_EQ(Process_RunLine("/sbin/amixer set Master 70%"), 0);
    // The second setting replaces the first, so the mixer file holds one line for Master and not a
    // log of changes.
    EXPECT_EQ(Process_RunLine("/sbin/amixer set Master 35%"), 0);
    EXPECT_EQ(root.read_file("/sim/mixer"), "Master 35%\n");
    EXPECT_EQ(Process_RunLine("mount -t vfat /dev/sda1 /mnt/udisk"), 0);
    EXPECT_TRUE(board::sim_is_mounted("/mnt/udisk"));
    // No folder was made for this mount point, so the mount fails.
    EXPECT_EQ(Process_RunLine("mount /dev/sdb1 /mnt/nowhere"), 1);
    EXPECT_EQ(Process_RunLine("reboot"), 0);
    EXPECT_TRUE(root.exists("/sim/reboot"));
}

// A printer that keeps what it was sent.
class PrinterStandIn : public board::SimDevice {
public:
    explicit PrinterStandIn(std::string* sink) : m_sink(sink) {}
    // Reports the full length as written, so the caller has nothing left to send again.
    ssize_t write(const void* buf, std::size_t len) override
    {
        m_sink->append(static_cast<const char*>(buf), len);
        return static_cast<ssize_t>(len);
    }

private:
    // Not owned: the string has to outlive every device made with it.
    std::string* m_sink;
};

TEST_F(ProcessTest, OutputCanGoToASimulatedDevice)
{
    std::string printed;
    // The factory keeps a reference to the local string, so the device has to be unregistered
    // before this test returns.
    board::register_device("/dev/usb/lp0",
                           [&printed](int) { return std::make_unique<PrinterStandIn>(&printed); });
    EXPECT_EQ(Process_RunLine("echo page | tr a-z A-Z | cat > /dev/usb/lp0"), 0);
    board::unregister_device("/dev/usb/lp0");
    EXPECT_EQ(printed, "PAGE\n");
    // The output went to the device alone and did not create an ordinary file of that name in the
    // root.
    EXPECT_FALSE(root.exists("/dev/usb/lp0"));
}

TEST_F(ProcessTest, AProgramThatDoesNotEndIsKilledAtItsLimit)
{
    ProcessOutput out;
    out.time_limit_s = 1;
    // A program ended by a signal reports 128 plus the signal number. SIGKILL is 9, so the status
    // is 137.
    EXPECT_EQ(Process_Run({"sleep", "30"}, out), 128 + 9);
}

// A USB disk on its own file system: a tmpfs mounted on the medium's folder in
// a child with its own user and mount namespaces (a link out of the root
// would not be followed). The move copies, then removes the original.
TEST_F(ProcessTest, MoveAcrossFileSystemsCopiesThenRemoves)
{
    root.write_file("/dsocsv.tmp", "1,2,3\n");
    root.write_file("/d/sub/f", "F");
    const std::string disk = root.host("/mnt/udisk");
    // The checks run in a child process, where a failed expectation would not reach this test.
    // Each one sets its own bit in the result instead: 10, for example, is 2 plus 8, meaning that
    // the folder move failed and an original is still there.
    const int result = testsupport::on_own_file_system(disk, nullptr, [&] {
        int failed = 0;
        if (Process_Run({"mv", "/dsocsv.tmp", "/mnt/udisk/WaveData1.csv"}) != 0) failed |= 1;
        // A rename cannot cross file systems, so the whole tree has to be copied, with its nested
        // folder, before the original goes.
        if (Process_Run({"mv", "/d", "/mnt/udisk/"}) != 0) failed |= 2;
        if (Process_Run({"sync"}) != 0) failed |= 4;
        if (root.exists("/dsocsv.tmp") || root.exists("/d")) failed |= 8;
        if (root.read_file("/mnt/udisk/WaveData1.csv") != "1,2,3\n") failed |= 16;
        if (root.read_file("/mnt/udisk/d/sub/f") != "F") failed |= 32;
        return failed;
    });
    // Mounting in a user namespace is not permitted on every host, so this case is skipped rather
    // than failed.
    if (result == testsupport::kNoOwnFileSystem) GTEST_SKIP() << "no second file system can be mounted here";
    EXPECT_EQ(result, 0) << "failed checks (bits): " << result;
}

// A root whose medium holds links to a folder outside it (absolute, climbing
// relative, to a file): no utility, redirection or pattern reads, lists or
// changes anything there; every link resolves under the root instead.
TEST_F(ProcessTest, NothingOutsideTheRootIsReachedThroughALink)
{
    testsupport::TempRoot outside;
    outside.write_file("/secret", "host file");
    outside.write_file("/victim", "host victim");
    outside.write_file("/sub/inner", "host inner");
    // Creating the second temporary root has made that one current, so the first has to be
    // selected again before any command runs.
    board::set_root(root.dir());
    const std::string out = outside.dir();
    ASSERT_EQ(::symlink(out.c_str(), root.host("/mnt/udisk/etc").c_str()), 0);
    // Enough steps up to pass the top of the host's file system from the root's depth, so that
    // followed by the host this link would arrive at the outside folder.
    ASSERT_EQ(::symlink(("../../../../../../../../../.." + out).c_str(), root.host("/rel").c_str()), 0);
    ASSERT_EQ(::symlink((out + "/victim").c_str(), root.host("/abs").c_str()), 0);
    root.write_file("/src", "from the root");
    root.write_file("/src2", "from the root");
    // snapshot records names and content but no modes, so the chmod line needs this separate
    // comparison.
    struct stat victim_before{};
    ASSERT_EQ(::stat((out + "/victim").c_str(), &victim_before), 0);
    const auto before = snapshot(out);

    // The first lines try to bring outside content in or list it, the later ones to change, create
    // or remove something out there.
    const char* lines[] = {
        "cat /mnt/udisk/etc/secret > /got1",
        "cat /rel/secret > /got2",
        "cat /abs > /got3",
        "cp /mnt/udisk/etc/secret /got4",
        "cp -r /mnt/udisk/etc/sub /got5",
        "ls /mnt/udisk/etc/ > /got6",
        "ls -l /mnt/*/etc/* /rel/* > /got7",
        "cp /src /mnt/udisk/etc/victim",
        "cp /src /mnt/udisk/etc/new",
        "cp /src /abs",
        "mv /src2 /mnt/udisk/etc/moved",
        "rm /mnt/udisk/etc/victim",
        "rm -rf /mnt/udisk/etc/sub /rel/sub",
        "chmod 000 /mnt/udisk/etc/victim /rel/victim /abs",
        "mkdir /mnt/udisk/etc/newdir",
        "mkdir -p /rel/deep/newdir",
        "touch /mnt/udisk/etc/touched /rel/victim",
        "mkfifo /mnt/udisk/etc/fifo",
        "echo x > /mnt/udisk/etc/victim",
        "echo x >> /abs",
        "echo x > /rel/victim",
        "cp /src /rel",
    };
    // The statuses are not compared: a line may fail, or succeed on a path inside the root that
    // the link resolves to. What counts is the state of both folders afterwards.
    for (const char* line : lines) Process_RunLine(line, ProcessScope::utilities);

    EXPECT_EQ(snapshot(out), before);
    struct stat victim_after{};
    ASSERT_EQ(::stat((out + "/victim").c_str(), &victim_after), 0);
    EXPECT_EQ(victim_after.st_mode, victim_before.st_mode);
    // Nothing of the outside folder was copied in (the links themselves aside).
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root.dir(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Reading through a link from the test itself would follow it on the host and find the
        // outside files, so links are left out.
        if (it->is_symlink()) continue;
        const std::string name = it->path().lexically_relative(root.dir()).string();
        EXPECT_EQ(name.find("inner"), std::string::npos) << name;
        EXPECT_EQ(name.find("secret"), std::string::npos) << name;
        if (!it->is_regular_file()) continue;
        const std::string content = root.read_file("/" + name);
        // Every file outside contains the word "host" and the sources inside do not, so the word
        // would give away copied content under any name.
        EXPECT_EQ(content.find("host"), std::string::npos) << name << ": " << content;
    }
    // The firmware's own opens are held inside as well.
    EXPECT_EQ(board::fopen("/mnt/udisk/etc/secret", "rb"), nullptr);
    EXPECT_FALSE(board::exists("/rel/secret"));
    // The open may succeed or fail. If it succeeds, the byte has to land inside the root, which
    // the last snapshot comparison decides.
    if (std::FILE* f = board::fopen("/mnt/udisk/etc/victim", "wb")) {
        std::fputs("x", f);
        std::fclose(f);
    }
    if (std::FILE* f = board::fopen("/abs", "ab")) {
        std::fputs("x", f);
        std::fclose(f);
    }
    EXPECT_EQ(snapshot(out), before);
}

// A file copied onto itself would grow until the disk is full: cat refuses
// an input that is its output, and cp one that is its target.
TEST_F(ProcessTest, ACopyOfAFileOntoItselfIsRefused)
{
    root.write_file("/a", "abc");
    EXPECT_NE(Process_RunLine("cat /a >> /a", ProcessScope::utilities), 0);
    EXPECT_EQ(root.read_file("/a"), "abc");
    EXPECT_NE(Process_RunLine("cp /a /a", ProcessScope::utilities), 0);
    // With a folder as target the copy would be /a again, so comparing the two names as typed
    // would not be enough.
    EXPECT_NE(Process_RunLine("cp /a /", ProcessScope::utilities), 0);
    EXPECT_EQ(root.read_file("/a"), "abc");
    // Appending to a different file works, so the refusal above comes from input and output being
    // the same file and not from the append.
    EXPECT_EQ(Process_RunLine("cat /a >> /c", ProcessScope::utilities), 0);
    EXPECT_EQ(root.read_file("/c"), "abc");
}

}  // namespace
