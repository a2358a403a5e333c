// The setup record: every persisted setting of the instrument, saved and
// recalled as one raw 4476-byte little-endian image. The layout below is a file
// format shared with the setup files and the PC: every offset is pinned.
//
// A recalled image is taken byte for byte, so any id in it may be out of range.
// The record keeps such bytes as they are; every table lookup below checks the
// id where it is used (the Dso_Checked* helpers) and falls back to the factory id.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "opt/data_event.h"

// The image is copied as raw bytes, so the record is only valid on a little-endian host.
static_assert(std::endian::native == std::endian::little);

#pragma pack(push, 4)

// One trace: CH1, CH2 and the math trace.
struct ChannelSetup {
    // A DataItem takes 12 bytes, so the fourteen members fill 168 bytes and a member's offset is
    // 12 times its index: the last one, index 13, lies at 156. The numbered itemN members hold
    // their places in the image; dropping one would shift everything after it.
    DataItem coup;     // 0 DC, 1 AC, 2 ground
    DataItem bwLimit;  // 20 MHz limit
    DataItem fine;     // fine volts/div switch
    DataItem item3;
    DataItem rphase;   // inverted display
    DataItem item5;
    DataItem disp;     // trace shown
    DataItem item7;
    DataItem item8;
    DataItem item9;
    DataItem cntFine;  // fine volts/div step
    DataItem vb;       // coarse VoltBaseId
    DataItem pos;      // vertical position, 25 points per division
    // A recalled image can hold any number here, while probe_fact has four entries.
    // Dso_CheckedProbeId turns a stored 7 into FACTORY_PROBE_ID, 1, for the lookup, and the 7
    // itself stays in the record.
    DataItem probe;    // index into probe_fact
};

// The record holds this block three times: once as trig and twice in swapTrigCh. A change of size
// here would therefore move the rest of the record by three times the difference, for example 36
// bytes for one added DataItem.
struct TrigTypeSetup {
    DataItem type;  // TrigType
    DataItem videoNeg;
    DataItem coupling;  // TrigCoup
    // This item is 16 bytes wide, not 12 like a DataItem, so edgeSlope starts at 36 + 16 = 52.
    // Swapping the type for a plain DataItem would pull every later member 4 bytes forward.
    DataItemI32s level;
    DataItem edgeSlope;
    DataItem pulseNeg;
    DataItem pulseWhen;
    // A 64-bit item takes 24 bytes, from 88 to 112. Inside the record the block starts at 556, so
    // this item lies at 644, which is not a multiple of 8; that works only because of the 4-byte
    // packing.
    DataItem64 pulseTime;
    DataItem videoSyn;
    DataItem videoPal;
    DataItem videoLine;
    DataItem overtimeNeg;
    DataItem64 overtimeTime;
};

// The wave-area overlay block.
struct WaveAreaIcon {
    DataItem areaItem0;
    DataItem areaItem1;
    DataItem gridBright;
    DataItem chColor;
    DataItem gridKind;
    DataItem cursorSel;
    DataItem slopeWin;
    // The plain int32_t members take 4 bytes and not the 12 of a DataItem, so these five words run
    // from 84 to 104. Turning one into a DataItem would add 8 bytes and break the layout.
    int32_t msgShow;
    int32_t autoSetText;
    int32_t refAText;
    int32_t refBText;
    int32_t areaSpareWord;
    DataItem xCursorShow;
    DataItem xCursor1;
    DataItem xCursor2;
    DataItem xCursorItem3[3];
    DataItem yCursorShow;
    DataItem yCursor1;
    DataItem yCursor2;
    DataItem yCursorItem3[3];
    DataItem trackCursorShow;
    DataItem trackCursorX1;
    DataItem trackCursorX2;
    DataItem trackCursorY1;
    DataItem trackCursorY2;
    DataItem trackCursorItem5[3];
    DataItem slopeCursorShow;
    DataItem slopeTrigPos1;
    DataItem slopeTrigPos2;
    DataItem slopeCursorItem3[3];
    DataItem slopeV1Show;
    DataItem slopeV1Pos;
    DataItem slopeV2Show;
    DataItem slopeV2Pos;
    DataItem trigTimeMarkShow;
    DataItem trigHorizPos;
    DataItem trigLevelArrowShow;
    DataItem trigLevelPos;
    DataItem trigLineShow;
    DataItem trigLineItem;
    DataItem areaSpare[7];
    // The number in a reserved name is its byte offset within the block. Thirteen words cover 620
    // to 672, where zoomFrameShow must begin, so the array length is as much a part of the format
    // as the named members.
    int32_t reserved620[13];
    DataItem zoomFrameShow;
    int32_t zoomFrameSpare[6];
    DataItem zoomFrameItems[2];  // reserved; factory {75, 320, -320} twice
    int32_t reserved732[9];
    DataItem swapArrowCh1Show;
    DataItem swapTrigPosCh1;
    DataItem swapArrowCh2Show;
    DataItem swapTrigPosCh2;
    DataItem swapLineCh1Show;
    int32_t reserved828[3];
    DataItem swapLineCh2Show;
    // Three closing words carry the block from 852 to its full 864 bytes. Without them cursorSrc
    // and everything behind it in DsoSetup would move.
    int32_t reserved852[3];
};

// Two 12-byte items make 24 bytes, and the record's eight slots fill 192 bytes, from 2816 to 3008.
// Adding a ninth slot would shift measureCurOption and all later fields.
struct MeasureItemSetup {
    DataItem item;  // MeasKind
    DataItem src;
};

