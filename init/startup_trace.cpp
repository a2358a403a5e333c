/*
 * Keeps the ordered list of start-up step names behind one mutex, so threads can append while a
 * reader takes a copy.
 */
#include "init/startup_trace.h"

#include <mutex>

namespace {

std::mutex m_traceLock;
std::vector<std::string> m_trace;

}  // namespace

void Startup_Record(std::string_view step)
{
    std::lock_guard lock(m_traceLock);
    m_trace.emplace_back(step);
}

std::vector<std::string> Startup_Trace()
{
    std::lock_guard lock(m_traceLock);
    return m_trace;
}

void Startup_ClearTrace()
{
    std::lock_guard lock(m_traceLock);
    m_trace.clear();
}
