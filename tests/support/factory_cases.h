// A fresh instrument's setup record, and its factory values (no model marker,
// so class 0; no brand file; no hardware-version items) by byte offset in the
// stored image. The
// offsets and values come from the record layout and the factory table, not
// from the structure declaration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "init/dso.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"
#include "opt/save_recall.h"

namespace factory_cases {

// `record` as the live setup of a fresh instrument: all zero, no model
// marker, no hardware-version items, model class 0.
inline void fresh_instrument(DsoSetup& record)
{
    // Only clears the record; the factory values are not written here. They have to be loaded
    // before check_factory_image, or for example CH1 disp at offset 72 reads 0 where the table
    // expects 1.
    std::memset(&record, 0, sizeof record);
    // The address is handed over, so the record has to outlive whatever still reaches the setup
    // through it.
    set_dso_address(&record);
    // The type string, the version items and the model class live outside the record, where the
    // memset cannot reach them. Left over from an earlier test, they could change the limits that
    // the tables give for class 0.
    Kvx_SetTypeStr(nullptr);
    I2c_ClearHardwareVersionItems();
    SaveRecall_ResetModelClass();
}

// The image as stored: words are read by byte offset, so the expectations
// below come from the record layout, not from the structure declaration.
template <typename T>
T value_at(const DsoSetup& d, std::size_t offset)
{
    // Copied out byte by byte because an offset need not suit T's alignment: the 64-bit item at
    // 644 is not on a multiple of 8. T has to be trivially copyable, and offset + sizeof(T) must
    // stay within the record, which is not checked.
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&d) + offset, sizeof v);
    return v;
}
inline int32_t word_at(const DsoSetup& d, std::size_t offset) { return value_at<int32_t>(d, offset); }
inline int64_t long_at(const DsoSetup& d, std::size_t offset) { return value_at<int64_t>(d, offset); }
inline int16_t half_at(const DsoSetup& d, std::size_t offset) { return value_at<int16_t>(d, offset); }

// Three 32-bit words in a row: value at the offset, max 4 bytes on, min 8 bytes on. CH1 vb at 132
// thus expects 5 at 132, 10 at 136 and 0 at 140, and the next item, CH1 pos, starts at 144.
struct Triple {
    const char* field;
    std::size_t offset;
    int32_t value, max, min;
};

