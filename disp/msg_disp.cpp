#include "disp/msg_disp.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "disp/basic_draw.h"
#include "disp/color_scheme.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/kernel_pause_disp.h"
#include "opt/language_res.h"
#include "opt/pthread_event.h"
#include "opt/pthread_timer.h"
#include "opt/wave_icon_ctrl.h"

static_assert(MSG_TEXT_COUNT == LANGUAGE_OTHER_COUNTS[LAN_MSG_TEXT], "one message id per text of the message table");

namespace {

std::array<std::uint8_t, MSG_BUF_BYTES> m_MsgBuf{};
WaveAreaTextItem m_MsgItem{m_MsgBuf.data(), 0, 0, 0, 0, {2, 6}, nullptr, 0};
// The text the item shows, kept while it is drawn and after.
std::array<char, MSG_TEXT_BYTES + 1> m_MsgText{};
// Holds the item still for the display thread (a leaf lock: nothing is taken under it).
std::mutex m_MsgItemMutex;
std::atomic<int> flag_force_show_msg{0};

constexpr int kBoxPadX = 12;
constexpr int kBoxExtraW = 24;
constexpr int kBoxExtraH = 2;

std::int64_t probe_factor(int trace)
{
    return probe_fact[Dso_CheckedProbeId(dso().ch[trace].probe.value)];
}

// Copies text into the message buffer, cut at a character boundary so that
// the box stays within the item's pixel buffer.
void set_message_text(const char* text, AreaFont font)
{
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > MSG_TEXT_BYTES) n = MSG_TEXT_BYTES;
    for (;;) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // not inside a character
        std::memcpy(m_MsgText.data(), text, n);
        m_MsgText[n] = '\0';
        TextSize size;
        Get_StrLineXYLen(m_MsgText.data(), font, &size);
        const std::size_t bytes = static_cast<std::size_t>(size.width + kBoxExtraW) *
                                  static_cast<std::size_t>(size.height + kBoxExtraH);
        if (n == 0 || bytes <= MSG_BUF_BYTES) return;
        --n;
    }
}

void hide_after_timeout()
{
    // A newer message came meanwhile: its own deadline hides it.
    if (Timer_IsPending(TIMER_MSG_5S)) return;
    // Hidden and redrawn under the display mutex, so that the display never
    // sees the item half hidden.
    if (!Timer_TakeDisplayOrRetry(TIMER_MSG_5S, hide_after_timeout)) return;
    {
        std::lock_guard<std::mutex> hold(m_MsgItemMutex);
        m_MsgItem.shown = 0;
    }
    CloseWaveAreaIconItem(WAVE_ICON_MSG);
    FlushWaveAreaInStopMode();
    UnlockAutoDispMutex();
}

void show_msg_5s()
{
    Timer_Start(TIMER_MSG_5S, TIMER_5S_US, hide_after_timeout);
    {
        std::lock_guard<std::mutex> hold(m_MsgItemMutex);
        m_MsgItem.shown = 1;
    }
    FlushWaveAreaInStopMode();
}

}  // namespace

std::string Create_CHDivStr(int id, int trace)
{
    std::string text = GetMsgTextStr(m_Language, id) ? GetMsgTextStr(m_Language, id) : "";
    DsoSetup& d = dso();
    const std::int64_t position = d.dispFormat.value == 2 ? d.mathFftPos.value : d.ch[trace].pos.value;
    const std::int64_t p = 40 * position;
    const PhysicalParam* div = Physical_Descriptor(4);
    const PhysicalParam* volts_entry = Physical_Descriptor(45);
    if (div == nullptr || volts_entry == nullptr) return text;
    char a[64] = {};
    PhysicalParam32 d32{div->unitKind, div->zeroPrefix, div->basePrefix, div->digits, static_cast<std::int32_t>(p)};
    show_physicalparam(&d32, a);
    // The caption (its text ends in its own separator), the value, the volts in brackets.
    if (trace == 2) return text + a;
    const std::int64_t v = p * cal_volt_base(d.ch[trace].cntFine.value, trace) * probe_factor(trace) / 1000;
    PhysicalParam volts = *volts_entry;
    volts.value = v;
    char b[64] = {};
    show_physicalparam2(&volts, b);
    return text + a + "(" + b + ")";
}