struct RefWaveSetup {
    DataItem show;
    DataItem item1;
};

// This width is part of the stored format: the five text fields take 5 * 64 = 320 bytes, from 3212
// to 3532. The text helpers take a reference to an array of exactly this length, so a buffer of
// another size does not compile.
inline constexpr std::size_t DSO_TEXT_LEN = 64;

// Members may not be inserted, removed, reordered or resized, because the offsets of existing
// images would no longer match. A new setting has to take over spare or reserved bytes of the same
// size, and it must cope with whatever older images hold there.
struct DsoSetup {
    // Indexed by DSO_CH1, DSO_CH2 and DSO_CH_MATH. Three blocks of 168 bytes put trigSrc at 504.
    ChannelSetup ch[3];
    DataItem trigSrc;
    DataItem trigMode;
    DataItem64 trigHoldTime;
    int32_t swapTrig;
    TrigTypeSetup trig;
    DataItem trigSlopeWhen;
    DataItem64 trigSlopeTime;
    DataItem trigSlopeSet;
    DataItem trigSlopeItem1;
    DataItem trigSlopeItem2;
    TrigTypeSetup swapTrigCh[2];
    WaveAreaIcon waveArea;
    DataItem cursorSrc;
    DataItem cursorType;
    int32_t cursorSpare[2];
    // At offset 2076 this value is 4-byte but not 8-byte aligned, so it cannot be accessed as one
    // atomic 64-bit object. Dso_LoadWord64 and Dso_StoreWord64 treat it as two words instead.
    int64_t trigFreq;
    DataItem trigFreqSpare;
    int32_t utilityPendingAction;
    int32_t textWinOn;
    int32_t autoSetKind;
    int32_t autoSetKindAux;
    int32_t winBarChange;
    // The panel-lock probe registered in dso2_main reads this value with Dso_LoadWord while the
    // threads run, so a writer must store it as a whole word too.
    DataItem keyLock;
    DataItem menuId;  // only the value is meaningful; check it against 0..63 where used
    int32_t lastKey;
    DataItem msgId;
    DataItem busyReason;
    // Holds a RunState that several threads read and change. A change that depends on the state
    // seen earlier goes through Dso_ReplaceRunStateAndDisp, because a separate read and write
    // could overwrite a stop made in between.
    DataItem runState;
    DataItem runSpare1;
    DataItem runSpare2;
    DataItem contrast;
    DataItem dispSpare1;
    DataItem dispSpare2;
    DataItem languageId;
    DataItem pcLinkLed;
    DataItem usbDiskOn;
    DataItem dispMenu;
    DataItem buzzer;
    DataItem screenFreshId;
    DataItem colorScheme;
    DataItem dispSpare3;
    DataItem horizWinState;
    // A TimeBaseId, 0..31. Both time base tables have TIME_BASE_CNT entries, so the same id fits
    // either one, but a recalled value must pass Dso_CheckedTimeBaseId before it indexes them.
    DataItem horizTb;
    DataItem horizWinTb;
    DataItem64 horizTrigTime;
    DataItem64 horizTime2;
    int32_t horizSpare[15];
    DataItem mathMode;
    DataItem dispFormat;
    DataItem mathFftSrc;
    DataItem mathFftWin;
    DataItem mathFftFactor;
    DataItem mathFftDb;
    DataItem mathFftPos;
    DataItem mathFftHorizPos;
    DataItem dispMode;  // 0 vectors, 1 dots
    DataItem dispPersist;
    DataItem acqMode;
    // A StoreDepthId, 0..5. Dso_CheckedStoreDepthId replaces anything else with id 0 at the point
    // of use.
    DataItem acqStoreDepth;
    DataItem acqScan;
    DataItem acqType;
    DataItem acqAvgCnt;
    RefWaveSetup refWave[2];
    DataItem refSpare[9];
    MeasureItemSetup measureItem[8];
    DataItem measureCurOption;
    DataItem setupSlot;
    DataItem waveSavSrc;
    DataItem waveSavRef;
    DataItem setupMedium;
    DataItem csvFileListOn;
    DataItem csvSrc;
    DataItem pfRegMedium;
    DataItem pfRegSlot;
    DataItem recordFileOp;
    DataItem saveSpare;
    DataItem multKnobFunc;
    DataItem highClassSel;
    DataItem sysSpare[3];
    int32_t startCnt;
    int32_t updateCnt;
    int32_t spsId;
    // Texts are NUL-terminated when we write them; a recalled image may hold
    // none, so read them through Dso_SetupText.
    char modelText[DSO_TEXT_LEN];
    char softVersion[DSO_TEXT_LEN];
    char versionSpare[DSO_TEXT_LEN];
    char fpgaVersion[DSO_TEXT_LEN];
    char serialNum[DSO_TEXT_LEN];
    DataItem probeCheckItem;
    int32_t probeCheckOn;
    DataItem mulWin;
    DataItem winSel;
    DataItem minorTb;
    DataItemF minorWinPos;
    int32_t autoPlayOn;
    // 106 words fill 424 bytes, from 3600 to 4024, and so keep pfEnable in its place. Carving a
    // new field out of this block means shortening the array by exactly the bytes taken.
    int32_t spareBlock[106];
    DataItem pfEnable;
    DataItem pfStart;
    // The three counters are 16 bits wide and go from 65535 back to 0. Dso_LoadWord does not suit
    // them: a uint16_t passed to its int32_t reference is converted into a temporary, so the
    // atomic load would read only that copy.
    uint16_t pfPassCnt;
    uint16_t pfFailCnt;
    uint16_t pfTotalCnt;
    // Fills the second half of the word that pfTotalCnt begins at 4052. Without it pfRegVert would
    // slide from 4056 to 4054 and pfRegHoriz from 4058 to 4056, although pfSrc would still land on
    // 4060 through padding.
    int16_t reserved4054;
    int16_t pfRegVert;
    int16_t pfRegHoriz;
    DataItem pfSrc;
    DataItem pfStopSet;
    DataItem pfOutputCond;
    DataItem pfMsgDisp;
    DataItem recordMode;
    DataItem recordOpt2;
    // These six frame and interval values are plain words, 4132 to 4156, with no Dso_Checked
    // helper of their own. After a recall they may hold any 32-bit number, so range-check them
    // before using one as a frame index.
    int32_t recordEndFrame;
    int32_t recordInterval;
    int32_t playStartFrame;
    int32_t playEndFrame;
    int32_t playCurFrame;
    int32_t playInterval;
    DataItem playOpt;
    int32_t saveStartFrame;
    int32_t saveEndFrame;
    DataItem mathFftBase;
    DataItem mathFftVrms;
    DataItem filterType;
    DataItem filterCh;
    DataItem filterFreqSpare[2];
    // The filter ids have no dedicated helper either; Dso_CheckedIndex with the size of the table
    // concerned gives the same protection at the lookup.
    DataItem filter1UpFreqId;
    DataItem filter2DownFreqId;
    DataItem filter3DownFreqId;
    DataItem filter3UpFreqId;
    DataItem filter4DownFreqId;
    DataItem filter4UpFreqId;
    DataItem videoVoice;
    int32_t videoPlayOn;  // only under the update mutex
    int32_t videoPlayerSupported;
    int32_t reserved4340;
    DataItem videoItem1;
    DataItem horizTbFine;
    DataItem horizFineTbId;
    DataItem printOpt1;
    DataItem printOpt2;
    DataItem printOpt3;
    DataItem bodeAssiantSwi;
    DataItem horzTimeFineSwi;
    DataItem waveSaveSrc;
    DataItem waveSaveMedium;
    // The last item starts at 4464 and its 12 bytes end at 4476, the full image size, so there is
    // no tail padding.
    DataItem waveSaveFileNum;
};

