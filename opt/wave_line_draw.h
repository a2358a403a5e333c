// Trace rasterisers: signed 16-bit sample values to data rows of the current
// window, clamped to it, written through the buffer module's pixel writers.
// One variant per shape, window kind and target buffer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "opt/wave_area_buf_opt.h"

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

// The joined vertical ranges of one trace call, one colour, at most one range
// per column: each range is clamped and counted in the trace's extent as the
// single-range rasteriser does, and the ranges are drawn together when the call
// ends. Short ranges go column by column; when the ranges are tall (swings)
// they go row by row through a column coverage row, a contiguous pass per
// buffer row instead of one scattered byte per row per column.
class WaveColumnRanges {
public:
    WaveColumnRanges(int trace, int kind, int target, std::uint8_t color);
    ~WaveColumnRanges() { draw(); }
    WaveColumnRanges(const WaveColumnRanges&) = delete;
    WaveColumnRanges& operator=(const WaveColumnRanges&) = delete;
    // Data values low..high in column x (0 <= x < WINC_AREA_XLEN). Inline and
    // only clamped and kept: it runs once per column of every trace, and the
    // buffer rows and the extents are taken for the whole batch when it is drawn.
    void add(int x, int low, int high)
    {
        WAVE_ASSERT(x >= 0, "x >= 0");
        WAVE_ASSERT(x < xlen_, "x < WINC_AREA_XLEN");
        WAVE_ASSERT(count_ < kMaxColumns, "ranges fit the batch");
        const int bottom = std::min(static_cast<int>(static_cast<std::int16_t>(centre_ - low)), rowHi_);
        const int top = std::max(static_cast<int>(static_cast<std::int16_t>(centre_ - high)), rowLo_);
        const auto i = static_cast<std::size_t>(count_);
        x_[i] = static_cast<std::int16_t>(x);
        top_[i] = static_cast<std::int16_t>(top);
        bottom_[i] = static_cast<std::int16_t>(bottom);
        // A range clamped away (top past bottom) is not counted: the next one
        // takes its place.
        count_ += top <= bottom ? 1 : 0;
    }
    // The ranges low[i]..high[i] of the n columns x0, x0 + 1, ... at once: the
    // same as add() for each, in a loop the compiler vectorises.
    void add_columns(int x0, const int* low, const int* high, int n);
    // The ranges low[i]..high[i] of the n columns x0, x0 + 1, ... added and
    // drawn at once, with what was added before: the same as add_columns()
    // and draw(), the buffer rows, the extent and the chunk marks gathered in
    // the same pass as the clamping.
    void draw_columns(int x0, const std::int16_t* low, const std::int16_t* high, int n);
    // Draws what was added (the destructor draws what is left).
    void draw();
    // Writes the pixels of a batch a pass with chunk masks kept (the extent
    // and the marks were taken when it was made).
    static void draw_kept(const WaveTraceBatch& batch);

    static constexpr int kMaxColumns = 1024;
    static constexpr int kChunks = kMaxColumns >> WAVE_CHUNK_SHIFT;
    // Each chunk's first and last buffer row (first past last: none), kept
    // inside the main window's rows.
    struct ChunkRows {
        std::array<int, kChunks> top, bottom;
    };
    // A batch's pixels, its first and last buffer row and its extent in data rows.
    struct BatchRows {
        int pixels = 0, rowMin = 1 << 20, rowMax = -1;
        int extentTop = 1 << 20, extentBottom = -(1 << 20);
    };

private:
    void chunk_rows(int n, ChunkRows& chunks) const;
    void mark_rows(const ChunkRows& chunks) const;
    void finish(int n, const BatchRows& b, const ChunkRows& chunks);
    void write_pixels(int n, const BatchRows& b);
    static constexpr int kMaxRows = 448;
    int trace_, kind_;
    int centre_, rowLo_, rowHi_;  // data rows of the window kind
    int xlen_;                    // the used width, fixed while a trace is drawn
    std::uint8_t* buf_;
    std::uint8_t color_;
    int count_ = 0;
    // Only the first count_ entries are ever read: left uninitialised, so
    // that a batch made for every trace of every pass clears nothing.
    std::array<std::int16_t, kMaxColumns> x_, top_, bottom_;  // data rows, clamped
    std::array<std::int16_t, kMaxColumns> y0_, y1_;           // buffer rows, when drawn
};

// Lines between two samples; pattern 2 draws every third pixel.
void local_line(int trace, int x0, int s0, int x1, int s1, std::uint8_t color, int pattern, int kind);
void local_line_bkgnd(int trace, int x0, int s0, int x1, int s1, std::uint8_t color, int pattern, int kind);

// Buffer row of a data row for a kind.
int PutDataUpPixel(int kind, int r);
