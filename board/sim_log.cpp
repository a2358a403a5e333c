#include "board/sim_log.h"

#include <deque>
#include <mutex>

namespace board {
namespace {

// Bounded in entries and in bytes, so a long run of the firmware (a PC
// polling for hours) does not grow it without end: the oldest go first.
constexpr std::size_t kMaxEntries = 1u << 15;
constexpr std::size_t kMaxBytes = std::size_t{16} << 20;

std::mutex m_lock;
std::deque<SimLogEntry> m_entries;
std::size_t m_bytes = 0;

}  // namespace

void sim_log_add(SimLogEntry entry)
{
    std::lock_guard lock(m_lock);
    m_bytes += entry.bytes.size();
    m_entries.push_back(std::move(entry));
    while (m_entries.size() > kMaxEntries || (m_bytes > kMaxBytes && m_entries.size() > 1)) {
        m_bytes -= m_entries.front().bytes.size();
        m_entries.pop_front();
    }
}

std::vector<SimLogEntry> sim_log(std::string_view device)
{
    std::lock_guard lock(m_lock);
    std::vector<SimLogEntry> out;
    for (const auto& e : m_entries)
        if (device.empty() || e.device == device) out.push_back(e);
    return out;
}

std::vector<SimLogEntry> sim_log(std::string_view device, std::string_view op)
{
    std::lock_guard lock(m_lock);
    std::vector<SimLogEntry> out;
    for (const auto& e : m_entries)
        if ((device.empty() || e.device == device) && e.op == op) out.push_back(e);
    return out;
}

void sim_log_clear()
{
    std::lock_guard lock(m_lock);
    m_entries.clear();
    m_bytes = 0;
}

}  // namespace board