#pragma pack(pop)

// Written as a number and not as sizeof(DsoSetup), so that the assertion on the size compares the
// struct with an independent value. Deriving it from the struct would let the file size change
// unnoticed.
inline constexpr std::size_t DSO_SETUP_SIZE = 4476;

// ---- the stored layout, pinned ----
static_assert(sizeof(ChannelSetup) == 168);
// The size check alone misses a swap of two members of equal size: exchanging the members at 132
// and 144 would leave 168 bytes but give old images a new meaning. Pinning each offset turns that
// into a compile error.
static_assert(offsetof(ChannelSetup, coup) == 0 && offsetof(ChannelSetup, bwLimit) == 12 &&
              offsetof(ChannelSetup, fine) == 24 && offsetof(ChannelSetup, item3) == 36 &&
              offsetof(ChannelSetup, rphase) == 48 && offsetof(ChannelSetup, item5) == 60 &&
              offsetof(ChannelSetup, disp) == 72 && offsetof(ChannelSetup, item7) == 84 &&
              offsetof(ChannelSetup, item8) == 96 && offsetof(ChannelSetup, item9) == 108 &&
              offsetof(ChannelSetup, cntFine) == 120 && offsetof(ChannelSetup, vb) == 132 &&
              offsetof(ChannelSetup, pos) == 144 && offsetof(ChannelSetup, probe) == 156);

static_assert(sizeof(TrigTypeSetup) == 184);
// The steps show the item widths: level takes 52 - 36 = 16 bytes, pulseTime 112 - 88 = 24, and the
// DataItem members 12.
static_assert(offsetof(TrigTypeSetup, type) == 0 && offsetof(TrigTypeSetup, videoNeg) == 12 &&
              offsetof(TrigTypeSetup, coupling) == 24 && offsetof(TrigTypeSetup, level) == 36 &&
              offsetof(TrigTypeSetup, edgeSlope) == 52 && offsetof(TrigTypeSetup, pulseNeg) == 64 &&
              offsetof(TrigTypeSetup, pulseWhen) == 76 && offsetof(TrigTypeSetup, pulseTime) == 88 &&
              offsetof(TrigTypeSetup, videoSyn) == 112 && offsetof(TrigTypeSetup, videoPal) == 124 &&
              offsetof(TrigTypeSetup, videoLine) == 136 && offsetof(TrigTypeSetup, overtimeNeg) == 148 &&
              offsetof(TrigTypeSetup, overtimeTime) == 160);

