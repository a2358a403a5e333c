#include "disp/text_info.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "disp/basic_draw.h"
#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/icon.h"
#include "disp/msg_disp.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/digital_filter.h"
#include "opt/help_opt.h"
#include "opt/horiz_position.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"
#include "opt/sync_event.h"
#include "opt/kernel_flags.h"
#include "opt/autocheck_run.h"
#include "opt/key_event.h"
#include "opt/key_launch.h"
#include "opt/language_res.h"
#include "opt/pthread_event.h"
#include "opt/save_recall.h"
#include "opt/sys_time.h"
#include "opt/utility_opt.h"
#include "opt/utility_opt_update.h"
#include "opt/video_play.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"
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
constexpr int kTitleMargin = 6;
constexpr int kUpdateSteps = 10;
constexpr int kListHeight = 350;
constexpr std::uint8_t kListBody = 135;
const AreaFont kFont{2, 6};

std::array<std::uint8_t, 640 * 390> m_WaveAreaTextBuf{};
DispArea m_window{};
int m_iWinTextId = 0;
int bFlushBg = 1;
// The window on show is the free-text box.
bool m_selfDefineShown = false;
int m_iHighClassWinStat = 0;
SysTimeParam m_shownTime{};
std::string m_lastTexts;

int lang() { return m_Language; }

// The window's frame, title bar and title, centred in the wave area.
void frame_sized(int width, int height, std::uint8_t body, const char* title)
{
    m_window = DispArea{m_WaveAreaTextBuf.data(), width, height, 0, 0, m_WaveAreaTextBuf.size()};
    m_window.x = (WINC_AREA_XLEN - width) / 2 + 15;
    m_window.y = (421 - height) / 2 + 28;
    Draw_FillBuf(&m_window, body);
    Draw_RectFill(&m_window, 0, 0, width, kTitleBar, Show_GetColor(kRoleBar));
    const std::uint8_t line = Show_GetColor(kRoleLines);
    Draw_HLine(&m_window, 0, 0, width, line);
    Draw_HLine(&m_window, 0, kTitleBar, width, line);
    Draw_HLine(&m_window, 0, height - 1, width, line);
    Draw_VLine(&m_window, 0, 0, height, line);
    Draw_VLine(&m_window, width - 1, 0, height, line);
    const IconSize icon = Get_IconXYLen(kCloseIcon);
    if (icon.width > 0) Draw_Icon(&m_window, width - icon.width - 2, (kTitleBar - icon.height) / 2, kCloseIcon);
    // Centred when it stays clear of the close icon, else from the left edge;
    // a title longer than the bar is cut at a character.
    const int iconLeft = width - std::max(icon.width, 0) - 6;
    std::string shown = title != nullptr ? title : "";
    TextSize s;
    shown.resize(Get_StrHeadFitWidth(shown.c_str(), kFont, iconLeft - kTitleMargin, &s));
    const int centred = (width - s.width) / 2;
    DispPosition pos{centred + s.width <= iconLeft ? centred : kTitleMargin, (kTitleBar - s.height) / 2};
    Draw_OneLineString(shown.c_str(), &m_window, kFont, kTitleColour, &pos, s.height);
    m_lastTexts = shown;
}

void frame(int height, const char* title) { frame_sized(kWindowWidth, height, Show_GetColor(kRoleBody), title); }

void text(const std::string& t, DispPosition& pos, std::uint8_t colour, int gap = kLineGap)
{
    Draw_MultiString(t.c_str(), &m_window, kFont, colour, &pos, kTextWidth, gap);
    m_lastTexts += "\n" + t;
}

void copy_window()
{
    if (e_show.fbAddr != nullptr && m_window.pixels != nullptr) DispOneArea2LCD(&m_window, e_show.fbAddr);
}

// A window's texts from the language file: line 0 its title, then its lines.
using WindowTexts = const char* (*)(int language, int line);

// Where the text of a prompt (a question, an instruction) starts, and where
// that of a report does.
constexpr DispPosition kPromptAt{20, 35};
constexpr DispPosition kReportAt{40, 45};

// The title and one line.
void one_line_window(WindowTexts texts)
{
    frame(kUpdateHeight, texts(lang(), 0));
    DispPosition pos = kReportAt;
    text(texts(lang(), 1), pos, kText1Colour);
}

