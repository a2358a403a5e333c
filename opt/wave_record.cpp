#include "opt/wave_record.h"

// No record page is ever open: no counter box is drawn.
void DrawWaveRecordMsg() {}
void PlayOneFrame(int, int) {}
