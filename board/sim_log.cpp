#include "board/sim_log.h"

#include <mutex>

namespace board {
namespace {

// Bounded, so a long run of the firmware does not grow it without end.
constexpr std::size_t kMaxEntries = 1u << 16;

std::mutex m_lock;
std::vector<SimLogEntry> m_entries;

}  // namespace

void sim_log_add(SimLogEntry entry)
{
    std::lock_guard lock(m_lock);
    if (m_entries.size() >= kMaxEntries) m_entries.erase(m_entries.begin(), m_entries.begin() + kMaxEntries / 2);
    m_entries.push_back(std::move(entry));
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
}

}  // namespace board
