#include "opt/wave_record.h"

#include "init/dso.h"

void Rec_InitRecord()
{
    DsoSetup& d = *get_dso_address();
    d.playEndFrame = 20;
    d.recordEndFrame = 20;
    d.saveEndFrame = 20;
    d.saveStartFrame = 1;
    d.playStartFrame = 1;
    d.playCurFrame = 1;
    d.recordFileOp.value = 0;
}

// No record page is ever open: no counter box is drawn.
void DrawWaveRecordMsg() {}
void PlayOneFrame(int, int) {}
