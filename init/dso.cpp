#include "init/dso.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <atomic>

#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso_group.h"
#include "opt/fpga_event.h"
#include "opt/module_table.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/save_recall.h"
#include "opt/sys_info.h"

// The pause module's state stack and state (declared here: its header names
// the busy reason of the pause as a constant of its own).
void InitQAcqState();
int CheckAcqState();

// ---- scale tables -------------------------------------------------------------

const int32_t VOLT_BASE_LIB[VOLT_BASE_CNT] = {2000,   5000,   10000,   20000,   50000,  100000,
                                              200000, 500000, 1000000, 2000000, 5000000};
const int32_t volt_base[VOLT_BASE_CNT] = {2000,   5000,   10000,   20000,   50000,  100000,
                                          200000, 500000, 1000000, 2000000, 5000000};
const int32_t VOLT_BASE_LIB_FINE[VOLT_BASE_CNT] = {40, 100, 200, 400, 1000, 2000, 4000, 10000, 20000, 40000, 0};
const int32_t probe_fact[PROBE_FACT_CNT] = {1, 10, 100, 1000};

// 2-4-8 series: 2, 4 and 8 times 10^(n+3) ps for n = 0..9, then 20 s and 40 s.
const int64_t TIME_BASE_LIB[TIME_BASE_CNT] = {
    2000,          4000,          8000,                                       // 2 ns
    20000,         40000,         80000,
    200000,        400000,        800000,
    2000000,       4000000,       8000000,                                    // 2 us
    20000000,      40000000,      80000000,
    200000000,     400000000,     800000000,
    2000000000,    4000000000,    8000000000,                                 // 2 ms
    20000000000,   40000000000,   80000000000,
    200000000000,  400000000000,  800000000000,
    2000000000000, 4000000000000, 8000000000000,                              // 2 s
    20000000000000, 40000000000000};
// 1-2-5 series from 2 ns to 50 s.
const int64_t TIME_BASE_LIB_125[TIME_BASE_CNT] = {
    2000,           5000,
    10000,          20000,          50000,
    100000,         200000,         500000,
    1000000,        2000000,        5000000,
    10000000,       20000000,       50000000,
    100000000,      200000000,      500000000,
    1000000000,     2000000000,     5000000000,
    10000000000,    20000000000,    50000000000,
    100000000000,   200000000000,   500000000000,
    1000000000000,  2000000000000,  5000000000000,
    10000000000000, 20000000000000, 50000000000000};

const int32_t AVG_TIMES_LIB[AVG_TIMES_CNT] = {4, 8, 16, 32, 64, 128};
const int32_t AVG_TIMES_R_MOV[AVG_TIMES_CNT] = {2, 3, 4, 5, 6, 7};

namespace {

constexpr std::array<int32_t, STORE_DEPTH_CNT> kFrameLen = {4100, 20100, 40100, 512100, 1000100, 2000100};

// Fine volts/div ranges: CH1 and CH2 step 0..75 between coarse steps, the math
// trace 0..100; without a trace, the widest.
constexpr int32_t kVoltFineMaxCh = 75;
constexpr int32_t kVoltFineMax = 100;

}  // namespace

// ---- module state -------------------------------------------------------------

DsoSetup* p_dso = &dso_group.setup;
// m_Language lives with the language texts (opt/language_res.cpp).
int whose_bd = KB_OWNER_SCOPE;

namespace {
// Set by the key thread, read by the display thread.
std::atomic<int> m_bMarkChangeFlag{0};
std::atomic<int> m_bRefChangFlag{1};  // the first background build draws the references
std::atomic<int> m_bAcqStateUp{1};

// The update mutex for the whole scope; a lock that failed is not released.
class UpdateLock {
public:
    UpdateLock() : m_held(LockAutoUpdateMutex() == 0) {}
    ~UpdateLock()
    {
        if (m_held) UnlockAutoUpdateMutex();
    }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

private:
    bool m_held;
};
}  // namespace

// ---- checked helpers ----------------------------------------------------------