void Create_MsgShowArea(int id, int mode)
{
    // The key thread's watches and the auto-play worker show messages under
    // different mutexes: the id is written whole.
    Dso_StoreWord(dso().msgId.value, id);
    if (id == MSG_HIDE) {
        {
            std::lock_guard<std::mutex> hold(m_MsgItemMutex);
            m_MsgItem.shown = 0;
        }
        CloseWaveAreaIconItem(WAVE_ICON_MSG);
        return;
    }
    const AreaFont font{2, 6};
    {
        ShowDrawLock drawing;
        std::string built;
        const char* text = nullptr;
        if (id == MSG_CH1_POS || id == MSG_CH2_POS || id == MSG_MATH_POS) {
            built = Create_CHDivStr(id, id - MSG_CH1_POS);
            text = built.c_str();
        } else {
            text = GetMsgTextStr(m_Language, id);
        }
        // The box is drawn aside, then published in one step under the item lock.
        static std::array<std::uint8_t, MSG_BUF_BYTES> scratch;
        set_message_text(text ? text : "", font);
        TextSize size;
        Get_StrLineXYLen(m_MsgText.data(), font, &size);
        const int width = size.width + kBoxExtraW;
        const int height = size.height + kBoxExtraH;
        const std::uint8_t background = Show_GetColor(46);
        const std::uint8_t colour = Show_GetColor(47);
        DispArea area{scratch.data(), width, height, 0, 0, scratch.size()};
        Draw_ButtonFill(&area, 3, 0, 0, width, height, COLOR_TRANSPARENT, background);
        DispPosition pos{kBoxPadX, 0};
        Draw_OneLineString(m_MsgText.data(), &area, font, colour, &pos, height);
        {
            std::lock_guard<std::mutex> hold(m_MsgItemMutex);
            std::memcpy(m_MsgBuf.data(), scratch.data(), DispArea_Bytes(&area));
            m_MsgItem.width = width;
            m_MsgItem.height = height;
            m_MsgItem.background = background;
            m_MsgItem.textColour = colour;
            m_MsgItem.font = font;
            m_MsgItem.text = m_MsgText.data();
        }
        if (flag_force_show_msg.load() != 0) {
            DispArea onScreen{m_MsgBuf.data(), width, height, (640 - width) / 2 + 15, (480 - height) / 2,
                              m_MsgBuf.size()};
            if (e_show.fbAddr != nullptr) DispOneArea2LCD(&onScreen, e_show.fbAddr);
            return;
        }
    }
    if (mode == 1) {
        ShowWaveAreaIconItem(WAVE_ICON_MSG);
        show_msg_5s();
    } else if (mode == 0) {
        ShowWaveAreaIconItem(WAVE_ICON_MSG);
        std::lock_guard<std::mutex> hold(m_MsgItemMutex);
        m_MsgItem.shown = 1;
    }
}

void CancleMsg5sPthread() { Timer_Cancel(TIMER_MSG_5S); }
void enable_force_show_msg() { flag_force_show_msg = 1; }
void disable_force_show_msg() { flag_force_show_msg = 0; }
int get_force_show_msg() { return flag_force_show_msg.load(); }

WaveAreaTextItem* TextInfo_Msg2DispPro() { return &m_MsgItem; }

void MsgShow_WithItem(void (*use)(const WaveAreaTextItem& item, void* context), void* context)
{
    std::lock_guard<std::mutex> hold(m_MsgItemMutex);
    use(m_MsgItem, context);
}

int link_msg_show_event(MsgShowEvent* table)
{
    table->createMsgShowArea = nop;
    table->createMsgShowArea = Create_MsgShowArea;
    return 0;
}