static_assert(sizeof(WaveAreaIcon) == 864);
// Both reserved words and named items are pinned here, so a wrong array length shows up at the
// next member: areaSpare[7] must span 84 bytes to reach reserved620 at 536 + 84 = 620.
static_assert(offsetof(WaveAreaIcon, areaItem0) == 0 && offsetof(WaveAreaIcon, areaItem1) == 12 &&
              offsetof(WaveAreaIcon, gridBright) == 24 && offsetof(WaveAreaIcon, chColor) == 36 &&
              offsetof(WaveAreaIcon, gridKind) == 48 && offsetof(WaveAreaIcon, cursorSel) == 60 &&
              offsetof(WaveAreaIcon, slopeWin) == 72 && offsetof(WaveAreaIcon, msgShow) == 84 &&
              offsetof(WaveAreaIcon, autoSetText) == 88 && offsetof(WaveAreaIcon, refAText) == 92 &&
              offsetof(WaveAreaIcon, refBText) == 96 && offsetof(WaveAreaIcon, areaSpareWord) == 100 &&
              offsetof(WaveAreaIcon, xCursorShow) == 104 && offsetof(WaveAreaIcon, xCursor1) == 116 &&
              offsetof(WaveAreaIcon, xCursor2) == 128 && offsetof(WaveAreaIcon, xCursorItem3) == 140 &&
              offsetof(WaveAreaIcon, yCursorShow) == 176 && offsetof(WaveAreaIcon, yCursor1) == 188 &&
              offsetof(WaveAreaIcon, yCursor2) == 200 && offsetof(WaveAreaIcon, yCursorItem3) == 212 &&
              offsetof(WaveAreaIcon, trackCursorShow) == 248 && offsetof(WaveAreaIcon, trackCursorX1) == 260 &&
              offsetof(WaveAreaIcon, trackCursorX2) == 272 && offsetof(WaveAreaIcon, trackCursorY1) == 284 &&
              offsetof(WaveAreaIcon, trackCursorY2) == 296 && offsetof(WaveAreaIcon, trackCursorItem5) == 308 &&
              offsetof(WaveAreaIcon, slopeCursorShow) == 344 && offsetof(WaveAreaIcon, slopeTrigPos1) == 356 &&
              offsetof(WaveAreaIcon, slopeTrigPos2) == 368 && offsetof(WaveAreaIcon, slopeCursorItem3) == 380 &&
              offsetof(WaveAreaIcon, slopeV1Show) == 416 && offsetof(WaveAreaIcon, slopeV1Pos) == 428 &&
              offsetof(WaveAreaIcon, slopeV2Show) == 440 && offsetof(WaveAreaIcon, slopeV2Pos) == 452 &&
              offsetof(WaveAreaIcon, trigTimeMarkShow) == 464 && offsetof(WaveAreaIcon, trigHorizPos) == 476 &&
              offsetof(WaveAreaIcon, trigLevelArrowShow) == 488 && offsetof(WaveAreaIcon, trigLevelPos) == 500 &&
              offsetof(WaveAreaIcon, trigLineShow) == 512 && offsetof(WaveAreaIcon, trigLineItem) == 524 &&
              offsetof(WaveAreaIcon, areaSpare) == 536 && offsetof(WaveAreaIcon, reserved620) == 620 &&
              offsetof(WaveAreaIcon, zoomFrameShow) == 672 && offsetof(WaveAreaIcon, zoomFrameSpare) == 684 &&
              offsetof(WaveAreaIcon, zoomFrameItems) == 708 && offsetof(WaveAreaIcon, reserved732) == 732 &&
              offsetof(WaveAreaIcon, swapArrowCh1Show) == 768 && offsetof(WaveAreaIcon, swapTrigPosCh1) == 780 &&
              offsetof(WaveAreaIcon, swapArrowCh2Show) == 792 && offsetof(WaveAreaIcon, swapTrigPosCh2) == 804 &&
              offsetof(WaveAreaIcon, swapLineCh1Show) == 816 && offsetof(WaveAreaIcon, reserved828) == 828 &&
              offsetof(WaveAreaIcon, swapLineCh2Show) == 840 && offsetof(WaveAreaIcon, reserved852) == 852);

static_assert(sizeof(MeasureItemSetup) == 24 && offsetof(MeasureItemSetup, src) == 12);
static_assert(sizeof(RefWaveSetup) == 24 && offsetof(RefWaveSetup, item1) == 12);