int32_t Dso_CheckedVoltBaseId(int32_t id) { return Dso_CheckedIndex(id, VOLT_BASE_CNT, FACTORY_VOLT_BASE_ID); }
int32_t Dso_CheckedTimeBaseId(int32_t id) { return Dso_CheckedIndex(id, TIME_BASE_CNT, FACTORY_TIME_BASE_ID); }
int32_t Dso_CheckedProbeId(int32_t id) { return Dso_CheckedIndex(id, PROBE_FACT_CNT, FACTORY_PROBE_ID); }
int32_t Dso_CheckedAvgId(int32_t id) { return Dso_CheckedIndex(id, AVG_TIMES_CNT, FACTORY_AVG_ID); }
int32_t Dso_CheckedStoreDepthId(int32_t id) { return Dso_CheckedIndex(id, STORE_DEPTH_CNT, FACTORY_STORE_DEPTH_ID); }
int32_t Dso_CheckedLanguageId(int32_t id) { return Dso_CheckedIndex(id, DSO_LANGUAGE_CNT, FACTORY_LANGUAGE_ID); }
int32_t Dso_CheckedMenuId(int32_t id) { return Dso_CheckedIndex(id, MENU_ID_COUNT, MENU_ID_CH1); }

std::string_view Dso_SetupText(const char (&field)[DSO_TEXT_LEN])
{
    return {field, strnlen(field, DSO_TEXT_LEN)};
}

void Dso_SetSetupText(char (&field)[DSO_TEXT_LEN], std::string_view text)
{
    const std::size_t n = std::min(text.size(), DSO_TEXT_LEN - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, DSO_TEXT_LEN - n);
}

// ---- record pointer -----------------------------------------------------------

DsoSetup* get_dso_address()
{
    if (p_dso == nullptr) Dso_FatalStop("setup record address set", __FILE__, __LINE__, __func__);
    return p_dso;
}

int set_dso_address(DsoSetup* p)
{
    p_dso = p;
    return 0;
}

namespace {

// The channel block, or null for a channel argument outside CH1, CH2, math
// (callers hand over source items of the record, some of which reach 4).
ChannelSetup* channel(int ch)
{
    return Dso_IndexInRange(ch, DSO_CHANNELS) ? &dso().ch[ch] : nullptr;
}

// The value of word `item` of channel ch, `absent` for a channel outside 0..2.
int32_t channel_word(int ch, DataItem ChannelSetup::*item, int32_t absent = 0)
{
    const ChannelSetup* c = channel(ch);
    return c ? Dso_LoadWord((c->*item).value) : absent;
}

int flag(bool b) { return b ? 1 : 0; }

// V[id] - fine x V[id - 1] / 50 on one of the volts/div tables. The id is
// checked (a foreign record may hold any); there is no lower neighbour at id 0,
// so the fine step is ignored there, and it is kept within 0..fineMax.
int64_t fine_volt(const int32_t (&table)[VOLT_BASE_CNT], int32_t id, int32_t fine, int32_t fineMax = kVoltFineMax)
{
    const int32_t k = Dso_CheckedVoltBaseId(id);
    const int64_t step = std::clamp(fine, 0, fineMax);
    if (k == 0) return table[0];
    return int64_t{table[k]} - step * table[k - 1] / 50;
}

}  // namespace

// ---- scale computations -------------------------------------------------------

int64_t GetTimeBase248(int32_t id) { return Dso_IndexInRange(id, TIME_BASE_CNT) ? TIME_BASE_LIB[id] : 0; }
int64_t GetTimeBase125(int32_t id) { return Dso_IndexInRange(id, TIME_BASE_CNT) ? TIME_BASE_LIB_125[id] : 0; }
int Dso_GetTimeBaseIs248() { return 1; }

int64_t cal_time_base_val(int32_t coarse, int32_t fine)
{
    // Every caller stores the same bound for the same window time base; the
    // division below uses this call's own copy.
    const int32_t fineMax = Dso_LoadWord(dso().horizWinTb.value) % 3 == 0 ? 60 : 50;
    Dso_StoreWord(dso().horizFineTbId.max, fineMax);

    // A coarse id outside the table falls back to the factory time base: the
    // result divides sample counts everywhere, so it must never be 0.
    const int32_t id = Dso_CheckedTimeBaseId(coarse);
    auto table = [](int32_t i) { return Dso_GetTimeBaseIs248() ? GetTimeBase248(i) : GetTimeBase125(i); };
    const int64_t t = table(id);
    if (id == 0) return t;  // no lower neighbour: the fine step means nothing here
    const int64_t tm = table(id - 1);
    const int64_t step = (t - tm) / fineMax;
    // Between this step and the lower one; a fine step outside 0..max (a
    // foreign record) would run past the lower neighbour, below zero or overflow.
    return t - int64_t{std::clamp(fine, 0, fineMax)} * step;
}

