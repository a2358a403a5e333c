// Bounding of a setup image taken in from outside the instrument: a setup
// file (the run setup, a numbered slot, a file on a medium) or the PC's raw
// setup write. The image is copied byte for byte, so every bounded item may
// hold anything; before it reaches the live record each item is brought back
// into the range the factory defaults and the model limits give it, so no
// id, position or level in it can index past a table or overflow later.
//
// The rule for one item: its stored bounds are kept when they lie inside the
// item's range (knobs and pages narrow them at run time), else the factory
// bounds replace them; a value outside the range gets the factory value; a
// value inside the range but outside its stored bounds is clamped into them
// as a knob step would (the bounded-value clamp).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/key_trig.h"
#include "opt/save_recall.h"
#include "opt/sys_info.h"

namespace {

struct Range {
    std::int64_t lo;
    std::int64_t hi;
    // The stored bounds are not the item's range (the menu id's {0, 0}, a
    // model's menu-strip limit below the shown strip): only the value is checked.
    bool valueOnly = false;
};

constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// The factory range of an item: its bounds, widened to hold its value (the
// menu strip is on by default although a model's limit is 0).
template <class Item>
Range factory_range(const Item& f)
{
    // Copied out first: the 64-bit members of the packed record are not aligned.
    const std::int64_t value = f.value, max = f.max, min = f.min;
    return {std::min(min, value), std::max(max, value)};
}

// A channel's position range follows its volts/div: the widest of them.
std::int64_t widest_volt_pos()
{
    return *std::max_element(VOLT_POSI_LIMITES.begin(), VOLT_POSI_LIMITES.end());
}

// Items whose range at run time is wider than their factory bounds, or
// whose bounds the factory table leaves unwritten.
bool wider_range(const DsoSetup& t, const void* item, Range& r)
{
    const WaveAreaIcon& w = t.waveArea;
    if (item == &w.yCursor1 || item == &w.yCursor2) r = {-124, 124};  // the dual window's range
    else if (item == &t.ch[0].pos || item == &t.ch[1].pos || item == &t.ch[2].pos)
        r = {-widest_volt_pos(), widest_volt_pos()};
    else if (item == &w.trigHorizPos) r = {-kI32Max, kI32Max};  // stopped, the whole record
    else if (item == &w.slopeTrigPos1 || item == &w.slopeTrigPos2) r = {-150, 150};  // external source
    else if (item == &w.slopeV1Pos || item == &w.slopeV2Pos) r = {-150, 150, true};
    else if (item == &w.slopeV1Show || item == &w.slopeV2Show || item == &w.zoomFrameShow ||
             item == &w.swapLineCh1Show || item == &w.swapLineCh2Show)
        r = {0, 1, true};
    else if (item == &t.trig.videoLine || item == &t.swapTrigCh[0].videoLine || item == &t.swapTrigCh[1].videoLine)
        r = {0, VIDEO_LINES_PAL};
    else if (item == &t.waveSaveFileNum) r = {0, 1000};  // on an SD card
    // The run setup is recalled before the hardware items that allow 2M are
    // read; the recall's re-initialisation limits it to the hardware.
    else if (item == &t.acqStoreDepth) r = {0, STORE_DEPTH_CNT - 1};
    else if (item == &t.horizFineTbId) r = {0, 60};
    else if (item == &t.menuId) r = {0, MENU_ID_COUNT - 1, true};
    else if (item == &t.dispMenu) r = {0, 1, true};
    else if (item == &t.horizTrigTime) r = {-kI64Max, kI64Max, true};  // follows the position
    else return false;
    return true;
}

template <class V>
bool inside(V v, const Range& r)
{
    return static_cast<std::int64_t>(v) >= r.lo && static_cast<std::int64_t>(v) <= r.hi;
}

template <class Item>
void bound_bounds(Item& t, const Item& f, const Range& r)
{
    if (r.valueOnly) return;
    if (t.min > t.max || !inside(t.min, r) || !inside(t.max, r)) {
        t.max = f.max;
        t.min = f.min;
    }
}

template <class Item>
Range range_of(const DsoSetup& taken, const Item& t, const Item& f)
{
    Range r = factory_range(f);
    wider_range(taken, &t, r);
    return r;
}

// Some items' factory value lies outside their own bounds (a reserved word 0
// under bounds from 2000): an item holding that value keeps it, or bounding
// a factory image would change it.
template <class Item>
bool holds_factory_outside(const Item& t, const Item& f)
{
    const std::int64_t v = t.value, fv = f.value, lo = f.min, hi = f.max;
    return v == fv && (fv < lo || fv > hi);
}

void bound(const DsoSetup& taken, DataItem& t, const DataItem& f)
{
    const Range r = range_of(taken, t, f);
    bound_bounds(t, f, r);
    if (!inside(t.value, r)) t.value = f.value;
    if (!r.valueOnly && t.max >= t.min && !holds_factory_outside(t, f)) CheckUpData(&t);
}

void bound(const DsoSetup& taken, DataItem64& t, const DataItem64& f)
{
    const Range r = range_of(taken, t, f);
    bound_bounds(t, f, r);
    if (!inside(t.value, r)) t.value = f.value;
    const std::int64_t v = t.value, lo = t.min, hi = t.max;
    if (!r.valueOnly && hi >= lo && !holds_factory_outside(t, f)) t.value = std::clamp(v, lo, hi);
}

void bound(const DsoSetup& taken, DataItemI32s& t, const DataItemI32s& f)
{
    const Range r = range_of(taken, t, f);
    bound_bounds(t, f, r);
    if (!inside(t.value, r)) t.value = f.value;
    const std::int32_t v = t.value, lo = t.min, hi = t.max;
    if (hi >= lo && !holds_factory_outside(t, f)) t.value = std::clamp(v, lo, hi);
    // The stepping operations keep the copy equal to the value.
    t.copy = t.value;
}

void bound(const DsoSetup&, DataItemF& t, const DataItemF& f)
{
    const bool sane = std::isfinite(t.min) && std::isfinite(t.max) && t.min <= t.max && t.min >= f.min &&
                      t.max <= f.max;
    if (!sane) {
        t.max = f.max;
        t.min = f.min;
    }
    if (!std::isfinite(t.value) || t.value < f.min || t.value > f.max) t.value = f.value;
    const float v = t.value, lo = t.min, hi = t.max;
    t.value = std::clamp(v, lo, hi);
}

void bound(const DsoSetup& taken, ChannelSetup& t, const ChannelSetup& f);
void bound(const DsoSetup& taken, TrigTypeSetup& t, const TrigTypeSetup& f);
void bound(const DsoSetup& taken, MeasureItemSetup& t, const MeasureItemSetup& f);
void bound(const DsoSetup& taken, RefWaveSetup& t, const RefWaveSetup& f);

template <class Item, std::size_t N>
void bound_all(const DsoSetup& taken, Item (&t)[N], const Item (&f)[N])
{
    for (std::size_t i = 0; i < N; ++i) bound(taken, t[i], f[i]);
}

// Every element of each array member of `t`, against the same members of `f`.
template <class Record, class... Arrays>
void bound_arrays(const DsoSetup& taken, Record& t, const Record& f, Arrays Record::*... members)
{
    (bound_all(taken, t.*members, f.*members), ...);
}

void bound(const DsoSetup& taken, ChannelSetup& t, const ChannelSetup& f)
{
    for (auto m : {&ChannelSetup::coup, &ChannelSetup::bwLimit, &ChannelSetup::fine, &ChannelSetup::item3,
                   &ChannelSetup::rphase, &ChannelSetup::item5, &ChannelSetup::disp, &ChannelSetup::item7,
                   &ChannelSetup::item8, &ChannelSetup::item9, &ChannelSetup::cntFine, &ChannelSetup::vb,
                   &ChannelSetup::pos, &ChannelSetup::probe})
        bound(taken, t.*m, f.*m);
}

void bound(const DsoSetup& taken, TrigTypeSetup& t, const TrigTypeSetup& f)
{
    for (auto m : {&TrigTypeSetup::type, &TrigTypeSetup::videoNeg, &TrigTypeSetup::coupling,
                   &TrigTypeSetup::edgeSlope, &TrigTypeSetup::pulseNeg, &TrigTypeSetup::pulseWhen,
                   &TrigTypeSetup::videoSyn, &TrigTypeSetup::videoPal, &TrigTypeSetup::videoLine,
                   &TrigTypeSetup::overtimeNeg})
        bound(taken, t.*m, f.*m);
    bound(taken, t.level, f.level);
    bound(taken, t.pulseTime, f.pulseTime);
    bound(taken, t.overtimeTime, f.overtimeTime);
}

void bound(const DsoSetup& taken, WaveAreaIcon& t, const WaveAreaIcon& f)
{
    using W = WaveAreaIcon;
    for (auto m : {&W::areaItem0, &W::areaItem1, &W::gridBright, &W::chColor, &W::gridKind, &W::cursorSel,
                   &W::slopeWin, &W::xCursorShow, &W::xCursor1, &W::xCursor2, &W::yCursorShow, &W::yCursor1,
                   &W::yCursor2, &W::trackCursorShow, &W::trackCursorX1, &W::trackCursorX2, &W::trackCursorY1,
                   &W::trackCursorY2, &W::slopeCursorShow, &W::slopeTrigPos1, &W::slopeTrigPos2,
                   &W::slopeV1Show, &W::slopeV1Pos, &W::slopeV2Show, &W::slopeV2Pos, &W::trigTimeMarkShow,
                   &W::trigHorizPos, &W::trigLevelArrowShow, &W::trigLevelPos, &W::trigLineShow,
                   &W::trigLineItem, &W::zoomFrameShow, &W::swapArrowCh1Show, &W::swapTrigPosCh1,
                   &W::swapArrowCh2Show, &W::swapTrigPosCh2, &W::swapLineCh1Show, &W::swapLineCh2Show})
        bound(taken, t.*m, f.*m);
    bound_arrays(taken, t, f, &W::xCursorItem3, &W::yCursorItem3, &W::trackCursorItem5, &W::slopeCursorItem3,
                 &W::areaSpare, &W::zoomFrameItems);
}

void bound(const DsoSetup& taken, MeasureItemSetup& t, const MeasureItemSetup& f)
{
    bound(taken, t.item, f.item);
    bound(taken, t.src, f.src);
}

void bound(const DsoSetup& taken, RefWaveSetup& t, const RefWaveSetup& f)
{
    bound(taken, t.show, f.show);
    bound(taken, t.item1, f.item1);
}

}  // namespace

