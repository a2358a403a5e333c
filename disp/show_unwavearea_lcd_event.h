// The screen-drawing table e_show: the shared pointers every drawer outside
// the wave area caches, the sub-tables of the message box, information bar,
// trace marker strip, status bar, menus and wave-area overlays, and their init
// operations. Also the screen regions, the area-to-screen copy and the drawing
// lock that keeps two threads out of one region at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "disp/basic_draw.h"
#include "opt/module_table.h"

struct DsoSetup;
struct RefWaveRecord;
struct ShowPhysicalParam;

// ---- the screen -----------------------------------------------------------------
inline constexpr int SCREEN_WIDTH = 800;
inline constexpr int SCREEN_HEIGHT = 480;

// The place and size of one screen region.
struct ScreenRegion {
    int x, y, width, height;
};

// Regions outside the wave area (the wave area itself is the waveform
// display's). The forms that change with the layout are listed apiece.
inline constexpr ScreenRegion REGION_ARROW_UP{0, 0, 15, 21};          // trace marker strip, top cap
inline constexpr ScreenRegion REGION_ARROW_SINGLE{0, 21, 15, 436};    // marker zone, single window
inline constexpr ScreenRegion REGION_ARROW_DUAL{0, 191, 15, 266};     // marker zone, dual window
inline constexpr ScreenRegion REGION_ARROW_DOWN{0, 457, 15, 23};      // trace marker strip, bottom cap
inline constexpr ScreenRegion REGION_STATUS{15, 0, 785, 28};          // status bar (cells copied apiece)
inline constexpr ScreenRegion REGION_ZOOM{15, 169, 641, 29};          // dual-window zoom bar
inline constexpr ScreenRegion REGION_MEASURE_MENU{15, 449, 641, 31};  // information bar, menu shown
inline constexpr ScreenRegion REGION_MEASURE_FULL{15, 449, 785, 31};  // information bar, menu hidden
inline constexpr ScreenRegion REGION_MENU_HEAD{656, 0, 144, 28};      // menu title, menu shown
inline constexpr ScreenRegion REGION_MENU_HEAD_HIDDEN{784, 0, 16, 28};
inline constexpr ScreenRegion REGION_MENU_ITEMS{656, 28, 144, 452};   // menu items, menu shown
inline constexpr ScreenRegion REGION_MENU_ITEMS_HIDDEN{784, 28, 16, 452};
inline constexpr int WAVE_AREA_X = 15;
inline constexpr int WAVE_AREA_WIDTH_MENU = 641;
inline constexpr int WAVE_AREA_WIDTH_FULL = 769;

// Fixed palette indices used beside the colour roles.
inline constexpr std::uint8_t COLOR_TEXT = 135;           // ordinary text
inline constexpr std::uint8_t COLOR_HELP_HIGHLIGHT = 233; // highlighted help text background
inline constexpr std::uint8_t COLOR_BUTTON_PRESSED = 17;  // pressed action button fill
inline constexpr std::uint8_t COLOR_TRANSPARENT = 255;    // skipped by icons and overlay composition
inline constexpr std::uint8_t COLOR_CH1_TEXT = 35;
inline constexpr std::uint8_t COLOR_CH2_TEXT = 250;

// ---- sub-tables (slot order is the interface) ------------------------------------

// The message box: Create_MsgShowArea(message id, mode 1 = hide after 5 s,
// 0 = show until replaced).
struct MsgShowEvent {
    void (*createMsgShowArea)(int msgId, int mode) = nop;
};

// The information bar.
struct MeasureShowEvent {
    void (*ch1Close)() = nop;        // 0 Measure_CH1Close
    void (*showCh1)() = nop;         // 1 Measure_ShowCH1
    void (*ch2Close)() = nop;        // 2 Measure_CH2Close
    void (*showCh2)() = nop;         // 3 Measure_ShowCH2
    void (*empty4)() = nop;
    void (*empty5)() = nop;          // the FFT menu calls it
    void (*empty6)() = nop;
    void (*empty7)() = nop;
    void (*empty8)() = nop;
    void (*showTrigInfo)() = nop;    // 9 Measure_ShowTrigInfo
    void (*trigFreqClose)() = nop;   // 10 Measure_TrigFreqClose
    void (*showTrigFreq)() = nop;    // 11 Measure_ShowTrigFreq
    void (*empty12)() = nop;
    void (*showProbe)() = nop;       // 13 Measure_ShowProbe (date and time)
};

