// Seams for the thread tests: everything that would reach the setup record or
// the files gets a fixed answer, so each test states only what it varies.
#pragma once

#include <atomic>

#include "opt/thread_seams.h"

inline std::atomic<int> g_testBusyReason{0};

inline void ThreadTest_ResetSeams()
{
    ThreadSeams_Reset();
    auto& s = g_threadSeams;
    s.checkSysStateIsStop = [] { return 0; };
    s.checkVideoPlayIsOn = [] { return 0; };
    s.checkIsSwapTrig = [] { return 0; };
    s.checkMeasureCondition = [] { return 0; };
    s.getBusyReason = [] { return g_testBusyReason.load(); };
    s.setBusyReason = [](int r) { g_testBusyReason = r; };
    s.saveRunParamSetup = [] { return 0; };
    s.stopSysForSingleAcq = [] {};
    s.storeGetStoreDepthLib = [] { return 4000; };
    s.storeGetMemDivNum = [] { return 550; };
}