void Save_BoundTakenSetup(DsoSetup* taken, const DsoSetup& factory)
{
    if (taken == nullptr) return;
    DsoSetup& t = *taken;
    const DsoSetup& f = factory;
    bound_arrays(t, t, f, &DsoSetup::ch, &DsoSetup::swapTrigCh);
    bound(t, t.trig, f.trig);
    bound(t, t.waveArea, f.waveArea);
    bound_arrays(t, t, f, &DsoSetup::refWave, &DsoSetup::refSpare, &DsoSetup::measureItem, &DsoSetup::sysSpare,
                 &DsoSetup::filterFreqSpare);
    for (auto m : {&DsoSetup::trigHoldTime, &DsoSetup::trigSlopeTime, &DsoSetup::horizTrigTime,
                   &DsoSetup::horizTime2})
        bound(t, t.*m, f.*m);
    bound(t, t.minorWinPos, f.minorWinPos);
    using D = DsoSetup;
    for (auto m :
         {&D::trigSrc, &D::trigMode, &D::trigSlopeWhen, &D::trigSlopeSet, &D::trigSlopeItem1, &D::trigSlopeItem2,
          &D::cursorSrc, &D::cursorType, &D::trigFreqSpare, &D::keyLock, &D::menuId, &D::msgId, &D::busyReason,
          &D::runState, &D::runSpare1, &D::runSpare2, &D::contrast, &D::dispSpare1, &D::dispSpare2,
          &D::languageId, &D::pcLinkLed, &D::usbDiskOn, &D::dispMenu, &D::buzzer, &D::screenFreshId,
          &D::colorScheme, &D::dispSpare3, &D::horizWinState, &D::horizTb, &D::horizWinTb, &D::mathMode,
          &D::dispFormat, &D::mathFftSrc, &D::mathFftWin, &D::mathFftFactor, &D::mathFftDb, &D::mathFftPos,
          &D::mathFftHorizPos, &D::dispMode, &D::dispPersist, &D::acqMode, &D::acqStoreDepth, &D::acqScan,
          &D::acqType, &D::acqAvgCnt, &D::measureCurOption, &D::setupSlot, &D::waveSavSrc, &D::waveSavRef,
          &D::setupMedium, &D::csvFileListOn, &D::csvSrc, &D::pfRegMedium, &D::pfRegSlot, &D::recordFileOp,
          &D::saveSpare, &D::multKnobFunc, &D::highClassSel, &D::probeCheckItem, &D::mulWin, &D::winSel,
          &D::minorTb, &D::pfEnable, &D::pfStart, &D::pfSrc, &D::pfStopSet, &D::pfOutputCond, &D::pfMsgDisp,
          &D::recordMode, &D::recordOpt2, &D::playOpt, &D::mathFftBase, &D::mathFftVrms, &D::filterType,
          &D::filterCh, &D::filter1UpFreqId, &D::filter2DownFreqId, &D::filter3DownFreqId, &D::filter3UpFreqId,
          &D::filter4DownFreqId, &D::filter4UpFreqId, &D::videoVoice, &D::videoItem1, &D::horizTbFine,
          &D::horizFineTbId, &D::printOpt1, &D::printOpt2, &D::printOpt3, &D::bodeAssiantSwi,
          &D::horzTimeFineSwi, &D::waveSaveSrc, &D::waveSaveMedium, &D::waveSaveFileNum})
        bound(t, t.*m, f.*m);
}
