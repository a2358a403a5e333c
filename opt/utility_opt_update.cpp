/*
 * Installs a firmware package from a USB disk. Run_SoftUpdate is the worker: unpack finds the one
 * package, decrypts it and opens its archives in the work folder, then UpdateSysFiles compares
 * brand, family and version and runs the package's commands under a journal that can put files
 * back. Both stages return 1 to go on, 0 when the worker was asked to stop, or an error code that
 * is also stored. Progress, error code and result are atomics that other threads can poll, while
 * the two paths sit behind m_pathLock.
 */
#include "opt/utility_opt_update.h"

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "board/board_root.h"
#include "opt/device_event.h"
#include "opt/file_opt.h"
#include "opt/kvx_type.h"
#include "opt/process.h"
#include "opt/pthread_event.h"
#include "opt/sys_info.h"
#include "opt/update_archive.h"
#include "opt/utility_opt.h"


namespace {

// Guards the two strings below. work_dir and package_pattern hand out copies, so the lock is not
// held while a program runs.
std::mutex m_pathLock;
std::string m_ucUpdateFile = std::string("/mnt/udisk/") + UPDATE_PACKAGE_NAME;
// Must end in a slash, because names are appended to it directly, as in "/tmp/" + "upend".
std::string m_ucDsoFilePath = "/tmp/";
// unpack adds 8 in all (1 + 2 + 2 + 1 + 1 + 1) and UpdateSysFiles adds 2, so a full install ends
// at 10. Adding a step changes that total.
std::atomic<int> m_UpdateProgress{0};
std::atomic<int> iUpdateErrCode{0};
std::atomic<int> iUpdateOk{0};

constexpr const char* kGpgHome = "/usr/gpg149arm/home";
constexpr const char* kUpdateListing = "/tmp/upfiles";
constexpr int kGpgSeconds = 120;
constexpr std::size_t kGpgStatusBytes = 64 * 1024;
constexpr int kGzipSeconds = 300;
constexpr std::size_t kLineBytes = 100;
constexpr std::size_t kCmdLineBytes = 300;
constexpr int kCmdLines = 100;

std::string work_dir()
{
    std::lock_guard lock(m_pathLock);
    return m_ucDsoFilePath;
}
std::string package_pattern()
{
    std::lock_guard lock(m_pathLock);
    return m_ucUpdateFile;
}

// Stores the code for whoever polls it and returns it as well, so a caller can leave with "return
// fail(code)". A later failure replaces an earlier code.
int fail(int code)
{
    iUpdateErrCode = code;
    return code;
}

// A wait of the worker; false when the worker was asked to stop meanwhile.
bool wait_s(unsigned seconds)
{
    USleep(seconds * 1000000u);
    return Pth_StopRequested() == 0;
}

// A path that cannot be examined counts as not special, so clear_work_dir goes on to remove it.
bool is_special_file(const std::string& fw)
{
    struct stat st{};
    if (!board::stat_path(fw, st, false)) return false;
    return S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode);
}

// Empties the work folder. On the newer kernel it is "/tmp/", where the guard
// link's socket (and other programs' sockets and pipes) live: those stay.
void clear_work_dir(const std::string& dir)
{
    for (const std::string& entry : Process_Glob(dir + "*")) {
        if (is_special_file(entry)) continue;
        Process_Run({"rm", "-rf", entry});
    }
}

