#include "disp/text_info.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "disp/basic_draw.h"
#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/icon.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "init/startup_trace.h"
#include "opt/key_event.h"
#include "opt/language_res.h"
#include "opt/pthread_event.h"
#include "opt/save_recall.h"
#include "opt/sys_time.h"
#include "opt/utility_opt.h"
#include "opt/utility_opt_update.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/kernel_pause_disp.h"

namespace {

std::mutex m_textLock;
SelfDefineText m_selfDefineText;
std::atomic<int> m_multTextSel{0};

constexpr int kWindowWidth = 400;
constexpr int kUpdateHeight = 200;
constexpr int kDateHeight = 270;
constexpr int kTitleBar = 25;
constexpr int kTextWidth = 350;
constexpr int kLineGap = 5;
constexpr int kRoleBody = 51;
constexpr int kRoleBar = 52;
constexpr int kRoleLines = 36;
constexpr std::uint8_t kTitleColour = 135;
constexpr std::uint8_t kText1Colour = 0;
constexpr std::uint8_t kText2Colour = 5;
constexpr int kCloseIcon = 75;
constexpr int kUpdateSteps = 10;
constexpr int kListHeight = 350;
constexpr std::uint8_t kListBody = 135;
const AreaFont kFont{2, 6};

std::array<std::uint8_t, 640 * 390> m_WaveAreaTextBuf{};
DispArea m_window{};
int m_iWinTextId = 0;
int bFlushBg = 1;
int m_iHighClassWinStat = 0;
SysTimeParam m_shownTime{};
std::string m_lastTexts;

DsoSetup& dso() { return *get_dso_address(); }
int lang() { return m_Language; }

void frame(int height, const char* title)
{
    m_window = DispArea{m_WaveAreaTextBuf.data(), kWindowWidth, height, 0, 0, m_WaveAreaTextBuf.size()};
    m_window.x = (WINC_AREA_XLEN - kWindowWidth) / 2 + 15;
    m_window.y = (421 - height) / 2 + 28;
    Draw_FillBuf(&m_window, Show_GetColor(kRoleBody));
    Draw_RectFill(&m_window, 0, 0, kWindowWidth, kTitleBar, Show_GetColor(kRoleBar));
    const std::uint8_t line = Show_GetColor(kRoleLines);
    Draw_HLine(&m_window, 0, 0, kWindowWidth, line);
    Draw_HLine(&m_window, 0, kTitleBar, kWindowWidth, line);
    Draw_HLine(&m_window, 0, height - 1, kWindowWidth, line);
    Draw_VLine(&m_window, 0, 0, height, line);
    Draw_VLine(&m_window, kWindowWidth - 1, 0, height, line);
    const IconSize icon = Get_IconXYLen(kCloseIcon);
    if (icon.width > 0) Draw_Icon(&m_window, kWindowWidth - icon.width - 2, (kTitleBar - icon.height) / 2, kCloseIcon);
    TextSize s;
    Get_StrLineXYLen(title, kFont, &s);
    DispPosition pos{(kWindowWidth - s.width) / 2, (kTitleBar - s.height) / 2};
    Draw_OneLineString(title, &m_window, kFont, kTitleColour, &pos, s.height);
    m_lastTexts = title;
}

void text(const std::string& t, DispPosition& pos, std::uint8_t colour, int gap = kLineGap)
{
    Draw_MultiString(t.c_str(), &m_window, kFont, colour, &pos, kTextWidth, gap);
    m_lastTexts += "\n" + t;
}

// "page/pages" at the right end of the title bar.
void page_bar(int page, int pages)
{
    char bar[32];
    std::snprintf(bar, sizeof bar, "%d/%d", page, pages);
    TextSize s;
    Get_StrLineXYLen(bar, kFont, &s);
    DispPosition pos{m_window.width - s.width - 8, (kTitleBar - s.height) / 2};
    Draw_OneLineString(bar, &m_window, kFont, kTitleColour, &pos, s.height);
    m_lastTexts += std::string(" ") + bar;
}

void copy_window()
{
    if (e_show.fbAddr != nullptr && m_window.pixels != nullptr) DispOneArea2LCD(&m_window, e_show.fbAddr);
}

void draw_update_prompt()
{
    frame(kUpdateHeight, GetUpdateStartWinStr(lang(), 0));
    DispPosition pos{20, 35};
    text(GetUpdateStartWinStr(lang(), 1), pos, kText1Colour);
    pos.y += 20;
    text(GetUpdateStartWinStr(lang(), 2), pos, kText2Colour);
}

void draw_probe_check()
{
    frame(kUpdateHeight, GetProbeCkWinStr(lang(), 0));
    DispPosition pos{20, 35};
    text(GetProbeCkWinStr(lang(), 1), pos, kText1Colour);
    pos.y += 20;
    text(GetProbeCkWinStr(lang(), 2), pos, kText2Colour);
}

void draw_update_progress(int progress)
{
    frame(kUpdateHeight, GetUpdatingWinStr(lang(), 0));
    DispPosition pos{40, 45};
    char count[32];
    std::snprintf(count, sizeof count, " (%d/%d )", progress, kUpdateSteps);
    text(std::string(GetUpdatingWinStr(lang(), 1)) + count, pos, kText1Colour);
    pos.y += 10;
    Draw_RectBorder(&m_window, pos.x, pos.y, 302, 18, kText2Colour);
    const int steps = progress < 0 ? 0 : progress > kUpdateSteps ? kUpdateSteps : progress;
    if (steps > 0) Draw_RectFill(&m_window, pos.x + 1, pos.y + 1, steps * 30, 16, 30);
    pos.y += 18 + 10;
    text(GetUpdatingWinStr(lang(), 2), pos, kText2Colour);
}

// The error text of an update error code.
int update_error_text(int code)
{
    switch (code) {
    case 255: return 0;
    case 254: return 1;
    case 253: return 2;
    case 247:
    case 248:
    case 252: return 3;
    case 251: return 4;
    case 250: return 5;
    case 249: return 6;
    default: return 0;
    }
}

void draw_update_end()
{
    const int code = Utility_GetSoftUpdateErrCode();
    DispPosition pos{40, 45};
    if (code == 0) {
        frame(kUpdateHeight, GetUpdateEndWinStr1(lang(), 0));
        text(GetUpdateEndWinStr1(lang(), 1), pos, kText1Colour);
        return;
    }
    frame(kUpdateHeight, GetUpdateEndWinStr2(lang(), 0));
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%.2x", code);
    std::string t = std::string(GetUpdateEndWinStr2(lang(), 1)) + hex + "\n" + GetUpdateErrStr(lang(), update_error_text(code));
    if (t.size() > 200) t.resize(200);
    text(t, pos, kText2Colour);
}

void draw_update_cancelled()
{
    frame(kUpdateHeight, GetUpdateEndWinStr3(lang(), 0));
    DispPosition pos{40, 45};
    text(GetUpdateEndWinStr3(lang(), 1), pos, kText1Colour);
}

void edit_box(int x, int y, int w, const char* value, int style)
{
    const int s = style < 0 || style > 3 ? 0 : style;
    Draw_RectFill(&m_window, x, y, w, 24, Show_GetColor(28 + s));
    TextSize size;
    Get_StrLineXYLen(value, kFont, &size);
    DispPosition pos{x + (w - size.width) / 2, y + (24 - size.height) / 2};
    Draw_OneLineString(value, &m_window, kFont, Show_GetColor(32 + s), &pos, size.height);
    m_lastTexts += std::string(" ") + value;
}

void draw_date_time()
{
    if (HighClassCkFlag() != 0) {
        HighClassClrFlag();
        auto hold = SysTime_Hold();
        m_shownTime = *Get_SysTime();
    }
    frame(kDateHeight, GetHighClassWinStr(lang(), 0));
    struct Field {
        int x, y, width;
        const DataItem& item;
    };
    const std::array<Field, 6> fields{{{30, 55, 60, m_shownTime.year},
                                       {165, 55, 40, m_shownTime.month},
                                       {280, 55, 40, m_shownTime.day},
                                       {30, 106, 40, m_shownTime.hour},
                                       {165, 106, 40, m_shownTime.minute},
                                       {280, 106, 40, m_shownTime.second}}};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        DispPosition label{f.x, f.y + 4};
        Draw_OneLineString(GetOtherStr(lang(), static_cast<int>(i) + 2), &m_window, kFont, kText1Colour, &label, 20);
        char value[16];
        std::snprintf(value, sizeof value, i == 0 ? "%d" : "%.2d", f.item.value);
        edit_box(f.x + 60, f.y, f.width, value, CheckHighClassWindowItemStat(static_cast<int>(i)));
    }
    DispPosition pos{30, 155};
    text(GetHighClassHelpStr(lang(), 0), pos, kText1Colour);
    if (CheckRtcLowPower() != 0) text(GetRtcLowPowerStr(lang(), 0), pos, kText2Colour);
}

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