// The title and two lines 20 pixels apart, the second in the second colour.
void two_line_window(WindowTexts texts, DispPosition pos)
{
    frame(kUpdateHeight, texts(lang(), 0));
    text(texts(lang(), 1), pos, kText1Colour);
    pos.y += 20;
    text(texts(lang(), 2), pos, kText2Colour);
}

// The title, a line with the count `shown` of `total`, a bar filled for `done`
// of `total` and a last line.
void progress_window(WindowTexts texts, int shown, int done, int total)
{
    frame(kUpdateHeight, texts(lang(), 0));
    DispPosition pos = kReportAt;
    char count[32];
    std::snprintf(count, sizeof count, " (%d/%d)", shown, total);  // one word: it never wraps apart
    text(std::string(texts(lang(), 1)) + count, pos, kText1Colour);
    pos.y += 10;
    Draw_RectBorder(&m_window, pos.x, pos.y, 302, 18, kText2Colour);
    if (done > 0 && total > 0) Draw_RectFill(&m_window, pos.x + 1, pos.y + 1, done * 300 / total, 16, 30);
    pos.y += 18 + 10;
    text(texts(lang(), 2), pos, kText2Colour);
}

// The count as the update reports it; the bar stays within its steps.
void draw_update_progress(int progress)
{
    progress_window(GetUpdatingWinStr, progress, std::clamp(progress, 0, kUpdateSteps), kUpdateSteps);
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
    if (code == 0) {
        one_line_window(GetUpdateEndWinStr1);
        return;
    }
    frame(kUpdateHeight, GetUpdateEndWinStr2(lang(), 0));
    DispPosition pos = kReportAt;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%.2x", code);
    std::string t = std::string(GetUpdateEndWinStr2(lang(), 1)) + hex + "\n" + GetUpdateErrStr(lang(), update_error_text(code));
    if (t.size() > 200) t.resize(200);
    text(t, pos, kText2Colour);
}

void draw_selfcal_progress()
{
    const int total = AutoChk_TotalProgress();
    const int done = std::clamp(GetAutoChkProgress(), 0, total);
    progress_window(GetAutoChkingWinStr, done, done, total);
}

void draw_selfcal_result()
{
    if (AutoCheck_LastFailed() == 0) {
        one_line_window(GetAutoChkEndWinStr1);
        return;
    }
    frame(kUpdateHeight, GetAutoChkEndWinStr2(lang(), 0));
    DispPosition pos = kReportAt;
    std::string t = GetAutoChkEndWinStr2(lang(), 1);
    if (AutoChk_HasError() != 0) {
        char code[16];
        std::snprintf(code, sizeof code, " 0x%x", GetAutoChkErrCode());
        t += code;
    }
    text(t, pos, kText2Colour);
    pos.y += 20;
    text(GetAutoChkEndWinStr2(lang(), 2), pos, kText1Colour);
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
    // Entered anew, the clock is read into the clock record; every drawing
    // shows the record as it is now, so the knob's edits are seen.
    {
        auto hold = SysTime_Hold();
        if (HighClassCkFlag() != 0) {
            HighClassClrFlag();
            Get_SysTime();
        }
        m_shownTime = *Get_StaticSysTime();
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
        const char* name = GetOtherStr(lang(), static_cast<int>(i) + 2);
        Draw_OneLineString(name, &m_window, kFont, kText1Colour, &label, 20);
        // The box 60 pixels right of its label, or further where a label
        // ("Stunde") is as wide as that: a gap of 8 stays between them.
        TextSize named;
        Get_StrLineXYLen(name, kFont, &named);
        char value[16];
        std::snprintf(value, sizeof value, i == 0 ? "%d" : "%.2d", f.item.value);
        edit_box(f.x + std::max(60, named.width + 8), f.y, f.width, value,
                 CheckHighClassWindowItemStat(static_cast<int>(i)));
    }
    DispPosition pos{30, 155};
    text(GetHighClassHelpStr(lang(), 0), pos, kText1Colour);
    if (CheckRtcLowPower() != 0) text(GetRtcLowPowerStr(lang(), 0), pos, kText2Colour);
}

constexpr int kHelpWidth = 550;
constexpr int kHelpHeight = 350;
constexpr std::uint8_t kHelpBody = 135;
constexpr std::uint8_t kPageTextColour = 17;
constexpr std::uint8_t kBarLineColour = 125;
constexpr int kRoleBarShade = 44;
constexpr int kRoleThumb = 53;
std::array<char, HELP_TEXT_SIZE + 2> m_helpPageBuf{};

