// Factory defaults, brand tweaks and the model limits of the save/recall
// module. The defaults are written over the live record without clearing it:
// words the factory table leaves alone keep what they held.
#include <atomic>
#include <cstring>
#include <iterator>
#include <string_view>

#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"
#include "opt/save_recall.h"
#include "opt/key_horiz_knob.h"
#include "opt/key_trig.h"

namespace {

// Voltage cursors move within plus or minus 104 in a single window and plus or minus 124 when two
// are shown. The factory table starts with the narrower pair, and AdjustCursorYMinMax chooses
// between the two.
constexpr int32_t m_voltageCursorLimit = 104;
constexpr int32_t m_voltageCursorLimitDual = 124;
constexpr int64_t m_longestTimePs = 10000000000000;  // 10 s

// The model class, -1 until first computed.
int32_t m_kvxTypeNum = -1;

// Running threads read some of these words (the run state) while the defaults
// are written: each value is stored whole.
void put(DataItem& item, int32_t value, int32_t max, int32_t min)
{
    // The value goes through the whole-word store, while the bounds are plain writes after it, so
    // another thread may see a new value beside old bounds. Nothing is clamped here: a value
    // outside its bounds is stored as given.
    Dso_StoreWord(item.value, value);
    item.max = max;
    item.min = min;
}

void put(DataItem64& item, int64_t value, int64_t max, int64_t min)
{
    Dso_StoreWord64(&item.value, value);
    item.max = max;
    item.min = min;
}

void put(DataItemF& item, float value, float max, float min)
{
    // Relaxed order is enough to keep a reader from seeing half a float, but it gives no ordering
    // against the bounds written below.
    std::atomic_ref<float>(item.value).store(value, std::memory_order_relaxed);
    item.max = max;
    item.min = min;
}

struct BrandDefaults {
    int32_t language;
    bool probeX1;  // CH1 and CH2 probes at x1
};

// The brand must match in full and in the same case. Text that matches no entry, including an
// empty string, falls through to English with the normal probe setting.
BrandDefaults brand_defaults(std::string_view brand)
{
    if (brand == "OLUV") return {5, true};        // Russian
    if (brand == "Mastow") return {1, false};     // Chinese
    if (brand == "SPENDARIL") return {6, false};  // German
    if (brand == "UBRA") return {10, false};      // Portuguese
    if (brand == "QX") return {7, false};         // Spanish
    return {0, false};                            // English
}

// One routine serves both input channels and the math channel. The math flag changes nothing but
// the cntFine ceiling, 100 instead of 75; shown and probe are starting values whose ranges are the
// same for all three.
void default_channel(ChannelSetup& ch, bool shown, bool math, int32_t probe)
{
    put(ch.coup, 0, 2, 0);
    put(ch.bwLimit, 0, 1, 0);
    put(ch.fine, 0, 1, 0);
    put(ch.item3, 0, 1, 0);
    put(ch.rphase, 0, 1, 0);
    put(ch.item5, 0, 1, 0);
    put(ch.disp, shown ? 1 : 0, 1, 0);
    put(ch.item7, 0, 0, 0);
    put(ch.item8, 0, 1, 0);
    put(ch.item9, 0, 1, 0);
    // The fine count starts at 0, so it fits either ceiling without a separate start value for
    // math.
    put(ch.cntFine, 0, math ? 100 : 75, 0);
    put(ch.vb, FACTORY_VOLT_BASE_ID, VOLT_BASE_CNT - 1, 0);
    put(ch.pos, 0, 500, -500);
    put(ch.probe, probe, PROBE_FACT_CNT - 1, 0);
}

// The three trigger blocks differ only in a few factory values.
struct TrigBlockDefaults {
    int64_t pulseTime;
    int32_t videoPal;
    int32_t videoLineValue;
    int32_t videoLineMin;
};

// Writes one trigger block in full except for the level's copy. The caller supplies the four
// numbers that differ between the blocks; the remaining values and ranges are shared, so a change
// here reaches the main trigger and both alternate ones.
void default_trigger(TrigTypeSetup& t, const TrigBlockDefaults& d)
{
    put(t.type, 0, 5, 0);
    put(t.videoNeg, 0, 1, 0);
    put(t.coupling, 0, 4, 0);
    Dso_StoreWord(t.level.value, 0);  // the copy is left as it was
    t.level.max = 800000;
    t.level.min = -800000;
    put(t.edgeSlope, 0, 1, 0);
    put(t.pulseNeg, 0, 1, 0);
    put(t.pulseWhen, 0, 3, 0);
    // Times are in picoseconds: a start of 500000 is 500 ns, the floor of 20000 is 20 ns, and the
    // ceiling is the 10 s constant.
    put(t.pulseTime, d.pulseTime, m_longestTimePs, 20000);
    put(t.videoSyn, 0, 4, 0);
    put(t.videoPal, d.videoPal, 1, 0);
    put(t.videoLine, d.videoLineValue, 525, d.videoLineMin);
    put(t.overtimeNeg, 0, 1, 0);
    put(t.overtimeTime, 500000, m_longestTimePs, 20000);
}

void default_wave_area(WaveAreaIcon& w)
{
    put(w.areaItem0, 1, 1, 0);
    put(w.areaItem1, 1, 1, 0);
    put(w.gridBright, 5, 15, 0);
    put(w.chColor, 12, 15, 0);
    put(w.gridKind, 0, 2, 0);
    put(w.cursorSel, 0, 2, 0);
    put(w.slopeWin, 0, 2, 0);
    // These four are bare words without bounds, so they take a plain store instead of put.
    Dso_StoreWord(w.msgShow, 0);
    Dso_StoreWord(w.autoSetText, 0);
    Dso_StoreWord(w.refAText, 0);
    Dso_StoreWord(w.refBText, 0);
    put(w.xCursorShow, 0, 1, 0);
    put(w.xCursor1, 75000, 320000, -320000);
    put(w.xCursor2, -75000, 320000, -320000);
    put(w.xCursorItem3[0], 0, 0, 0);
    put(w.xCursorItem3[1], 0, 1, 0);
    put(w.xCursorItem3[2], 0, 1, 0);
    put(w.yCursorShow, 0, 1, 0);
    // The single-window range is written here whatever the window mode. A caller that works on the
    // live record has to run AdjustCursorYMinMax afterwards to get the wider range back when two
    // windows are shown.
    put(w.yCursor1, -100, m_voltageCursorLimit, -m_voltageCursorLimit);
    put(w.yCursor2, 100, m_voltageCursorLimit, -m_voltageCursorLimit);
    put(w.yCursorItem3[0], 0, 0, 0);
    put(w.yCursorItem3[1], 1, 1, 0);
    put(w.yCursorItem3[2], 1, 1, 0);
    put(w.trackCursorShow, 0, 1, 0);
    put(w.trackCursorX1, 75000, 320000, -320000);
    put(w.trackCursorX2, -75000, 320000, -320000);
    put(w.trackCursorY1, -100, 104, -104);
    put(w.trackCursorY2, -100, 104, -104);
    put(w.trackCursorItem5[0], 0, 0, 0);
    put(w.trackCursorItem5[1], 0, 1, 0);
    put(w.trackCursorItem5[2], 0, 1, 0);
    put(w.slopeCursorShow, 0, 1, 0);
    put(w.slopeTrigPos1, 50, 125, -125);
    put(w.slopeTrigPos2, -50, 125, -125);
    put(w.slopeCursorItem3[0], 0, 0, 0);
    put(w.slopeCursorItem3[1], 1, 1, 0);
    put(w.slopeCursorItem3[2], 1, 1, 0);
    Dso_StoreWord(w.slopeV1Show.value, 0);
    Dso_StoreWord(w.slopeV2Show.value, 0);
    // slopeV1Pos and slopeV2Pos follow the slope levels once the table is written.
    put(w.trigTimeMarkShow, 1, 1, 0);
    put(w.trigHorizPos, 0, 100000000, -100000000);
    put(w.trigLevelArrowShow, 1, 1, 0);
    put(w.trigLevelPos, 0, 200, -200);
    put(w.trigLineShow, 0, 1, 0);
    put(w.trigLineItem, 0, 200, -200);
    put(w.areaSpare[0], 0, 1, 0);
    put(w.areaSpare[1], 0, 0, 0);
    put(w.areaSpare[2], 0, 1, 0);
    put(w.areaSpare[3], 0, 0, 0);
    put(w.areaSpare[4], 0, 1, 0);
    put(w.areaSpare[5], 0, 0, 0);
    put(w.areaSpare[6], 0, 0, 0);
    put(w.zoomFrameItems[0], 75, 320, -320);
    put(w.zoomFrameItems[1], 75, 320, -320);
    put(w.swapArrowCh1Show, 1, 1, 0);
    put(w.swapTrigPosCh1, 20, 200, -200);
    put(w.swapArrowCh2Show, 1, 1, 0);
    put(w.swapTrigPosCh2, -50, 200, -200);
}

// Writes the table in one pass, with the brand affecting just the channel probes and the language.
// The ranges are the widest ones; the model and hardware limits narrow them afterwards, so running
// this after the limits would undo them.
void write_factory_table(DsoSetup& d, const BrandDefaults& brand)
{
    // A brand with x1 probes starts both inputs at probe index 0. The math channel below keeps the
    // factory index for every brand.
    const int32_t channelProbe = brand.probeX1 ? 0 : FACTORY_PROBE_ID;
    default_channel(d.ch[DSO_CH1], true, false, channelProbe);
    default_channel(d.ch[DSO_CH2], false, false, channelProbe);
    default_channel(d.ch[DSO_CH_MATH], false, true, FACTORY_PROBE_ID);

    put(d.trigSrc, 0, 4, 0);
    put(d.trigMode, 0, 1, 0);
    put(d.trigHoldTime, 500000, m_longestTimePs, 100000);
    Dso_StoreWord(d.swapTrig, 0);
    default_trigger(d.trig, {500000, 0, 1, 1});
    put(d.trigSlopeWhen, 0, 3, 0);
    put(d.trigSlopeTime, 500000, m_longestTimePs, 20000);
    put(d.trigSlopeSet, 0, 1, 0);
    put(d.trigSlopeItem1, 0, 800000, -800000);
    put(d.trigSlopeItem2, 0, 800000, -800000);
    default_trigger(d.swapTrigCh[DSO_CH1], {400000, 1, 1, 1});
    default_trigger(d.swapTrigCh[DSO_CH2], {500000, 1, 0, 0});

    default_wave_area(d.waveArea);

    put(d.cursorSrc, 0, 4, 0);
    put(d.cursorType, 0, 3, 0);
    Dso_StoreWord(d.cursorSpare[0], 0);
    Dso_StoreWord(d.cursorSpare[1], 0);
    put(d.trigFreqSpare, 0, 2, 0);
    Dso_StoreWord(d.textWinOn, 0);
    Dso_StoreWord(d.autoSetKindAux, 1);
    Dso_StoreWord(d.winBarChange, 0);
    put(d.keyLock, 0, 1, 0);
    put(d.menuId, MENU_ID_CH1, 0, 0);  // the bounds are stored, never used
    put(d.msgId, 0, 0, 0);
    put(d.busyReason, BUSY_NONE, BUSY_HIGH_CLASS, 0);
    put(d.runState, RUN_STATE_AUTO, RUN_STATE_READY, 0);
    put(d.runSpare1, 0, 1, 0);
    put(d.runSpare2, 0, 0, 0);
    put(d.contrast, 8, 15, 0);
    put(d.dispSpare1, 0, 100, 0);
    put(d.dispSpare2, 0, 100, 0);
    // Eleven languages: the range reaches the last one (10).
    put(d.languageId, brand.language, DSO_LANGUAGE_CNT - 1, 0);
    put(d.pcLinkLed, 0, 1, 0);
    put(d.usbDiskOn, 0, 1, 0);
    put(d.dispMenu, 1, 1, 0);
    put(d.buzzer, 0, 1, 0);
    put(d.screenFreshId, 0, 3, 0);
    put(d.colorScheme, 0, 4, 0);
    put(d.dispSpare3, 0, 1, 0);
    put(d.horizWinState, 0, 0, 0);
    put(d.horizTb, FACTORY_TIME_BASE_ID, TIME_BASE_CNT - 1, 0);
    put(d.horizWinTb, FACTORY_TIME_BASE_ID, TIME_BASE_CNT - 1, 0);
    put(d.horizTrigTime, 0, m_longestTimePs, 0);
    put(d.horizTime2, 0, 0, 0);
    put(d.mathMode, 0, 6, 0);
    put(d.dispFormat, 0, 2, 0);
    put(d.mathFftSrc, 0, 1, 0);
    put(d.mathFftWin, 0, 4, 0);
    put(d.mathFftFactor, 0, 3, 0);
    put(d.mathFftDb, 3, 4, 0);
    put(d.mathFftPos, 75, 200, -200);
    put(d.mathFftHorizPos, 0, 320, -320);
    put(d.dispMode, 0, 1, 0);
    put(d.dispPersist, 0, 8, 0);
    put(d.acqMode, 0, 2, 0);
    put(d.acqStoreDepth, FACTORY_STORE_DEPTH_ID, STORE_DEPTH_CNT - 1, 0);
    put(d.acqScan, 0, 1, 0);
    put(d.acqType, 0, 1, 0);
    put(d.acqAvgCnt, FACTORY_AVG_ID, AVG_TIMES_CNT - 1, 0);
    for (auto& ref : d.refWave) {
        put(ref.show, 0, 1, 0);
        put(ref.item1, 0, 1, 0);
    }
    put(d.refSpare[0], 0, 0, 0);
    put(d.refSpare[1], 0, 0, 0);
    put(d.refSpare[2], 0, 0, 0);
    put(d.refSpare[3], 100000, 5000000, 2000);
    put(d.refSpare[4], 100000, 5000000, 2000);
    put(d.refSpare[5], 0, 1000000000, 2000);
    put(d.refSpare[6], 0, 2, 0);
    put(d.refSpare[7], 0, 0, 0);
    put(d.refSpare[8], 0, 1, 0);
    // The slot number is the array index and the kind is the entry, so slot 4 shows kind 6 and the
    // last slot shows kind 8, after kind 10. The kinds are not in rising order, so they cannot be
    // computed from the slot.
    constexpr int32_t measureKinds[8] = {1, 2, 3, 4, 6, 7, 10, 8};
    for (std::size_t slot = 0; slot < 8; ++slot) {
        put(d.measureItem[slot].item, measureKinds[slot], 32, 0);
        put(d.measureItem[slot].src, 0, 1, 0);
    }
    put(d.measureCurOption, 1, 7, 0);
    put(d.setupSlot, 0, 9, 0);
    put(d.waveSavSrc, 0, 2, 0);
    put(d.waveSavRef, 1, 1, 0);
    put(d.setupMedium, 0, 1, 0);
    put(d.csvFileListOn, 0, 1, 0);
    put(d.csvSrc, 0, 1, 0);
    put(d.pfRegMedium, 0, 1, 0);
    put(d.pfRegSlot, 0, 9, 0);
    put(d.recordFileOp, 0, 1, 0);
    put(d.saveSpare, 0, 4, 0);
    put(d.multKnobFunc, 0, 50, 0);
    put(d.highClassSel, 0, 5, 0);
    put(d.sysSpare[0], 0, 2, 0);
    put(d.sysSpare[1], 0, 1, 0);
    put(d.sysSpare[2], 0, 1, 0);
    put(d.probeCheckItem, 0, 3, 0);
    put(d.mulWin, 0, 1, 0);
    put(d.winSel, 0, 1, 0);
    // The start of 14 lies above both minimum values that the model table can set later, 0 and 1.
    put(d.minorTb, 14, TIME_BASE_CNT - 1, 0);
    put(d.minorWinPos, 320.0f, 640.0f, 0.0f);
    put(d.pfEnable, 0, 1, 0);
    put(d.pfStart, 0, 1, 0);
    d.pfRegVert = 1;
    d.pfRegHoriz = 1;
    put(d.pfSrc, 0, 1, 0);
    put(d.pfStopSet, 0, 1, 0);
    put(d.pfOutputCond, 0, 3, 0);
    put(d.pfMsgDisp, 0, 1, 0);
    put(d.recordMode, 0, 3, 0);
    put(d.recordOpt2, 0, 1, 0);
    // The frame numbers have no bounds in the record. Recording, playing and saving all start with
    // the same span, frames 1 to 20, so the three groups should be changed together.
    Dso_StoreWord(d.recordEndFrame, 20);
    Dso_StoreWord(d.recordInterval, 1);
    Dso_StoreWord(d.playStartFrame, 1);
    Dso_StoreWord(d.playEndFrame, 20);
    Dso_StoreWord(d.playCurFrame, 1);
    Dso_StoreWord(d.playInterval, 1);
    put(d.playOpt, 0, 1, 0);
    Dso_StoreWord(d.saveStartFrame, 1);
    Dso_StoreWord(d.saveEndFrame, 20);
    put(d.mathFftBase, 1, 1, 0);
    put(d.mathFftVrms, 8, 10, 0);
    put(d.filterType, 0, 4, 0);
    put(d.filterCh, 0, 1, 0);
    put(d.filterFreqSpare[0], 98, 98, 0);
    put(d.filterFreqSpare[1], 98, 98, 0);
    // Index 98 is the ceiling for the filter frequencies. Filters 3 and 4 start with their lower
    // index at 96 and their upper one at 98, which leaves the pair two steps apart.
    put(d.filter1UpFreqId, 98, 98, 0);
    put(d.filter2DownFreqId, 98, 98, 0);
    put(d.filter3DownFreqId, 96, 98, 0);
    put(d.filter3UpFreqId, 98, 98, 0);
    put(d.filter4DownFreqId, 96, 98, 0);
    put(d.filter4UpFreqId, 98, 98, 0);
    put(d.videoVoice, 2, 3, 0);
    put(d.videoItem1, 0, 1, 0);
    put(d.horizTbFine, 0, 1, 0);
    put(d.horizFineTbId, 0, 50, 0);
    // Unlike the options around it, this one counts from 1, so 0 is outside its range.
    put(d.printOpt1, 1, 3, 1);
    put(d.printOpt2, 1, 1, 0);
    put(d.printOpt3, 0, 1, 0);
    put(d.bodeAssiantSwi, 0, 1, 0);
    put(d.horzTimeFineSwi, 0, 1, 0);
    put(d.waveSaveSrc, 0, 1, 0);
    put(d.waveSaveMedium, 0, 2, 0);
    put(d.waveSaveFileNum, 0, 999, 0);
}

// One row of the model table; a negative bound leaves that bound as it is.
struct ModelLimits {
    int32_t mulWinMax;
    int32_t storeDepthMax;
    int32_t trigTypeMax;
    int32_t acqTypeMax;
    int32_t bwLimitMax;
    int32_t dispMenuMax;
    int32_t highClassSelMax;
    int32_t minorTbMin;
};

// Rows have to use this exact value to skip a bound: limit_max and limit_min test for equality
// with it, not for a negative sign.
constexpr int32_t m_keep = -1;
// The row index is the number returned by Code_KvxType, so the rows must stay in the order of its
// code list. For example, a model text with "kvx5924r" gives 4, and row 4 allows highClassSel up
// to 5 and raises the minorTb floor to 1.
constexpr ModelLimits m_modelLimits[] = {
    {0, 0, 2, 0, 0, 0, 0, m_keep},                 // 0
    {1, 1, 4, 0, m_keep, m_keep, 0, m_keep},       // 1
    {0, 5, 4, 1, m_keep, m_keep, 0, m_keep},       // 2
    {1, 5, 4, 1, m_keep, m_keep, 0, m_keep},       // 3
    {1, 5, 5, 1, m_keep, m_keep, 5, 1},            // 4
    {1, 5, 5, 1, m_keep, m_keep, 5, 1},            // 5
    {1, 5, 5, 1, m_keep, m_keep, 5, 0},            // 6
};

void limit_max(DataItem& item, int32_t max)
{
    if (max != m_keep) SetMaxValueToData(&item, max);
}

void limit_min(DataItem& item, int32_t min)
{
    if (min != m_keep) SetMinValueToData(&item, min);
}

// The comparison is for the exact text, so "3" matches but "03" would not. The item text must not
// be null, because strcmp reads it directly.
bool hw_item_is(int index, const char* text)
{
    return std::strcmp(GetHardwareVersionItemNum(index), text) == 0;
}

}  // namespace

