// The firmware binary as a child process with its output and errors kept in a
// file, where the sanitizers write their reports; and the board root it runs
// on, holding the shipped settings-transfer layout. A test reaches it through
// the panel stand-in's control socket and the PC link. Header only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_root.h"
#include "board/sim_control.h"
#include "host/pc_client.h"
#include "support/firmware_process.h"
#include "support/panel_actions.h"
#include "support/settings_layout.h"
#include "support/test_support.h"

namespace testsupport {

inline std::string read_all(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sanitizer reports and runtime errors of a log, empty when there are
// none: their summary lines, then the first report's opening lines.
inline std::string sanitizer_report(const std::string& log)
{
    const std::size_t first = std::min(log.find("WARNING: "), log.find("runtime error"));
    if (first == std::string::npos && log.find("Sanitizer") == std::string::npos) return {};
    std::string out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("SUMMARY: ", 0) == 0 || line.find("runtime error") != std::string::npos) out += line + "\n";
    std::istringstream report(log.substr(first == std::string::npos ? 0 : first));
    int n = 0;
    for (std::string line; n < 40 && std::getline(report, line); ++n) out += line + "\n";
    return out;
}

class LoggedFirmware {
public:
    // Writes the shipped layout into the root and makes it the board root of this process too.
    explicit LoggedFirmware(TempRoot& root)
        : m_log(root.dir() + "/firmware.stderr"), m_layout(prepared_root(root)),
          m_process(root.dir(), {}, "dso_firmware", {}, m_log)
    {
    }

    bool started() const { return !m_layout.empty() && m_process.started(); }
    bool alive() { return m_process.started() && m_process.running(); }
    // What the firmware wrote on its standard output and error.
    std::string log() const { return read_all(m_log); }
    // Where every thread of the running firmware is, from gdb attached for a
    // moment: shows what a hung instrument waits for. Empty without gdb.
    std::string stacks() const { return process_stacks(m_process.pid(), m_log + ".stacks"); }

private:
    static std::string prepared_root(TempRoot& root)
    {
        board::set_root(root.dir());
        return settings_layout_up(root);
    }

    std::string m_log;
    std::string m_layout;
    FirmwareProcess m_process;
};

// The panel's control socket and the PC link of the firmware on `root`
// connected and the link answering, each waited for up to `limit`. Call
// through ASSERT_NO_FATAL_FAILURE.
inline void connect_panel_and_pc(const TempRoot& root, board::SimControlClient& panel, host::PcClient& pc,
                                 std::chrono::milliseconds limit)
{
    ASSERT_TRUE(eventually([&] { return panel.connected() || panel.connect(board::sim_control_socket_path()).empty(); },
                           limit))
        << "the simulated board's control socket never came up";
    ASSERT_TRUE(eventually([&] { return pc.peer().connected() || pc.connect(root.dir()); }, limit))
        << "the PC link never connected";
    ASSERT_TRUE(eventually([&] { return pc.ping(); }, limit)) << "the PC link never answered";
}

// A logged firmware on a fresh root and the two sides a test drives it from,
// the panel's control socket and the PC link; `prepare` puts files into the
// root before the firmware starts. A test binds the parts to names:
// auto& [root, firmware, panel, pc] = linked;
struct LinkedFirmware {
    explicit LinkedFirmware(const std::function<void(TempRoot&)>& prepare = {})
        : firmware(prepared(root, prepare))
    {
    }
    // The firmware started and both sides connected within `limit`. Call
    // through ASSERT_NO_FATAL_FAILURE.
    void connect(std::chrono::milliseconds limit)
    {
        ASSERT_TRUE(firmware.started());
        connect_panel_and_pc(root, panel, pc, limit);
    }

    TempRoot root;
    LoggedFirmware firmware;
    board::SimControlClient panel;
    host::PcClient pc;

private:
    static TempRoot& prepared(TempRoot& r, const std::function<void(TempRoot&)>& prepare)
    {
        if (prepare) prepare(r);
        return r;
    }
};

}  // namespace testsupport
