// The store-depth profile for tests that choose the pool's size: linked in
// place of opt/store_depth.cpp (tests/fakes/README.md). Only the record points
// and the pool buffers are the test's; the other answers are those of the 4K
// profile, and Store_Init changes nothing.
#include "fakes/store_depth.h"

#include "opt/store_depth.h"

namespace fake {
int g_storeDepthLib = 4000;
int g_memDivNum = 550;
}  // namespace fake

namespace {
std::array<int, 2> m_acqDataWin{0, 4000};
}  // namespace

void Store_Init() {}
void init_store_depth_4k() {}
void init_store_depth_20k() {}
void init_store_depth_40k() {}
void init_store_depth_512k() {}
void init_store_depth_1M() {}
void init_store_depth_2M() {}

int Store_GetStoreDepthLib() { return fake::g_storeDepthLib; }
int Store_GetMemDivNum() { return fake::g_memDivNum; }
int Store_GetAcqDepthLib() { return m_acqDataWin[1]; }
int Store_CheckIsLargeStore() { return 0; }
int Store_GetOverFreqAcqTB() { return 8; }
int Store_GetSetFpgaAcqCnt() { return 1000; }
int Store_GetTBFactor() { return 984; }
int Kernel_GetMinAcqTB(int) { return 6; }
int Store_FactSpsForStoreDepth() { return 1; }
int Store_GetDataHeadForPcTrans() { return 400; }
int Store_GetDataLenPerDivForPcTrans() { return 200; }
int Store_GetInterFifoCnt() { return 2046; }
int Store_GetRowDispDotNum() { return 5; }
int Store_GetSingleFrameWaveCnt() { return 40; }
const std::array<int, 2>* GetAcqDataWin() { return &m_acqDataWin; }