static_assert(sizeof(DsoSetup) == DSO_SETUP_SIZE);
// The 4-byte packing gives this alignment in spite of the 64-bit members. With an alignment of 8
// the compiler would insert gaps before some of them and round the size up to a multiple of 8,
// which 4476 is not.
static_assert(alignof(DsoSetup) == 4);
// Passing #field as the message makes a failed check name the field that moved. The macro is
// undefined after the list so that it does not leak into files that include this header.
#define DSO_AT(field, off) static_assert(offsetof(DsoSetup, field) == (off), #field)
// Worked through: three channels of 168 bytes end at 504, trigSrc and trigMode add 12 each to
// reach 528, and the 24 bytes of trigHoldTime lead to swapTrig at 552.
DSO_AT(ch, 0); DSO_AT(trigSrc, 504); DSO_AT(trigMode, 516); DSO_AT(trigHoldTime, 528);
DSO_AT(swapTrig, 552); DSO_AT(trig, 556); DSO_AT(trigSlopeWhen, 740); DSO_AT(trigSlopeTime, 752);
DSO_AT(trigSlopeSet, 776); DSO_AT(trigSlopeItem1, 788); DSO_AT(trigSlopeItem2, 800);
// Two trigger blocks give 812 + 2 * 184 = 1180, and the 864-byte overlay block then ends at 2044.
DSO_AT(swapTrigCh, 812); DSO_AT(waveArea, 1180); DSO_AT(cursorSrc, 2044); DSO_AT(cursorType, 2056);
DSO_AT(cursorSpare, 2068); DSO_AT(trigFreq, 2076); DSO_AT(trigFreqSpare, 2084);
DSO_AT(utilityPendingAction, 2096); DSO_AT(textWinOn, 2100); DSO_AT(autoSetKind, 2104);
DSO_AT(autoSetKindAux, 2108); DSO_AT(winBarChange, 2112); DSO_AT(keyLock, 2116); DSO_AT(menuId, 2128);
DSO_AT(lastKey, 2140); DSO_AT(msgId, 2144); DSO_AT(busyReason, 2156); DSO_AT(runState, 2168);
DSO_AT(runSpare1, 2180); DSO_AT(runSpare2, 2192); DSO_AT(contrast, 2204); DSO_AT(dispSpare1, 2216);
DSO_AT(dispSpare2, 2228); DSO_AT(languageId, 2240); DSO_AT(pcLinkLed, 2252); DSO_AT(usbDiskOn, 2264);
DSO_AT(dispMenu, 2276); DSO_AT(buzzer, 2288); DSO_AT(screenFreshId, 2300); DSO_AT(colorScheme, 2312);
DSO_AT(dispSpare3, 2324); DSO_AT(horizWinState, 2336); DSO_AT(horizTb, 2348); DSO_AT(horizWinTb, 2360);
DSO_AT(horizTrigTime, 2372); DSO_AT(horizTime2, 2396); DSO_AT(horizSpare, 2420); DSO_AT(mathMode, 2480);
DSO_AT(dispFormat, 2492); DSO_AT(mathFftSrc, 2504); DSO_AT(mathFftWin, 2516); DSO_AT(mathFftFactor, 2528);
DSO_AT(mathFftDb, 2540); DSO_AT(mathFftPos, 2552); DSO_AT(mathFftHorizPos, 2564); DSO_AT(dispMode, 2576);
DSO_AT(dispPersist, 2588); DSO_AT(acqMode, 2600); DSO_AT(acqStoreDepth, 2612); DSO_AT(acqScan, 2624);
DSO_AT(acqType, 2636); DSO_AT(acqAvgCnt, 2648); DSO_AT(refWave, 2660); DSO_AT(refSpare, 2708);
// When a check fails, the first failing field in record order points to the cause: the fault lies
// in the member just before it, and later failures usually only follow from that shift.
DSO_AT(measureItem, 2816); DSO_AT(measureCurOption, 3008); DSO_AT(setupSlot, 3020);
DSO_AT(waveSavSrc, 3032); DSO_AT(waveSavRef, 3044); DSO_AT(setupMedium, 3056); DSO_AT(csvFileListOn, 3068);
DSO_AT(csvSrc, 3080); DSO_AT(pfRegMedium, 3092); DSO_AT(pfRegSlot, 3104); DSO_AT(recordFileOp, 3116);
DSO_AT(saveSpare, 3128); DSO_AT(multKnobFunc, 3140); DSO_AT(highClassSel, 3152); DSO_AT(sysSpare, 3164);
DSO_AT(startCnt, 3200); DSO_AT(updateCnt, 3204); DSO_AT(spsId, 3208); DSO_AT(modelText, 3212);
DSO_AT(softVersion, 3276); DSO_AT(versionSpare, 3340); DSO_AT(fpgaVersion, 3404); DSO_AT(serialNum, 3468);
DSO_AT(probeCheckItem, 3532); DSO_AT(probeCheckOn, 3544); DSO_AT(mulWin, 3548); DSO_AT(winSel, 3560);
DSO_AT(minorTb, 3572); DSO_AT(minorWinPos, 3584); DSO_AT(autoPlayOn, 3596); DSO_AT(spareBlock, 3600);
DSO_AT(pfEnable, 4024); DSO_AT(pfStart, 4036); DSO_AT(pfPassCnt, 4048); DSO_AT(pfFailCnt, 4050);
DSO_AT(pfTotalCnt, 4052); DSO_AT(reserved4054, 4054); DSO_AT(pfRegVert, 4056); DSO_AT(pfRegHoriz, 4058);
DSO_AT(pfSrc, 4060); DSO_AT(pfStopSet, 4072); DSO_AT(pfOutputCond, 4084); DSO_AT(pfMsgDisp, 4096);
DSO_AT(recordMode, 4108); DSO_AT(recordOpt2, 4120); DSO_AT(recordEndFrame, 4132);
DSO_AT(recordInterval, 4136); DSO_AT(playStartFrame, 4140); DSO_AT(playEndFrame, 4144);
DSO_AT(playCurFrame, 4148); DSO_AT(playInterval, 4152); DSO_AT(playOpt, 4156); DSO_AT(saveStartFrame, 4168);
DSO_AT(saveEndFrame, 4172); DSO_AT(mathFftBase, 4176); DSO_AT(mathFftVrms, 4188); DSO_AT(filterType, 4200);
DSO_AT(filterCh, 4212); DSO_AT(filterFreqSpare, 4224); DSO_AT(filter1UpFreqId, 4248);
DSO_AT(filter2DownFreqId, 4260); DSO_AT(filter3DownFreqId, 4272); DSO_AT(filter3UpFreqId, 4284);
DSO_AT(filter4DownFreqId, 4296); DSO_AT(filter4UpFreqId, 4308); DSO_AT(videoVoice, 4320);
DSO_AT(videoPlayOn, 4332); DSO_AT(videoPlayerSupported, 4336); DSO_AT(reserved4340, 4340);
DSO_AT(videoItem1, 4344); DSO_AT(horizTbFine, 4356); DSO_AT(horizFineTbId, 4368); DSO_AT(printOpt1, 4380);
DSO_AT(printOpt2, 4392); DSO_AT(printOpt3, 4404); DSO_AT(bodeAssiantSwi, 4416);
DSO_AT(horzTimeFineSwi, 4428); DSO_AT(waveSaveSrc, 4440); DSO_AT(waveSaveMedium, 4452);
DSO_AT(waveSaveFileNum, 4464);
#undef DSO_AT

