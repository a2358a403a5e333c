// The board root scripts/make-root.sh makes: by default the model that offers
// everything, with the EEPROM to match; DSO_MODEL picks another model; a
// refreshed root keeps the instrument's memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "init/dso.h"
#include "opt/kvx_type.h"
#include "opt/save_recall.h"
#include "support/firmware_process.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Spawns the script as a child process that builds a root in a temporary directory, then reads
// back the files it left. The fixture's make() hands arguments and environment to make_root(),
// which returns the exit status and sends the script's error output to make-root.err, where err()
// picks it up for the failure messages. The first test also starts the firmware on the new root
// and, after it has exited, loads the same root inside the test process. There the root and the
// setup record must be set before the model and the defaults are read.
std::string file_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs make-root.sh with these arguments (after the script) and extra
// environment; its exit status, -1 when it could not run.
int make_root(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const fs::path& err)
{
    std::vector<std::string> env = testsupport::firmware_environment("/nonexistent");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // The pointers lead into env's own strings, so env has to be complete before this loop; a
    // later insertion could move them.
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string bash = "/bin/bash";
    std::string script = (fs::path(testsupport::source_dir()) / "scripts" / "make-root.sh").string();
    // args is const while the argument vector needs writable char pointers, so the strings are
    // copied and must outlive the spawn.
    std::vector<std::string> all = args;
    std::vector<char*> argv = {bash.data(), script.data()};
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    // Truncated on each run, so err() shows only the latest call's output.
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns an error number and does not set -1, hence the comparison with 0.
    const bool ok = posix_spawn(&pid, bash.c_str(), &files, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&files);
    if (!ok) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // A script killed by a signal also gives -1, so 0 means a normal and successful exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only names directly under the root count. Directory order is unspecified, but the tests compare
// with a single name, so a second marker fails them whatever the order.
std::vector<std::string> markers(const fs::path& root)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().filename().string().rfind("kvx", 0) == 0) out.push_back(e.path().filename().string());
    return out;
}

class MakeRoot : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs the script from an
    // empty source path.
    void SetUp() override { ASSERT_FALSE(testsupport::source_dir().empty()); }
    testsupport::TempRoot m_dir;
    fs::path base() const { return m_dir.dir(); }
    fs::path root() const { return base() / "root"; }
    std::string err() const { return file_text(base() / "make-root.err"); }
    int make(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const
    {
        return make_root(args, env, base() / "make-root.err");
    }
};

TEST_F(MakeRoot, ANewInstrumentIsTheModelThatOffersEverything)
{
    ASSERT_EQ(make({root().string(), testsupport::build_dir().string()}), 0) << err();
    EXPECT_EQ(markers(root()), std::vector<std::string>{"kvx2718r"});
    const std::string eeprom = file_text(root() / "sim" / "eeprom.bin");
    // The newline is part of the search, so a longer value that merely starts with 3 would not
    // match.
    EXPECT_NE(eeprom.find("[buf]3\n"), std::string::npos) << "no larger external RAM for the 2M record";
    EXPECT_NE(eeprom.find("[vei]1\n"), std::string::npos) << "no video player";

    // Started on it, the firmware's limits leave the 2M record, the dual
    // window, every trigger type, MENU ON/OFF and equivalent time.
    const fs::path trace = base() / "trace";
    testsupport::FirmwareProcess fw(root().string(), {"DSO_EXIT_AFTER_START=1", "DSO_STARTUP_TRACE=" + trace.string()});
    ASSERT_TRUE(fw.started());
    ASSERT_EQ(fw.wait_exit(std::chrono::seconds(120)), 0);
    // The model the firmware reads from this root, and what its limits leave
    // the factory defaults.
    board::set_root(root().string());
    // The defaults are recalled into this local record; it must be registered before anything
    // below fills or limits it.
    DsoSetup record{};
    set_dso_address(&record);
    Kvx_ResetType();
    ASSERT_EQ(Init_KVX_TypeFromFile(), 1);
    EXPECT_STREQ(GetKVXTypeStr(), "kvx2718r");
    link_save_recall_event(&e_save_recall);
    // Runs after the model is known, because the maxima checked next depend on it.
    RecallDefaultSetup();
    EXPECT_EQ(record.mulWin.max, 1);
    EXPECT_EQ(record.trig.type.max, 5);
    EXPECT_EQ(record.acqType.max, 1);
    EXPECT_EQ(record.dispMenu.max, 1);
}

TEST_F(MakeRoot, TheModelIsChosenByName)
{
    ASSERT_EQ(make({root().string(), testsupport::build_dir().string()}, {"DSO_MODEL=kvx1589r"}), 0) << err();
    EXPECT_EQ(markers(root()), std::vector<std::string>{"kvx1589r"});
    EXPECT_NE(file_text(root() / "sim" / "eeprom.bin").find("[buf]2\n"), std::string::npos);
    // A name that is no model makes no root and names the models.
    const fs::path other = base() / "other";
    // The value ends in a real model's name but has path steps before it, so a check of the ending
    // alone would let it through.
    EXPECT_NE(make({other.string(), testsupport::build_dir().string()}, {"DSO_MODEL=../../kvx2718r"}), 0);
    EXPECT_NE(err().find("kvx2718r"), std::string::npos) << err();
    EXPECT_FALSE(fs::exists(base() / "kvx2718r"));
}

TEST_F(MakeRoot, ARefreshKeepsTheInstrumentsMemoryAndRenewsTheBuildsFiles)
{
    ASSERT_EQ(make({root().string(), testsupport::build_dir().string()}), 0) << err();
    // Each stream below sits in its own braces, so it is closed and its text written out before
    // the script runs.
    const fs::path setup = root() / "param" / "sav" / "set7qm_100302.1";
    { std::ofstream(setup) << "saved"; }
    { std::ofstream(root() / "mnt" / "udisk" / "notes.txt") << "kept"; }
    { std::ofstream(root() / "sim" / "eeprom.bin", std::ios::app) << "x"; }
    // Read after the extra x was appended: an EEPROM written afresh would lack it and differ.
    const std::string eeprom = file_text(root() / "sim" / "eeprom.bin");
    { std::ofstream(root() / "help.db") << "stale"; }
    // The model asked for differs from the one in the root, which lets the marker check below show
    // that a refresh ignores it.
    ASSERT_EQ(make({"--refresh", root().string(), testsupport::build_dir().string()}, {"DSO_MODEL=kvx1589r"}), 0)
        << err();
    EXPECT_EQ(file_text(setup), "saved");
    EXPECT_EQ(file_text(root() / "mnt" / "udisk" / "notes.txt"), "kept");
    EXPECT_EQ(file_text(root() / "sim" / "eeprom.bin"), eeprom);
    EXPECT_EQ(markers(root()), std::vector<std::string>{"kvx2718r"}) << "a refresh changed the model";
    EXPECT_EQ(file_text(root() / "help.db"), file_text(testsupport::build_dir() / "help" / "help.db"));
}

}  // namespace
