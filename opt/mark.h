// Marks: up to 100 column positions along the main window of the dual view,
// kept in rising order; the horizontal page toggles and jumps between them,
// the overlays draw them.
#pragma once

inline constexpr int MARK_POINT_MAX = 100;

void Mark_Init();
// Toggles the mark at pos (0..799); sets the mark-changed flag.
void Mark_SetClr(int pos);
// The nearest mark left of pos (dir 1) or right of it (any other dir); pos when none.
int Mark_Jump(int pos, int dir);
void Mark_ClrAll();
int Mark_GetValidMarkPointCnt();
// The n-th mark (1 = first); -1 when there are fewer, and for n 0.
int Mark_GetMarkPointPos(int n);
int CheckHaveMarkPoint();
