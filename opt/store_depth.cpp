/*
 * Keeps one set of acquisition sizes and limits in static variables and swaps the whole set when
 * the record length changes. Store_Init picks a row by the store-depth ID, load copies it into the
 * statics, and the getters hand the values out. Some values also depend on the window time base or
 * on whether the menu is shown, and these are sampled at load time, so a getter gives the state of
 * the last load, not the current one.
 */
#include "opt/store_depth.h"

#include <atomic>

#include "init/dso.h"
#include "opt/sync_event.h"

namespace {
constexpr int m_interFifoSize = 2046;

int m_depthLib = 4000;
std::array<int, 2> m_acqDataWin{0, 4000};
int m_setFpgaAcqCnt = 1000;
int m_overFreqTB = 8;
int m_TBFactor = 984;
int m_minTimeBaseNotInterp = 6;
int m_fftSpsFact = 1;
// The PC link reads the roll head under the frame-stack mutex only, while a
// key or a recall loads another profile.
std::atomic<int> m_scanPcHeadPos{400};
std::atomic<int> m_scanPcDataLenPerDiv{200};
int m_memDivNm = 1;
int m_oneFrameWaveCnt = 1;
int m_rowDispDotNum = 5;

bool window_tb_is(std::initializer_list<int> ids)
{
    const int w = Dso_GetWindowTBID();
    for (int id : ids)
        if (id == w) return true;
    return false;
}

// Rows are positional: a new field must go to the same place in each row, and a value left off the
// end becomes zero.
struct Profile {
    int depth, acq, fpgaCnt, overFreq, tbFactor, minTb, fftFact, pcDiv, memDiv, frames, rowDots;
};

void load(const Profile& p)
{
    m_depthLib = p.depth;
    m_acqDataWin = {0, p.acq};
    m_setFpgaAcqCnt = p.fpgaCnt;
    m_overFreqTB = p.overFreq;
    m_TBFactor = p.tbFactor;
    m_minTimeBaseNotInterp = p.minTb;
    m_fftSpsFact = p.fftFact;
    // Roll head: a tenth of the record with the menu shown, a fiftieth without.
    m_scanPcHeadPos = Dso_CheckIsMenuOn() ? p.acq / 10 : p.acq / 50;
    m_scanPcDataLenPerDiv = p.pcDiv;
    m_memDivNm = p.memDiv;
    m_oneFrameWaveCnt = p.frames;
    m_rowDispDotNum = p.rowDots;
}
}  // namespace

void init_store_depth_4k() { load({4000, 4000, 1000, 8, 984, 6, 1, 200, 550, 40, 5}); }

void init_store_depth_20k()
{
    // Seven window time bases acquire 16000 points, while the depth stays 20000 and the FPGA count
    // 5000.
    const int acq = window_tb_is({11, 14, 17, 20, 23, 26, 29}) ? 16000 : 20000;
    load({20000, acq, 5000, 10, 995, 9, 5, 1000, 200, 20, 25});
    // For a 16000-point record load would derive 1600 or 320; this keeps the head the same at
    // every time base.
    m_scanPcHeadPos = Dso_CheckIsMenuOn() ? 2000 : 400;
}

void init_store_depth_40k() { load({40000, 40000, 10000, 11, 1000, 10, 10, 2000, 150, 10, 50}); }
void init_store_depth_512k() { load({400000, 400000, 100000, 14, 1000, 13, 100, 20000, 15, 1, 500}); }
void init_store_depth_1M() { load({800000, 800000, 200000, 15, 1000, 14, 200, 40000, 11, 1, 1000}); }

void init_store_depth_2M()
{
    // At time base 17 the depth, the acquired length and the FPGA count all shrink by a fifth,
    // unlike the 20K profile.
    const bool tb17 = Dso_GetWindowTBID() == 17;
    const int depth = tb17 ? 1600000 : 2000000;
    load({depth, depth, tb17 ? 400000 : 500000, 16, 1000, 15, 400, 80000, 11, 1, 1000});
    // The PC head is fixed by the nominal 2M profile.
    m_scanPcHeadPos = Dso_CheckIsMenuOn() ? 160000 : 32000;
}

void Store_Init()
{
    switch (Dso_GetStoreDepthID()) {
    case STORE_DEPTH_20K: init_store_depth_20k(); break;
    case STORE_DEPTH_40K: init_store_depth_40k(); break;
    case STORE_DEPTH_512K: init_store_depth_512k(); break;
    case STORE_DEPTH_1M: init_store_depth_1M(); break;
    case STORE_DEPTH_2M: init_store_depth_2M(); break;
    // An ID outside the enum loads the 4K row too.
    default: init_store_depth_4k(); break;
    }
}

int Store_GetStoreDepthLib() { return m_depthLib; }
// The end of the acquisition window, which can be below the library depth: 16000 against 20000 in
// the 20K profile.
int Store_GetAcqDepthLib() { return m_acqDataWin[1]; }
int Store_CheckIsLargeStore() { return Dso_GetStoreDepthID() != STORE_DEPTH_4K ? 1 : 0; }
int Store_GetOverFreqAcqTB() { return m_overFreqTB; }
int Store_GetSetFpgaAcqCnt() { return m_setFpgaAcqCnt; }
int Store_GetTBFactor() { return m_TBFactor; }
// Two-channel formats need a time base one step higher; with the 4K row that is 6 for one channel
// and 7 otherwise.
int Kernel_GetMinAcqTB(int fdat) { return CheckInputIsSingleCh(fdat) ? m_minTimeBaseNotInterp : m_minTimeBaseNotInterp + 1; }
int Store_FactSpsForStoreDepth() { return m_fftSpsFact; }
int Store_GetDataHeadForPcTrans() { return m_scanPcHeadPos; }
int Store_GetDataLenPerDivForPcTrans() { return m_scanPcDataLenPerDiv; }
int Store_GetMemDivNum() { return m_memDivNm; }
int Store_GetInterFifoCnt() { return m_interFifoSize; }
int Store_GetRowDispDotNum() { return m_rowDispDotNum; }
int Store_GetSingleFrameWaveCnt() { return m_oneFrameWaveCnt; }
// Points at the live array, so the contents change under the caller at the next load.
const std::array<int, 2>* GetAcqDataWin() { return &m_acqDataWin; }