// ---- enumerations kept in the record ----
enum BusyReason : int32_t {
    // The numbers are stored in the image, so they must not be renumbered; a new reason takes a
    // new number. The fixed int32_t base matches the word that Dso_LoadWord reads.
    BUSY_NONE = 0,
    BUSY_AUTOSET = 1,
    BUSY_SELFCAL = 2,
    BUSY_UPDATE = 3,
    BUSY_HELP = 4,
    BUSY_PAUSED = 5,
    BUSY_SETUP_LIST = 6,
    BUSY_HIGH_CLASS = 7,
};

// With int32_t as the fixed base, converting any stored word to this type is well defined, even
// one outside 0..6. A switch over the state therefore still needs to handle values that match none
// of the names.
enum RunState : int32_t {
    RUN_STATE_STOP = 0,
    RUN_STATE_SINGLE_DONE = 1,
    RUN_STATE_AUTO = 2,
    RUN_STATE_TRIGGERED = 3,
    RUN_STATE_SCAN = 4,
    RUN_STATE_ARMED = 5,
    RUN_STATE_READY = 6,
};

// Channel arguments of the accessors.
inline constexpr int DSO_CH1 = 0;
inline constexpr int DSO_CH2 = 1;
inline constexpr int DSO_CH_MATH = 2;
// Must equal the length of DsoSetup::ch, since these constants index that array.
inline constexpr int DSO_CHANNELS = 3;

// Menu pages the setup module itself tests.
inline constexpr int32_t MENU_ID_CH1 = 1;
inline constexpr int32_t MENU_ID_MEASURE_VIEW = 20;
// One more than the highest MenuId, so 63 passes a check against it and 64 does not.
inline constexpr int32_t MENU_ID_COUNT = 64;  // MenuId 0..63

// Keyboard owner (whose_bd).
enum KbOwner : int32_t { KB_OWNER_SCOPE = 0, KB_OWNER_DMM = 1, KB_OWNER_VIDEO = 2 };

// Table sizes and the factory ids the checked lookups fall back to.
inline constexpr int32_t VOLT_BASE_CNT = 11;       // VoltBaseId 0..10
inline constexpr int32_t TIME_BASE_CNT = 32;       // TimeBaseId 0..31
inline constexpr int32_t PROBE_FACT_CNT = 4;
inline constexpr int32_t AVG_TIMES_CNT = 6;
inline constexpr int32_t STORE_DEPTH_CNT = 6;      // StoreDepthId 0..5
inline constexpr int32_t DSO_LANGUAGE_CNT = 11;    // LanguageId 0..10
// Each fallback id must lie inside its own table, as 5 does for 11 entries and 15 for 32.
// Dso_CheckedIndex returns the fallback without testing it, so shrinking a table below its factory
// id would make the fallback itself overrun.
inline constexpr int32_t FACTORY_VOLT_BASE_ID = 5;
inline constexpr int32_t FACTORY_TIME_BASE_ID = 15;
inline constexpr int32_t FACTORY_PROBE_ID = 1;
inline constexpr int32_t FACTORY_AVG_ID = 2;
inline constexpr int32_t FACTORY_STORE_DEPTH_ID = 0;
inline constexpr int32_t FACTORY_LANGUAGE_ID = 0;

// ---- scale tables ----
extern const int32_t VOLT_BASE_LIB[VOLT_BASE_CNT];
// The declared length ties each table to its count: a definition with another length does not
// compile against this header. An initialiser list that is too short does compile, though, and
// leaves zeros at the end, so extend the values together with the count.
extern const int32_t volt_base[VOLT_BASE_CNT];
extern const int32_t VOLT_BASE_LIB_FINE[VOLT_BASE_CNT];
extern const int32_t probe_fact[PROBE_FACT_CNT];
extern const int64_t TIME_BASE_LIB[TIME_BASE_CNT];
extern const int64_t TIME_BASE_LIB_125[TIME_BASE_CNT];
extern const int32_t AVG_TIMES_LIB[AVG_TIMES_CNT];
extern const int32_t AVG_TIMES_R_MOV[AVG_TIMES_CNT];

// ---- checked helpers for ids read from the record ----
// value when 0 <= value < size, else fallback.
constexpr int32_t Dso_CheckedIndex(int64_t value, int64_t size, int32_t fallback)
{
    // The range is tested on the 64-bit value before it is narrowed, so a large number cannot wrap
    // into a valid index. With size 11 and fallback 5, an id of 10 stays 10, while 11 and -1 both
    // give 5; a size of 0 always gives the fallback.
    return (value >= 0 && value < size) ? static_cast<int32_t>(value) : fallback;
}
// The same test without a substitute, for callers that have to skip or refuse a bad id. With size
// 64, 63 passes and both 64 and -1 fail.
constexpr bool Dso_IndexInRange(int64_t value, int64_t size) { return value >= 0 && value < size; }
int32_t Dso_CheckedVoltBaseId(int32_t id);
int32_t Dso_CheckedTimeBaseId(int32_t id);
int32_t Dso_CheckedProbeId(int32_t id);
int32_t Dso_CheckedAvgId(int32_t id);
int32_t Dso_CheckedStoreDepthId(int32_t id);
int32_t Dso_CheckedLanguageId(int32_t id);
// Unlike the scale lookups, the fallback here is a menu page, MENU_ID_CH1, and not one of the
// FACTORY ids.
int32_t Dso_CheckedMenuId(int32_t id);  // MENU_ID_CH1 when outside 0..63
// A text field of the record, up to its first NUL or its full width.
std::string_view Dso_SetupText(const char (&field)[DSO_TEXT_LEN]);
// Writes text into a field, cut to fit and always NUL-terminated.
void Dso_SetSetupText(char (&field)[DSO_TEXT_LEN], std::string_view text);

