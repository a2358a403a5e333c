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

// The message ids: one per text of the message table, in the order of the
// language key file (msg.0, msg.1, ...) and named after the English text,
// which each line quotes (the message id test compares them with the key
// file). Texts that read alike carry the situation in the name; ids whose
// text is empty are named for it, except autoset's result ids. Id 0 hides
// the box; the three position ids show a readout after their text.
enum MsgId : int {
    MSG_HIDE,                        // ""
    MSG_WAVE_SAVED_AS_REF,           // "Waveform saved as reference"
    MSG_CH1_OFF_NOTHING_TO_SAVE,     // "CH1 is off: nothing to save"
    MSG_CH2_OFF_NOTHING_TO_SAVE,     // "CH2 is off: nothing to save"
    MSG_MATH_OFF_NOTHING_TO_SAVE,    // "Math is off: nothing to save"
    MSG_SAVED,                       // "Saved"
    MSG_NO_HELP,                     // "No help: help.db is missing or damaged."
    MSG_RECALLED,                    // "Recalled"
    MSG_EMPTY_8,                     // ""
    MSG_EMPTY_9,                     // ""
    MSG_EMPTY_10,                    // ""
    MSG_EMPTY_11,                    // ""
    MSG_SCREEN_CAPTURE_FAILED,       // "Screen capture failed"
    MSG_SCREEN_SAVED_TO_USB,         // "Screen saved to the USB disk"
    MSG_EMPTY_14,                    // ""
    MSG_EMPTY_15,                    // ""
    MSG_EMPTY_16,                    // ""
    MSG_KNOB_SETS_CONTRAST,          // "Knob sets the contrast"
    MSG_EMPTY_18,                    // ""
    MSG_NOT_IN_XY,                   // "Not available in XY format"
    MSG_EMPTY_20,                    // ""
    MSG_HELP_PRESS_A_KEY,            // "Help: press a key to read about it"
    MSG_AUTOSET_OTHER_CH1,           // ""
    MSG_AUTOSET_SQUARE_CH1,          // ""
    MSG_AUTOSET_SINE_CH1,            // ""
    MSG_AUTOSET_OTHER_CH2,           // ""
    MSG_AUTOSET_SQUARE_CH2,          // ""
    MSG_AUTOSET_SINE_CH2,            // ""
    MSG_CH1_POS,                     // "CH1 position:"
    MSG_CH2_POS,                     // "CH2 position:"
    MSG_MATH_POS,                    // "Math position:"
    MSG_FFT_WINDOW_FLAT_TOP,         // "FFT window: Flat Top"
    MSG_FFT_WINDOW_RECTANGLE,        // "FFT window: Rectangle"
    MSG_FFT_WINDOW_HANNING,          // "FFT window: Hanning"
    MSG_EMPTY_34,                    // ""
    MSG_EMPTY_35,                    // ""
    MSG_EMPTY_36,                    // ""
    MSG_NO_USB_DISK,                 // "No USB disk"
    MSG_SAVING_SCREEN,               // "Saving the screen..."
    MSG_USB_DISK_CONNECTED,          // "USB disk connected"
    MSG_KNOB_SELECTS_MEASURE,        // "Knob selects the measurement"
    MSG_USB_DISK_REMOVED,            // "USB disk removed"
    MSG_KNOB_MOVES_CURSORS,          // "Knob moves the cursors"
    MSG_KNOB_SETS_GRID_BRIGHTNESS,   // "Knob sets the grid brightness"
    MSG_KNOB_SETS_PULSE_WIDTH,       // "Knob sets the pulse width"
    MSG_KNOB_SETS_HOLDOFF,           // "Knob sets the holdoff"
    MSG_DEFAULT_SETUP_RECALLED,      // "Default setup recalled"
    MSG_USE_KNOB_TO_CHOOSE_MEASURE,  // "Use the knob to choose a measurement"
    MSG_KNOB_SETS_MEASURE_TYPE,      // "Knob sets the measurement type"
    MSG_EMPTY_49,                    // ""
    MSG_KNOB_SETS_VIDEO_LINE,        // "Knob sets the video line"
    MSG_KNOB_SETS_SLOPE_TIME,        // "Knob sets the slope time"
    MSG_KNOB_SETS_OVERTIME,          // "Knob sets the overtime"
    MSG_EMPTY_53,                    // ""
    MSG_EMPTY_54,                    // ""
    MSG_USB_DISK_GONE_LIST_CLOSED,   // "USB disk gone: file list closed"
    MSG_NO_USB_DISK_FOR_MEDIUM,      // "No USB disk"
    MSG_NOT_IN_ROLL,                 // "Not available in roll mode"
    MSG_AVERAGE_NOT_AT_LENGTH,       // "Average mode does not fit this record length"
    MSG_NO_SAVED_REF,                // "No saved reference to show"
    MSG_AVERAGE_NOT_IN_ROLL,         // "Average mode not available in roll mode"
    MSG_SLOPE_TRIG_OWN_LEVELS,       // "Slope trigger has its own levels"
    MSG_NOT_IN_FFT_PERSIST,          // "Not available in FFT format"
    MSG_KNOB_MOVES_SLOPE_LEVELS,     // "Knob moves the slope levels"
    MSG_NOT_WITH_AC_LINE,            // "Not available with the AC line source"
    MSG_REF_SAVE_FAILED,             // "Reference save failed"
    MSG_KNOB_SETS_WAVE_BRIGHTNESS,   // "Knob sets the waveform brightness"
    MSG_NOT_IN_FFT_LENGTH,           // "Not available in FFT format"
    MSG_NOT_IN_DUAL_WIN_PERSIST,     // "Not available in dual window"
    MSG_NOT_IN_DUAL_WIN_REF,         // "Not available in dual window"
    MSG_EMPTY_70,                    // ""
    MSG_NO_LATER_MARK,               // "No later mark"
    MSG_NO_EARLIER_MARK,             // "No earlier mark"
    MSG_ALL_MARKS_CLEARED,           // "All marks cleared"
    MSG_ZOOM_TB_LIMIT_NEAR,          // "Zoom time base at its limit"
    MSG_ZOOM_TB_LIMIT_FAR,           // "Zoom time base at its limit"
    MSG_EMPTY_76,                    // ""
    MSG_ONLY_IN_DUAL_YT_PLAY,        // "Only in the dual-window YT view"
    MSG_ONLY_IN_DUAL_YT_MARK,        // "Only in the dual-window YT view"
    MSG_AUTO_PLAY_AT_END,            // "Auto play reached the end"
    MSG_1M_NOT_AVAILABLE,            // "1M points not available now"
    MSG_MENU_STAYS_IN_DUAL_WIN,      // "Menu stays shown in dual window"
    MSG_EMPTY_82,                    // ""
    MSG_ALT_TRIG_NOT_NOW,            // "Alternate trigger not available now"
    MSG_ALT_TRIG_NEEDS_SHORTEST,     // "Alternate trigger needs the shortest record"
    MSG_XY_NOT_IN_ALT_TRIG,          // "XY not available in alternate trigger"
    MSG_MATH_NOT_IN_ALT_TRIG,        // "Math not available in alternate trigger"
    MSG_DUAL_WIN_NOT_IN_ALT_TRIG,    // "Dual window not available in alternate trigger"
    MSG_LENGTH_FIXED_IN_ALT_TRIG,    // "Record length fixed in alternate trigger"
    MSG_TIME_BASE_AT_MAX,            // "Time base at its maximum"
    MSG_ALT_TRIG_ON,                 // "Alternate trigger on"
    MSG_NOT_IN_ALT_TRIG,             // "Not available in alternate trigger"
    MSG_ALT_TRIG_NOT_IN_AVERAGE,     // "Alternate trigger not available in average mode"
    MSG_NOT_IN_ALT_TRIG_PERSIST,     // "Not available in alternate trigger"
    MSG_EQUIV_OFF_IN_ALT_TRIG,       // "Equivalent sampling off in alternate trigger"
    MSG_NO_FILES,                    // "No files"
    MSG_KNOB_SETS_MATH_POSITION,     // "Knob sets the math position"
    MSG_KNOB_SETS_MATH_SCALE,        // "Knob sets the math scale"
    MSG_SOURCE_OFF_CSV,              // "Source channel is off"
    MSG_NOT_IN_THIS_MODE_FILE,       // "Not available in this mode"
    MSG_NO_CSV_FILES,                // "No CSV files"
    MSG_FILE_RECALLED,               // "File recalled"
    MSG_NOTHING_RECORDED_SAVE,       // "Nothing recorded"
    MSG_NOT_WHILE_RECORDING,         // "Not available while recording"
    MSG_NOT_IN_THIS_MODE,            // "Not available in this mode"
    MSG_LENGTH_TOO_LONG_TO_RECORD,   // "Record length too long for recording"
    MSG_ACQ_STOPPED,                 // "Acquisition is stopped"
    MSG_SOURCE_OFF_RECORD,           // "Source channel is off"
    MSG_NOTHING_RECORDED_PLAY,       // "Nothing recorded"
    MSG_PLEASE_WAIT,                 // "Please wait..."
    MSG_DONE,                        // "Done"
    MSG_FAILED,                      // "Failed"
    MSG_MAX_ZOOM,                    // "Maximum zoom"
    MSG_PRINTER_CONNECTED,           // "Printer connected"
    MSG_PRINTER_REMOVED,             // "Printer removed"
    MSG_PRINTER_SETTINGS,            // "Printer settings"
    MSG_PRINT_FAILED,                // "Print failed"
    MSG_PRINTING,                    // "Printing..."
    MSG_PRINT_FINISHED,              // "Print finished"
    MSG_PRINT_FAILED_BUSY,           // "Print failed"
    MSG_BODE_ASSISTANT_ON,           // "Bode assistant on"
    MSG_TEXT_COUNT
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