// The page-number bar of a list window: a track down the right edge with a
// thumb of one page's length, and "page/pages" under it. A count below one
// draws the track alone and "0/0".
void page_number_bar(int pageCount, int curPage, int textX)
{
    const int w = m_window.width;
    const int h = m_window.height;
    const int x = w - 10;
    const int length = h - 55;
    Draw_VLine(&m_window, x, kTitleBar, length, kBarLineColour);
    Draw_VLine(&m_window, x + 1, kTitleBar, length, Show_GetColor(kRoleBarShade));
    char pages[32];
    if (pageCount >= 1) {
        const int page = std::clamp(curPage, 0, pageCount - 1);
        const float thumb = static_cast<float>(length) / static_cast<float>(pageCount);
        const int row = kTitleBar + static_cast<int>(static_cast<float>(page) * thumb + 0.5f);
        Draw_RectFill(&m_window, x - 4, row, 8, std::max(1, static_cast<int>(thumb)), Show_GetColor(kRoleThumb));
        std::snprintf(pages, sizeof pages, "%d/%d", page + 1, pageCount);
    } else {
        std::snprintf(pages, sizeof pages, "0/0");
    }
    TextSize s;
    Get_StrLineXYLen(pages, kFont, &s);
    DispPosition pos{std::min(textX, w - s.width - 15), h - 25};
    Draw_OneLineString(pages, &m_window, kFont, kPageTextColour, &pos, s.height);
    m_lastTexts += std::string(" ") + pages;
}

// The page-number bar of a file list at column x: the track, a thumb of one
// row's share (the list's rows per page) at the focus row, and the page text
// under the track at textX (a negative textX: right-aligned in the window).
void file_list_bar(int x, const FileListWin& list, const std::string& page, int textX, std::uint8_t thumbColour,
                   std::uint8_t textColour)
{
    const int h = m_window.height;
    const int length = h - 55;
    Draw_VLine(&m_window, x, kTitleBar, length, kBarLineColour);
    Draw_VLine(&m_window, x + 1, kTitleBar, length, Show_GetColor(kRoleBarShade));
    const int rows = std::max(1, list.rowsPerPage);
    const float thumb = static_cast<float>(length) / static_cast<float>(rows);
    const int focus = std::clamp(list.focus, 1, rows);
    const int row = kTitleBar + static_cast<int>(static_cast<float>(focus - 1) * (static_cast<float>(length) - thumb) /
                                                 static_cast<float>(rows));
    Draw_RectFill(&m_window, x - 4, row, 8, std::max(1, static_cast<int>(thumb)), thumbColour);
    TextSize s;
    Get_StrLineXYLen(page.c_str(), kFont, &s);
    DispPosition pos{textX >= 0 ? textX : m_window.width - s.width - 15, h - 25};
    Draw_OneLineString(page.c_str(), &m_window, kFont, textColour, &pos, s.height);
    m_lastTexts += " " + page;
}

bool long_hardware_version()
{
    const std::string item0 = GetHardwareVersionItemNum(0);
    return item0 == "1005" || item0 == "1007";
}

// The labels of the language file, one a line, beside a value box each.
void draw_system_info()
{
    frame(kDateHeight, GetSysParamTextStr(lang(), 0));
    const DsoSetup& d = dso();
    char model[64] = {};
    GetType(model, sizeof model, "/logotype.dis");
    const bool longVersion = long_hardware_version();
    auto text_of = [](const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); };
    std::string fpga = text_of(d.fpgaVersion, sizeof d.fpgaVersion);
    if (longVersion) fpga = std::string(GetHardwareVersionItemNum(0)) + " " + fpga;
    // In the order of the labels: model, firmware, FPGA, serial number,
    // power-on count, update count; the boards with the long hardware
    // version add it, and its label, last.
    std::vector<std::string> values{model,
                                    text_of(d.softVersion, sizeof d.softVersion),
                                    fpga,
                                    text_of(d.serialNum, sizeof d.serialNum),
                                    std::to_string(d.startCnt),
                                    std::to_string(d.updateCnt)};
    std::string label_text = GetSysParamTextStr(lang(), 1);
    if (longVersion) {
        values.push_back(std::string(GetHardwareVersionItemNum(1)) + "." + GetHardwareVersionItemNum(2) + "." +
                         GetHardwareVersionItemNum(4));
        label_text += GetSysParamTextOthersStr(lang(), 0);
    }
    DispPosition labels{40, 43};
    const int gap = SetStringYDistOrderToLanguage(10, lang(), kFont.wide);
    text(label_text, labels, kText1Colour, gap);
    int y = 43;
    for (const std::string& v : values) {
        edit_box(200, y, 180, v.c_str(), 0);
        y += 24 + 7;
    }
}