// ---- record pointer ----
extern DsoSetup* p_dso;
// Because an unset pointer ends the process here, dso() can return a reference without a null
// test. Reading p_dso directly bypasses that stop.
DsoSetup* get_dso_address();  // fatal stop (non-zero exit) while unset
// Must run before anything calls dso(). In dso2_main it comes ahead of the module tables and
// points at dso_group.setup, which owns the storage.
int set_dso_address(DsoSetup* p);
// The setup record, reached the same way everywhere.
inline DsoSetup& dso() { return *get_dso_address(); }

// ---- words of the shared records ----
// Words the threads share (the setup record's and the other records of the
// group) are read and written whole, without a lock: a reader sees the old or
// the new word, never a mix.
inline int32_t Dso_LoadWord(const int32_t& word)
{
    // std::atomic_ref needs a non-const object, hence the const_cast; the load writes nothing.
    // Relaxed order covers only this word: seeing a new flag does not promise that other words
    // written before it are visible too.
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(word)).load(std::memory_order_relaxed);
}
// Only the store is atomic. Adding to a word with a load followed by a store can lose another
// thread's update made between the two.
inline void Dso_StoreWord(int32_t& word, int32_t v) { std::atomic_ref<int32_t>(word).store(v, std::memory_order_relaxed); }
// 64-bit values lie on 4-byte boundaries and are taken as two words, so a
// reader outside the key and display mutexes may see the halves of two values.
inline int64_t Dso_LoadWord64(const void* w)
{
    // The pointer is void so that a caller need not form an int64_t pointer to an address that is
    // only 4-byte aligned. On the little-endian host p[0] is the low half and p[1] the high half.
    auto* p = static_cast<const int32_t*>(w);
    // The cast to unsigned stops sign extension: a low half of 0x80000000 would otherwise fill the
    // upper 32 bits with ones when it is combined with the high half.
    const auto lo = static_cast<uint32_t>(Dso_LoadWord(p[0]));
    const auto hi = static_cast<uint32_t>(Dso_LoadWord(p[1]));
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // For 5000000000 the halves are 1 and 705032704, and 1 * 4294967296 + 705032704 restores the
    // value.
    return static_cast<int64_t>((uint64_t{hi} << 32) | lo);
}
inline void Dso_StoreWord64(void* w, int64_t v)
{
    auto* p = static_cast<int32_t*>(w);
    // The low half goes first, so a reader can catch it with the old high half. Going from
    // 4294967295 to 4294967296, a reader between the two stores gets 0, which is neither value.
    Dso_StoreWord(p[0], static_cast<int32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu));
    Dso_StoreWord(p[1], static_cast<int32_t>(static_cast<uint64_t>(v) >> 32));
}

// The current interface language, kept with the setup accessors.
extern int m_Language;

// ---- scale computations ----
int64_t GetTimeBase248(int32_t id);
int64_t GetTimeBase125(int32_t id);
int Dso_GetTimeBaseIs248();
int64_t cal_time_base_val(int32_t coarse, int32_t fine);
int64_t GetTimeBaseVal(int32_t coarse, int32_t fine);
int GetTimeBase125NotImpleTb();
int32_t GetVoltBasePhyValue(int32_t id, int32_t fine);
int GetVoltBaseCnt();
int64_t cal_volt_base(int32_t fine, int ch);
int64_t CalVoltBaseForRef(int32_t id, int32_t fine);
int64_t CalVoltBaseForFFT(int32_t id);
int64_t Dso_GetChVbVal(int ch, int64_t* out);
int32_t Dso_GetFrameLen(int32_t depthId);
int32_t Dso_GetAvgTimes();
int32_t Dso_GetAvgTimeId();
int32_t Dso_CheckAvgsScale(int32_t n);