// Decrypts `in` into `out` with the passphrase setting (fed on gpg's standard
// input, on either kernel). Only a package that gpg decrypted with it counts:
// gpg also passes data through that was never encrypted, with success, so its
// status lines decide, not its output or exit status. False (and no output
// left) otherwise.
bool decrypt(const std::string& in, const std::string& out)
{
    Process_Run({"mkdir", "-p", kGpgHome});
    // gpg warns about a home folder that other users can read, hence the owner-only mode.
    Process_Run({"chmod", "700", kGpgHome});
    const std::string status = out + ".status";
    // The verdict is read from this file, so one left by an earlier run must not be there if gpg
    // fails to start.
    Process_Run({"rm", "-f", status});
    // What it decrypts comes out on its standard output, within the package
    // bound: gpg's own packets may be compressed far beyond the package.
    const ProcessOutput how{.path = out,
                            .time_limit_s = kGpgSeconds,
                            .input = Utility_GetUpdatePassphrase(),
                            .limit_bytes = UPDATE_PACKAGE_LIMIT};
    // "--passphrase-fd 0" makes gpg read the passphrase from standard input, and the loopback
    // pinentry mode lets it do so without a prompt. "--output -" sends the plain data to standard
    // output, where ProcessOutput can apply the byte limit.
    const int rc = Process_Run({UPDATE_GPG, "--batch", "--yes", "--no-autostart", "--pinentry-mode", "loopback",
                                "--passphrase-fd", "0", "--homedir", kGpgHome, "--status-file", status, "--output",
                                "-", "-d", in},
                               how);
    const auto lines = board::read_file(status, kGpgStatusBytes);
    Process_Run({"rm", "-f", status});
    // All three must hold: exit status 0, a readable status file and a status text that passes the
    // check. Otherwise the partial output is deleted.
    if (rc == 0 && lines && Update_CheckGpgStatus(*lines) == 1) return true;
    Process_Run({"rm", "-f", out});
    return false;
}

void trim_end(std::string& s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
}

// Returns at most bytes - 1 characters with the line end kept; a longer line arrives in pieces
// over several calls. An empty result therefore means end of file or a read error, as a blank line
// still returns its "\n".
std::string read_line(std::FILE* f, std::size_t bytes)
{
    std::vector<char> buf(bytes + 1, '\0');
    if (std::fgets(buf.data(), static_cast<int>(bytes), f) == nullptr) return {};
    return buf.data();
}

// Tells which paths the journal leaves alone: the root itself, the work folder, which also holds
// the journal's own copies, and the volatile folders.
bool excluded(const std::string& fw, const std::string& work)
{
    static constexpr const char* kVolatile[] = {"/tmp/", "/dev/", "/proc/", "/sim/", "/mnt/"};
    if (fw == "/" || fw.rfind(work, 0) == 0) return true;
    // The second test catches the folder named without its slash: "/tmp" and "/tmp/x" are
    // excluded, "/tmpfile" is not.
    for (const char* v : kVolatile)
        if (fw.rfind(v, 0) == 0 || fw + "/" == v) return true;
    return false;
}

// What the package's command lines change, put back when one of them fails:
// before each line every path it names is copied aside (or noted as absent),
// so a failed install leaves the instrument's files as they were.
class InstallJournal {
public:
    // m_store is built from m_work, so m_work has to stay declared first: members are initialised
    // in declaration order. Any store left by an earlier run is emptied here.
    explicit InstallJournal(std::string work) : m_work(std::move(work)), m_store(m_work + "rollback/")
    {
        Process_Run({"rm", "-rf", m_store});
        Process_Run({"mkdir", "-p", m_store});
    }

    // Must be called before the line runs, as it saves the present state. Only words with a slash
    // count as paths, and a relative one is taken from the root: "usr/bin/x" becomes "/usr/bin/x".
    void before(std::string_view line)
    {
        std::vector<std::string> paths;
        for (const std::string& word : words(line)) {
            if (word.find('/') == std::string::npos) continue;
            // word[0] exists here, since an empty word has no slash and was skipped above.
            std::string fw = word[0] == '/' ? word : "/" + word;
            if (word.find_first_of("*?[") != std::string::npos) {
                for (auto& match : Process_Glob(fw)) paths.push_back(match);
            } else {
                paths.push_back(fw);
            }
        }
        for (const std::string& p : paths) {
            // The root as a destination: what lands in it, not all of it.
            if (board::firmware_path(board::path(p)) == "/") {
                // For "cp /tmp/app /" this keeps "/app", the place where the copy will land,
                // instead of the whole root.
                for (const std::string& other : paths)
                    if (other != p) keep("/" + base(other));
            } else {
                keep(p);
            }
        }
    }