// The running state: sample rate, points, and which modes are on.
void draw_run_status()
{
    constexpr int kWidth = 450;
    frame_sized(kWidth, kListHeight, kListBody, GetMenuItemUnitStr(lang(), 42, 4, 0));
    m_window.x = (640 - kWidth) / 2 + 15;
    m_window.y = (480 - kListHeight) / 2;
    page_number_bar(1, 0, kWidth);
    const DsoSetup& d = dso();
    std::int64_t ts = 0;
    Calc_FpgaTs(&ts, Dso_GetAcqTB(), Dso_GetAcqFDAT());
    char rate[PHYSICAL_TEXT_SIZE] = {};
    // Descriptor 1 (sample rate).
    if (const PhysicalParam* e = Physical_Descriptor(1)) {
        PhysicalParam param = *e;
        param.value = ts > 0 ? 1'000'000'000'000LL / ts : 0;
        show_physicalparam2(&param, rate);
    }
    auto on_off = [&](bool on) { return std::string(GetMenuItemUnitStr(lang(), 42, 0, on ? 1 : 0)); };
    auto line = [&](const std::string& name, const std::string& value) { return name + ": " + value; };
    const std::array<std::string, 8> lines{
        line(GetOtherWordsStr(lang(), 15), rate),
        line(GetOtherWordsStr(lang(), 16), std::to_string(Horiz_GetValidAcqDataN_Run())),
        line(GetOtherWordsStr(lang(), 17), std::to_string(Horiz_GetValidDispDataN_Run())),
        line(GetOtherWordsStr(lang(), 18), on_off(CheckIsScanAcq() != 0)),
        line(GetMenuItemUnitStr(lang(), 5, 0, 5), on_off(Dso_CheckIsSwapTrig() != 0)),
        line(GetMenuListHeadStr(lang(), 44), on_off(d.pfEnable.value != 0)),
        line(GetMenuListHeadStr(lang(), 57), on_off(_get_cur_filter_type() != DFILTER_OFF)),
        line(GetMenuListHeadStr(lang(), 50), on_off(Rec_CheckIsRecording() != 0)),
    };
    DispPosition pos{15, 30};
    for (const std::string& l : lines) {
        TextSize size;
        Get_StrLineXYLen(l.c_str(), kFont, &size);
        Draw_OneLineString(l.c_str(), &m_window, kFont, kText1Colour, &pos, size.height);
        m_lastTexts += "\n" + l;
        pos.y += 5 + size.height;
    }
}

// A free window: a caller's title and text.
void draw_self_define(const std::string& title, const std::string& body)
{
    frame(kDateHeight, title.c_str());
    DispPosition pos{40, 45};
    text(body, pos, kText1Colour, 10);
}

}  // namespace

int Cal_OneHelpPageString(const char* text) { return Cal_OnePageString(text, kFont, 500, 305, 3); }

void DrawMessageBox(const DispArea* area, int x, int y, int w, int h, std::uint8_t corner, std::uint8_t fill,
                    std::uint8_t border1, std::uint8_t border2, AreaFont font, const char* text,
                    std::uint8_t textColour)
{
    if (area == nullptr) return;
    Draw_ButtonWithBorder(area, 4, x, y, w, h, corner, fill, border1, border2);
    if (text == nullptr) return;
    TextSize size;
    Get_StrLineXYLen(text, font, &size);
    const DispPosition at{(area->width - size.width) / 2, 3};
    Draw_OneLineString(text, area, font, textColour, &at, size.height);
}

void TurnOnHelpTextWindow()
{
    const unsigned wait_us = CheckAcqMode(2) == 0 ? 60000 : 600000;
    CancleMsg5sPthread();
    Dso_StoreWord(dso().textWinOn, 1);
    // Every help page drawn adds a pause level; leaving help ends them all.
    TryPauseSysAcq();
    CancelAutoDisp();
    WDisp_SetDispChgFlag();
    USleep(wait_us);
}