// Searches the model text for each code in list order, so the earlier entry of the list wins, not
// the earlier position in the text: a text holding both "kvx4813r" and "kvx2691r" gives 1. Null or
// unmatched text gives MODEL_TYPE_KVX1589R. The search runs on every call and refreshes the number
// that Get_KvxTypeNum returns.
int Code_KvxType()
{
    // The first code found anywhere in the model text decides.
    constexpr const char* codes[] = {"kvx1589r", "kvx2691r", "kvx9367r", "kvx4813r",
                                     "kvx5924r", "kvx8256r", "kvx2718r"};
    const char* text = GetKVXTypeStr();
    int32_t type = MODEL_TYPE_KVX1589R;
    if (text != nullptr) {
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(codes)); ++i) {
            if (std::strstr(text, codes[i]) != nullptr) {
                type = i;
                break;
            }
        }
    }
    m_kvxTypeNum = type;
    return type;
}

// Reads the stored number without computing it. Before the first Code_KvxType call, or after a
// reset, the answer is MODEL_TYPE_KVX1589R whatever the model text says.
int Get_KvxTypeNum()
{
    return m_kvxTypeNum < 0 ? MODEL_TYPE_KVX1589R : m_kvxTypeNum;
}

// Forgets the stored number. Code_KvxType does not read it, so the effect is limited to
// Get_KvxTypeNum until the next computation.
void SaveRecall_ResetModelClass()
{
    m_kvxTypeNum = -1;
}

