// The stop-mode redraw of the kernel: the held frame drawn again at the
// present settings, the forced redraw of the last drawn frame stack, and the
// flag that tells the drawing code a redraw (not a live pass) is drawing.
// The redraw's own frame stack: the frame it drew last stays on it until the
// next redraw returns its buffers.
#pragma once

struct MultFrames;

MultFrames* Kernel_GetPauseMult();
// The redraw's stack emptied without returning its buffers (the pool is new).
void InitPauseMultWaveDisp();
// The display enables of the three traces from the setup (FFT: the math trace only).
int Disp_SyncChOnOff();

void DoPauseModeWaveDisp();
// The last drawn stack again; with none drawn yet on a wave area that was
// set up (NoteWaveAreaSetUp), a pass without a frame: the grid, the
// references and the overlays.
int ForceShowWaveArea();
void ForceFlushWaveArea();
// The wave area has its background and display buffers (its set-up ran).
void NoteWaveAreaSetUp();
// No frame will come by itself to replace the picture: stopped, or waiting
// for a single trigger. A change must then draw the held frame itself.
bool CheckWaveAreaIsHeld();
// ForceFlushWaveArea when the picture is held; returns 0.
int FlushWaveAreaInStopMode();
// The held frame processed again and drawn at the present settings when the
// picture is held; nothing while frames come.
void RedrawHeldFrameInStopMode();

// The held frame kept aside across a window change (which rebuilds the pool)
// and put back and redrawn afterwards; only while the picture is held.
int SaveWaveDataInStopMode();
int RecallWaveDataInStopMode();
void ClearWaveDataInStopMode();

// The frame stack drawn last (by the display thread or a redraw).
void SavPreWaveDispMult(MultFrames* stack);
MultFrames* RecallPreWaveDispMult();

void EnableDispWaveIsPauseMode();
void DisableDispWaveIsPauseMode();
int CheckDispWaveIsPauseMode();