    void roll_back()
    {
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
            // The path goes first, because mv onto an existing folder would place the copy inside
            // it.
            Process_Run({"rm", "-rf", it->path});
            if (!it->copy.empty()) Process_Run({"mv", it->copy, it->path});
        }
        m_kept.clear();
    }

    ~InstallJournal() { Process_Run({"rm", "-rf", m_store}); }

private:
    struct Kept {
        std::string path;
        std::string copy;  // empty: the path was not there
    };

    // Splits a line much as a shell would, with blanks, pipes, semicolons, ampersands and
    // redirections as separators. For example cp 'a b' /usr/bin;sync gives "cp", "a b", "/usr/bin"
    // and "sync".
    static std::vector<std::string> words(std::string_view line)
    {
        std::vector<std::string> out;
        std::string cur;
        char quote = 0;
        // Marks that a quote or an escape was seen, so that a quoted empty word is still counted
        // as a word.
        bool any = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
                else cur += c;
            } else if (c == '\'' || c == '"') {
                quote = c;
                any = true;
            } else if (c == '\\' && i + 1 < line.size()) {
                cur += line[++i];
                any = true;
            } else if (c == ' ' || c == '\t' || c == '|' || c == ';' || c == '&' || c == '>' || c == '<') {
                if (any || !cur.empty()) out.push_back(cur);
                cur.clear();
                any = false;
            } else {
                cur += c;
            }
        }
        if (any || !cur.empty()) out.push_back(cur);
        return out;
    }
    static std::string base(const std::string& p)
    {
        std::string s = p;
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        auto slash = s.rfind('/');
        return slash == std::string::npos ? s : s.substr(slash + 1);
    }

    void keep(const std::string& fw)
    {
        const std::string normal = board::firmware_path(board::path(fw));
        if (excluded(normal, m_work)) return;
        // The first copy of a path stands. Saving it again before a later line would replace the
        // original state with one the package has already changed.
        for (const Kept& k : m_kept)
            if (k.path == normal) return;
        Kept k{normal, {}};
        if (board::exists(normal)) {
            // The number of entries so far serves as the file name. It is unique because entries
            // are only added until roll_back clears them all.
            k.copy = m_store + std::to_string(m_kept.size());
            if (Process_Run({"cp", "-a", normal, k.copy}) != 0) k.copy.clear();
        }
        m_kept.push_back(k);
    }

    std::string m_work;
    std::string m_store;
    std::vector<Kept> m_kept;
};

// Runs the package's command lines; false (after putting back what they
// changed) when one could not run or failed. They come from the package, so
// they get the board's file utilities and its own programs only, acting under
// the root: a shell or any other program is "not found" and fails the line.
bool Cp_UpdateFiles(const std::vector<std::string>& commands, const std::string& work)
{
    // Lives for the whole function; its destructor removes the saved copies on success as well as
    // after a rollback.
    InstallJournal journal(work);
    for (const std::string& command : commands) {
        journal.before(command);
        const int status = Process_RunLine(command, ProcessScope::utilities);
        if (status != 0) {
            std::fprintf(stderr, "update: \"%s\" failed (%d); the installed files are put back\n", command.c_str(),
                         status);
            journal.roll_back();
            return false;
        }
    }
    // From here on the install counts as done: the results of these removals are ignored and do
    // not lead to a rollback.
    if (CheckLinuxKernelIs26304() == 0) Process_Run({"rm", "-rf", "/usr/up/"});
    // The two names with a wildcard go through Process_RunLine as command lines; the fixed paths
    // below are passed as plain arguments.
    Process_RunLine("rm /param/sav/run7qm_100302* -rf", ProcessScope::utilities);
    Process_RunLine("rm /param/sav/set7qm_100302* -rf", ProcessScope::utilities);
    Process_Run({"rm", "-rf", "/param/sav/refa"});
    Process_Run({"rm", "-rf", "/param/sav/refb"});
    return true;
}

}  // namespace

