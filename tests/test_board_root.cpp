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

TEST(BoardRoot, FirmwarePathShowsTheRootAsSlash)
{
    testsupport::TempRoot root;
    EXPECT_EQ(board::firmware_path(root.dir() + "/mnt/udisk/a.set"), "/mnt/udisk/a.set");
    EXPECT_EQ(board::firmware_path(root.dir()), "/");
    EXPECT_EQ(board::firmware_path(root.dir() + "x/y"), root.dir() + "x/y");
}

}  // namespace