namespace {

// The main time base gets the full range on every model. The window time base is set for three
// models, two of them with a floor of 1; on the others its present bounds stay. The type is
// returned so that callers need not compute it again.
int limit_time_base(DsoSetup* d)
{
    const int type = Code_KvxType();
    SetMaxValueToData(&d->horizTb, TIME_BASE_CNT - 1);
    SetMinValueToData(&d->horizTb, 0);
    if (type == MODEL_TYPE_KVX5924R || type == MODEL_TYPE_KVX8256R) {
        SetMaxValueToData(&d->horizWinTb, TIME_BASE_CNT - 1);
        SetMinValueToData(&d->horizWinTb, 1);
    } else if (type == MODEL_TYPE_KVX2718R) {
        SetMaxValueToData(&d->horizWinTb, TIME_BASE_CNT - 1);
        SetMinValueToData(&d->horizWinTb, 0);
    }
    return type;
}

// Applies one table row to the record and then the time base limits. Of the trigger blocks, just
// the main one has its type limited; the alternate blocks keep the factory range.
int limit_model(DsoSetup* d)
{
    const int type = Code_KvxType();
    // The range check has to come before the row is taken, since a new code in Code_KvxType
    // without a matching row would index past the table.
    DSO_CHECK(type >= 0 && type < static_cast<int>(std::size(m_modelLimits)));
    const ModelLimits& row = m_modelLimits[static_cast<std::size_t>(type)];
    limit_max(d->mulWin, row.mulWinMax);
    limit_max(d->acqStoreDepth, row.storeDepthMax);
    limit_max(d->trig.type, row.trigTypeMax);
    limit_max(d->acqType, row.acqTypeMax);
    limit_max(d->ch[DSO_CH1].bwLimit, row.bwLimitMax);
    limit_max(d->ch[DSO_CH2].bwLimit, row.bwLimitMax);
    limit_max(d->dispMenu, row.dispMenuMax);
    limit_max(d->highClassSel, row.highClassSelMax);
    limit_min(d->minorTb, row.minorTbMin);
    // Besides setting limits, this clears the USB disk state, so any call of MachineFunctionLimit
    // does so too, even outside a recall of the defaults.
    Dso_StoreWord(d->usbDiskOn.value, 0);
    return limit_time_base(d);
}

// Runs after limit_model because it replaces the store depth maximum taken from the model row: a
// row that allows 5 ends at 4 unless the buffer item reads "3".
void limit_by_hardware(DsoSetup* d)
{
    d->videoPlayerSupported = hw_item_is(HW_ITEM_VEI, "0") ? 0 : 1;
    SetMaxValueToData(&d->acqStoreDepth, hw_item_is(HW_ITEM_BUF, "3") ? 5 : 4);
}

}  // namespace

