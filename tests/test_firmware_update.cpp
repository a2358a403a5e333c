// Firmware update packages made here with Debian's gpg and tar, installed by
// the update worker of a firmware started once in this process: a good
// package installs, every wrong one ends with its error code and leaves the
// instrument's files as they were.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "opt/device_event.h"
#include "opt/process.h"
#include "opt/update_archive.h"
#include "opt/utility_opt_update.h"
#include "support/started_firmware.h"
#include "support/update_package.h"

namespace {

using testsupport::StartedFirmware;
namespace fs = std::filesystem;
const testsupport::TempRoot* g_root = nullptr;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new StartedFirmware([](const testsupport::TempRoot& root) { g_root = &root; }));

// How the archive is wrapped: encrypted with the passphrase, only stored in
// gpg's packets (no encryption at all), or a stored packet ahead of an
// encrypted one.
enum class Wrap { encrypted, stored, stored_then_encrypted };

struct Package {
    std::string family = "kvx6035r";
    std::string version = "";  // empty: the instrument's version with its build number raised
    std::vector<std::string> commands = {"cp /tmp/morbynup_client/newfile /newfile",
                                         "mkdir -p /opt/app", "cp /tmp/morbynup_client/newfile /opt/app/prog"};
    std::string passphrase = UPDATE_PASSPHRASE_DEFAULT;
    bool marker = true;
    bool special = false;
    std::string name = "kvx7qm_v2.up";
    Wrap wrap = Wrap::encrypted;
    std::string folder = "/mnt/udisk/";  // where the package lies
    // A client-folder member "big" of this many zero bytes, stored whole or
    // as a sparse member (a few bytes in the archive).
    std::uint64_t big = 0;
    bool sparse = false;
    bool fifo = false;                 // a named pipe among the members
    std::string link_to{};             // a member "out", a link to this
    // Links by name and target: in the plain archive (below the client folder)
    // and in the compressed one beside the plain archive; and a file of the
    // plain archive at this path from its top.
    std::vector<std::pair<std::string, std::string>> links{};
    std::vector<std::pair<std::string, std::string>> outer_links{};
    std::string inner_file{};
    std::string program{};  // a client-folder member "program" holding this
    std::uint64_t zeros_only = 0;      // the encrypted data is this many zero bytes, no archive
};

int run(const std::string& cmd) { return std::system(cmd.c_str()); }

const auto q = testsupport::shell_quoted;