int64_t GetTimeBaseVal(int32_t coarse, int32_t fine) { return cal_time_base_val(coarse, fine); }

int GetTimeBase125NotImpleTb()
{
    if (Dso_GetTimeBaseIs248()) return -1;
    switch (Dso_GetStoreDepthID()) {
    case 0: return 10;
    case 2: return 13;
    case 3: return 16;
    default: return -1;
    }
}

int32_t GetVoltBasePhyValue(int32_t id, int32_t fine)
{
    return static_cast<int32_t>(fine_volt(VOLT_BASE_LIB, id, fine));
}

int GetVoltBaseCnt() { return VOLT_BASE_CNT; }

int64_t cal_volt_base(int32_t fine, int ch)
{
    // Kept within the trace's own fine range: past it a foreign record could
    // make CH1 or CH2 read 0 volts/div, which the measurements divide by.
    return fine_volt(volt_base, channel_word(ch, &ChannelSetup::vb, FACTORY_VOLT_BASE_ID), fine,
                     ch == DSO_CH_MATH ? kVoltFineMax : kVoltFineMaxCh);
}

int64_t CalVoltBaseForRef(int32_t id, int32_t fine) { return fine_volt(volt_base, id, fine); }

int64_t CalVoltBaseForFFT(int32_t id) { return volt_base[Dso_CheckedVoltBaseId(id)]; }

int64_t Dso_GetChVbVal(int ch, int64_t* out)
{
    const int32_t fine = channel_word(ch, &ChannelSetup::cntFine);
    const int32_t probe = Dso_CheckedProbeId(channel_word(ch, &ChannelSetup::probe, FACTORY_PROBE_ID));
    const int64_t v = cal_volt_base(fine, ch) * probe_fact[probe];
    if (out) *out = v;
    return v;
}

int32_t Dso_GetFrameLen(int32_t depthId)
{
    return Dso_IndexInRange(depthId, STORE_DEPTH_CNT) ? kFrameLen[depthId] : 0;
}

// The averages id of a recalled record may be anything: the factory count is
// used rather than stopping the instrument at every power-on.
int32_t Dso_GetAvgTimes() { return AVG_TIMES_LIB[Dso_CheckedAvgId(Dso_LoadWord(dso().acqAvgCnt.value))]; }
int32_t Dso_GetAvgTimeId() { return Dso_CheckedAvgId(Dso_LoadWord(dso().acqAvgCnt.value)); }

int32_t Dso_CheckAvgsScale(int32_t n)
{
    for (int i = 0; i < AVG_TIMES_CNT; ++i)
        if (AVG_TIMES_LIB[i] == n) return AVG_TIMES_R_MOV[i];
    return 0;
}

// ---- setup accessors ----------------------------------------------------------

int Dso_GetChVB(int ch) { return channel_word(ch, &ChannelSetup::vb); }
int Dso_GetChFineVB(int ch) { return channel_word(ch, &ChannelSetup::cntFine); }
int Dso_CheckIsDbFine(int ch) { return channel_word(ch, &ChannelSetup::fine); }
int Dso_ChkIsReversedPhase(int ch) { return channel_word(ch, &ChannelSetup::rphase); }

int CheckChsIsReversedPhase()
{
    return flag(Dso_LoadWord(dso().ch[DSO_CH1].rphase.value) != 0 || Dso_LoadWord(dso().ch[DSO_CH2].rphase.value) != 0);
}
int CheckChsIsCoupleGnd()
{
    return flag(Dso_LoadWord(dso().ch[DSO_CH1].coup.value) == 2 || Dso_LoadWord(dso().ch[DSO_CH2].coup.value) == 2);
}

int CheckChWaveShow(int ch) { return channel_word(ch, &ChannelSetup::disp); }

void SetupChWaveShow(int ch, int v)
{
    if (ChannelSetup* c = channel(ch)) Dso_StoreWord(c->disp.value, v);
}

int Dso_GetChVerPos(int ch)
{
    const ChannelSetup* c = channel(ch);
    if (!c) return 0;
    if (ch == DSO_CH_MATH) return Dso_LoadWord(c->pos.value);
    return std::clamp(Dso_LoadWord(c->pos.value), -127, 127);
}

