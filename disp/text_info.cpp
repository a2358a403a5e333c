#include "disp/text_info.h"

#include <cstdio>
#include <mutex>

#include "init/startup_trace.h"

namespace {

std::mutex m_textLock;
SelfDefineText m_selfDefineText;

}  // namespace

int Show_SelfDefineText(const char* title, const char* text)
{
    Startup_RecordLeast("Show_SelfDefineText");
    std::printf("%s\n%s", title ? title : "", text ? text : "");
    std::fflush(stdout);
    std::lock_guard lock(m_textLock);
    m_selfDefineText = {true, title ? title : "", text ? text : ""};
    return 0;
}

SelfDefineText TextInfo_LastSelfDefineText()
{
    std::lock_guard lock(m_textLock);
    return m_selfDefineText;
}
