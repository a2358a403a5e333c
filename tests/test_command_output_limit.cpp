// The runner's bound on what an outside program may write: past it the
// program is stopped, nothing beyond the bound is written, and the command
// fails with the file-size-limit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "opt/process.h"
#include "support/test_support.h"

namespace {

TEST(CommandOutputLimit, StopsAProgramPastItsBound)
{
    testsupport::TempRoot root;
    struct Case {
        std::vector<std::string> argv;
        std::string input;
        std::uint64_t limit;
        int status;
    };
    const Case cases[] = {
        {{"tee"}, std::string(1000, 'x'), 0, 0},                                     // no bound
        {{"tee"}, std::string(1000, 'x'), 1000, 0},                                  // exactly at it
        {{"tee"}, std::string(1001, 'x'), 1000, board::kCommandOutputLimitStatus},   // one byte past
        {{"yes"}, "", 65536, board::kCommandOutputLimitStatus},                      // no end of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[0] + ", " + std::to_string(c.input.size()) + " bytes, bound " + std::to_string(c.limit));
        const int status = Process_Run(c.argv, {.path = "/out", .input = c.input, .limit_bytes = c.limit});
        EXPECT_EQ(status, c.status);
        const auto text = board::read_file("/out", std::size_t{1} << 20);
        ASSERT_TRUE(text.has_value());
        if (c.status == 0) EXPECT_EQ(*text, c.input);
        else EXPECT_LE(text->size(), c.limit);
    }
}

}  // namespace
