// Persistence: the traces of earlier frames kept on screen, for a set time or
// for ever.
#pragma once

struct DispFrames;
struct WaveDispParam;

// One timed-persistence pass of window kind `kind` (b: the background holds
// references or marks).
void Q_WaveInQ5(const DispFrames* frames, const WaveDispParam* param, int index, int b, int kind);
// One infinite-persistence pass of window kind `kind`.
void Q_WaveInQ5_Infility(const DispFrames* frames, const WaveDispParam* param, int kind);
// Empties every persistence store.
void Q_ResetPersistQ();