// The trace marker strip.
struct VerticArrowShowEvent {
    void (*ch1Close)() = nop;   // 0 VerticCh1Arrow_Close
    void (*ch1Show)() = nop;    // 1 VerticCh1Arrow_Show
    void (*ch2Close)() = nop;   // 2
    void (*ch2Show)() = nop;    // 3
    void (*mathClose)() = nop;  // 4
    void (*mathShow)() = nop;   // 5
    void (*refAClose)() = nop;  // 6
    void (*refAShow)() = nop;   // 7
    void (*refBClose)() = nop;  // 8
    void (*refBShow)() = nop;   // 9
    void (*closeAll)() = nop;   // 10 VerticArrow_CloseAll
    void (*showAll)() = nop;    // 11 VerticArrow_ShowAll
};

// The status bar: 26 slots by cell; the slots that name no cell stay empty.
inline constexpr int STATUS_SHOW_SLOTS = 26;
struct StatusShowEvent {
    void (*empty0)() = nop;
    void (*showWaveDispFormat)() = nop;   // 1
    void (*empty2)() = nop;
    void (*showWaveDispType)() = nop;     // 3
    void (*showWaveDispPersist)() = nop;  // 4
    void (*showWaveDispPersist2)() = nop; // 5
    void (*empty6)() = nop;
    void (*showWavePersistTime)() = nop;  // 7
    void (*empty8)() = nop;
    void (*showAcqType)() = nop;          // 9
    void (*empty10)() = nop;
    void (*showAcqStatus)() = nop;        // 11
    void (*showKeyLock)() = nop;          // 12
    void (*showKeyLock2)() = nop;         // 13
    void (*showUDisk)() = nop;            // 14
    void (*showUDisk2)() = nop;           // 15
    void (*showPcUsb)() = nop;            // 16
    void (*showPcUsb2)() = nop;           // 17
    void (*empty18)() = nop;
    void (*showMainTimeBase)() = nop;     // 19
    void (*empty20)() = nop;
    void (*showWindowBar)() = nop;        // 21
    void (*empty22)() = nop;
    void (*showWindowTimeBase)() = nop;   // 23
    void (*empty24)() = nop;
    void (*showMenuDispCtrl)() = nop;     // 25
};

// One menu page: its builder, then the redraws of items 0 to 5.
struct MenuShowEntry {
    void (*build)() = nop;
    std::array<void (*)(), 6> item{nop<void>, nop<void>, nop<void>, nop<void>, nop<void>, nop<void>};
};
inline constexpr int MENU_SHOW_ENTRIES = 64;
struct MenuShowEvent {
    std::array<MenuShowEntry, MENU_SHOW_ENTRIES> entry{};
};

// The wave-area overlays.
struct OtherShowEvent {
    void (*empty0)() = nop;
    void (*createRefAArea)() = nop;            // 1 Create_RefAArea
    void (*empty2)() = nop;
    void (*createRefBArea)() = nop;            // 3 Create_RefBArea
    void (*empty4)() = nop;
    void (*createTrigTimeShowArea)() = nop;    // 5 Create_TrigTimeShowArea
    void (*empty6)() = nop;
    void (*empty7)() = nop;
    void (*showWaveAreaText)(int id) = nop;    // 8 Show_WaveAreaText
    void (*createAutoSetTextArea)() = nop;     // 9 Create_AutoSetTextArea
    void (*showHelpSys)() = nop;               // 10 Show_HelpSys
};