// Returns 1 only for exactly one decryption that began, was confirmed and ended, with exactly one
// plaintext reported between its begin and end lines, and no error word anywhere. Lines without
// the "[GNUPG:] " lead are skipped.
int Update_CheckGpgStatus(std::string_view status)
{
    int begin = 0, okay = 0, end = 0, plain = 0, plainInside = 0;
    bool bad = false;
    for (std::size_t at = 0; at < status.size();) {
        auto eol = status.find('\n', at);
        if (eol == std::string_view::npos) eol = status.size();
        std::string_view line = status.substr(at, eol - at);
        at = eol + 1;
        constexpr std::string_view kLead = "[GNUPG:] ";
        if (line.substr(0, kLead.size()) != kLead) continue;
        line.remove_prefix(kLead.size());
        // Whole words are compared, so "PLAINTEXT_LENGTH" does not count as "PLAINTEXT". Without a
        // blank, find gives npos and the whole line is the word.
        const std::string_view word = line.substr(0, line.find(' '));
        if (word == "BEGIN_DECRYPTION") {
            ++begin;
        } else if (word == "DECRYPTION_OKAY") {
            ++okay;
        } else if (word == "END_DECRYPTION") {
            ++end;
        } else if (word == "PLAINTEXT") {
            ++plain;
            // Data that gpg passes through unencrypted is reported outside a decryption, so it
            // raises plain but not plainInside and the final test fails.
            if (begin == 1 && end == 0) ++plainInside;
        } else if (word == "DECRYPTION_FAILED" || word == "BADMDC" || word == "ERROR" || word == "FAILURE" ||
                   word == "NODATA" || word == "UNEXPECTED") {
            bad = true;
        }
    }
    return !bad && begin == 1 && okay == 1 && end == 1 && plain == 1 && plainInside == 1 ? 1 : 0;
}

// Reads in file order: the family after its tag, then the version line, then the commands. The
// later reads go on from where the tag search leaves the file, so the steps cannot be swapped.
UpdateScript UpdateScript_Read(std::FILE* update)
{
    UpdateScript script;
    if (update == nullptr) return script;
    char family[64] = {};
    if (GetFileTargetContext(update, "[KVX type]", family) != 1) return script;
    script.hasFamily = true;
    script.family = family;
    trim_end(script.family);
    script.versionLine = read_line(update, kLineBytes);
    // The limit of 100 counts every line read, including those without a command. "[end]" or the
    // end of the file stops the loop sooner.
    for (int n = 0; n < kCmdLines; ++n) {
        const std::string line = read_line(update, kCmdLineBytes);
        if (line.empty()) break;
        if (line.find("[end]") != std::string::npos) break;
        const auto at = line.find("[cmd]");
        if (at == std::string::npos) continue;
        // 5 is the length of "[cmd]"; whatever stands before the tag on the line is dropped.
        std::string command = line.substr(at + 5);
        trim_end(command);
        if (!command.empty()) script.commands.push_back(command);
    }
    return script;
}

std::string Utility_GetUpdatePassphrase()
{
    char value[64] = {};
    if (std::FILE* f = board::fopen(UPDATE_SETTINGS_FILE, "rb")) {
        const int found = GetFileTargetContext(f, UPDATE_PASSPHRASE_TAG, value);
        std::fclose(f);
        std::string text = found == 1 ? value : "";
        trim_end(text);
        // A setting counts only when it has exactly the expected length after trimming. A missing
        // file, a missing tag or another length falls back to the default.
        if (text.size() == UPDATE_PASSPHRASE_LEN) return text;
    }
    return UPDATE_PASSPHRASE_DEFAULT;
}