class Update : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        // A USB disk with the package folder; the instrument's installed file.
        g_root->write_file("/proc/partitions", "major minor  #blocks  name\n   8        1    7816704 sda1\n");
        g_root->write_file("/newfile", "old firmware file\n");
        fs::remove_all(g_root->host("/opt/app"));
        g_root->write_file("/param/sav/run7qm_100302", "run setup");
        for (const char* folder : {"/mnt/udisk", "/mnt"})
            for (const auto& e : fs::directory_iterator(g_root->host(folder)))
                if (e.path().extension() == ".up") fs::remove(e.path());
        Update_SoftwaveBySecret("/mnt/udisk/kvx7qm*.up", "/tmp/");
        InitUpdateProgress();
        InitUpdateErrCode();
        m_updates = counter("[update time]");
        m_sysInfo = g_root->read_file("/sys.inf");
        listen_guard_socket();
    }
    void TearDown() override
    {
        if (m_guard >= 0) ::close(m_guard);
    }

    // The guard link's socket lives in the work folder the update empties.
    void listen_guard_socket()
    {
        const std::string path = g_root->host("/tmp/guard_process_accepter");
        fs::remove(path);
        m_guard = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(m_guard, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(m_guard, 1), 0);
    }

    static std::string version_line()
    {
        std::ifstream in(g_root->host("/sys.inf"));
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        return line.substr(std::string("[soft version]").size());
    }
    static int counter(const std::string& tag) { return testsupport::sys_inf_counter(*g_root, tag); }
    // The instrument's version with its build raised by one.
    static std::string newer_build()
    {
        std::smatch m;
        const std::string v = version_line();
        if (!std::regex_match(v, m, std::regex(R"((.*\()([^0-9]*)([0-9]+)(.*))"))) return v;
        return m[1].str() + m[2].str() + std::to_string(std::stol(m[3].str()) + 1) + m[4].str();
    }

    // Encrypted gzip archive holding a plain archive of the marker and the
    // client folder, put on the USB disk.
    void make_package(const Package& p)
    {
        const std::string stage = m_work + "/stage";
        fs::remove_all(stage);
        fs::create_directories(stage + "/morbynup_client");
        if (p.marker) std::ofstream(stage + "/upend") << "";
        if (p.special) std::ofstream(stage + "/morbynup_client/special") << "";
        std::ofstream(stage + "/morbynup_client/newfile") << "new firmware file\n";
        if (g_root->exists("/logotype.dis"))
            fs::copy_file(g_root->host("/logotype.dis"), stage + "/morbynup_client/logotype.dis");
        {
            std::ofstream update(stage + "/morbynup_client/update");
            update << "[KVX type]" << p.family << "\n";
            update << "[soft version]" << (p.version.empty() ? newer_build() : p.version) << "\n";
            for (const auto& c : p.commands) update << "[cmd]" << c << "\n";
            update << "[end]\n";
        }
        if (!p.program.empty()) std::ofstream(stage + "/morbynup_client/program") << p.program;
        if (p.big > 0) {
            std::ofstream(stage + "/morbynup_client/big") << "";
            fs::resize_file(stage + "/morbynup_client/big", p.big);  // holes: no disk used here
        }
        if (!p.link_to.empty()) fs::create_directory_symlink(p.link_to, stage + "/morbynup_client/out");
        for (const auto& [name, target] : p.links) fs::create_symlink(target, stage + "/morbynup_client/" + name);
        std::string entries = p.marker ? "upend morbynup_client" : "morbynup_client";
        if (!p.inner_file.empty()) {
            fs::create_directories(fs::path(stage + "/" + p.inner_file).parent_path());
            std::ofstream(stage + "/" + p.inner_file) << "through a link\n";
            entries += " " + q(p.inner_file.substr(0, p.inner_file.find('/')));
        }
        if (p.fifo) {
            ASSERT_EQ(::mkfifo((stage + "/morbynup_client/pipe").c_str(), 0644), 0);
        }
        ASSERT_EQ(run(std::string("tar c") + (p.sparse ? "S" : "") + "f " + q(m_work + "/inner.tar") + " -C " +
                      q(stage) + " " + entries),
                  0);
        std::string outer = "inner.tar";
        for (const auto& [name, target] : p.outer_links) {
            fs::create_symlink(target, m_work + "/" + name);
            outer += " " + q(name);
        }
        ASSERT_EQ(run("tar czf " + q(m_work + "/pkg.tar.gz") + " -C " + q(m_work) + " " + outer), 0);
        fs::remove(m_work + "/inner.tar");
        for (const auto& link : p.outer_links) fs::remove(m_work + "/" + link.first);
        if (p.zeros_only > 0) {
            fs::remove(m_work + "/pkg.tar.gz");
            std::ofstream(m_work + "/pkg.tar.gz") << "";
            fs::resize_file(m_work + "/pkg.tar.gz", p.zeros_only);  // gpg compresses it
        }
        const std::string out = g_root->host(p.folder + p.name);
        const std::string gpg = "gpg --homedir " + q(m_work + "/gnupg") + " --batch --yes ";
        const std::string encrypted = m_work + "/pkg.gpg", stored = m_work + "/pkg.stored";
        ASSERT_EQ(run(gpg + "--pinentry-mode loopback --passphrase " + q(p.passphrase) + " --symmetric -o " +
                      q(encrypted) + " " + q(m_work + "/pkg.tar.gz") + " 2>/dev/null"),
                  0);
        ASSERT_EQ(run(gpg + "--store -o " + q(stored) + " " + q(m_work + "/pkg.tar.gz") + " 2>/dev/null"), 0);
        switch (p.wrap) {
        case Wrap::encrypted: ASSERT_EQ(run("cp " + q(encrypted) + " " + q(out)), 0); break;
        case Wrap::stored: ASSERT_EQ(run("cp " + q(stored) + " " + q(out)), 0); break;
        case Wrap::stored_then_encrypted:
            ASSERT_EQ(run("cat " + q(stored) + " " + q(encrypted) + " > " + q(out)), 0);
            break;
        }
    }

    // The worker's run to its end, here in the test's thread.
    static int update()
    {
        Run_SoftUpdate(nullptr);
        return UpdateOk() == 1 ? 0 : Utility_GetSoftUpdateErrCode();
    }

    void expect_untouched()
    {
        EXPECT_EQ(g_root->read_file("/newfile"), "old firmware file\n");
        EXPECT_FALSE(g_root->exists("/opt/app"));
        EXPECT_EQ(g_root->read_file("/sys.inf"), m_sysInfo);
        EXPECT_TRUE(g_root->exists("/param/sav/run7qm_100302"));
        EXPECT_EQ(UpdateOk(), 0);
    }

    testsupport::PackageWorkDir m_dir;
    const std::string& m_work = m_dir.path();
    int m_updates = 0;
    std::string m_sysInfo;
    int m_guard = -1;
};