// ---- the table ------------------------------------------------------------------
struct ShowUnwaveAreaEvent {
    std::uint8_t* fbAddr = nullptr;         // the mapped 800 x 480 frame buffer
    DsoSetup* dso = nullptr;
    RefWaveRecord* refA = nullptr;
    RefWaveRecord* refB = nullptr;
    ShowPhysicalParam* physical = nullptr;
    void (*initMsgOther)() = nop;           // Init_MsgOtherShowEventParm
    void (*initOther)() = nop;              // init_other_show_event_param
    void (*initMeasure)() = nop;            // Init_MeasureShowEventParam
    void (*initStatus)() = nop;             // Init_StatusShowEventParam
    void (*initMenu)() = nop;               // Init_MenuShowEventParam
    void (*initArrow)() = nop;              // Init_ArrowShowEventParam
    MsgShowEvent msg;
    MeasureShowEvent measure;
    VerticArrowShowEvent arrow;
    StatusShowEvent status;
    MenuShowEvent menu;
    OtherShowEvent other;
};

// Every slot is one pointer wide, so positions are word counts.
MODULE_SLOT_COUNT(MsgShowEvent, 1);
MODULE_SLOT_COUNT(MeasureShowEvent, 14);
MODULE_SLOT_COUNT(VerticArrowShowEvent, 12);
MODULE_SLOT_COUNT(StatusShowEvent, STATUS_SHOW_SLOTS);
MODULE_SLOT_COUNT(MenuShowEntry, 7);
MODULE_SLOT_COUNT(MenuShowEvent, 448);
MODULE_SLOT_COUNT(OtherShowEvent, 11);
MODULE_SLOT_AT(ShowUnwaveAreaEvent, physical, 4);
MODULE_SLOT_AT(ShowUnwaveAreaEvent, initMsgOther, 5);
MODULE_SLOT_AT(ShowUnwaveAreaEvent, initArrow, 10);
MODULE_SLOT_AT(ShowUnwaveAreaEvent, msg, 11);
MODULE_SLOT_AT(ShowUnwaveAreaEvent, measure, 12);
MODULE_SLOT_AT(ShowUnwaveAreaEvent, arrow, 26);
MODULE_SLOT_AT(ShowUnwaveAreaEvent, status, 38);
MODULE_SLOT_AT(ShowUnwaveAreaEvent, menu, 64);
MODULE_SLOT_AT(ShowUnwaveAreaEvent, other, 512);
MODULE_SLOT_COUNT(ShowUnwaveAreaEvent, 523);

extern ShowUnwaveAreaEvent e_show;

// Links the sub-tables (menus, status bar, information bar, message box,
// overlays, trace marker strip) and stores the six init operations.
int link_show_unwavearea_lcd_event(ShowUnwaveAreaEvent* table);
// The table the link step was given; before the link step: waits for one
// console character and ends the process with status 0.
ShowUnwaveAreaEvent* get_show_unwavearea_lcd_event_address();

// The sub-table link steps and init operations of the region modules.
int link_menu_show_event(MenuShowEvent* table);
int link_status_show_event(StatusShowEvent* table);
int link_measure_show_enent(MeasureShowEvent* table);
int link_msg_show_event(MsgShowEvent* table);
int link_other_show_event(OtherShowEvent* table);
int link_vertic_arrow_show_event(VerticArrowShowEvent* table);
void Init_MsgOtherShowEventParm();
void init_other_show_event_param();
void Init_MeasureShowEventParam();
void Init_StatusShowEventParam();
void Init_MenuShowEventParam();
void Init_ArrowShowEventParam();

// ---- the copy to the screen -----------------------------------------------------

// Copies the area to its screen place in the 800 x 480 frame buffer; with
// hardware-version item [lcd] "1" the panel is mounted upside down and the
// copy turns the area by 180 degrees. The part of an area that lies off the
// screen is not copied.
void DispOneArea2LCD(const DispArea* area, std::uint8_t* fb);

// ---- the drawing lock -----------------------------------------------------------
// Held while a region is drawn and copied, so two threads never share a
// region's buffer or interleave copies. Taken after the display mutex, never
// before it; a drawer may call another drawer while holding it.
std::recursive_mutex& Show_DrawMutex();

class ShowDrawLock {
public:
    ShowDrawLock() : m_lock(Show_DrawMutex()) {}
    ShowDrawLock(const ShowDrawLock&) = delete;
    ShowDrawLock& operator=(const ShowDrawLock&) = delete;

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};