void TurnOnTextWindow()
{
    // Time for the display thread to finish a long pass before the window
    // is drawn over it.
    const unsigned wait_us = CheckAcqMode(2) == 0 ? 8000 : 400000;
    CancleMsg5sPthread();
    if (dso().textWinOn == 0) {
        TryPauseSysAcq();
        USleep(wait_us);
    }
    dso().textWinOn = 1;
    WDisp_SetDispChgFlag();
}

void TurnOffTextWindow()
{
    if (bFlushBg == 0 || dso().textWinOn == 0) return;
    dso().textWinOn = 0;
    TryContinueSysAcq();
    USleep(300000);
    FlushWaveAreaInStopMode();
    WDisp_SetDispChgFlag();
    USleep(5000);
}

int CheckIsTextWindowOn() { return dso().textWinOn == 1 ? 1 : 0; }
int GetWinTextId() { return m_iWinTextId; }
void EnableTextWindowFlush() { bFlushBg = 1; }
void DisableTextWindowFlush() { bFlushBg = 0; }

void Show_WaveAreaText(int id)
{
    if (id == 0) {
        ShowDrawLock drawing;
        copy_window();
        return;
    }
    m_iWinTextId = id;
    // The pause first: the display thread may need the drawing lock to end its pass.
    TurnOnTextWindow();
    bFlushBg = id == 10 ? 0 : 1;
    ShowDrawLock drawing;
    switch (id) {
    case 2: draw_update_prompt(); break;
    case 3: draw_update_progress(Utility_GetSoftUpdateProgress()); break;
    case 4: draw_update_end(); break;
    case 5: draw_update_cancelled(); break;
    case 10: draw_probe_check(); break;
    case 11: draw_date_time(); break;
    default: return;
    }
    copy_window();
}

