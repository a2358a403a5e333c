// Trace rasterisers: signed 16-bit sample values to data rows of the current
// window, clamped to it, written through the buffer module's pixel writers.
// One variant per shape, window kind and target buffer.
#pragma once

#include <cstdint>

using PrintLineVerticFn = void (*)(int trace, int x, int low, int high, std::uint8_t color);
using PrintDotsFn = void (*)(int trace, const std::int16_t* samples, int count, int x, std::uint8_t color);
using EnvelopeFillFn = void (*)(int x, int v1, int v2, std::uint8_t color);

// Vertical segments.
void print_line_vetic_on_row(int trace, int x, int low, int high, std::uint8_t color);
void print_line_vetic_on_row_bkgnd(int trace, int x, int low, int high, std::uint8_t color);
void PrintLineVeticOnRowWinA(int trace, int x, int low, int high, std::uint8_t color);
void PrintLineVeticOnRowBkgndWinA(int trace, int x, int low, int high, std::uint8_t color);
void PrintLineVeticOnRowWinB(int trace, int x, int low, int high, std::uint8_t color);
void PrintLineVeticOnRowBkgndWinB(int trace, int x, int low, int high, std::uint8_t color);

// Dot columns.
void print_dots_on_row(int trace, const std::int16_t* samples, int count, int x, std::uint8_t color);
void print_dots_on_row_bkgnd(int trace, const std::int16_t* samples, int count, int x, std::uint8_t color);
void PrintDotsOnRowWinA(int trace, const std::int16_t* samples, int count, int x, std::uint8_t color);
void PrintDotsOnRowBkgndWinA(int trace, const std::int16_t* samples, int count, int x, std::uint8_t color);
void PrintDotsOnRowWinB(int trace, const std::int16_t* samples, int count, int x, std::uint8_t color);
void PrintDotsOnRowBkgndWinB(int trace, const std::int16_t* samples, int count, int x, std::uint8_t color);

// Envelope fills (stipple between two envelopes).
void DrawDotBetweenEnvelopeSegment(int x, int v1, int v2, std::uint8_t color);
void DrawDotBetweenEnvelopeSegmentBkgnd(int x, int v1, int v2, std::uint8_t color);
void DrawDotBetweenEnvelopeSegmentWinA(int x, int v1, int v2, std::uint8_t color);
void DrawDotBetweenEnvelopeSegmentBkgndWinA(int x, int v1, int v2, std::uint8_t color);
void DrawDotBetweenEnvelopeSegmentWinB(int x, int v1, int v2, std::uint8_t color);
void DrawDotBetweenEnvelopeSegmentBkgndWinB(int x, int v1, int v2, std::uint8_t color);

// Lines between two samples; pattern 2 draws every third pixel.
void local_line(int trace, int x0, int s0, int x1, int s1, std::uint8_t color, int pattern, int kind);
void local_line_bkgnd(int trace, int x0, int s0, int x1, int s1, std::uint8_t color, int pattern, int kind);

// Buffer row of a data row for a kind.
int PutDataUpPixel(int kind, int r);