// ---- setup accessors (channel: 0 CH1, 1 CH2, 2 math) ----
int Dso_GetChVB(int ch);
int Dso_GetChFineVB(int ch);
int Dso_CheckIsDbFine(int ch);
int Dso_ChkIsReversedPhase(int ch);
int CheckChsIsReversedPhase();
int CheckChsIsCoupleGnd();
int CheckChWaveShow(int ch);
void SetupChWaveShow(int ch, int v);
int Dso_GetChVerPos(int ch);
int CheckRefWaveShow(int i);
void SetupRefWaveShow(int i, int v);
int Dso_GetTrigType();
int CheckTrigType(int t);
int GetTrigSrc();
int CheckTrigSrc(int s);
int CheckTrigModeIsAuto();
int Dso_ChkEdgeTrigIsRisP();
int Dso_ChkPulseTrigIsPositive();
void Dso_EnableSwapTrig();
void Dso_DisableSwapTrig();
int Dso_CheckIsSwapTrig();
int GetWaveDispMode();
void Dso_SetWaveDispMode(int m);
void SetModeToYT();
void SetModeToXY();
void SetModeToFFT();
int CheckIsModeYT();
int CheckIsModeXY();
int CheckIsModeFFT();
int Dso_GetAcqMode();
int CheckAcqMode(int m);
int Dso_CheckAvgAcq();
int Dso_GetFFTSrc();
int CheckFFTSrc(int s);
int CheckIsScanAcq();
void Dso_ChangeScanSwitch(int v);
int Dso_CheckAcqIsEqual();
int Dso_GetStoreDepthID();
int CheckSysStateIsStop();
// The run state and the busy reason, read and written whole (all threads use them).
int Dso_GetRunState();
int Dso_GetBusyReason();
void Dso_SetBusyReason(int reason);
int CheckSingleAcqIsStop();
int Dso_CheckMeasureCondition();
void StopSys();
void StopSysForSingleAcq();
void RunSys();
// Sets the state whatever it is at that moment. A caller acting on a state it read earlier needs
// the conditional variant below, or it may undo another thread's stop.
void SetAndDispSysStateDynamicIcon(int state);
// As SetAndDispSysStateDynamicIcon, but the state is replaced only while it is
// still `seen` (another thread may have stopped the instrument meanwhile); the
// state now.
int Dso_ReplaceRunStateAndDisp(int seen, int state);
void SetupAutoSetKind(int k);
int GetAutoSetKind();
int GetMainTimeBaseID();
int Dso_GetMajorTB();
int Dso_GetWindowTBID();
void Dso_SetWindowTBID(int id);
int Dso_GetMinWinTB();
int Dso_GetMinorTB();
int Dso_GetMajorMinorTbDelta();
int Dso_GetMainWinDispWinTbDelta();
int Dso_Check1MStoreTbLimit();
int Dso_GetFineTbId();
int Dso_CheckIsTbFine();
int Dso_CheckHorzTimeIsFine();
void Dso_SetHorzTimeIsFineSwi(int v);
int64_t Dso_GetHorizTrigtime();
void Dso_SetHorizTrigtime(int64_t t);
int GetSysSPS();
int64_t Dso_GetShowTrigFreq();
int Dso_CheckIsMenuOn();
int Dso_GetDispMenuID();
int CheckIsShowMeasure();
int CheckIsShowAutoset();
int Dso_GetPersistType();
int Dso_CheckIsAutoPersist();
int Dso_CheckIsInfinityPersist();
int Dso_CheckIsLimitPersist();
int Dso_GetScreenFreshID();
int Dso_GetChColor();
int Dso_GetFFTHorizPos();
int Dso_GetFFTXn();
int Dso_CheckFFTBaseIsDb();
int Dso_GetFFTVoltBaseId();
int Dso_GetMathType();
int Dso_GetTrigVertDispPos();
void Dso_SetTrigHorizDispPos(int p);
int Dso_GetTrigHorizDispPos();
int Dso_GetSlopeTrigPos1();
int Dso_GetSlopeTrigPos2();
int Dso_CheckIsDoubleWin();
void Dso_SetToSingleWindow();
void Dso_SetToDoubleWindow();
int Dso_CheckIsDoubleWinYTMode();
int Dso_CheckIsDoubleWinXYMode();
int Dso_CheckIsDoubleWinFFTMode();
int Dso_GetWhichWindowSel();
int Dso_CheckIsSelMajorWindow();
int Dso_CheckDoubleWinSelMajorWin();
int Dso_CheckDoubleWinSelMinorWin();
void Dso_GetMinorWinPos(float* out);
int Dso_GetLanguageID();
void Dso_SetLanguageID(int id);
int Dso_GetDsoStartId();
int Dso_CheckCSVFileListOn();
void Dso_SetCSVFileList(int v);
int Dso_CheckUSBIsCon();
int Dso_CheckPassFailEnable();
int Dso_CheckPassFailIsStart();
int Dso_CheckPassFailMsgDisEnable();
int Dso_GetMeasureCurOptionCurVal();
int Dso_CheckFilterEnable();
int Dso_GetVideoPlayVoice();
int Dso_CheckAutoPlay();  // the zoom window's auto-play runs
int Dso_CheckVideoPlayIsOn();
void Dso_SetVideoPlayOnOff(int v);
int CheckIsSuportedVideoPlayer();
void Dso_SetBodeAssiantSwi(int v);
void Dso_ChangeSwitchVal(int* p);
int Dso_CheckSingleChAcq(int fdat);
int Dso_CheckEnterScanCondition();
int Dso_CheckExitScanCondition();
int CheckIsTbFineAdjustCondition();
int CheckBodeAssiantIsValid();
int CheckTbFor2m();
int CheckFpgaVerIsE9();

// ---- module-wide flags ----
extern int whose_bd;
// Takes a KbOwner value. The owner is kept in the single word whose_bd, so scope, multimeter and
// video cannot hold the keyboard at the same time.
void requst_keyboard(int owner);
int CheckKeyBoardBelongToScope();
int CheckKeyBoardBelongToDmm();
int CheckKeyBoardBelongToVideo();
void SetMarkChangeFlag();
void ClrMarkChangeFlag();
int CheckMarkChangeFlag();
void SetRefChangeFlag();
void ClrRefChangeFlag();
int CheckRefChangeFlag();
// A one-word save slot for the pause state (0 running, 1 paused).
void PushAcqState();
// With room for one value only, push and pop pairs cannot nest: a second push before the pop
// replaces the state saved first.
int PopAcqState();

// Start-up: recall the run setup (or the factory defaults), then clean up the
// run-time words a stored image must not carry into a new session.
int init_dso_data(DsoSetup* setup);