// Only stores the paths and starts nothing; null keeps the present value. The work folder must not
// change during an update, because UpdateSysFiles asks for it again after unpack has filled it.
void Update_SoftwaveBySecret(const char* pattern, const char* workDir)
{
    std::lock_guard lock(m_pathLock);
    if (pattern != nullptr) m_ucUpdateFile = pattern;
    if (workDir != nullptr) m_ucDsoFilePath = workDir;
}

void InitUpdateProgress() { m_UpdateProgress = 0; }
void InitUpdateErrCode() { iUpdateErrCode = 0; }
void IncUpdateProgress(int n) { m_UpdateProgress += n; }
int Utility_GetSoftUpdateProgress() { return m_UpdateProgress; }
int Utility_GetSoftUpdateErrCode() { return iUpdateErrCode; }
int UpdateOk() { return iUpdateOk; }

// Writes found only when it returns 0, which takes a USB disk and exactly one match.
int Search_UdiskUpdateXXXFiles(const char* pattern, std::string& found)
{
    const bool newer = CheckLinuxKernelIs26304() != 0;
    Process_Run({"ls", newer ? "/mnt/udisk/" : "/mnt/"}, {.path = kUpdateListing});
    Process_Run({"sync"});
    if (Search_Udisk() == 0) return UPDATE_ERR_NO_USB_DISK;
    // Backup copies editors leave ("...up~").
    for (const std::string& copy : Process_Glob(std::string(pattern) + "~")) Process_Run({"rm", "-rf", copy});
    const std::vector<std::string> matches = Process_Glob(pattern);
    std::string listing;
    for (const auto& m : matches) listing += m + "\n";
    // Replaces the folder listing written by ls above with just the matching packages.
    if (std::FILE* f = board::fopen(kUpdateListing, "wb")) {
        std::fwrite(listing.data(), 1, listing.size(), f);
        std::fclose(f);
    }
    if (matches.empty()) return UPDATE_ERR_NO_PACKAGE;
    if (matches.size() > 1) return UPDATE_ERR_TWO_PACKAGES;
    // The name is handed to the copy as one argument: parentheses and blanks
    // in it need no quoting.
    found = matches.front();
    return 0;
}