int LimitTimeBase()
{
    return limit_time_base(get_dso_address());
}

bool Save_ModelHasLongRecords()
{
    // As the record-length key: the first class stays at 4K, every other
    // class reaches what the RAM holds (the table's own maximum is replaced
    // by the RAM's at start-up).
    return Code_KvxType() != MODEL_TYPE_KVX1589R;
}

bool Save_ModelHasSwapTrig()
{
    // The models whose type ring goes past over-time offer alternate triggering.
    const int type = Code_KvxType();
    // An unknown type answers false here instead of failing a check. The answer comes from the
    // trigger type limit itself, so editing a row changes the type range and this feature
    // together.
    if (type < 0 || type >= static_cast<int>(std::size(m_modelLimits))) return false;
    return m_modelLimits[static_cast<std::size_t>(type)].trigTypeMax >= TRIG_TYPE_SWAP;
}

int MachineFunctionLimit()
{
    return limit_model(get_dso_address());
}

void MachineFunctionLimitByBrandType()
{
    limit_by_hardware(get_dso_address());
}

int CheckMachineHasSD()
{
    return hw_item_is(HW_ITEM_SD, "1") ? 1 : 0;
}

// Has to run whenever the window mode may have changed. Both bounds are set before CheckUpData, so
// that it works with the new range. The tracking cursors are not touched and stay at plus or minus
// 104.
void AdjustCursorYMinMax()
{
    DsoSetup* d = get_dso_address();
    const int32_t limit = Dso_CheckIsDoubleWin() ? m_voltageCursorLimitDual : m_voltageCursorLimit;
    for (DataItem* cursor : {&d->waveArea.yCursor1, &d->waveArea.yCursor2}) {
        SetMaxValueToData(cursor, limit);
        SetMinValueToData(cursor, -limit);
        CheckUpData(cursor);
    }
}

