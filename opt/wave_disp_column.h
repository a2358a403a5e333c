// Column drawers: one frame of one trace along a column map, reduced per column
// to dots, a joined vertical range (vectors) or two joined ranges with a fill
// (peak envelope), handed to the rasteriser of the current window and target.
#pragma once

#include <cstdint>

#include "opt/mem_manage.h"
#include "opt/wave_disp_pos.h"
#include "opt/wave_line_draw.h"

extern PrintDotsFn pPrintDotsOnRow;
extern PrintLineVerticFn pPrintLineVerticOnRow;
extern EnvelopeFillFn pDrawDotBetweenEnvelopeSegment;

// target 0: display buffer, non-zero: background.
void SetWDispDotFunction(int kind, int target);
void SetWDispLineFunction(int kind, int target);
void SetDotEnvelopeSegmentFunction(int kind, int target);

void WDisp_ChDotD(int trace, const ChWave* frame, const DispColumnStep* map, std::uint8_t color, int target, int kind);
void WDisp_ChLineD(int trace, const ChWave* frame, const DispColumnStep* map, std::uint8_t color, int target, int kind);
void WDisp_ChPPLD(int trace, const ChWave* frame, const DispColumnStep* map, std::uint8_t color, std::uint8_t fill,
                  int target, int kind);
void WDisp_ChDotF(int trace, const ChWave* frame, const DispColumnMap* map, std::uint8_t color, int target, int kind);
void WDisp_ChLineF(int trace, const ChWave* frame, const DispColumnMap* map, std::uint8_t color, int target, int kind);
void WDisp_ChPPLF(int trace, const ChWave* frame, const DispColumnMap* map, std::uint8_t color, std::uint8_t fill,
                  int target, int kind);
