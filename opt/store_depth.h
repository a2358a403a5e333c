// Store-depth profiles: everything that follows from the chosen record length
// (points acquired, FPGA count, fast-format threshold, pool size, ...) comes
// from the profile loaded by the last Store_Init.
#pragma once

#include <array>

enum StoreDepthId : int {
    STORE_DEPTH_4K = 0,
    STORE_DEPTH_20K = 1,
    STORE_DEPTH_40K = 2,
    STORE_DEPTH_512K = 3,
    STORE_DEPTH_1M = 4,
    STORE_DEPTH_2M = 5,
};

void Store_Init();
void init_store_depth_4k();
void init_store_depth_20k();
void init_store_depth_40k();
void init_store_depth_512k();
void init_store_depth_1M();
void init_store_depth_2M();

int Store_GetStoreDepthLib();
int Store_GetAcqDepthLib();
int Store_CheckIsLargeStore();
int Store_GetOverFreqAcqTB();
int Store_GetSetFpgaAcqCnt();
int Store_GetTBFactor();
int Kernel_GetMinAcqTB(int fdat);
int Store_FactSpsForStoreDepth();
int Store_GetDataHeadForPcTrans();
int Store_GetDataLenPerDivForPcTrans();
int Store_GetMemDivNum();
int Store_GetInterFifoCnt();
int Store_GetRowDispDotNum();
int Store_GetSingleFrameWaveCnt();
const std::array<int, 2>* GetAcqDataWin();