namespace {

// The brand's factory table with the slope cursors' voltage marks on their
// trigger positions, before any limit.
void write_factory(DsoSetup& d)
{
    // The array is turned into a string_view by looking for its terminator, so the brand text has
    // to end within these 50 bytes.
    char brand[50];
    GetBrand(brand, sizeof brand, LOGOTYPE_DIS_FILE);
    write_factory_table(d, brand_defaults(brand));
    // The marks copy the positions just written, 50 and -50, so these two stores must follow the
    // table.
    Dso_StoreWord(d.waveArea.slopeV1Pos.value, d.waveArea.slopeTrigPos1.value);
    Dso_StoreWord(d.waveArea.slopeV2Pos.value, d.waveArea.slopeTrigPos2.value);
}

}  // namespace

// Resets the live record. The order matters: the table first, because it overwrites every range,
// then the cursor, model and hardware limits. The language is taken last from the record, through
// its check, into the m_Language global. The result is 0 in all cases.
int RecallDefaultSetup_1()
{
    DsoSetup* d = get_dso_address();
    write_factory(*d);
    AdjustCursorYMinMax();
    MachineFunctionLimit();
    SavTmpWinTb();
    MachineFunctionLimitByBrandType();
    m_Language = Dso_CheckedLanguageId(d->languageId.value);
    return 0;
}

// Builds the same factory values and limits in a record given by the caller, without the cursor
// adjustment, SavTmpWinTb or a change of m_Language. The pointer must be valid, and words outside
// the table keep what the caller put there.
void Save_WriteFactorySetup(DsoSetup* d)
{
    write_factory(*d);
    limit_model(d);
    limit_by_hardware(d);
}
