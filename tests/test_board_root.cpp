/*
 * Checks how firmware paths map to host paths below a temporary root and back, and that the file
 * readers respect their size limit. Each test creates its own TempRoot before calling into board,
 * so the expected paths are built from that root's directory.
 */
#include <gtest/gtest.h>

#include "board/board_root.h"
#include "support/test_support.h"

namespace {

TEST(BoardRoot, PathsResolveInsideTheRoot)
{
    testsupport::TempRoot root;
    struct Case {
        const char* firmware;
        const char* below_root;
    };
    // A ".." at the top stays there: two levels down and three up still gives "/x". A bare "/"
    // yields the root without a trailing slash.
    const Case cases[] = {
        {"/param/sav/run7qm_100302", "/param/sav/run7qm_100302"},
        {"icon/AcqAuto.ico", "/icon/AcqAuto.ico"},
        {"/../../etc/passwd", "/etc/passwd"},
        {"/mnt/udisk/../../../x", "/x"},
        {"./a//b/./c", "/a/b/c"},
        {"/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(board::path(c.firmware), root.dir() + c.below_root) << c.firmware;
}

// A file larger than its reader takes is refused before a byte of it is read.
TEST(BoardRoot, TooLargeFilesAreRefusedUnread)
{
    testsupport::TempRoot root;
    constexpr std::size_t kLimit = 1 << 20;
    testsupport::make_sparse_file(root.host("/big"), 64u << 20);
    testsupport::make_sparse_file(root.host("/sim/big"), 64u << 20);
    testsupport::make_sparse_file(root.host("/fits"), kLimit);
    const std::uint64_t before = testsupport::bytes_read_so_far();
    EXPECT_FALSE(board::read_file("/big", kLimit));
    EXPECT_FALSE(board::read_state("/sim/big", kLimit));
    // Reading either 64 MiB file, or just its first 1 MiB, would exceed this 64 KiB allowance.
    EXPECT_LT(testsupport::bytes_read_so_far() - before, 64u * 1024);
    EXPECT_EQ(board::read_file("/fits", kLimit).value_or("").size(), kLimit);
}

TEST(BoardRoot, FirmwarePathShowsTheRootAsSlash)
{
    testsupport::TempRoot root;
    EXPECT_EQ(board::firmware_path(root.dir() + "/mnt/udisk/a.set"), "/mnt/udisk/a.set");
    EXPECT_EQ(board::firmware_path(root.dir()), "/");
    // Sharing the root's leading characters is not enough without a following slash, so this path
    // comes back unchanged.
    EXPECT_EQ(board::firmware_path(root.dir() + "x/y"), root.dir() + "x/y");
}

}  // namespace