void Show_HelpSys()
{
    TurnOnHelpTextWindow();
    m_selfDefineShown = false;
    bFlushBg = 1;
    const HelpDispPage* page = Get_HelpInfo2Disp();
    {
        ShowDrawLock drawing;
        m_helpPageBuf.fill('\0');
        frame_sized(kHelpWidth, kHelpHeight, kHelpBody, page->title != nullptr ? page->title : "");
        page_number_bar(page->pageCount, page->curPage, 495);
        DispPosition pos{15, 30};
        const char* body = page->body != nullptr ? page->body : "";
        if (page->mode == 0) {
            Draw_HelpIndexPageString(body, &m_window, kFont, kText1Colour, &pos, 500, 3, page->highLine);
            m_lastTexts += std::string("\n") + body;
        } else if (page->pageCount > 0) {
            const int n = std::clamp(page->pageEnd - page->pageStart, 0, HELP_TEXT_SIZE);
            if (page->pageStart >= 0 && page->pageStart + n <= HELP_TEXT_SIZE)
                std::memcpy(m_helpPageBuf.data(), body + page->pageStart, static_cast<std::size_t>(n));
            HelpHighlight highlight{page->linkStart, page->linkEnd};
            Draw_HelpContentPage(m_helpPageBuf.data(), &m_window, kFont, kText1Colour, &pos, 500, 3, &highlight);
        } else if (page->pageCount < 0) {
            // Not a converted text: the message of a help that can't be read.
            Draw_MultiString(body, &m_window, kFont, kText1Colour, &pos, 500, 3);
            m_lastTexts += std::string("\n") + body;
        }
        copy_window();
    }
    USleep(1000);
}

int Show_SelfDefineText(const char* title, const char* text)
{
    const std::string t = title ? title : "";
    const std::string b = text ? text : "";
    std::printf("%s\n%s", t.c_str(), b.c_str());
    std::fflush(stdout);
    {
        std::lock_guard lock(m_textLock);
        m_selfDefineText = {true, t, b};
    }
    TurnOnTextWindow();
    bFlushBg = 1;
    ShowDrawLock drawing;
    m_selfDefineShown = true;
    draw_self_define(t, b);
    copy_window();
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
        // A frame taken before the pause would still be drawn over the window.
        CancelAutoDisp();
        USleep(wait_us);
        // The wave area as it is now under the window: a message box an
        // earlier key took away is still on the screen, and with the window
        // open no pass would redraw it.
        ForceShowWaveArea();
    }
    Dso_StoreWord(dso().textWinOn, 1);
    WDisp_SetDispChgFlag();
}

void TurnOffTextWindow()
{
    if (bFlushBg == 0 || dso().textWinOn == 0) return;
    m_selfDefineShown = false;
    Dso_StoreWord(dso().textWinOn, 0);
    CloseWaveAreaIconItem(WAVE_ICON_MSG);
    TryContinueSysAcq();
    USleep(300000);
    // The window may have covered the zoom bar of the dual window.
    Zoom_InitShow();
    FlushWaveAreaInStopMode();
    WDisp_SetDispChgFlag();
    USleep(5000);
}

int TextInfo_BoxStaysOverRedraw() { return m_selfDefineShown && dso().textWinOn != 0 ? 1 : 0; }

// The record and playback workers ask between their frames, without the key
// mutex: the word is written and read whole.
int CheckIsTextWindowOn() { return Dso_LoadWord(dso().textWinOn) == 1 ? 1 : 0; }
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
    m_selfDefineShown = false;
    // The pause first: the display thread may need the drawing lock to end its pass.
    TurnOnTextWindow();
    bFlushBg = id == 10 ? 0 : 1;
    ShowDrawLock drawing;
    switch (id) {
    case 1: draw_system_info(); break;
    case 2: two_line_window(GetUpdateStartWinStr, kPromptAt); break;
    case 3: draw_update_progress(Utility_GetSoftUpdateProgress()); break;
    case 4: draw_update_end(); break;
    case 5: one_line_window(GetUpdateEndWinStr3); break;  // cancelled
    case SELFCAL_WIN_START: two_line_window(GetAutoChkStartWinStr, kPromptAt); break;
    case SELFCAL_WIN_PROGRESS: draw_selfcal_progress(); break;
    case SELFCAL_WIN_RESULT: draw_selfcal_result(); break;
    case SELFCAL_WIN_ABORTED: two_line_window(GetAutoChkEndWinStr3, kReportAt); break;
    case 10: two_line_window(GetProbeCkWinStr, kPromptAt); break;
    case 11: draw_date_time(); break;
    case 12: two_line_window(GetClrMarkWinStr, kPromptAt); break;  // asked before F4 clears every mark
    default: return;
    }
    copy_window();
}

