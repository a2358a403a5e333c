// The probe registry of board/host.h.
#include <map>
#include <mutex>

#include "board/host.h"

namespace board {
namespace {

std::mutex m_probeLock;
std::map<std::string, Probe, std::less<>> m_probes;

}  // namespace

void register_probe(std::string name, Probe probe)
{
    std::lock_guard lock(m_probeLock);
    m_probes[std::move(name)] = std::move(probe);
}

void unregister_probe(const std::string& name)
{
    std::lock_guard lock(m_probeLock);
    m_probes.erase(name);
}

std::optional<std::string> ask_probe(const std::string& name)
{
    Probe probe;
    {
        std::lock_guard lock(m_probeLock);
        auto it = m_probes.find(name);
        if (it == m_probes.end() || !it->second) return std::nullopt;
        probe = it->second;
    }
    // Outside the lock: a probe may take the firmware's own locks.
    return probe();
}

}  // namespace board
