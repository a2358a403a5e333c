// Waveform record and playback: its counter box in the wave area.
#pragma once

// Draws the record or playback counter box while a record page is open.
void DrawWaveRecordMsg();
