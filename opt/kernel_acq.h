// The per-frame acquisition sequence: one step takes a stored frame out of the
// FPGA, records the frame's parameters and its horizontal window, and pushes
// the channel set onto the acquisition frame stack; plus the roll switch-over,
// the frame-stack resets after a setting change and the acquisition buffers.
#pragma once

#include <array>
#include <cstdint>

#include "opt/mem_manage.h"

// One acquisition step: a stored frame read and pushed, 1 when pushed. The
// measurements that take frames while stopped (a new TDC table) use it.
int DoAutoAcq();
// The acquisition thread's step: as DoAutoAcq, but it reads nothing once the
// instrument is stopped, also when the stop came while it waited for the
// frame-stack mutex.
int DoRunningAutoAcq();
void DoAutoAcqInScan();
int DoAcqSequence(int roll);
// 1 when frames are merged in equivalent time: the type is chosen, the
// window time base has it for the format, the window is finer than the
// samples, 4K record, YT, no roll, no alternate trigger.
int Kenerl_CheckEqualAcqOpt();
// One equivalent-time step (called by DoAutoAcq while the option holds):
// queues the frame and, once the queue is full, pushes the merged frame.
// Returns 1 when a frame was pushed.
int DoAcqInEqualSequence();
// The data format the next frame is taken in (both channels while triggering alternately).
int Acq_FdatOfNextFrame();
void SaveAutoAcqSequenceParam();
void Init_AcqInScan();
void Init_AcqInUnScan();
// 1 from Init_AcqInScan to Init_AcqInUnScan (or the next Acq_InitAcqParam):
// the acquired set holds the fixed roll buffers, so the acquisition thread
// takes roll steps and the display thread keeps the frames it drew.
int Kernel_CheckAcqInScan();
void ResetAutoAcqDisp();
void ClrAutoAcqDispMult();
void ClrAcqModelMultRam();
void Acq_InitAcqParam();
void InitAutoAcqMode();
void StoreTdcInWaveData(ChsWave* chs, int tdc);
int GetTdcInWaveData(const ChsWave* chs);
int Kenerl_ChkSoftHorizDitheringCondition();
// The math step of a frame of format fdat: the math trace (or the spectrum,
// with its window and vertical scale) into the set's math pair, which borrows
// a pool buffer first when borrow is set. Nothing when the frame lacks the
// channels the math trace is made of; the stop-mode redraw uses it too.
void Kernel_MathStep(ChsWave* chs, bool borrow, int fdat);
int CalcSoftHorizDitering(ChsWave* chs);

// Slow-time-base read delay (us) by main time-base id - 18.
inline constexpr std::array<int, 16> s_iReadFifoDelay{100, 200, 400, 1000, 2000, 4000, 10000, 20000,
                                                      40000, 100000, 200000, 400000, 1000000, 2000000,
                                                      4000000, 10000000};
// The read delay of a main time-base id (0 up to id 17).
int Kernel_ReadFifoDelayUs(int mainTb);
// The bandwidth filter of a frame into dst; a channel the frame's format does
// not filter is carried over as it is, so what follows never reads an
// unwritten buffer.
void Kernel_FilterFrame(ChsWave* dst, const ChsWave* src);
