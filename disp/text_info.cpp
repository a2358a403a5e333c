#include "disp/text_info.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "init/dso.h"
#include "init/startup_trace.h"

namespace {

std::mutex m_textLock;
SelfDefineText m_selfDefineText;
std::atomic<int> m_multTextSel{0};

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

// No window is drawn: closing one clears its shown flag.
void TurnOffTextWindow() { get_dso_address()->textWinOn = 0; }

void SetMultTextSel() { m_multTextSel.store(1); }
void ClrMultTextSel() { m_multTextSel.store(0); }

int CheckIsTextWindowOn() { return 0; }
int GetWinTextId() { return 0; }
