// Waveform record and playback: its counter box in the wave area.
#pragma once

// The record defaults of start-up: frames to record, play and store 20, first
// frames 1, the recorded-frame file operation 0.
void Rec_InitRecord();
// Draws the record or playback counter box while a record page is open.
void DrawWaveRecordMsg();
// Shows one recorded frame (-1: the frame being played); nothing is recorded,
// so nothing is shown.
void PlayOneFrame(int frame, int direction);
