// Icons: small pictures (coupling, trigger and acquisition symbols, trace
// markers, cursor marks, status symbols) read from ".ico" files at start-up,
// mapped once and drawn straight from the mapping.
//
// An ".ico" file is little-endian: width (u32), height (u32), then width x
// height palette indices row by row from the top; 255 is transparent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "disp/basic_draw.h"

enum IconId : int {
    ICON_NONE = 0,
    ICON_CH1_COUPLING_DC = 1,
    ICON_CH1_COUPLING_AC = 2,
    ICON_CH1_COUPLING_GND = 3,
    ICON_CH2_COUPLING_DC = 4,
    ICON_CH2_COUPLING_AC = 5,
    ICON_CH2_COUPLING_GND = 6,
    ICON_CH1_20MHZ_LIMIT_ON = 7,
    ICON_CH2_20MHZ_LIMIT_ON = 8,
    ICON_CH_20MHZ_LIMIT_OFF = 9,
    ICON_CH1_INVERTED_ON = 10,
    ICON_CH2_INVERTED_ON = 11,
    ICON_CH1_INVERTEDOFF = 12,
    ICON_HORI_MAIN_ON = 13,
    ICON_HORI_MAIN_OFF = 14,
    ICON_HORI_WND_ON = 15,
    ICON_HORI_WND_OFF = 16,
    ICON_DISP_TYPE_VECTOR = 17,
    ICON_DISP_TYPE_DOTS = 18,
    ICON_DISP_FORMAT_YT = 19,
    ICON_DISP_FORMAT_XY = 20,
    ICON_DISP_CONTRAST_POS = 21,
    ICON_TRG_EDGE_SLOPE_RISING = 22,
    ICON_TRG_EDGE_SLOPE_FALLING = 23,
    ICON_TRG_PULSE_POLARITY_POSITIVE = 24,
    ICON_TRG_PULSE_POLARITY_NEGATIVE = 25,
    ICON_TRG_VIDEO_SYNC_LINE = 26,
    ICON_TRG_VIDEO_SYNC_FIELD = 27,
    ICON_AUTOSET_SQUARE_MULTI = 28,
    ICON_AUTOSET_SQUARE_SIGNLE = 29,
    ICON_AUTOSET_SQUARE_RISING = 30,
    ICON_AUTOSET_SQUARE_FALLING = 31,
    ICON_AUTOSIN_MULTI = 32,
    ICON_AUTOSIN_SIGNLE = 33,
    ICON_ACQ_SAMPLE = 34,
    ICON_ACQ_PEAK = 35,
    ICON_ACQ_AVERAGE = 36,
    ICON_DISP_PERSIST_ON = 37,
    ICON_DISP_PERSIST_OFF = 38,
    ICON_MEASURE_VIEW_ARROW = 39,
    ICON_ACQ_READY = 40,
    ICON_ACQ_TRIGGERED = 41,
    ICON_ACQ_STOPPED = 42,
    ICON_ACQ_ARMED = 43,
    ICON_ACQ_SCAN = 44,
    ICON_ACQ_AUTO = 45,
    ICON_CH2_INVERTEDOFF = 46,
    ICON_KEYLOCK_ON = 47,
    ICON_KEYLOCK_OFF = 48,
    ICON_UDISK_READY = 49,
    ICON_UDISK_OFF = 50,
    ICON_HOST_PC_CONNECTED = 51,
    ICON_HOST_PC_DISCONNECTED = 52,
    ICON_DATA_ALL = 53,
    ICON_DATA_WND1 = 54,
    ICON_VERT_CH1 = 55,
    ICON_VERT_CH1_OUTOFRANGE = 56,
    ICON_VERT_CH2 = 57,
    ICON_VERT_CH2_OUTOFRANGE = 58,
    ICON_VERT_REF_A = 59,
    ICON_VERT_REF_A_OUTOFRANGE = 60,
    ICON_VERT_REFB = 61,
    ICON_VERT_REFB_OUTOFRANGE = 62,
    ICON_VERT_MATH = 63,
    ICON_VERT_MATH_OUTOFRANGE = 64,
    ICON_CH1_VERT_TRG = 65,
    ICON_CH2_VERT_TRG = 66,
    ICON_VERT_S = 67,
    ICON_VERT_E = 68,
    ICON_HORI_S = 69,
    ICON_HOIR_E = 70,
    ICON_UP_ON = 71,
    ICON_DOWN_ON = 72,
    ICON_SMOOTH_BLOCK = 73,
    ICON_SMOOTH_BLOCK_SHOW = 74,
    ICON_CLOSE = 75,
    ICON_DISP_CONTRAST_PROGRESS = 76,
    ICON_DATA_WND2 = 77,
    ICON_DATA_ALL_1 = 78,
    ICON_WIN_V1 = 79,
    ICON_WIN_V2 = 80,
    ICON_SINGLE_SEQ = 81,
    ICON_MARK_ARROW = 82,
    ICON_WIN_A_CENTER_POS = 83,
    ICON_WIN_A_TIME = 84,
    ICON_WINA_TRIG_TIME_OUT = 85,
    ICON_MARK_FORWARD = 86,
    ICON_MARK_BACKWRAD = 87,
    ICON_WIN_ZOOM = 88,
    ICON_STAT_TRIG_TIME = 89,
    ICON_WIN_CTRL = 90,
    ICON_FRR = 91,
    ICON_FRF = 92,
    ICON_FFR = 93,
    ICON_FFF = 94,
    ICON_LRR = 95,
    ICON_LRF = 96,
    ICON_LFR = 97,
    ICON_LFF = 98,
};
inline constexpr int ICON_COUNT = 99;  // slot 0 is the empty icon

// Limits a file must keep to: no icon is larger than the screen.
inline constexpr std::uint32_t ICON_MAX_WIDTH = 800;
inline constexpr std::uint32_t ICON_MAX_HEIGHT = 480;
inline constexpr std::size_t ICON_HEADER_SIZE = 8;

struct SysIcon {
    int width = 0;
    int height = 0;
    const std::uint8_t* pixels = nullptr;  // the mapping plus the header
};

struct IconSize {
    int width = 0;
    int height = 0;
};

// The file of each icon number, relative to the working directory.
extern const std::array<const char*, ICON_COUNT> m_apucIconFiles;

// Maps every icon file; slot 0 stays the empty icon. A file that is missing,
// unreadable, or whose size is not exactly its header's (short or with bytes
// beyond the pixels) is not used: that icon stays empty.
void Init_Icon();
// Maps one file into the slot of `id`; returns 0, or -1 when the file is not
// used (the slot keeps what it held).
int MapAllIcon(const char* path, int id);
// Drops every mapping (around video playback) and makes them again.
void UnMapAllIcon();
void ReMapAll_Icon();

// Draws icon `id` with its top-left pixel at (x, y) of the area, skipping
// transparent pixels; parts outside the area are dropped.
void Draw_Icon(const DispArea* area, int x, int y, int id);
// The same for the first `w` columns of each row only.
void Draw_IconSelfDef(const DispArea* area, int x, int y, int id, int w);
// Copies icon `id`'s pixels into out and returns its size; 0 x 0 (nothing
// copied) for an empty or unknown icon or one larger than out.
IconSize Icon_CopyPixels(int id, std::span<std::uint8_t> out);
// Width and height of icon `id` (0 x 0 for an empty or unknown icon).
IconSize Get_IconXYLen(int id);
