/*
 * These tests run the file routines against a temporary root folder that stands in for the
 * instrument's file system. A test places files under firmware paths, calls the routine with the
 * same path, and then checks the return value, the file's content and often the neighbours that
 * had to stay as they were. The first group covers tag lookup, appending, whole-file rewrite,
 * buffer reads, creation and deletion. The second group, in namespace durable, covers writes to a
 * removable medium, where links, pipes, folders or a lack of room may be in the way. Each test
 * builds its own root, and the table tests build one per case, so no file carries over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "opt/file_opt.h"
#include "support/file_size_limit.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Lists only the folder's direct entries. The iterator's order is unspecified, so the names are
// sorted to let two snapshots be compared with ==.
std::vector<std::string> entries(const std::string& hostDir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(hostDir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Opens a firmware file for reading; closed by the caller.
std::FILE* open_text(testsupport::TempRoot& root, const char* fw, const std::string& content)
{
    root.write_file(fw, content);
    return board::fopen(fw, "r");
}

TEST(FileOpt, CheckFileIsExistNeedsAWritableFile)
{
    testsupport::TempRoot root;
    root.write_file("/a.txt", "x");
    fs::create_directories(root.host("/folder"));
    EXPECT_EQ(CheckFileIsExist("/a.txt"), 1);
    EXPECT_EQ(CheckFileIsExist("/missing.txt"), 0);
    // Existing is not enough: a folder gives the same 0 as a missing path.
    EXPECT_EQ(CheckFileIsExist("/folder"), 0);
    EXPECT_EQ(CheckFileIsExist(nullptr), 0);
}

TEST(FileOpt, GetFilesizeKeepsThePosition)
{
    testsupport::TempRoot root;
    std::FILE* fp = open_text(root, "/s.txt", "0123456789");
    ASSERT_NE(fp, nullptr);
    // Position 3 is neither the start nor the end, so a size query that left the stream at 0 or at
    // 10 would show in the ftell below.
    ASSERT_EQ(std::fseek(fp, 3, SEEK_SET), 0);
    EXPECT_EQ(get_filesize(fp), 10);
    EXPECT_EQ(std::ftell(fp), 3);
    std::fclose(fp);
}

TEST(FileOpt, AddStrToFileAppendsWithoutTerminator)
{
    testsupport::TempRoot root;
    EXPECT_EQ(AddStrToFile("/log.txt", "ab"), 1);
    EXPECT_EQ(AddStrToFile("/log.txt", "ab"), 1);
    // Compared as a std::string of length 4, so a stored zero byte after either "ab" would make
    // the content longer and fail.
    EXPECT_EQ(root.read_file("/log.txt"), std::string("abab"));
    EXPECT_EQ(AddStrToFile("/no/such/folder/x", "ab"), 0);
}

TEST(FileOpt, TagLookupCases)
{
    // The value is compared only when found is 1; for a tag that is absent the buffer content is
    // left unchecked.
    struct Case {
        const char* name;
        std::string content;
        const char* tag;
        int found;
        std::string value;
    };
    // Blanks and tabs are skipped before the tag and again before the value, but anything else in
    // front of the tag rules the line out. The closing bracket is part of the tag: "[ab]1" fails
    // against "[a]" at the third character, and the search goes on to "[a]2".
    const Case cases[] = {
        {"blanks around", "  [soft version]  1.2.3\n", "[soft version]", 1, "1.2.3"},
        {"tabs before", "\t\t[soft version]\tv9\n", "[soft version]", 1, "v9"},
        {"number right after", "[TOTAL]4476\n", "[TOTAL]", 1, "4476"},
        {"later line", "[a]1\n[b]2\n[c]3\n", "[c]", 1, "3"},
        {"no end of line", "[a]1\n[b]last", "[b]", 1, "last"},
        {"absent", "[a]1\n[b]2\n", "[x]", 0, ""},
        {"tag not at line start", "x [a]1\n", "[a]", 0, ""},
        {"empty value", "[a]\n", "[a]", 1, ""},
        {"prefix is not enough", "[ab]1\n[a]2\n", "[a]", 1, "2"},
    };
    for (const auto& c : cases) {
        testsupport::TempRoot root;
        std::FILE* fp = open_text(root, "/t.inf", c.content);
        ASSERT_NE(fp, nullptr);
        std::array<char, 64> out{};
        // Filled with '#' so that the lookup has to write the terminator itself; leftover zeros
        // would hide a missing one. This matters most for the empty value, where the zero must
        // land in out[0].
        out.fill('#');
        EXPECT_EQ(GetFileTargetContext(fp, c.tag, out), c.found) << c.name;
        if (c.found == 1) {
            EXPECT_EQ(std::string(out.data()), c.value) << c.name;
        }
        std::fclose(fp);
    }
}

TEST(FileOpt, TagLookupContinuesFromThePosition)
{
    testsupport::TempRoot root;
    std::FILE* fp = open_text(root, "/t.inf", "[first]1\n[second]2\n[third]3\n");
    ASSERT_NE(fp, nullptr);
    char out[16];
    // The search starts at the stream's current position and leaves it after the matched line, so
    // only "[third]" is still ahead here. Finding "[first]" again takes the rewind below.
    ASSERT_EQ(GetFileTargetContext(fp, "[second]", out), 1);
    EXPECT_STREQ(out, "2");
    EXPECT_EQ(GetFileTargetContext(fp, "[first]", out), 0);  // stood before
    std::rewind(fp);
    ASSERT_EQ(GetFileTargetContext(fp, "[first]", out), 1);
    EXPECT_STREQ(out, "1");
    std::fclose(fp);
}

TEST(FileOpt, TagLookupReadsALongLineWhole)
{
    testsupport::TempRoot root;
    // With the four characters of "[id]" and the newline the line comes to 4 + 1495 + 1 = 1500
    // characters. The 4096-byte destination has ample room, so a shortened value could only come
    // from how the line is read.
    const std::string value(1500 - 5, 'v');
    std::FILE* fp = open_text(root, "/t.inf", "[id]" + value + "\n[next]tail\n");
    ASSERT_NE(fp, nullptr);
    std::vector<char> out(4096, '#');
    ASSERT_EQ(GetFileTargetContext(fp, "[id]", out), 1);
    EXPECT_EQ(std::string(out.data()), value);
    // The lookup stopped at that line's end: the next tag is still ahead.
    ASSERT_EQ(GetFileTargetContext(fp, "[next]", out), 1);
    EXPECT_STREQ(out.data(), "tail");
    std::fclose(fp);
}

TEST(FileOpt, TagLookupNeverWritesPastTheDestination)
{
    testsupport::TempRoot root;
    std::FILE* fp = open_text(root, "/t.inf", "[id]" + std::string(3000, 'z') + "\n[next]tail\n");
    ASSERT_NE(fp, nullptr);
    // Eight bytes hold seven characters and the terminator, so 2993 of the 3000 are dropped and
    // the call still returns 1.
    std::array<char, 8> out{};
    ASSERT_EQ(GetFileTargetContext(fp, "[id]", out), 1);
    EXPECT_STREQ(out.data(), "zzzzzzz");
    // The rest of the long line was consumed, not taken for new lines.
    ASSERT_EQ(GetFileTargetContext(fp, "[next]", out), 1);
    EXPECT_STREQ(out.data(), "tail");
    std::fclose(fp);
}

TEST(FileOpt, TagLookupRefusesMissingArguments)
{
    testsupport::TempRoot root;
    std::FILE* fp = open_text(root, "/t.inf", "[a]1\n");
    ASSERT_NE(fp, nullptr);
    char out[8];
    EXPECT_EQ(GetFileTargetContext(nullptr, "[a]", out), 0);
    EXPECT_EQ(GetFileTargetContext(fp, nullptr, out), 0);
    // An empty tag is a prefix of every line, so it is refused instead of matching the first one.
    EXPECT_EQ(GetFileTargetContext(fp, "", out), 0);
    // An empty span has no room even for the terminator, so the call reports 0 although the tag is
    // in the file.
    EXPECT_EQ(GetFileTargetContext(fp, "[a]", std::span<char>()), 0);
    std::fclose(fp);
}

TEST(FileOpt, ChangeFileContentReplacesAnExistingFileOnly)
{
    testsupport::TempRoot root;
    // The old content is longer than the new 1200 bytes, so the size check below also proves that
    // no old tail survives.
    root.write_file("/c.bin", std::string(5000, 'o'));
    std::vector<unsigned char> data(1200);
    // The product wraps at 256, so the data covers every byte value: i = 20 gives 140, i = 37
    // gives 259 - 256 = 3, and i = 0 and 256 give zero bytes, which must not end the write early.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(changeFileContent("/c.bin", data.data(), 1200), 0);
    const std::string got = root.read_file("/c.bin");
    ASSERT_EQ(got.size(), 1200u);
    // Both sides are compared as unsigned char, because where char is signed a byte such as 140
    // reads back as -116.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin(),
                           [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));

    EXPECT_EQ(changeFileContent("/missing.bin", data.data(), 1200), -1);
    EXPECT_FALSE(root.exists("/missing.bin"));
    // A count of zero is an error and does not empty the file.
    EXPECT_EQ(changeFileContent("/c.bin", data.data(), 0), -1);
    EXPECT_EQ(root.read_file("/c.bin").size(), 1200u);  // untouched
}

// A rewrite that cannot be written whole (a full medium) fails and leaves the
// file as it was, with no temporary file beside it; a pipe is not rewritten.
TEST(FileOpt, AFailedRewriteLeavesTheFile)
{
    testsupport::TempRoot root;
    const std::string old(5000, 'o');
    root.write_file("/c.bin", old);
    const std::vector<unsigned char> data(3000, 0x5A);
    const auto before = entries(root.dir());
    // Starts at the success value, so the -1 expected below can only come from the call inside the
    // limit.
    int result = 0;
    // The limit of 1000 bytes lies below the 3000 to be written, so the write breaks off partway,
    // as on a full medium.
    ASSERT_TRUE(testsupport::with_file_size_limit(1000, [&] { result = changeFileContent("/c.bin", data.data(), 3000); }));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(root.read_file("/c.bin"), old);
    EXPECT_EQ(entries(root.dir()), before);

    // The pipe is made only after the folder listings were compared; made earlier, it would count
    // as a new entry.
    ASSERT_EQ(::mkfifo((root.dir() + "/p").c_str(), 0644), 0);
    EXPECT_EQ(changeFileContent("/p", data.data(), 3000), -1);
}

TEST(FileOpt, ReadFileTextToBufStopsAtTheCapacity)
{
    testsupport::TempRoot root;
    root.write_file("/r.txt", "abcdef");
    root.write_file("/empty.txt", "");
    std::array<char, 4> small{};
    EXPECT_EQ(ReadFileTextToBuf("/r.txt", small), 1);
    // At full capacity all four bytes are text and there is no terminator, so the string is built
    // with an explicit length. A caller must not treat such a buffer as a C string.
    EXPECT_EQ(std::string(small.data(), small.size()), "abcd");
    std::array<char, 16> big{};
    EXPECT_EQ(ReadFileTextToBuf("/r.txt", big), 1);
    EXPECT_STREQ(big.data(), "abcdef");
    // An empty file gives 0, the same as a missing one, so the result tells only whether text was
    // read.
    EXPECT_EQ(ReadFileTextToBuf("/empty.txt", big), 0);
    EXPECT_EQ(ReadFileTextToBuf("/missing.txt", big), 0);
}

TEST(FileOpt, GetCustomStrCopiesExactlyCount)
{
    char dst[8] = "zzzzzzz";
    // Copies three characters and adds no terminator: the z's behind them stay, and the string
    // still ends at the zero dst had from the start.
    GetCustomStr("abcdef", dst, 3);
    EXPECT_STREQ(dst, "abczzzz");
    GetCustomStr("xyz", dst, 256);  // out of range: nothing
    GetCustomStr("xyz", dst, -1);
    EXPECT_STREQ(dst, "abczzzz");
}

// Names a shell would act on are only ever one literal path.
const char* const kShellNames[] = {
    "/tmp/a;touch pwned",
    "/tmp/$(touch pwned)",
    "/tmp/`touch pwned`",
    "/tmp/a b",
    "/tmp/a|touch pwned",
    "/tmp/a&&touch pwned",
    "/tmp/*",
    "/tmp/a>pwned",
};

TEST(FileOpt, CreateFileMakesExactlyTheNamedFile)
{
    for (const char* name : kShellNames) {
        // A new root for each name keeps the entry count below exact; files left by an earlier
        // name would raise it.
        testsupport::TempRoot root;
        ASSERT_EQ(CreateFile(name), 0) << name;
        EXPECT_TRUE(root.exists(name)) << name;
        const auto names = entries(root.host("/tmp"));
        // One entry, together with the exists check on the full name, shows that nothing was split
        // or expanded: a shell would take "/tmp/a b" as two names.
        EXPECT_EQ(names.size(), 1u) << name;
        EXPECT_FALSE(root.exists("/pwned")) << name;
        EXPECT_FALSE(root.exists("/tmp/pwned")) << name;
    }
}

TEST(FileOpt, DeleteFileRemovesOnlyTheNamedFile)
{
    for (const char* name : kShellNames) {
        testsupport::TempRoot root;
        root.write_file(name, "x");
        root.write_file("/tmp/a", "keep");
        root.write_file("/tmp/keep.txt", "keep");
        ASSERT_EQ(DeleteFile(name), 0) << name;
        EXPECT_FALSE(root.exists(name)) << name;
        EXPECT_TRUE(root.exists("/tmp/a")) << name;
        EXPECT_TRUE(root.exists("/tmp/keep.txt")) << name;
    }
}

TEST(FileOpt, CreateFileTouchesAnExistingFile)
{
    testsupport::TempRoot root;
    root.write_file("/t.txt", "content");
    const std::string host = root.host("/t.txt");
    // Sets the access and modification times to a moment in January 1970, so a touch moves the
    // time forward visibly without the test having to wait.
    struct utimbuf old {1000000, 1000000};
    ASSERT_EQ(utime(host.c_str(), &old), 0);
    ASSERT_EQ(CreateFile("/t.txt"), 0);
    struct stat st {};
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, 1000000);
    EXPECT_EQ(root.read_file("/t.txt"), "content");
}

TEST(FileOpt, DeleteFileRemovesAFolderTreeAndIgnoresAMissingPath)
{
    testsupport::TempRoot root;
    root.write_file("/mnt/udisk/cap/a/b.bmp", "x");
    root.write_file("/mnt/udisk/cap/c.gif", "x");
    EXPECT_EQ(DeleteFile("/mnt/udisk/cap"), 0);
    EXPECT_FALSE(root.exists("/mnt/udisk/cap"));
    EXPECT_TRUE(root.exists("/mnt/udisk"));
    // A missing path counts as success, so a caller can delete without checking first.
    EXPECT_EQ(DeleteFile("/mnt/udisk/never-there"), 0);
}

TEST(FileOpt, OverLongPathsAreRefusedNotCut)
{
    testsupport::TempRoot root;
    // The first 56 characters name a real file: a cut path would hit it.
    const std::string cut = "/mnt/udisk/" + std::string(FILE_OPT_PATH_MAX - 11, 'n');
    // "/mnt/udisk/" has 11 characters and the n's fill the rest, so this path is exactly at the
    // limit and the next one is a single character over it.
    ASSERT_EQ(cut.size(), FILE_OPT_PATH_MAX);
    const std::string longer = cut + "x";
    root.write_file(cut, "precious");
    root.write_file(longer, "target");

    // Both files exist, so the refusal can only come from the length; the checks after it show
    // that neither the long nor the cut name was touched.
    EXPECT_EQ(DeleteFile(longer.c_str()), -1);
    EXPECT_TRUE(root.exists(longer));
    EXPECT_EQ(root.read_file(cut), "precious");

    const std::string newLong = cut + "new";
    EXPECT_EQ(CreateFile(newLong.c_str()), -1);
    EXPECT_FALSE(root.exists(newLong));

    // Exactly the limit is still accepted.
    EXPECT_EQ(DeleteFile(cut.c_str()), 0);
    EXPECT_FALSE(root.exists(cut));
}

TEST(FileOpt, DeleteFileStaysInsideTheRoot)
{
    testsupport::TempRoot root;
    root.write_file("/keep.txt", "x");
    EXPECT_EQ(DeleteFile("/"), -1);
    // ".." at the top stays at the top, so this path means the root itself and is refused like
    // "/".
    EXPECT_EQ(DeleteFile("/.."), -1);
    EXPECT_EQ(DeleteFile(""), -1);
    EXPECT_EQ(DeleteFile(nullptr), -1);
    EXPECT_TRUE(root.exists("/keep.txt"));
    // ".." cannot climb out: this names "/keep.txt" inside the root.
    EXPECT_EQ(DeleteFile("/tmp/../../keep.txt"), 0);
    EXPECT_TRUE(fs::exists(root.dir()));
    EXPECT_FALSE(root.exists("/keep.txt"));
}

}  // namespace

namespace durable {

namespace fs = std::filesystem;

// Returns a view into s without copying, so s must outlive its use. The terminator is not part of
// the span.
std::span<const std::byte> bytes_of(const std::string& s)
{
    return std::as_bytes(std::span(s.data(), s.size()));
}

// What a medium holds that is not a plain new name: each case puts it at the
// target's place and says whether the write goes through and what the thing
// a link pointed at holds afterwards.
struct Placed {
    const char* name;
    // Runs once the medium's folder and the calibration record exist. It gets the root for cases
    // that go through firmware paths, and the target's host path for links, pipes and folders made
    // directly.
    std::function<void(testsupport::TempRoot&, const std::string& hostTarget)> place;
    // True means the call must succeed and leave a regular file with the new data; false means it
    // must fail and leave no regular file at the target.
    bool written;
};

// The first argument becomes the link text unchanged and need not exist, which is what makes the
// dangling case possible.
void link_to(const std::string& fw, const std::string& hostAt)
{
    fs::create_symlink(fw, hostAt);
}

// The record that the links lead to. Its 300 C's differ from anything the tests write, so a write
// through a link shows up as changed content.
const std::string kCal = "/param/sav/chk7qm_091023";
const std::string kCalText(300, 'C');

// A link at the target is replaced by a real file, while a pipe or a folder is refused. The
// relative link climbs from /mnt/udisk two levels up to the root and then down to the record.
std::vector<Placed> placed_cases()
{
    return {
        {"nothing there", [](auto&, const std::string&) {}, true},
        {"an old file", [](auto& r, const std::string&) { r.write_file("/mnt/udisk/S.set", "old"); }, true},
        {"a link onto the calibration record", [](auto&, const std::string& h) { link_to(kCal, h); }, true},
        {"a relative link onto the calibration record",
         [](auto&, const std::string& h) { link_to("../../param/sav/chk7qm_091023", h); }, true},
        {"a dangling link", [](auto&, const std::string& h) { link_to("/nowhere/x", h); }, true},
        {"a link at the temporary name",
         [](auto&, const std::string& h) { link_to(kCal, h + ".tmp"); }, true},
        {"a pipe", [](auto&, const std::string& h) { ASSERT_EQ(::mkfifo(h.c_str(), 0644), 0); }, false},
        {"a folder", [](auto&, const std::string& h) { fs::create_directories(h); }, false},
    };
}

TEST(FileOptDurable, WritesLandOnTheMediumAndNeverThroughALink)
{
    const std::string data = "new image";
    using Writer = bool (*)(std::string_view, std::span<const std::byte>, int);
    // Both writers must behave alike in every case, so they run through one pointer type. A
    // function pointer carries no default arguments, which is why the mode is spelled out in the
    // call.
    const std::pair<const char*, Writer> writers[] = {{"replace", File_ReplaceWhole}, {"new", File_WriteNew}};
    for (const auto& [writerName, write] : writers) {
        for (const Placed& c : placed_cases()) {
            testsupport::TempRoot root;
            root.write_file(kCal, kCalText);
            fs::create_directories(root.host("/mnt/udisk"));
            const std::string target = "/mnt/udisk/S.set";
            const std::string hostTarget = root.dir() + target;
            c.place(root, hostTarget);
            const bool ok = write(target, bytes_of(data), 0644);
            EXPECT_EQ(ok, c.written) << writerName << ": " << c.name;
            EXPECT_EQ(root.read_file(kCal), kCalText) << writerName << ": " << c.name;
            if (c.written) {
                // symlink_status does not follow links, so a link still standing at the target
                // fails here even if it leads to a regular file holding the right data.
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(hostTarget))) << writerName << ": " << c.name;
                EXPECT_EQ(root.read_file(target), data) << writerName << ": " << c.name;
            } else {
                EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(hostTarget))) << writerName << ": " << c.name;
            }
            // Only a regular file counts as a leftover, so the link that one case puts at the
            // temporary name is not itself taken for one.
            EXPECT_FALSE(fs::exists(fs::symlink_status(hostTarget + ".tmp")) &&
                         fs::is_regular_file(fs::symlink_status(hostTarget + ".tmp")))
                << writerName << ": " << c.name << ": temporary left";
        }
    }
}

// The firmware's fixed temporaries ("/sys.inf.tmp", "/tmpp", "/dsocsv.tmp",
// ...) are written fresh and appended to only as files of their own name:
// whatever a link there leads to stays as it was, and a pipe there is never
// waited on (without a reader an open of it for writing would block).
TEST(FileOptDurable, TemporariesAreFreshNeverThroughALinkOrIntoAPipe)
{
    // One table serves both modes: written is the expected outcome of opening with "wb", appended
    // of opening with "ab".
    struct Case {
        const char* what;
        std::function<void(const std::string& hostAt)> place;
        bool written, appended;
    };
    // Opening with "wb" can replace a link or a pipe by a fresh file. Appending has to keep what
    // is there, so for those two it is refused; a folder is refused in both modes.
    const Case cases[] = {
        {"nothing there", [](const std::string&) {}, true, true},
        {"an old file", [](const std::string& h) { std::ofstream(h) << "old"; }, true, true},
        {"a link onto the calibration record", [](const std::string& h) { link_to(kCal, h); }, true, false},
        {"a pipe", [](const std::string& h) { ASSERT_EQ(::mkfifo(h.c_str(), 0644), 0); }, true, false},
        {"a folder", [](const std::string& h) { fs::create_directories(h); }, false, false},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"wb", "ab"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + mode);
            testsupport::TempRoot root;
            root.write_file(kCal, kCalText);
            const std::string at = "/dsocsv.tmp";
            c.place(root.dir() + at);
            std::FILE* f = board::fopen(at, mode);
            const bool opened = f != nullptr;
            EXPECT_EQ(opened, mode[0] == 'w' ? c.written : c.appended);
            if (f != nullptr) {
                EXPECT_GE(std::fputs("new", f), 0);
                EXPECT_EQ(std::fclose(f), 0);
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root.host(at))));
                const std::string text = root.read_file(at);
                // The last three characters suit both modes: "wb" leaves "new", while "ab" on the
                // old file leaves "oldnew". The text must have at least three characters, or the
                // subtraction wraps and substr throws.
                EXPECT_EQ(text.substr(text.size() - 3), "new");
            }
            EXPECT_EQ(root.read_file(kCal), kCalText);
        }
    }
}

// A folder on the medium that is a link off it (onto the instrument's own
// folder) is refused: nothing lands outside the mount point.
TEST(FileOptDurable, AFolderLinkOffTheMediumIsRefused)
{
    testsupport::TempRoot root;
    root.write_file(kCal, kCalText);
    fs::create_directories(root.host("/mnt/udisk"));
    fs::create_directories(root.host("/mnt/udisk/inside"));
    // The first link leads off the medium and the second to a folder beside it, so the refusal
    // must depend on where a link ends, not on its being a link.
    link_to("/param/sav", root.host("/mnt/udisk/pic_1_1"));
    link_to("inside", root.host("/mnt/udisk/pic_1_2"));
    const std::string data = "picture";
    // Tries an existing file and then a new name behind the link. File_SaveTargetUsable has to
    // give the same answer as the writers.
    EXPECT_FALSE(File_ReplaceWhole("/mnt/udisk/pic_1_1/chk7qm_091023", bytes_of(data)));
    EXPECT_FALSE(File_WriteNew("/mnt/udisk/pic_1_1/pic_1_1.bmp", bytes_of(data)));
    EXPECT_FALSE(File_SaveTargetUsable("/mnt/udisk/pic_1_1/pic_1_1.bmp"));
    EXPECT_EQ(root.read_file(kCal), kCalText);
    EXPECT_FALSE(root.exists("/param/sav/pic_1_1.bmp"));
    // A link that stays on the medium is the user's own folder.
    EXPECT_TRUE(File_ReplaceWhole("/mnt/udisk/pic_1_2/a.bmp", bytes_of(data)));
    EXPECT_EQ(root.read_file("/mnt/udisk/inside/a.bmp"), data);
    // The internal memory is not a medium: its own folder links are followed.
    EXPECT_TRUE(File_ReplaceWhole("/param/sav/x", bytes_of(data)));
}

// A full medium: the old file stays whole and no temporary is left.
TEST(FileOptDurable, AFullMediumKeepsTheOldFile)
{
    testsupport::TempRoot root;
    const std::string old(500, 'o');
    root.write_file("/mnt/udisk/W.csv", old);
    ::chmod(root.host("/mnt/udisk/W.csv").c_str(), 0600);
    const auto before = entries(root.host("/mnt/udisk"));
    const std::string big(5000, 'n');
    // Both flags start as true, so the false expected below must have been set by the writers.
    bool replaced = true;
    bool fresh = true;
    ASSERT_TRUE(testsupport::with_file_size_limit(1000, [&] {
        replaced = File_ReplaceWhole("/mnt/udisk/W.csv", bytes_of(big));
        fresh = File_WriteNew("/mnt/udisk/N.csv", bytes_of(big));
    }));
    EXPECT_FALSE(replaced);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(root.read_file("/mnt/udisk/W.csv"), old);
    // The same listing as before shows at once that N.csv was not created and that neither writer
    // left a temporary.
    EXPECT_EQ(entries(root.host("/mnt/udisk")), before);

    // The same data goes through once the limit is gone, so the failure above was due to the limit
    // alone.
    ASSERT_TRUE(File_ReplaceWhole("/mnt/udisk/W.csv", bytes_of(big)));
    EXPECT_EQ(root.read_file("/mnt/udisk/W.csv"), big);
    // The rewritten file keeps the 0600 that the old one was given above, so a replacement does
    // not change who may read it.
    EXPECT_EQ(fs::status(root.host("/mnt/udisk/W.csv")).permissions() & fs::perms::all, fs::perms(0600));
}

TEST(FileOptDurable, WriteAllRefusesABadDescriptor)
{
    // -1 is what a failed open returns, so a caller that passes it straight on gets false.
    EXPECT_FALSE(File_WriteAll(-1, std::string_view("x")));
}

}  // namespace durable