namespace {

// Works through one package in the order search, size check, copy, decryption, decompression,
// unpacking and marker check. Up to the copy a failure leaves through fail alone, as the work
// folder holds nothing of the package yet; later refusals also empty the folder.
int unpack(bool newer)
{
    const std::string w = work_dir();
    const std::string b = UPDATE_PACKAGE_BASE;
    if (!wait_s(newer ? 1 : 2)) return 0;
    // Clears what an earlier run left, so that pollers do not take an old result for this one.
    iUpdateOk = 0;
    InitUpdateProgress();
    InitUpdateErrCode();

    std::string found;
    const int search = Search_UdiskUpdateXXXFiles(package_pattern().c_str(), found);
    IncUpdateProgress(1);
    if (search != 0) return fail(search);

    // A package bigger than any firmware is refused before it is copied.
    struct stat st{};
    if (!board::stat_path(found, st) || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > UPDATE_PACKAGE_LIMIT)
        return fail(UPDATE_ERR_NOT_DECRYPTED);

    const auto empty_work = [&] {
        if (newer) {
            clear_work_dir(w);
        } else {
            Process_Run({"rm", "-rf", w});
            Process_Run({"mkdir", w});
        }
    };
    // A refused package leaves nothing of it in the work folder.
    const auto refuse = [&](int code) {
        empty_work();
        return fail(code);
    };
    empty_work();
    Process_Run({"cp", found, w + b});
    IncUpdateProgress(2);

    // The first decryption is a trial whose output is deleted again; the second one produces the
    // archive that is used.
    const std::string test = w + b + ".tmp";
    const bool tested = decrypt(w + b, test);
    if (!wait_s(3)) return 0;
    IncUpdateProgress(2);
    if (!tested || !board::exists(test)) return refuse(UPDATE_ERR_NOT_DECRYPTED);
    Process_Run({"rm", test, "-rf"});
    if (!decrypt(w + b, w + b + ".tar.gz")) return refuse(UPDATE_ERR_NOT_DECRYPTED);
    Process_Run({"rm", "-rf", w + b});  // each copy goes once the next step has it
    IncUpdateProgress(1);
    // The compressed archive is opened with a bound on what it gives, and each
    // plain archive is listed before it is unpacked: what its members hold
    // together stays within the bound too.
    const std::string stream = w + b + ".stream";
    const int gunzip = Process_Run({"gzip", "-dc", w + b + ".tar.gz"},
                                   {.path = stream, .time_limit_s = kGzipSeconds, .limit_bytes = UPDATE_UNPACK_LIMIT});
    // Output beyond the limit is reported like a package that did not decrypt, any other gzip
    // failure as a missing marker.
    if (gunzip == board::kCommandOutputLimitStatus) return refuse(UPDATE_ERR_NOT_DECRYPTED);
    if (gunzip != 0) return refuse(UPDATE_ERR_NO_MARKER);
    Process_Run({"rm", "-rf", w + b + ".tar.gz"});
    if (const int unpacked = Update_UnpackArchive(stream, w, UPDATE_UNPACK_LIMIT); unpacked != 0)
        return refuse(unpacked);
    Process_Run({"rm", "-rf", stream});
    if (!wait_s(1)) return 0;
    IncUpdateProgress(1);
    // The inner archive may have any name, so it is moved to a fixed one. Without an inner archive
    // that name does not exist, the second unpacking is skipped and the "upend" check below
    // decides.
    Process_RunLine("mv " + w + "*.tar " + w + b + ".tar", ProcessScope::utilities);
    if (board::stat_path(w + b + ".tar", st, false)) {
        // A link from the first archive would have tar read a file off the board.
        if (!S_ISREG(st.st_mode)) return refuse(UPDATE_ERR_NOT_DECRYPTED);
        if (const int unpacked = Update_UnpackArchive(w + b + ".tar", w, UPDATE_UNPACK_LIMIT); unpacked != 0)
            return refuse(unpacked);
    }
    Process_Run({"rm", "-rf", w + b + ".tar"});
    Process_Run({"rm", "-rf", w + b});
    IncUpdateProgress(1);
    if (!wait_s(1)) return 0;
    // The marker has to come out of the archives themselves, as the work folder was emptied before
    // the copy.
    if (!board::exists(w + "upend")) return fail(UPDATE_ERR_NO_MARKER);
    return 1;
}

}  // namespace

int Tar_UpdatePacket_26304() { return unpack(true); }
int Tar_UpdatePacket() { return unpack(false); }

// Skips the first 14 characters, then reads a number and a bracket. "1.02.3(AB123)" gives version
// 1023, prefix "AB" and build 123. A line of 14 characters or fewer returns the default value.
UpdateVersion CreateUpdateComStr(const char* line)
{
    UpdateVersion v;
    if (line == nullptr) return v;
    const std::string text = line;
    if (text.size() <= 14) return v;
    const std::string rest = text.substr(14);
    const auto open = rest.find('(');
    const std::string number = rest.substr(0, open);
    std::string digits;
    // Picks the digits around the dots of "1.02.3" by position. Places beyond the end are left
    // out, so "1.02" gives 102, which compares as lower than 1023.
    for (std::size_t i : {0u, 2u, 3u, 5u})
        if (i < number.size()) digits += number[i];
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        v.version = v.version * 10 + (c - '0');
    }
    if (open == std::string::npos) return v;
    std::size_t i = open + 1;
    while (i < rest.size() && rest[i] != ')' && !std::isdigit(static_cast<unsigned char>(rest[i])))
        v.prefix += rest[i++];
    for (; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i) {
        // Once the build number exceeds 100000000000 the remaining digits are ignored, which keeps
        // it from growing without end.
        if (v.build > 100000000000L) break;
        v.build = v.build * 10 + (rest[i] - '0');
    }
    return v;
}

