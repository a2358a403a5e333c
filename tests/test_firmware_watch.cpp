// The child program the memory and soak tools start: a program named by a
// path relative to the tool's working directory starts although the child
// runs in the board root. Their command line: which lines are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/firmware_watch.h"

namespace fs = std::filesystem;

namespace {

class ChildProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program lies below the working directory, the root elsewhere,
        // so the relative path names nothing from inside the root.
        m_here = fs::path("watch-test-" + std::to_string(::getpid()));
        fs::create_directories(m_here);
        m_program = m_here / "ends-with-7.sh";
        std::ofstream(m_program) << "#!/bin/sh\nexit 7\n";
        fs::permissions(m_program, fs::perms::owner_all);
        m_root = fs::temp_directory_path() / ("watch-root-" + std::to_string(::getpid()));
        fs::create_directories(m_root);
    }
    void TearDown() override
    {
        fs::remove_all(m_here);
        fs::remove_all(m_root);
    }

    int run(const std::string& program)
    {
        host::ChildProgram child(program, {}, m_root.string(), (m_root / "log").string());
        if (!child.started()) return -1;
        return child.wait_exit(std::chrono::seconds(30));
    }

    fs::path m_here, m_program, m_root;
};

TEST_F(ChildProgramStart, RelativeAndAbsolutePathsStartTheSameProgram)
{
    EXPECT_EQ(run(m_program.string()), 7) << "relative " << m_program;
    EXPECT_EQ(run(fs::absolute(m_program).string()), 7);
}

TEST_F(ChildProgramStart, AMissingProgramDoesNotStart)
{
    EXPECT_EQ(run((m_here / "none").string()), -1);
}

// The tool's own key is --count (a number); the line is read when read() says so.
TEST(FirmwareOptionsRead, RefusesALineTheToolCannotUse)
{
    struct Case {
        std::vector<std::string> args;
        bool read;
    };
    const Case cases[] = {
        {{"--root", "/r", "--pid", "12", "--count", "3"}, true},
        {{"--count", "3", "--root", "/r"}, true},
        {{"--count", "3"}, false},                       // no root
        {{"--root", "/r", "--count"}, false},            // a key without its value
        {{"--root", "/r", "--other", "1"}, false},       // a key nobody knows
        {{"--root", "/r", "--count", "many"}, false},    // the tool's reader threw
        {{"--root", "/r", "--pid", "twelve"}, false},    // the pid did not read
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("tool")};
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        host::FirmwareOptions options;
        int count = 0;
        const bool read = options.read(static_cast<int>(argv.size()), argv.data(),
                                       [&](std::string_view key, const std::string& value) {
                                           if (key != "--count") return false;
                                           count = std::stoi(value);
                                           return true;
                                       });
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(read, c.read) << line;
        if (read) {
            EXPECT_EQ(options.root, "/r") << line;
            EXPECT_EQ(count, 3) << line;
        }
    }
}

}  // namespace