int CheckRefWaveShow(int i) { return Dso_IndexInRange(i, 2) ? Dso_LoadWord(dso().refWave[i].show.value) : 0; }
void SetupRefWaveShow(int i, int v)
{
    if (Dso_IndexInRange(i, 2)) Dso_StoreWord(dso().refWave[i].show.value, v);
}

int Dso_GetTrigType() { return Dso_LoadWord(dso().trig.type.value); }
int CheckTrigType(int t) { return flag(Dso_GetTrigType() == t); }
int GetTrigSrc() { return Dso_LoadWord(dso().trigSrc.value); }
int CheckTrigSrc(int s) { return flag(GetTrigSrc() == s); }
int CheckTrigModeIsAuto() { return flag(Dso_LoadWord(dso().trigMode.value) == 0); }
int Dso_ChkEdgeTrigIsRisP() { return flag(Dso_LoadWord(dso().trig.edgeSlope.value) == 0); }
int Dso_ChkPulseTrigIsPositive() { return flag(Dso_LoadWord(dso().trig.pulseNeg.value) == 0); }
void Dso_EnableSwapTrig() { Dso_StoreWord(dso().swapTrig, 1); }
void Dso_DisableSwapTrig() { Dso_StoreWord(dso().swapTrig, 0); }
int Dso_CheckIsSwapTrig() { return flag(Dso_LoadWord(dso().swapTrig) != 0); }

int GetWaveDispMode() { return Dso_LoadWord(dso().dispFormat.value); }
void Dso_SetWaveDispMode(int m) { SetValueToData(&dso().dispFormat, m); }
void SetModeToYT() { Dso_StoreWord(dso().dispFormat.value, 0); }
void SetModeToXY() { Dso_StoreWord(dso().dispFormat.value, 1); }
void SetModeToFFT() { Dso_StoreWord(dso().dispFormat.value, 2); }
int CheckIsModeYT() { return flag(GetWaveDispMode() == 0); }
int CheckIsModeXY() { return flag(GetWaveDispMode() == 1); }
int CheckIsModeFFT() { return flag(GetWaveDispMode() == 2); }

int Dso_GetAcqMode() { return Dso_LoadWord(dso().acqMode.value); }
int CheckAcqMode(int m) { return flag(Dso_GetAcqMode() == m); }
int Dso_CheckAvgAcq() { return flag(Dso_GetAcqMode() == 2); }
int Dso_GetFFTSrc() { return Dso_LoadWord(dso().mathFftSrc.value); }
int CheckFFTSrc(int s) { return flag(Dso_GetFFTSrc() == s); }
int CheckIsScanAcq() { return flag(Dso_LoadWord(dso().acqScan.value) != 0); }
void Dso_ChangeScanSwitch(int v) { Dso_StoreWord(dso().acqScan.value, v); }
int Dso_CheckAcqIsEqual() { return flag(Dso_LoadWord(dso().acqType.value) == 1); }
int Dso_GetStoreDepthID() { return Dso_LoadWord(dso().acqStoreDepth.value); }

int CheckSysStateIsStop()
{
    const int32_t s = Dso_LoadWord(dso().runState.value);
    return flag(s == RUN_STATE_STOP || s == RUN_STATE_SINGLE_DONE);
}
int Dso_GetRunState() { return Dso_LoadWord(dso().runState.value); }
int Dso_GetBusyReason() { return Dso_LoadWord(dso().busyReason.value); }
void Dso_SetBusyReason(int reason) { Dso_StoreWord(dso().busyReason.value, reason); }
int CheckSingleAcqIsStop() { return flag(Dso_LoadWord(dso().runState.value) == RUN_STATE_SINGLE_DONE); }
int Dso_CheckMeasureCondition()
{
    const int32_t s = Dso_LoadWord(dso().runState.value);
    return flag(s == RUN_STATE_AUTO || s == RUN_STATE_TRIGGERED || s == RUN_STATE_SCAN);
}
// The acquisition thread waits for run-state changes: each setter wakes it.
// A stop is made under the frame-stack mutex: a frame being read is in before
// it, and the acquisition step that looks after it reads none.
void StopSys()
{
    MultRamScope frames;
    Dso_StoreWord(dso().runState.value, RUN_STATE_STOP);
    Pth_NotifyRunState();
}
void StopSysForSingleAcq()
{
    Dso_StoreWord(dso().runState.value, RUN_STATE_SINGLE_DONE);
    Pth_NotifyRunState();
}
void RunSys()
{
    Dso_StoreWord(dso().runState.value, RUN_STATE_AUTO);
    Pth_NotifyRunState();
}

