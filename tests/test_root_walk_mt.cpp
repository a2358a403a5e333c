// The board's utilities and the firmware's own file calls while a folder on
// their paths keeps turning into a link to a host folder outside the root and
// back: every call resolves under the root at the moment it acts, so nothing
// outside is read or changed however the swaps fall.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "board/board_root.h"
#include "opt/process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Every entry below a host folder with its content and mode.
std::map<std::string, std::string> snapshot(const std::string& host_dir)
{
    std::map<std::string, std::string> out;
    struct stat top{};
    ::stat(host_dir.c_str(), &top);
    out["."] = std::to_string(top.st_mode);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(host_dir, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), host_dir).string();
        struct stat st{};
        ::lstat(it->path().c_str(), &st);
        std::string content = std::to_string(st.st_mode) + ":";
        if (S_ISREG(st.st_mode)) {
            std::FILE* f = std::fopen(it->path().c_str(), "rb");
            char buf[256];
            for (std::size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) content.append(buf, n);
            if (f) std::fclose(f);
        }
        out[rel] = content;
    }
    return out;
}

bool exchange(const std::string& a, const std::string& b)
{
    return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

TEST(RootWalk, ALinkSwappedInWhileTheUtilitiesRunLeadsNowhereOutside)
{
    testsupport::TempRoot root;
    testsupport::TempRoot outside;
    outside.write_file("/f", "host file");
    outside.write_file("/g", "host other");
    outside.write_file("/sub/inner", "host inner");
    board::set_root(root.dir());
    root.write_file("/mnt/udisk/d/f", "inside");
    root.write_file("/mnt/udisk/d/sub/inner", "inside too");
    root.write_file("/src", "from the root");
    const std::string folder = root.host("/mnt/udisk/d");
    const std::string link = root.host("/mnt/udisk/swap");
    ASSERT_EQ(::symlink(outside.dir().c_str(), link.c_str()), 0);
    if (!exchange(folder, link)) GTEST_SKIP() << "this file system cannot exchange two names";
    ASSERT_TRUE(exchange(folder, link));
    const auto before = snapshot(outside.dir());

    // The folder and the link change places as fast as they can.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load(std::memory_order_relaxed)) exchange(folder, link);
    });
    const char* lines[] = {
        "cat /mnt/udisk/d/f > /got1",
        "cp /mnt/udisk/d/f /got2",
        "cp -r /mnt/udisk/d/sub /got3",
        "ls -l /mnt/udisk/d /mnt/udisk/d/* > /got4",
        "cp /src /mnt/udisk/d/f",
        "cp /src /mnt/udisk/d/g",
        "echo x > /mnt/udisk/d/f",
        "echo x >> /mnt/udisk/d/g",
        "chmod 000 /mnt/udisk/d/f /mnt/udisk/d/g",
        "chmod -R 700 /mnt/udisk/d",
        "touch /mnt/udisk/d/f /mnt/udisk/d/t",
        "mkfifo /mnt/udisk/d/p",
        "mkdir -p /mnt/udisk/d/sub/deep",
        "mv /mnt/udisk/d/g /mnt/udisk/d/h",
        "mv /src /mnt/udisk/d/moved",
        "cp /mnt/udisk/d/moved /src",
        "rm -f /mnt/udisk/d/t /mnt/udisk/d/p /mnt/udisk/d/h /mnt/udisk/d/f /mnt/udisk/d/g",
        "rm -rf /mnt/udisk/d/sub",
        "cp /got1 /mnt/udisk/d/f",
    };
    for (int round = 0; round < 150; ++round)
        for (const char* line : lines) Process_RunLine(line, ProcessScope::utilities);
    for (int round = 0; round < 500; ++round) {
        if (std::FILE* f = board::fopen("/mnt/udisk/d/f", "rb")) std::fclose(f);
        if (std::FILE* f = board::fopen("/mnt/udisk/d/g", "ab")) std::fclose(f);
        (void)board::read_file("/mnt/udisk/d/sub/inner", 4096);
    }
    stop = true;
    swapper.join();

    EXPECT_EQ(snapshot(outside.dir()), before);
    // Nothing of the outside folder was copied into the root.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root.dir(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file() || it->is_symlink()) continue;
        const std::string name = "/" + it->path().lexically_relative(root.dir()).string();
        const std::string content = root.read_file(name);
        EXPECT_EQ(content.find("host"), std::string::npos) << name << ": " << content;
    }
}

}  // namespace
