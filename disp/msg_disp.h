// The message box: one line of feedback drawn into its own overlay item of
// the wave area, shown until replaced or for 5 seconds, or in forced mode
// drawn straight onto the screen during long file operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "disp/disp_string.h"

// An overlay item of the wave area: a drawing area with text parameters.
struct WaveAreaTextItem {
    std::uint8_t* pixels = nullptr;  // rows of exactly width bytes
    int width = 0;
    int height = 0;
    int shown = 0;                   // 1 while the display composes it
    std::uint8_t background = 0;
    AreaFont font{2, 6};
    const char* text = nullptr;      // the text last drawn
    std::uint8_t textColour = 0;
};

inline constexpr std::size_t MSG_BUF_BYTES = 12000;
inline constexpr std::size_t MSG_TEXT_BYTES = 500;
inline constexpr int MSG_TEXT_COUNT = 121;

// Message ids named by their callers.
enum MsgId : int {
    MSG_HIDE = 0,
    MSG_NO_HELP_TEXT = 6,  // the help window's text without a help file
    MSG_CH1_POS = 28,
    MSG_CH2_POS = 29,
    MSG_MATH_POS = 30,
    MSG_XY_REFUSED = 19,
    MSG_NO_USB_DISK = 37,
    MSG_USB_DISK_IN = 39,
    MSG_USB_DISK_OUT = 41,
    MSG_DEFAULT_SETUP = 46,
};

// mode 1: shown for 5 s after this call; 0: shown until replaced; other
// modes draw the item but neither show it nor start a timer.
void Create_MsgShowArea(int id, int mode);
void CancleMsg5sPthread();
void enable_force_show_msg();
void disable_force_show_msg();
int get_force_show_msg();

// The position readout of trace 0 (CH1), 1 (CH2) or 2 (math) after the table text.
std::string Create_CHDivStr(int id, int trace);

// The message item. The display thread reads it only through
// MsgShow_WithItem, which holds the item still while the callback runs.
WaveAreaTextItem* TextInfo_Msg2DispPro();
void MsgShow_WithItem(void (*use)(const WaveAreaTextItem& item, void* context), void* context);