TEST_F(Update, GoodPackageInstalls)
{
    make_package({});
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(Utility_GetSoftUpdateProgress(), 10);
    EXPECT_EQ(g_root->read_file("/newfile"), "new firmware file\n");
    EXPECT_EQ(g_root->read_file("/opt/app/prog"), "new firmware file\n");
    EXPECT_EQ(counter("[update time]"), m_updates + 1);
    // The run and numbered setups and the references go with the old firmware.
    EXPECT_FALSE(g_root->exists("/param/sav/run7qm_100302"));
    // The guard's socket in the emptied work folder is still there.
    struct stat st{};
    ASSERT_EQ(::lstat(g_root->host("/tmp/guard_process_accepter").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The decryption's passphrase never stood on a command line.
    for (const ProcessRecord& r : Process_History())
        for (const std::string& a : r.argv) EXPECT_EQ(a.find(UPDATE_PASSPHRASE_DEFAULT), std::string::npos);
}

TEST_F(Update, AnyModelFamilyCodeAndNewerVersionSameBuild)
{
    std::string v = version_line();  // "2.06.3(130131.0)": raise the last digit of the number
    const auto open = v.find('(');
    ASSERT_GE(open, 6u);
    v[5] = static_cast<char>(v[5] == '9' ? '0' : v[5] + 1);
    if (v[5] == '0') v[3] = static_cast<char>(v[3] + 1);
    make_package({.family = "kvx0000r", .version = v});
    EXPECT_EQ(update(), 0);
    EXPECT_EQ(g_root->read_file("/newfile"), "new firmware file\n");
}

TEST_F(Update, PackageNameWithParenthesesAndBlanks)
{
    make_package({.name = "kvx7qm (v2).up"});
    EXPECT_EQ(update(), 0);
    EXPECT_EQ(g_root->read_file("/newfile"), "new firmware file\n");
}

TEST_F(Update, PassphraseIsASetting)
{
    g_root->write_file(UPDATE_SETTINGS_FILE, "[update passphrase]q7Vx2mPa9w\n");
    EXPECT_EQ(Utility_GetUpdatePassphrase(), "q7Vx2mPa9w");
    make_package({.passphrase = "q7Vx2mPa9w"});
    EXPECT_EQ(update(), 0);
    g_root->write_file(UPDATE_SETTINGS_FILE, "[update passphrase]short\n");
    EXPECT_EQ(Utility_GetUpdatePassphrase(), UPDATE_PASSPHRASE_DEFAULT);
}

struct WrongCase {
    const char* what;
    Package package;
    int code;
};

void PrintTo(const WrongCase& c, std::ostream* os) { *os << c.what; }

class WrongPackage : public Update, public ::testing::WithParamInterface<WrongCase> {};

TEST_P(WrongPackage, LeavesTheFirmwareAndGivesItsCode)
{
    const WrongCase& c = GetParam();
    make_package(c.package);
    EXPECT_EQ(update(), c.code) << c.what;
    expect_untouched();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongPackage,
    ::testing::Values(
        WrongCase{"bad signature", Package{.passphrase = "not-the-key"}, UPDATE_ERR_NOT_DECRYPTED},
        WrongCase{"not encrypted", Package{.wrap = Wrap::stored}, UPDATE_ERR_NOT_DECRYPTED},
        WrongCase{"plain packet ahead of the encrypted one", Package{.wrap = Wrap::stored_then_encrypted},
                  UPDATE_ERR_NOT_DECRYPTED},
        WrongCase{"wrong model", Package{.family = "kvx9999r"}, UPDATE_ERR_WRONG_FAMILY},
        WrongCase{"failing command line",
                  Package{.commands = {"cp /tmp/morbynup_client/newfile /newfile", "mkdir -p /opt/app",
                                       "cp /tmp/morbynup_client/newfile /opt/app/prog",
                                       "cp /tmp/morbynup_client/not-in-the-package /newfile2"}},
                  UPDATE_ERR_NO_UPDATE_FILE},
        WrongCase{"command line a shell would expand", Package{.commands = {"cp /tmp/morbynup_client/newfile /newfile",
                                                                            "echo $(reboot) > /x"}},
                  UPDATE_ERR_NO_UPDATE_FILE},
        WrongCase{"older version", Package{.version = "1.00.0(130131.0)"}, UPDATE_ERR_OLDER_VERSION},
        WrongCase{"older build, special", Package{.version = "9.99.9(100000.0)", .special = true},
                  UPDATE_ERR_OLDER_VERSION},
        WrongCase{"other prefix", Package{.version = "9.99.9(B999999.0)"}, UPDATE_ERR_WRONG_PREFIX},
        WrongCase{"no marker", Package{.marker = false}, UPDATE_ERR_NO_MARKER},
        WrongCase{"no package", Package{.name = "other.up"}, UPDATE_ERR_NO_PACKAGE}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The older kernel: package in "/mnt/", work folder "/usr/up/"; gpg gets the
// passphrase there too.
class OlderKernel : public Update, public ::testing::WithParamInterface<WrongCase> {
protected:
    void SetUp() override
    {
        Update::SetUp();
        g_root->write_file("/sim/kernel_release", "2.6.13\n");
        g_root->write_file("/usr/udisk-flag", "");
        init_kernel_release();
        ASSERT_EQ(CheckLinuxKernelIs26304(), 0);
        Update_SoftwaveBySecret("/mnt/kvx7qm*.up", "/usr/up/");
    }
    void TearDown() override
    {
        fs::remove(g_root->host("/sim/kernel_release"));
        fs::remove(g_root->host("/usr/udisk-flag"));
        init_kernel_release();
        Update_SoftwaveBySecret("/mnt/udisk/kvx7qm*.up", "/tmp/");
        Update::TearDown();
    }
};

TEST_P(OlderKernel, DecryptsWithThePassphraseOnly)
{
    const WrongCase& c = GetParam();
    make_package(c.package);
    ASSERT_EQ(update(), c.code) << c.what;
    if (c.code == 0) {
        EXPECT_EQ(g_root->read_file("/newfile"), "new firmware file\n");
        EXPECT_FALSE(g_root->exists("/usr/up"));
    } else {
        expect_untouched();
    }
}

const std::vector<std::string> kOlderCommands = {"cp /usr/up/morbynup_client/newfile /newfile"};

INSTANTIATE_TEST_SUITE_P(
    Cases, OlderKernel,
    ::testing::Values(WrongCase{"good", Package{.commands = kOlderCommands, .folder = "/mnt/"}, 0},
                      WrongCase{"not encrypted",
                                Package{.commands = kOlderCommands, .wrap = Wrap::stored, .folder = "/mnt/"},
                                UPDATE_ERR_NOT_DECRYPTED},
                      WrongCase{"wrong passphrase",
                                Package{.commands = kOlderCommands, .passphrase = "not-the-key", .folder = "/mnt/"},
                                UPDATE_ERR_NOT_DECRYPTED}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// A package's command line reaches no program of the host: a shell, or a
// program the board does not have, fails the update, which puts back what the
// earlier lines installed; nothing appears outside the root.
TEST_F(Update, CommandLinesStayOnTheBoard)
{
    const std::string outside = m_work + "/outside";
    fs::create_directories(outside);
    const std::vector<std::string> lines = {
        "sh -c 'id > " + outside + "/f'",
        "/bin/sh -c 'id > " + outside + "/f'",
        "bash -c 'touch " + outside + "/f'",
        "env sh -c 'touch " + outside + "/f'",
        "xargs -a /tmp/morbynup_client/update touch",
        // named by a host path: the board's own utility, under the root
        "/usr/bin/touch " + outside + "/f",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        make_package({.commands = {"cp /tmp/morbynup_client/newfile /newfile", line}});
        EXPECT_EQ(update(), UPDATE_ERR_NO_UPDATE_FILE);
        EXPECT_FALSE(fs::exists(outside + "/f"));
        expect_untouched();
        fs::remove(outside + "/f");
        InitUpdateErrCode();
    }
}

// A package that installs a program where the firmware starts one (gpg's
// path, a print filter's) does not get it started: the next update decrypts
// with the host's gpg, and the planted one never sees the passphrase.
TEST_F(Update, ProgramFromAPackageIsNeverStarted)
{
    const std::string ran = m_work + "/ran";
    make_package({.commands = {"mkdir -p /usr/gpg149arm/bin /usr/lib/cups/filter",
                               "cp /tmp/morbynup_client/program /usr/gpg149arm/bin/gpg",
                               "cp /tmp/morbynup_client/program /usr/lib/cups/filter/rastertohp",
                               "chmod 755 /usr/gpg149arm/bin/gpg /usr/lib/cups/filter/rastertohp"},
                  .program = "#!/bin/sh\ncat > " + ran + "\n"});
    ASSERT_EQ(update(), 0);
    ASSERT_TRUE(g_root->exists("/usr/gpg149arm/bin/gpg"));
    make_package({});
    EXPECT_EQ(update(), 0);
    EXPECT_EQ(g_root->read_file("/newfile"), "new firmware file\n");
    Process_Run({"/usr/lib/cups/filter/rastertohp"}, {.input = "data"});
    EXPECT_FALSE(fs::exists(ran));
    fs::remove_all(g_root->host("/usr/gpg149arm/bin"));
    fs::remove(g_root->host("/usr/lib/cups/filter/rastertohp"));
}

// Packages a few hundred kilobytes big that would unpack to far more than
// the flash holds, or that carry what no firmware file is: refused before it
// lands in the work folder, and what was unpacked of them is gone again.
TEST_F(Update, OversizedOrForeignContentIsRefused)
{
    constexpr std::uint64_t k200M = std::uint64_t{200} << 20;
    struct Case {
        const char* what;
        Package package;
    };
    const Case cases[] = {
        {"a 200 MB member", Package{.big = k200M}},
        {"a sparse 200 MB member", Package{.big = k200M, .sparse = true}},
        {"200 MB of zeros in gpg's compressed packet", Package{.zeros_only = k200M}},
        {"a named pipe", Package{.fifo = true}},
        {"a link out of the root", Package{.link_to = m_work}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_package(c.package);
        EXPECT_LT(fs::file_size(g_root->host("/mnt/udisk/kvx7qm_v2.up")), 1u << 20);
        EXPECT_EQ(update(), UPDATE_ERR_NOT_DECRYPTED);
        expect_untouched();
        std::uint64_t left = 0;
        for (const auto& e : fs::recursive_directory_iterator(g_root->host("/tmp"))) {
            EXPECT_EQ(e.path().string().find("morbynup_client"), std::string::npos) << e.path();
            EXPECT_EQ(e.path().filename().string().find(UPDATE_PACKAGE_BASE), std::string::npos) << e.path();
            if (e.is_regular_file()) left += e.file_size();
        }
        EXPECT_LT(left, 64u * 1024) << "bytes left in the work folder";
        InitUpdateErrCode();
    }
}

// Links in either archive lead nowhere off the work folder: a link's type,
// name and target are the archive's fields (an arrow in a name is just a
// name), a target from the top or through ".." is refused, and no member is
// written through a link an archive made, the compressed one's included.
TEST_F(Update, LinksNeverLeadOut)
{
    const std::string outside = m_work + "/outside";
    struct Case {
        const char* what;
        Package package;
        int code;
    };
    const Case cases[] = {
        {"a link named with an arrow, to a host folder", Package{.links = {{"foo -> bar", outside}}},
         UPDATE_ERR_NOT_DECRYPTED},
        {"a link climbing out", Package{.links = {{"up", "../../../../.."}}}, UPDATE_ERR_NOT_DECRYPTED},
        {"the compressed archive's arrow-named link, a member through it",
         Package{.outer_links = {{"foo -> bar", outside}}, .inner_file = "foo -> bar/x"}, UPDATE_ERR_NOT_DECRYPTED},
        {"the compressed archive's downward link, a member through it",
         Package{.outer_links = {{"foo -> bar", "morbynup_client"}}, .inner_file = "foo -> bar/x"},
         UPDATE_ERR_NOT_DECRYPTED},
        {"a downward link and a file named with an arrow",
         Package{.links = {{"alias", "newfile"}}, .inner_file = "notes -> /etc/x"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(outside);
        fs::create_directories(outside);
        g_root->write_file("/newfile", "old firmware file\n");
        fs::remove_all(g_root->host("/opt/app"));
        make_package(c.package);
        EXPECT_EQ(update(), c.code);
        EXPECT_TRUE(fs::is_empty(outside));
        if (c.code != 0) expect_untouched();
        InitUpdateErrCode();
        m_sysInfo = g_root->read_file("/sys.inf");
    }
}

struct MemberCase {
    const char* what;
    std::vector<UpdateMember> members;
    bool taken;  // all of them
};

TEST(UpdateMembers, TypesNamesLinksAndBounds)
{
    using K = UpdateMember::Kind;
    const UpdateMember file{K::file, "upend", "", 5};
    const MemberCase cases[] = {
        {"a link leaving its folder through \"..\"", {file, {K::symlink, "d/l", "../upend", 0}}, false},
        {"files, folders, a downward link, a hard link",
         {{K::folder, "./", "", 0}, {K::folder, "d/", "", 0}, file, {K::symlink, "d/l", "sub/f", 0},
          {K::hardlink, "d/h", "./upend", 0}, {K::file, "a -> /etc", "", 1}},
         true},
        {"a device or pipe", {{K::other, "p", "", 0}}, false},
        {"an absolute name", {{K::file, "/etc/x", "", 1}}, false},
        {"a climbing name", {{K::file, "d/../../x", "", 1}}, false},
        {"an empty name", {{K::file, "", "", 1}}, false},
        {"the folder itself as a file", {{K::file, "./", "", 1}}, false},
        {"an absolute link", {{K::symlink, "l", "/etc", 0}}, false},
        {"a climbing link", {{K::symlink, "l", "sub/../..", 0}}, false},
        {"an empty link", {{K::symlink, "l", "", 0}}, false},
        {"a member through an earlier link", {{K::symlink, "l", "sub", 0}, {K::file, "l/x", "", 1}}, false},
        {"a member over an earlier link", {{K::symlink, "l", "sub", 0}, {K::folder, "l/", "", 0}}, false},
        {"a hard link to no earlier file", {{K::hardlink, "h", "etc/passwd", 0}}, false},
        {"a hard link out", {{K::hardlink, "h", "../x", 0}}, false},
        {"past the size bound", {file, file, {K::file, "b", "", 91}}, false},
        {"a size that wraps", {file, {K::file, "b", "", ~std::uint64_t{0}}}, false},
    };
    for (const MemberCase& c : cases) {
        UpdateMemberCheck check(100, 10);
        bool all = true;
        std::string path;
        for (const UpdateMember& m : c.members) all = all && check.take(m, path);
        EXPECT_EQ(all, c.taken) << c.what;
    }
    UpdateMemberCheck check(100, 2);
    std::string path;
    EXPECT_TRUE(check.take(file, path));
    EXPECT_EQ(path, "upend");
    EXPECT_TRUE(check.take(file, path));
    EXPECT_FALSE(check.take(file, path)) << "past the member count";
    EXPECT_EQ(check.total(), 10u);
}

TEST_F(Update, TwoPackagesBeforeAnythingIsCopied)
{
    make_package({});
    make_package({.name = "kvx7qm_v3.up"});
    g_root->write_file("/tmp/keep", "x");
    EXPECT_EQ(update(), UPDATE_ERR_TWO_PACKAGES);
    EXPECT_TRUE(g_root->exists("/tmp/keep"));
    expect_untouched();
}

TEST_F(Update, NoUsbDisk)
{
    make_package({});
    fs::remove(g_root->host("/proc/partitions"));
    EXPECT_EQ(update(), UPDATE_ERR_NO_USB_DISK);
    expect_untouched();
}

TEST(UpdateVersionLine, Split)
{
    const UpdateVersion v = CreateUpdateComStr("[soft version]2.06.3(130131.0)");
    EXPECT_EQ(v.version, 2063);
    EXPECT_EQ(v.build, 130131);
    EXPECT_EQ(v.prefix, "");
    const UpdateVersion b = CreateUpdateComStr("[soft version]2.06.3(B130131.0)\n");
    EXPECT_EQ(b.prefix, "B");
    EXPECT_EQ(b.build, 130131);
    const UpdateVersion cut = CreateUpdateComStr("[soft version]2.");
    EXPECT_EQ(cut.version, 2);
    EXPECT_EQ(cut.build, 0);
    EXPECT_EQ(CreateUpdateComStr("short").version, 0);
}

}  // namespace
