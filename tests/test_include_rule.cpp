// The include rule that keeps the three libraries apart: firmware sources
// (init/ opt/ disp/ fonts/) reach the board only through its facade headers,
// board sources (board/) include nothing of the firmware or the PC side, and
// the executable's main joins the two through the facade alone. PC-side code
// (host/) may include anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Reads the #include lines of the source tree as plain text and judges each by the side of the
// including file and the folder of the included name. violations() walks the folders and hands
// each match to judge(), which answers with an empty string or with the reason for refusal. The
// tests try judge() on fixed pairs, then the walk on a small made tree, and last the real sources.
// Nothing is preprocessed, so an include inside an inactive #if counts as well.
enum class Side { firmware, executable, board, host, other };

const std::set<std::string> kFacade = {"board/devices.h", "board/board_root.h", "board/host.h"};
const std::set<std::string> kFirmwareFolders = {"init", "opt", "disp", "fonts"};

// "opt/process.h" gives "opt"; a name without a slash, such as "vector", gives an empty string,
// which matches no project folder.
std::string first_folder(const std::string& path)
{
    auto slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The side a source belongs to, from its path relative to the top.
Side side_of_source(const std::string& rel)
{
    // Must come before the folder test, which would make this file firmware because of its init
    // folder.
    if (rel == "init/main.cpp") return Side::executable;
    const std::string folder = first_folder(rel);
    if (kFirmwareFolders.count(folder)) return Side::firmware;
    if (folder == "board") return Side::board;
    if (folder == "host") return Side::host;
    return Side::other;
}

// Empty when `source` may include `target` (as written between the quotes or
// angle brackets), else why not. `quoted`: the "..." form.
std::string judge(const std::string& source, const std::string& target, bool quoted)
{
    const Side side = side_of_source(source);
    const std::string folder = first_folder(target);
    // "tests" counts as a project folder so that firmware, board and main are refused its headers;
    // as an unknown folder it would pass in angle brackets.
    const bool project = kFirmwareFolders.count(folder) || folder == "board" || folder == "host" || folder == "tests";
    if (!project) {
        // A quoted name without a project folder would hide what it reaches.
        if (quoted && (side == Side::firmware || side == Side::board || side == Side::executable))
            return "names no project folder";
        // System and library headers such as <vector> or <sys/stat.h> end here. A project header
        // in angle brackets does not: it is judged below like a quoted one.
        return {};
    }
    switch (side) {
    case Side::firmware:
        if (kFirmwareFolders.count(folder) || kFacade.count(target)) return {};
        if (folder == "board") return "firmware includes a board header outside the facade";
        return "firmware includes " + folder + "/ code";
    case Side::executable:
        // Firmware headers are refused here too, so main cannot include opt/mem_manage.h although
        // it lies in a firmware folder itself.
        if (kFacade.count(target) || target == "board/board.h") return {};
        return "the executable's main reaches past the facade";
    case Side::board:
        if (folder == "board") return {};
        return "board includes " + folder + "/ code";
    case Side::host:
    case Side::other:
        return {};
    }
    return {};
}

std::vector<std::string> violations(const fs::path& top)
{
    // Group 1 is the opening mark, which tells the quoted form, and group 2 the name. Blanks are
    // allowed around the #, and an include through a macro does not match.
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::vector<std::string> out;
    for (const char* dir : {"init", "opt", "disp", "fonts", "board", "host"}) {
        std::error_code ec;
        // With the error code, a missing folder gives an end iterator and is skipped instead of
        // throwing; the small tree below has only two of the six folders. An error during the walk
        // ends that folder.
        for (auto it = fs::recursive_directory_iterator(top / dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const std::string ext = it->path().extension().string();
            if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            // The generic form has forward slashes, which first_folder() and the comparison with
            // init/main.cpp need.
            const std::string rel = fs::relative(it->path(), top).generic_string();
            std::ifstream in(it->path());
            std::string line;
            // The count is raised in the loop header, so lines skipped by continue are counted
            // too.
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, kInclude)) continue;
                const std::string why = judge(rel, m[2].str(), m[1].str() == "\"");
                if (!why.empty()) out.push_back(rel + ":" + std::to_string(number) + ": " + m[2].str() + ": " + why);
            }
        }
    }
    return out;
}

TEST(IncludeRule, JudgesEachSide)
{
    struct Case {
        const char* source;
        const char* target;
        bool quoted;
        bool allowed;
    };
    // The pairs are only strings to judge(), so the files need not exist.
    const Case cases[] = {
        {"opt/fpga_event.cpp", "board/devices.h", true, true},
        {"disp/measure_disp.cpp", "board/host.h", true, true},
        {"init/dso_group.cpp", "board/board_root.h", true, true},
        {"init/dso2_main.cpp", "board/sim_board.h", true, false},
        {"opt/process.cpp", "board/host_programs.h", true, false},
        {"opt/kvx_type.cpp", "host/png_writer.h", true, false},
        {"opt/kvx_type.h", "opt/data_event.h", true, true},
        {"opt/kvx_type.h", "kvx_local.h", true, false},
        {"opt/kvx_type.h", "vector", false, true},
        {"init/main.cpp", "board/board.h", true, true},
        {"init/main.cpp", "board/sim_board.h", true, false},
        {"init/main.cpp", "opt/mem_manage.h", true, false},
        {"board/sim_control.cpp", "opt/mem_manage.h", true, false},
        {"board/sim_fpga.cpp", "opt/module_table.h", false, false},
        {"board/sim_fpga.cpp", "board/board_check.h", true, true},
        {"board/sim_i2c.h", "host/sim_eeprom_image.h", true, false},
        {"board/sim_i2c.h", "sim_log.h", true, false},
        {"host/png_writer.cpp", "opt/utility_opt_palette.h", true, true},
        {"host/web_panel.cpp", "board/sim_control.h", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judge(c.source, c.target, c.quoted).empty(), c.allowed) << c.source << " -> " << c.target;
}

TEST(IncludeRule, FindsAViolationInATree)
{
    testsupport::TempRoot tree;
    const fs::path top = tree.dir();
    fs::create_directories(top / "board");
    fs::create_directories(top / "opt");
    std::ofstream(top / "board" / "sim_x.cpp") << "#include \"board/sim_x.h\"\n\n  #  include \"opt/mem_manage.h\"\n";
    std::ofstream(top / "opt" / "y.cpp") << "#include <vector>\n#include \"board/devices.h\"\n";
    const auto found = violations(top);
    ASSERT_EQ(found.size(), 1u);
    // rfind() from position 0 tests for a prefix, which leaves the wording of the reason open.
    EXPECT_EQ(found[0].rfind("board/sim_x.cpp:3: opt/mem_manage.h", 0), 0u) << found[0];
}

TEST(IncludeRule, HoldsForTheSources)
{
    const auto found = violations(DSO_SOURCE_DIR);
    std::string all;
    // All violations are joined into one message, so a single run lists every line to change.
    for (const auto& v : found) all += v + "\n";
    EXPECT_TRUE(found.empty()) << all;
}

}  // namespace