// Makes every check before the first command runs, so a refused package has changed no installed
// file. A "special" file in the package skips the brand and type checks and allows a lower version
// number, but the family, prefix and build checks still apply.
int UpdateSysFiles()
{
    const std::string client = work_dir() + "morbynup_client/";
    const bool special = board::exists(client + "special");
    if (board::exists("/ubdb.swi") && !special) {
        char mine[32] = {}, theirs[32] = {};
        GetBrand(mine, sizeof mine, "/logotype.dis");
        GetBrand(theirs, sizeof theirs, (client + "logotype.dis").c_str());
        const bool same = std::strcmp(mine, theirs) == 0;
        // Different brands are refused only when one of the two is this name; the type is compared
        // only when the brands are equal.
        if (!same && (std::strcmp(mine, "OLUV") == 0 || std::strcmp(theirs, "OLUV") == 0))
            return fail(UPDATE_ERR_NOT_DECRYPTED);
        if (same) {
            char myType[32] = {}, theirType[32] = {};
            GetType(myType, sizeof myType, "/logotype.dis");
            GetType(theirType, sizeof theirType, (client + "logotype.dis").c_str());
            if (std::strcmp(myType, theirType) != 0) return fail(UPDATE_ERR_NOT_DECRYPTED);
        }
    }
    UniqueFile sys(board::fopen(SYS_INFO_PATH, "rb"));
    UniqueFile update(board::fopen(client + "update", "rb"));
    if (!sys || !update) return fail(UPDATE_ERR_NO_UPDATE_FILE);

    const UpdateScript script = UpdateScript_Read(update.get());
    if (!script.hasFamily || (script.family != "kvx6035r" && script.family != "kvx0000r"))
        return fail(UPDATE_ERR_WRONG_FAMILY);

    // The version stands on the second line of the system information, so the first is read and
    // dropped.
    read_line(sys.get(), kLineBytes);
    const std::string myLine = read_line(sys.get(), kLineBytes);
    const UpdateVersion theirs = CreateUpdateComStr(script.versionLine.c_str());
    const UpdateVersion mine = CreateUpdateComStr(myLine.c_str());
    IncUpdateProgress(1);
    if (theirs.prefix != mine.prefix) return fail(UPDATE_ERR_WRONG_PREFIX);
    if (theirs.version < mine.version && !special) return fail(UPDATE_ERR_OLDER_VERSION);
    // Checked apart from the version: going from version 1023 build 120 to version 1030 build 110
    // is refused. Equal numbers pass, so the same release can be installed again.
    if (theirs.build < mine.build) return fail(UPDATE_ERR_OLDER_VERSION);

    if (!Cp_UpdateFiles(script.commands, work_dir())) return fail(UPDATE_ERR_NO_UPDATE_FILE);
    // Closes both files before CreateSysInfo runs, so the old system information is no longer held
    // open.
    sys.reset();
    update.reset();
    AddStartTime(0, 1);
    CreateSysInfo();
    IncUpdateProgress(1);
    if (!wait_s(2)) return 0;
    return 1;
}

// Thread entry; the outcome is left in the atomics, not in the return value. iUpdateOk becomes 1
// only when both stages return 1 and no stop was requested between them.
void* Run_SoftUpdate(void*)
{
    const int unpacked = CheckLinuxKernelIs26304() != 0 ? Tar_UpdatePacket_26304() : Tar_UpdatePacket();
    if (unpacked == 1 && Pth_StopRequested() == 0 && UpdateSysFiles() == 1) iUpdateOk = 1;
    return nullptr;
}
