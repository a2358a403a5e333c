// The marks of the zoom view.
#pragma once

// Start-up step of the marks; there is no list of marks, so it only records
// the step.
void Mark_Init();
// 1 when any mark is set.
int CheckHaveMarkPoint();