void Show_SetupFileUSB()
{
    m_iWinTextId = 13;
    TurnOnTextWindow();
    bFlushBg = 1;
    m_selfDefineShown = false;
    const FileListWin* list = GetSetupFileUSBParam();
    ShowDrawLock drawing;
    frame(kListHeight, GetSetUpTextStr(lang(), 0));
    Draw_RectFill(&m_window, 1, kTitleBar + 1, kWindowWidth - 2, kListHeight - kTitleBar - 2, kListBody);
    if (list != nullptr) {
        const std::string page =
            std::to_string(list->fileCnt == 0 ? 0 : list->curPage) + "/" + std::to_string(list->pageCnt);
        file_list_bar(kWindowWidth - 10, *list, page, -1, Show_GetColor(kRoleThumb), kPageTextColour);
        std::printf("Show_SetupFileUSB:%d\n", list->focus);
        DispPosition pos{15, 30};
        Draw_HelpIndexPageString(list->pageText.c_str(), &m_window, kFont, kText1Colour, &pos, 500, 3, list->focus);
        m_lastTexts += "\n" + list->pageText;
    }
    copy_window();
}

void Show_VideoFileWin()
{
    // The video player owns the screen: no pause here.
    const int current = get_video_play_id();
    m_iWinTextId = 13;
    Dso_StoreWord(dso().textWinOn, 1);
    bFlushBg = 1;
    m_selfDefineShown = false;
    constexpr int kVideoWidth = 640, kVideoHeight = 390, kColumn = VIDEO_LIST_COLUMN;
    constexpr std::uint8_t kCurrentListColour = 5, kOtherListColour = 0;
    ShowDrawLock drawing;
    frame_sized(kVideoWidth, kVideoHeight, kListBody, GetSetUpTextStr(lang(), 0));
    m_window.x = 16;
    m_window.y = 42;
    // The USB disk's list on the left, the SD card's on the right; the focus
    // shows in the list of the medium in use.
    for (const int medium : {1, 0}) {
        set_video_play_id(medium);
        const FileListWin* list = GetVideoFileParam();
        const int x = medium == 1 ? 15 : 315;
        // The list in use shows its thumb and page text in colour 5.
        const std::string page = std::string(medium == 1 ? "USB: " : "SD: ") +
                                 std::to_string(list->fileCnt == 0 ? 0 : list->curPage) + "/" +
                                 std::to_string(list->pageCnt);
        m_lastTexts += "\n";
        file_list_bar(medium == 1 ? kVideoWidth / 2 - 16 : kVideoWidth - 10, *list, page, medium == 1 ? 180 : 530,
                      medium == current ? kCurrentListColour : Show_GetColor(kRoleThumb),
                      medium == current ? kCurrentListColour : kOtherListColour);
        DispPosition pos{x, 30};
        Draw_HelpIndexPageString(list->pageText.c_str(), &m_window, kFont, kText1Colour, &pos, kColumn, 3,
                                 medium == current ? list->focus : 0);
        m_lastTexts += "\n" + list->pageText;
    }
    set_video_play_id(current);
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

void Show_SysRunStaWin()
{
    TurnOnTextWindow();
    m_iWinTextId = 13;
    bFlushBg = 1;
    m_selfDefineShown = false;
    ShowDrawLock drawing;
    draw_run_status();
    copy_window();
}

int SetStringYDistOrderToLanguage(int base, int language, int sizeClass)
{
    int largest = 0;
    const int last = std::clamp(static_cast<int>(dso().languageId.max), 0, FONT_LANGUAGE_COUNT - 1);
    for (int l = 0; l <= last; ++l) largest = std::max(largest, Font_GetYSize(l, sizeClass));
    return largest + base - Font_GetYSize(language, sizeClass);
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