// The channel blocks are 168 bytes apart: bwLimit stands at 12, 180 and 348 for CH1, CH2 and math.
// The limits are compared as stored words and not applied to the value, so menuId can expect 1
// with a max of 0. Equal fields of two blocks may differ too: swap CH1 videoLine expects 1, 525, 1
// but swap CH2 videoLine 0, 525, 0.
inline const Triple kFactoryTriples[] = {
    {"CH1 coup", 0, 0, 2, 0},
    {"CH1 bwLimit (class 0: max 0)", 12, 0, 0, 0},
    {"CH1 disp", 72, 1, 1, 0},
    {"CH1 cntFine", 120, 0, 75, 0},
    {"CH1 vb", 132, 5, 10, 0},
    {"CH1 pos", 144, 0, 500, -500},
    {"CH1 probe", 156, 1, 3, 0},
    {"CH2 bwLimit (class 0: max 0)", 180, 0, 0, 0},
    {"CH2 disp", 240, 0, 1, 0},
    {"CH2 probe", 324, 1, 3, 0},
    {"math bwLimit", 348, 0, 1, 0},
    {"math cntFine", 456, 0, 100, 0},
    {"math vb", 468, 5, 10, 0},
    {"math probe", 492, 1, 3, 0},
    {"trigSrc", 504, 0, 4, 0},
    {"trigMode", 516, 0, 1, 0},
    {"trig type (class 0: max 2)", 556, 0, 2, 0},
    {"trig coupling", 580, 0, 4, 0},
    {"trig videoPal", 680, 0, 1, 0},
    {"trig videoLine", 692, 1, 525, 1},
    {"trigSlopeWhen", 740, 0, 3, 0},
    {"trigSlopeItem1", 788, 0, 800000, -800000},
    {"swap CH1 type", 812, 0, 5, 0},
    {"swap CH1 videoPal", 936, 1, 1, 0},
    {"swap CH1 videoLine", 948, 1, 525, 1},
    {"swap CH2 videoPal", 1120, 1, 1, 0},
    {"swap CH2 videoLine", 1132, 0, 525, 0},
    {"gridBright", 1204, 5, 15, 0},
    {"chColor", 1216, 12, 15, 0},
    {"xCursor1", 1296, 75000, 320000, -320000},
    {"xCursor2", 1308, -75000, 320000, -320000},
    {"yCursor1", 1368, -100, 104, -104},
    {"yCursor2", 1380, 100, 104, -104},
    {"yCursorItem3[1]", 1404, 1, 1, 0},
    {"trackCursorY2", 1476, -100, 104, -104},
    {"slopeTrigPos1", 1536, 50, 125, -125},
    {"slopeTrigPos2", 1548, -50, 125, -125},
    {"trigTimeMarkShow", 1644, 1, 1, 0},
    {"trigHorizPos", 1656, 0, 100000000, -100000000},
    {"trigLevelPos", 1680, 0, 200, -200},
    {"areaSpare[0]", 1716, 0, 1, 0},
    {"areaSpare[1]", 1728, 0, 0, 0},
    {"zoom frame item 1", 1888, 75, 320, -320},
    {"zoom frame item 2", 1900, 75, 320, -320},
    {"swapArrowCh1Show", 1948, 1, 1, 0},
    {"swapTrigPosCh1", 1960, 20, 200, -200},
    {"swapTrigPosCh2", 1984, -50, 200, -200},
    {"cursorSrc", 2044, 0, 4, 0},
    {"cursorType", 2056, 0, 3, 0},
    {"trigFreqSpare", 2084, 0, 2, 0},
    {"keyLock", 2116, 0, 1, 0},
    {"menuId", 2128, 1, 0, 0},
    {"msgId", 2144, 0, 0, 0},
    {"busyReason", 2156, 0, 7, 0},
    {"runState", 2168, 2, 6, 0},
    {"contrast", 2204, 8, 15, 0},
    {"dispSpare2", 2228, 0, 100, 0},
    {"languageId (eleven languages)", 2240, 0, 10, 0},
    {"usbDiskOn", 2264, 0, 1, 0},
    {"dispMenu (class 0: max 0)", 2276, 1, 0, 0},
    {"colorScheme", 2312, 0, 4, 0},
    {"horizTb", 2348, 15, 31, 0},
    {"horizWinTb", 2360, 15, 31, 0},
    {"mathMode", 2480, 0, 6, 0},
    {"mathFftDb", 2540, 3, 4, 0},
    {"mathFftPos", 2552, 75, 200, -200},
    {"mathFftHorizPos", 2564, 0, 320, -320},
    {"dispPersist", 2588, 0, 8, 0},
    {"acqStoreDepth (no [buf] 3: max 4)", 2612, 0, 4, 0},
    {"acqType (class 0: max 0)", 2636, 0, 0, 0},
    {"acqAvgCnt", 2648, 2, 5, 0},
    {"RefB show", 2684, 0, 1, 0},
    {"refSpare[3]", 2744, 100000, 5000000, 2000},
    {"refSpare[5]", 2768, 0, 1000000000, 2000},
    {"refSpare[6]", 2780, 0, 2, 0},
    {"refSpare[8]", 2804, 0, 1, 0},
    {"measure slot 0 kind", 2816, 1, 32, 0},
    {"measure slot 4 kind", 2912, 6, 32, 0},
    {"measure slot 6 kind", 2960, 10, 32, 0},
    {"measure slot 7 kind", 2984, 8, 32, 0},
    {"measure slot 7 source", 2996, 0, 1, 0},
    {"measureCurOption", 3008, 1, 7, 0},
    {"setupSlot", 3020, 0, 9, 0},
    {"waveSavRef", 3044, 1, 1, 0},
    {"multKnobFunc", 3140, 0, 50, 0},
    {"highClassSel (class 0: max 0)", 3152, 0, 0, 0},
    {"sysSpare[0]", 3164, 0, 2, 0},
    {"probeCheckItem", 3532, 0, 3, 0},
    {"mulWin (class 0: max 0)", 3548, 0, 0, 0},
    {"minorTb", 3572, 14, 31, 0},
    {"pfEnable", 4024, 0, 1, 0},
    {"pfOutputCond", 4084, 0, 3, 0},
    {"recordMode", 4108, 0, 3, 0},
    {"playOpt", 4156, 0, 1, 0},
    {"mathFftBase", 4176, 1, 1, 0},
    {"mathFftVrms", 4188, 8, 10, 0},
    {"filterFreqSpare[0]", 4224, 98, 98, 0},
    {"filter3DownFreqId", 4272, 96, 98, 0},
    {"filter4DownFreqId", 4296, 96, 98, 0},
    {"filter4UpFreqId", 4308, 98, 98, 0},
    {"videoVoice", 4320, 2, 3, 0},
    {"horizFineTbId", 4368, 0, 50, 0},
    {"printOpt1", 4380, 1, 3, 1},
    {"printOpt2", 4392, 1, 1, 0},
    {"waveSaveMedium", 4452, 0, 2, 0},
    {"waveSaveFileNum", 4464, 0, 999, 0},
};