void SetAndDispSysStateDynamicIcon(int state)
{
    Dso_StoreWord(dso().runState.value, state);
    Pth_NotifyRunState();
    e_show.status.showAcqStatus();
}

int Dso_ReplaceRunStateAndDisp(int seen, int state)
{
    int32_t expected = seen;
    std::atomic_ref<int32_t>(dso().runState.value).compare_exchange_strong(expected, state, std::memory_order_relaxed);
    Pth_NotifyRunState();
    e_show.status.showAcqStatus();
    return Dso_LoadWord(dso().runState.value);
}

void SetupAutoSetKind(int k) { Dso_StoreWord(dso().autoSetKind, k); }
int GetAutoSetKind() { return Dso_LoadWord(dso().autoSetKind); }

int GetMainTimeBaseID() { return Dso_LoadWord(dso().horizTb.value); }
int Dso_GetMajorTB() { return Dso_LoadWord(dso().horizTb.value); }
int Dso_GetWindowTBID() { return Dso_LoadWord(dso().horizWinTb.value); }
void Dso_SetWindowTBID(int id) { Dso_StoreWord(dso().horizWinTb.value, id); }
int Dso_GetMinWinTB() { return Dso_LoadWord(dso().horizWinTb.min); }
int Dso_GetMinorTB() { return Dso_LoadWord(dso().minorTb.value); }
// Differences of two stored ids: taken in 64 bits, saturated to int.
int Dso_GetMajorMinorTbDelta()
{
    return static_cast<int>(std::clamp<int64_t>(int64_t{Dso_LoadWord(dso().horizTb.value)} - Dso_LoadWord(dso().minorTb.value),
                                                std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
int Dso_GetMainWinDispWinTbDelta()
{
    return static_cast<int>(std::clamp<int64_t>(int64_t{Dso_LoadWord(dso().horizTb.value)} - Dso_LoadWord(dso().horizWinTb.value),
                                                std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
int Dso_Check1MStoreTbLimit() { return flag(GetMainTimeBaseID() == 15); }
int Dso_GetFineTbId() { return Dso_LoadWord(dso().horizFineTbId.value); }
int Dso_CheckIsTbFine() { return Dso_LoadWord(dso().horizTbFine.value); }
int Dso_CheckHorzTimeIsFine() { return flag(Dso_LoadWord(dso().horzTimeFineSwi.value) != 1); }
void Dso_SetHorzTimeIsFineSwi(int v) { Dso_StoreWord(dso().horzTimeFineSwi.value, v); }
// Written by the acquisition pass, read by the PC link: word by word, as the link does.
int64_t Dso_GetHorizTrigtime() { return Dso_LoadWord64(&dso().horizTrigTime.value); }
void Dso_SetHorizTrigtime(int64_t t) { Dso_StoreWord64(&dso().horizTrigTime.value, t); }
int GetSysSPS() { return Dso_LoadWord(dso().spsId); }
int64_t Dso_GetShowTrigFreq() { return Dso_LoadWord64(&dso().trigFreq); }

int Dso_CheckIsMenuOn() { return Dso_LoadWord(dso().dispMenu.value); }
int Dso_GetDispMenuID() { return Dso_LoadWord(dso().menuId.value); }
int CheckIsShowMeasure() { return flag(Dso_LoadWord(dso().menuId.value) == MENU_ID_MEASURE_VIEW); }
int CheckIsShowAutoset()
{
    const int32_t m = Dso_LoadWord(dso().menuId.value);
    return flag(m == 11 || m == 12 || m == 13);
}

int Dso_GetPersistType() { return Dso_LoadWord(dso().dispPersist.value); }
int Dso_CheckIsAutoPersist() { return flag(Dso_GetPersistType() == 0); }
int Dso_CheckIsInfinityPersist() { return flag(Dso_GetPersistType() == 8); }
int Dso_CheckIsLimitPersist() { return flag(Dso_GetPersistType() != 0 && Dso_GetPersistType() != 8); }
int Dso_GetScreenFreshID() { return Dso_LoadWord(dso().screenFreshId.value); }
int Dso_GetChColor() { return Dso_LoadWord(dso().waveArea.chColor.value); }
int Dso_GetFFTHorizPos() { return Dso_LoadWord(dso().mathFftHorizPos.value); }
int Dso_GetFFTXn() { return Dso_LoadWord(dso().mathFftFactor.value); }
int Dso_CheckFFTBaseIsDb() { return Dso_LoadWord(dso().mathFftBase.value); }
int Dso_GetFFTVoltBaseId() { return Dso_LoadWord(dso().mathFftVrms.value); }
int Dso_GetMathType() { return Dso_LoadWord(dso().mathMode.value); }
int Dso_GetTrigVertDispPos() { return Dso_LoadWord(dso().waveArea.trigLevelPos.value); }
void Dso_SetTrigHorizDispPos(int p) { Dso_StoreWord(dso().waveArea.trigHorizPos.value, p); }
int Dso_GetTrigHorizDispPos() { return Dso_LoadWord(dso().waveArea.trigHorizPos.value); }
int Dso_GetSlopeTrigPos1() { return Dso_LoadWord(dso().waveArea.slopeTrigPos1.value); }
int Dso_GetSlopeTrigPos2() { return Dso_LoadWord(dso().waveArea.slopeTrigPos2.value); }

int Dso_CheckIsDoubleWin() { return flag(Dso_LoadWord(dso().mulWin.value) == 1); }
void Dso_SetToSingleWindow() { Dso_StoreWord(dso().mulWin.value, 0); }
void Dso_SetToDoubleWindow() { Dso_StoreWord(dso().mulWin.value, 1); }
int Dso_CheckIsDoubleWinYTMode() { return flag(Dso_CheckIsDoubleWin() && GetWaveDispMode() == 0); }
int Dso_CheckIsDoubleWinXYMode() { return flag(Dso_CheckIsDoubleWin() && GetWaveDispMode() == 1); }
int Dso_CheckIsDoubleWinFFTMode() { return flag(Dso_CheckIsDoubleWin() && GetWaveDispMode() == 2); }
int Dso_GetWhichWindowSel() { return Dso_LoadWord(dso().winSel.value); }
int Dso_CheckIsSelMajorWindow() { return flag(Dso_LoadWord(dso().winSel.value) == 0); }
int Dso_CheckDoubleWinSelMajorWin() { return flag(Dso_CheckIsDoubleWin() && Dso_CheckIsSelMajorWindow()); }
int Dso_CheckDoubleWinSelMinorWin() { return flag(Dso_CheckIsDoubleWin() && !Dso_CheckIsSelMajorWindow()); }
void Dso_GetMinorWinPos(float* out)
{
    if (out) *out = dso().minorWinPos.value;
}

int Dso_GetLanguageID() { return Dso_LoadWord(dso().languageId.value); }

// Eleven languages exist (0..10); an id outside them is refused and nothing changes.
void Dso_SetLanguageID(int id)
{
    if (!Dso_IndexInRange(id, DSO_LANGUAGE_CNT)) return;
    Dso_StoreWord(dso().languageId.value, id);
    m_Language = id;
}

int Dso_GetDsoStartId() { return Dso_LoadWord(dso().startCnt); }
int Dso_CheckCSVFileListOn() { return flag(Dso_LoadWord(dso().csvFileListOn.value) == 1); }
void Dso_SetCSVFileList(int v) { Dso_StoreWord(dso().csvFileListOn.value, v); }
int Dso_CheckUSBIsCon() { return flag(Dso_LoadWord(dso().usbDiskOn.value) == 1); }
int Dso_CheckPassFailEnable() { return flag(Dso_LoadWord(dso().pfEnable.value) != 0); }
int Dso_CheckPassFailIsStart() { return flag(Dso_LoadWord(dso().pfStart.value) != 0); }
int Dso_CheckPassFailMsgDisEnable() { return flag(Dso_LoadWord(dso().pfMsgDisp.value) != 0); }

int Dso_GetMeasureCurOptionCurVal()
{
    // The selected slot indexes the eight measurement slots; a foreign id reads slot 1.
    const int32_t slot = Dso_CheckedIndex(Dso_LoadWord(dso().measureCurOption.value), 8, 1);
    return Dso_LoadWord(dso().measureItem[slot].item.value);
}

int Dso_CheckFilterEnable() { return flag(Dso_LoadWord(dso().filterType.value) != 0); }
int Dso_GetVideoPlayVoice() { return Dso_LoadWord(dso().videoVoice.value); }

int Dso_CheckAutoPlay() { return flag(Dso_LoadWord(dso().autoPlayOn) != 0); }

int Dso_CheckVideoPlayIsOn()
{
    UpdateLock lock;
    return flag(Dso_LoadWord(dso().videoPlayOn) == 1);
}

void Dso_SetVideoPlayOnOff(int v)
{
    UpdateLock lock;
    Dso_StoreWord(dso().videoPlayOn, v);
}

int CheckIsSuportedVideoPlayer() { return flag(Dso_LoadWord(dso().videoPlayerSupported) != 0); }
void Dso_SetBodeAssiantSwi(int v) { Dso_StoreWord(dso().bodeAssiantSwi.value, v); }

void Dso_ChangeSwitchVal(int* p)
{
    if (p) *p = (*p == 1) ? 0 : 1;
}

int Dso_CheckSingleChAcq(int fdat) { return flag(fdat != 2 && fdat != 5 && fdat != 8); }

namespace {
int scan_condition(int lowWindowId, int highWindowId)
{
    const int32_t win = Dso_GetWindowTBID();
    const int32_t depth = Dso_GetStoreDepthID();
    if ((win == lowWindowId && depth < 3) || (win == highWindowId && depth > 2)) return CheckTrigModeIsAuto();
    return 0;
}
}  // namespace

int Dso_CheckEnterScanCondition() { return scan_condition(22, 25); }
int Dso_CheckExitScanCondition() { return scan_condition(23, 26); }

int CheckIsTbFineAdjustCondition()
{
    return flag(!CheckIsModeXY() && !CheckIsModeFFT() && !Dso_CheckAcqIsEqual() && !Dso_CheckIsDoubleWin() &&
                !CheckIsScanAcq() && Dso_GetPersistType() == 0);
}

int CheckBodeAssiantIsValid()
{
    return flag(CheckIsTbFineAdjustCondition() && CheckChWaveShow(DSO_CH1) != 0 && CheckChWaveShow(DSO_CH2) != 0 &&
                !CheckSysStateIsStop() && Dso_GetStoreDepthID() <= 0);
}

int CheckTbFor2m() { return flag(!(Dso_GetTimeBaseIs248() && Dso_GetWindowTBID() == 17)); }

int CheckFpgaVerIsE9() { return flag(GetFpgaVersionInfo() == 0x555583E9u); }

// ---- module-wide flags --------------------------------------------------------

void requst_keyboard(int owner) { Dso_StoreWord(whose_bd, owner); }
int CheckKeyBoardBelongToScope() { return flag(Dso_LoadWord(whose_bd) == KB_OWNER_SCOPE); }
int CheckKeyBoardBelongToDmm() { return flag(Dso_LoadWord(whose_bd) == KB_OWNER_DMM); }
int CheckKeyBoardBelongToVideo() { return flag(Dso_LoadWord(whose_bd) == KB_OWNER_VIDEO); }
void SetMarkChangeFlag() { m_bMarkChangeFlag = 1; }
void ClrMarkChangeFlag() { m_bMarkChangeFlag = 0; }
int CheckMarkChangeFlag() { return m_bMarkChangeFlag; }
void SetRefChangeFlag() { m_bRefChangFlag = 1; }
void ClrRefChangeFlag() { m_bRefChangFlag = 0; }
int CheckRefChangeFlag() { return m_bRefChangFlag; }
void PushAcqState() { m_bAcqStateUp = CheckAcqState(); }
int PopAcqState() { return m_bAcqStateUp; }

// ---- start-up ---------------------------------------------------------------

namespace {
// The help pages: a record saved while help was shown must not start in them.
constexpr int32_t MENU_ID_HELP_FIRST = 34;
constexpr int32_t MENU_ID_HELP_SECOND = 35;
}  // namespace

int init_dso_data(DsoSetup* setup)
{
    SaveRecallEvent* saveRecall = get_save_recall_event_address();
    set_dso_address(setup);
    DsoSetup& d = dso();

    saveRecall->recallRunParam();

    d.runSpare2.value = 0;
    d.msgId.value = 0;
    d.keyLock.value = 0;
    if (d.textWinOn != 0 || d.menuId.value == MENU_ID_HELP_FIRST || d.menuId.value == MENU_ID_HELP_SECOND) {
        d.busyReason.value = BUSY_NONE;
        d.menuId.value = MENU_ID_CH1;
    }

    InitSpsId();
    InitQAcqState();
    return 0;
}