void Show_SetupFileUSB()
{
    m_iWinTextId = 13;
    TurnOnTextWindow();
    bFlushBg = 1;
    const FileListWin* list = GetSetupFileUSBParam();
    ShowDrawLock drawing;
    frame(kListHeight, GetSetUpTextStr(lang(), 0));
    Draw_RectFill(&m_window, 1, kTitleBar + 1, kWindowWidth - 2, kListHeight - kTitleBar - 2, kListBody);
    if (list != nullptr) {
        page_bar(list->fileCnt == 0 ? 0 : list->curPage, list->pageCnt);
        std::printf("Show_SetupFileUSB:%d\n", list->focus);
        DispPosition pos{15, 30};
        Draw_HelpIndexPageString(list->pageText.c_str(), &m_window, kFont, kText1Colour, &pos, 500, 3, list->focus);
        m_lastTexts += "\n" + list->pageText;
    }
    copy_window();
}

void TextInfo_Show_UpdatingWindow(int progress)
{
    m_iWinTextId = 3;
    if (dso().textWinOn == 0) TurnOnTextWindow();
    ShowDrawLock drawing;
    draw_update_progress(progress);
    copy_window();
}

void SetMultTextSel() { m_multTextSel.store(1); }
void ClrMultTextSel() { m_multTextSel.store(0); }


void SetHighClassWindowItemStat(int style) { m_iHighClassWinStat = style; }

int CheckHighClassWindowItemStat(int field)
{
    const int kind = Get_KvxTypeNum();
    if (kind < 4 || kind > 6) return 3;
    return field == dso().highClassSel.value ? m_iHighClassWinStat : 0;
}

std::string TextInfo_LastWindowTexts()
{
    ShowDrawLock drawing;
    return m_lastTexts;
}