// A single 32-bit word, for fields without limits or whose limits do not follow the value
// directly.
struct Word {
    const char* field;
    std::size_t offset;
    int32_t value;
};

// The trigger level needs three entries here: its value is at 592 but its max is at 600 and its
// min at 604, while a Triple would look for the max at 596.
inline const Word kFactoryWords[] = {
    {"swapTrig", 552, 0},
    {"trig level value", 592, 0},
    {"trig level max", 600, 800000},
    {"trig level min", 604, -800000},
    {"msgShow", 1264, 0},
    {"refBText", 1276, 0},
    {"slopeV1Show value", 1596, 0},
    {"slopeV1Pos value", 1608, 50},
    {"slopeV2Show value", 1620, 0},
    {"slopeV2Pos value", 1632, -50},
    {"cursorSpare[0]", 2068, 0},
    {"cursorSpare[1]", 2072, 0},
    {"textWinOn", 2100, 0},
    {"autoSetKindAux", 2108, 1},
    {"winBarChange", 2112, 0},
    {"videoPlayerSupported (no [vei] 0)", 4336, 1},
    {"recordEndFrame", 4132, 20},
    {"recordInterval", 4136, 1},
    {"playStartFrame", 4140, 1},
    {"playEndFrame", 4144, 20},
    {"playCurFrame", 4148, 1},
    {"playInterval", 4152, 1},
    {"saveStartFrame", 4168, 1},
    {"saveEndFrame", 4172, 20},
};

// The 64-bit counterpart of Triple, with steps of 8 bytes. trigHoldTime at 528 has its max at 536
// and its min at 544, and ends at 552, where the swapTrig word begins. The max of 10000000000000
// would not fit in 32 bits.
struct Time {
    const char* field;
    std::size_t offset;
    int64_t value, max, min;
};

inline const Time kFactoryTimes[] = {
    {"trigHoldTime", 528, 500000, 10000000000000, 100000},
    {"trig pulseTime", 644, 500000, 10000000000000, 20000},
    {"trig overtimeTime", 716, 500000, 10000000000000, 20000},
    {"trigSlopeTime", 752, 500000, 10000000000000, 20000},
    {"swap CH1 pulseTime", 900, 400000, 10000000000000, 20000},
    {"swap CH2 pulseTime", 1084, 500000, 10000000000000, 20000},
    {"horizTrigTime", 2372, 0, 10000000000000, 0},
    {"horizTime2", 2396, 0, 0, 0},
};

// The value, max and min of a bounded item stored one after the other from
// the case's offset, each a T.
template <typename T, typename Case>
bool bounded_item_at(const DsoSetup& d, const Case& c)
{
    // sizeof(T) sets the step between the three parts, so T has to be the width the case was
    // written for. It cannot be deduced from the arguments, and callers name it: int32_t for
    // Triple, int64_t for Time.
    return value_at<T>(d, c.offset) == c.value && value_at<T>(d, c.offset + sizeof(T)) == c.max &&
           value_at<T>(d, c.offset + 2 * sizeof(T)) == c.min;
}

// Compares an image with every case above; returns the number of mismatches
// and reports each through the callback.
template <typename Report>
int check_factory_image(const DsoSetup& d, Report report)
{
    int bad = 0;
    // An item counts once however many of its parts differ, and the report gets only the field's
    // name, not which part was wrong or what was read.
    const auto check = [&](bool matches, const char* field) {
        if (matches) return;
        report(field);
        ++bad;
    };
    for (const auto& t : kFactoryTriples) check(bounded_item_at<int32_t>(d, t), t.field);
    for (const auto& w : kFactoryWords) check(word_at(d, w.offset) == w.value, w.field);
    for (const auto& t : kFactoryTimes) check(bounded_item_at<int64_t>(d, t), t.field);
    // Two 16-bit halves side by side at 4056 and 4058, checked as one case; a 32-bit read at 4056
    // would mix them.
    check(half_at(d, 4056) == 1 && half_at(d, 4058) == 1, "pass/fail rule tolerances");
    // Three floats stored in a row at 3584, 3588 and 3592. Comparing them exactly is sound because
    // 320, 640 and 0 have exact float representations.
    float pos[3];
    std::memcpy(pos, reinterpret_cast<const unsigned char*>(&d) + 3584, sizeof pos);
    check(pos[0] == 320.0f && pos[1] == 640.0f && pos[2] == 0.0f, "minorWinPos");
    // Zero means that every listed case matched; bytes of the record that no case names are not
    // looked at.
    return bad;
}

}  // namespace factory_cases
