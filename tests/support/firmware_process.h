// Programs of the build run as child processes of a test, against a board root.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/firmware_watch.h"

namespace testsupport {

// The tests live in <build>/tests, the programs in <build>.
std::filesystem::path build_dir();
std::string build_program(const char* name);
// The source tree this build was configured from (empty when unknown).
std::string source_dir();

// This process's environment with every DSO_ variable dropped and
// DSO_ROOT=<root> in their place, so a child sees only the root it is given.
std::vector<std::string> firmware_environment(const std::string& root);

// Where every thread of process `pid` is, from gdb attached for a moment
// (written to `scratch`, then read back): shows what a hung instrument waits
// for. Empty without gdb.
std::string process_stacks(pid_t pid, const std::string& scratch);

// Polls `done` every 20 ms for at most `limit`; true once it held.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A program of the build (the firmware unless told otherwise) started with
// firmware_environment(root) plus `extraEnv`; killed by its pid if still
// running at the end. With `output`, its standard output and error go to
// that file.
class FirmwareProcess {
public:
    explicit FirmwareProcess(const std::string& root, std::vector<std::string> extraEnv = {},
                             const char* name = "dso_firmware", std::vector<std::string> args = {},
                             const std::string& output = {});
    ~FirmwareProcess();
    FirmwareProcess(const FirmwareProcess&) = delete;
    FirmwareProcess& operator=(const FirmwareProcess&) = delete;

    bool started() const { return m_ok; }
    pid_t pid() const { return m_exit.pid(); }
    void signal(int sig) const;
    const std::string& program() const { return m_program; }
    // True while the process runs.
    bool running() { return m_exit.running(); }
    // Exit status once it ended within the limit, -1 otherwise.
    int wait_exit(std::chrono::seconds limit) { return m_exit.wait(limit, std::chrono::milliseconds(20)); }

private:
    host::ChildExit m_exit;
    bool m_ok = false;
    std::string m_program;
};

}  // namespace testsupport
