// What the simulated devices were asked to do, for tests: every stand-in
// appends one entry per request it serves (opens, requests, writes, transfers).
// The log keeps the newest entries only (bounded in count and bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace board {

struct SimLogEntry {
    std::string device;              // firmware path, e.g. "/dev/dso-lcd"
    std::string op;                  // "open", "close", "ioctl", "write", "read", ...
    unsigned long request = 0;       // ioctl request number
    std::int64_t value = 0;          // ioctl argument, the integer written, an address
    std::vector<std::uint8_t> bytes; // data written or transferred
};

void sim_log_add(SimLogEntry entry);
// Entries of one device (all devices when empty), oldest first.
std::vector<SimLogEntry> sim_log(std::string_view device = {});
// Only the entries of one device with operation `op`.
std::vector<SimLogEntry> sim_log(std::string_view device, std::string_view op);
void sim_log_clear();

}  // namespace board
