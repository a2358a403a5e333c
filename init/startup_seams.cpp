/*
 * Stands in for start-up steps and one module table by recording that each was reached. Step
 * functions and the link function go through record_seam into a list of names that Startup_Trace
 * hands back. One mutex guards that list, the last error box text and the display-window override.
 * The override replaces the live horizontal window once it has been set.
 */
#include "init/startup_seams.h"

#include <cstdio>
#include <mutex>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/device_event.h"
#include "opt/horiz_position.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"

namespace {

std::mutex m_traceLock;
std::vector<std::string> m_trace;
SeamTextWindow m_textWindow;
SeamRefDispParam m_refDispParam{};
bool m_refDispParamSet = false;  // a test gave its own window
MultFrames m_pauseStack{};

void record_seam(std::string_view name)
{
    // SeamMark_Init, for example, is stored as "seam:SeamMark_Init". Startup_Record takes
    // m_traceLock, so a caller must not already hold it.
    Startup_Record(std::string("seam:") + std::string(name));
}

}  // namespace

void Startup_Record(std::string_view step)
{
    std::lock_guard lock(m_traceLock);
    // Copies the characters, so the caller's buffer need not outlive the call.
    m_trace.emplace_back(step);
}

std::vector<std::string> Startup_Trace()
{
    std::lock_guard lock(m_traceLock);
    // The copy is made under the lock, so the caller can walk it while other threads append.
    return m_trace;
}

// Empties only the step names; the recorded text window and the window override stay.
void Startup_ClearTrace()
{
    std::lock_guard lock(m_traceLock);
    m_trace.clear();
}

SeamTextWindow Seam_LastTextWindow()
{
    std::lock_guard lock(m_traceLock);
    return m_textWindow;
}

// ---- least module tables ------------------------------------------------------

WaveSoftEvent e_wav_soft;

// Each link stores the table and fills it with the empty operation; each
// address function stops the program when its link never ran.
#define DSO_SEAM_TABLE(Type, link, get)                                   \
    namespace {                                                           \
    Type* m_##link = nullptr;                                             \
    }                                                                     \
    int link(Type* table)                                                 \
    {                                                                     \
        record_seam(#link);                                               \
        m_##link = table;                                                 \
        *table = Type{};                                                  \
        return 0;                                                         \
    }                                                                     \
    Type* get()                                                           \
    {                                                                     \
        DSO_CHECK(((void*)0) != m_##link);                                \
        return m_##link;                                                  \
    }

// The link keeps the caller's pointer, not a copy, so the table must outlive its users. Linking
// again resets each slot to nop, so slots are filled after the link.
DSO_SEAM_TABLE(WaveSoftEvent, link_wave_soft_event, get_wave_soft_event_address)

#undef DSO_SEAM_TABLE

// ---- start-up steps -----------------------------------------------------------

#define DSO_SEAM_STEP(name) \
    void name() { record_seam(#name); }

DSO_SEAM_STEP(SeamSearch_SdCard)
DSO_SEAM_STEP(SeamInit_pass_fail_and_record)
DSO_SEAM_STEP(SeamInit_digital_filter_event)
DSO_SEAM_STEP(SeamInit_AutoSet)
DSO_SEAM_STEP(SeamMark_Init)
DSO_SEAM_STEP(SeamInit_fft_volt_base_param)
DSO_SEAM_STEP(SeamInit_MeasureWave)
DSO_SEAM_STEP(SeamInit_MathFFT)
DSO_SEAM_STEP(SeamInitWaveSoftEvent)
DSO_SEAM_STEP(Seaminit_lcd_param)
DSO_SEAM_STEP(SeamInit_Utility)
DSO_SEAM_STEP(SeamInit_Tdc)
DSO_SEAM_STEP(SeamInitChkBaseVolt)
DSO_SEAM_STEP(Seaminit_digital_filter_param)
DSO_SEAM_STEP(SeamInit_HelpSys)
DSO_SEAM_STEP(SeamInitRtcTime)
DSO_SEAM_STEP(SeamAcq_SyncEqualAcq)
DSO_SEAM_STEP(SeamInitVideoCtlPic)
DSO_SEAM_STEP(SeamSync_FlushAvgOpt)

#undef DSO_SEAM_STEP

int SeamShow_SelfDefineText(const char* title, const char* text)
{
    // Runs before the lock below, because it locks the same non-recursive mutex and would
    // otherwise deadlock.
    record_seam("SeamShow_SelfDefineText");
    // Until the text window exists the box goes to the console, and stays
    // recorded for whoever asks.
    std::printf("%s\n%s", title ? title : "", text ? text : "");
    // Text without a final newline would otherwise wait in a line-buffered stdout.
    std::fflush(stdout);
    std::lock_guard lock(m_traceLock);
    m_textWindow = {true, title ? title : "", text ? text : ""};
    return 0;
}

SeamRefDispParam SeamGetRefDispParam()
{
    std::lock_guard lock(m_traceLock);
    // Without an override, the fields not filled below, such as acqMode, scanRing and the FFT
    // windows, stay zero.
    SeamRefDispParam p = m_refDispParam;
    if (!m_refDispParamSet) {
        // The displayed and valid windows are the horizontal window of the
        // frame in hand; the acquisition writes it under the frame-stack
        // mutex, which the callers hold.
        const HorizDispWin& win = e_horiz.win;
        p.dispHead = win.head;
        p.dispLength = win.length;
        p.validHead = win.validHead;
        p.validLength = win.validLength;
    }
    return p;
}

void SeamSetRefDispParam(const SeamRefDispParam& p)
{
    std::lock_guard lock(m_traceLock);
    m_refDispParam = p;
    // Nothing here clears the flag, so the override lasts until the process ends.
    m_refDispParamSet = true;
}

// Hands out the one shared stack without locking, so callers must serialise their use of it.
MultFrames* SeamGetPauseModeStack()
{
    return &m_pauseStack;
}

