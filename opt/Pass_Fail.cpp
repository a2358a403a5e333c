#include "opt/Pass_Fail.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/device_event.h"
#include "opt/kernel_pause_disp.h"
#include "opt/key_area.h"
#include "opt/language_res.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/store_depth.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_pos.h"
#include "opt/wave_record.h"

namespace {

constexpr std::uint8_t PF_MASK_COLOR = 225;
constexpr int PF_ZONE_TOP = 9;
constexpr int PF_ZONE_BOTTOM = 428;
constexpr int PF_ROW_CENTRE = 110;
constexpr int PF_EXTRA_POINTS = 100;  // a frame holds record length + 100 samples
constexpr int PF_BOX_X = 15;
constexpr int PF_BOX_Y = 321;
constexpr int PF_BOX_W = 200;
constexpr int PF_BOX_LINE_H = 25;
constexpr int PF_BOX_H = 3 * PF_BOX_LINE_H;
constexpr std::uint8_t PF_BOX_EDGE = 254;
constexpr std::uint8_t PF_BOX_FILL = 220;
constexpr std::uint8_t PF_BOX_TEXT = 135;
constexpr int PF_COUNT_WRAP = 65535;

// The mask: sample limits by buffer index and row limits by column. Built,
// drawn and used only under the display mutex.
std::vector<std::int16_t> PFMaxData;
std::vector<std::int16_t> PFMinData;
std::vector<std::int16_t> PFMaxPixel;
std::vector<std::int16_t> PFMinPixel;
int m_maskStart = 0;   // index of the first visible sample of the mask's frame
int m_maskPoints = 0;  // the record length the mask was built for
int iRowCnt = 0;

// Set by the key thread, cleared by the display thread.
std::atomic<int> ReDraw{1};

ChsWave s_tmpChs{};

std::array<std::uint8_t, PF_BOX_W * PF_BOX_H> m_boxPixels{};

int read(const DataItem& item) { return Dso_LoadWord(item.value); }
void write(DataItem& item, int v) { Dso_StoreWord(item.value, v); }

std::uint16_t read_count(std::uint16_t& c) { return std::atomic_ref<std::uint16_t>(c).load(std::memory_order_relaxed); }
void write_count(std::uint16_t& c, int v)
{
    std::atomic_ref<std::uint16_t>(c).store(static_cast<std::uint16_t>(v), std::memory_order_relaxed);
}

void clear_counters()
{
    DsoSetup& d = dso();
    write_count(d.pfPassCnt, 0);
    write_count(d.pfFailCnt, 0);
    write_count(d.pfTotalCnt, 0);
}

int source_channel() { return read(dso().pfSrc) == 1 ? CHS_CH2 : CHS_CH1; }

std::int16_t to_sample(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Max (or min) of a[i] over a window [lo(j), hi(j)] whose ends never move back.
class SlidingExtreme {
public:
    SlidingExtreme(std::span<const std::int16_t> a, bool wantMax) : m_a(a), m_max(wantMax) {}
    // Window [lo, hi] (hi < lo: empty); true with the extreme in out.
    bool at(int lo, int hi, int& out)
    {
        while (m_next <= hi) {
            const int v = m_a[static_cast<std::size_t>(m_next)];
            while (!m_q.empty() && better_or_equal(v, m_a[static_cast<std::size_t>(m_q.back())])) m_q.pop_back();
            m_q.push_back(m_next);
            ++m_next;
        }
        while (!m_q.empty() && m_q.front() < lo) m_q.pop_front();
        if (hi < lo || m_q.empty() || m_q.front() > hi) return false;
        out = m_a[static_cast<std::size_t>(m_q.front())];
        return true;
    }
    void start_at(int first) { m_next = first; }

private:
    bool better_or_equal(int v, int w) const { return m_max ? v >= w : v <= w; }
    std::span<const std::int16_t> m_a;
    bool m_max;
    int m_next = 0;
    std::deque<int> m_q;
};

void apply_window(SlidingExtreme& hiWin, SlidingExtreme& loWin, int lo, int hi, int vtol, std::int16_t& up,
                  std::int16_t& down)
{
    int v = 0;
    if (hiWin.at(lo, hi, v)) up = std::max(up, to_sample(v + vtol));
    if (loWin.at(lo, hi, v)) down = std::min(down, to_sample(v - vtol));
}

void release_mask_rows()
{
    PFMaxPixel.clear();
    PFMinPixel.clear();
}

// The newest frame of the display stack, left on it.
bool newest_frame(ChsWave* out)
{
    const MultFrames* stack = get_wave_cable_address()->dispStack;
    if (stack == nullptr || stack->used <= 0 || stack->used > MULT_FRAMES_MAX) return false;
    const auto k = static_cast<std::size_t>(stack->used - 1);
    for (std::size_t ch = 0; ch < CHS_COUNT; ++ch) out->ch[ch] = stack->frames[ch][k];
    return true;
}

// Column rows from the sample limits along the window's column map.
void build_rows(const DispColumnStep* map)
{
    const int columns = std::clamp(map->columns, 0, WAVE_BUF_ROW_LEN);
    iRowCnt = columns;
    PFMaxPixel.assign(static_cast<std::size_t>(columns), 0);
    PFMinPixel.assign(static_cast<std::size_t>(columns), 0);
    const int size = static_cast<int>(PFMaxData.size());
    const int ppc = std::max(map->perColumn, 1);
    int cursor = map->first + m_maskStart;
    auto row_of = [](int v) { return 2 * (PF_ROW_CENTRE - v) - 1; };
    for (int c = 0; c < columns; ++c) {
        if (cursor < 0 || cursor >= size) break;
        int up = row_of(PFMaxData[static_cast<std::size_t>(cursor)]);
        int down = row_of(PFMinData[static_cast<std::size_t>(cursor)]);
        const int n = map->perColumn > 0 ? WDisp_IntColumnCount(c, ppc) : 0;
        for (int s = 1; s <= n && cursor + s < size; ++s) {
            const int gu = PF_ROW_CENTRE - PFMaxData[static_cast<std::size_t>(cursor + s)];
            if (gu > 4 && gu <= 215) up = std::max(up, 2 * gu - 1);
            const int gl = PF_ROW_CENTRE - PFMinData[static_cast<std::size_t>(cursor + s)];
            if (gl > 4 && gl <= 215) down = std::min(down, 2 * gl - 1);
        }
        PFMaxPixel[static_cast<std::size_t>(c)] = to_sample(up);
        PFMinPixel[static_cast<std::size_t>(c)] = to_sample(down);
        cursor += n;
    }
}

void CreatPassFailMask(const DispColumnStep* map)
{
    const DsoSetup& d = dso();
    const int ppc = std::max(map->perColumn, 1);
    const int htol = std::clamp<int>(d.pfRegHoriz, 1, 320) * ppc;
    const int vtol = std::clamp<int>(d.pfRegVert, 1, 200) / 2;
    const int points = Store_GetStoreDepthLib();
    const int size = points + PF_EXTRA_POINTS;
    const int src = source_channel();
    PFMaxData.clear();
    PFMinData.clear();
    release_mask_rows();
    m_maskPoints = 0;
    if (CheckChWaveShow(src) == 0 || points <= 0 || points > PF_RECORD_MAX) return;
    ChsWave frame{};
    if (!newest_frame(&frame)) return;
    const ChWave& w = frame.ch[static_cast<std::size_t>(src)];
    if (w.samples == nullptr || GetSingleMemSize() < size) return;
    const int start = std::clamp<int>(w.start, 0, points);
    PFMaxData.assign(static_cast<std::size_t>(size), 0);
    PFMinData.assign(static_cast<std::size_t>(size), 0);
    PassFail_BuildLimits({w.samples, static_cast<std::size_t>(size)}, start, points, htol, vtol, PFMaxData, PFMinData);
    m_maskStart = start;
    m_maskPoints = points;
    build_rows(map);
    clear_counters();
}

void DrawPassFailMask()
{
    if (read(dso().pfEnable) == 0 || PFMaxPixel.empty() || PFMinPixel.empty()) return;
    const int columns = std::min({iRowCnt, static_cast<int>(PFMaxPixel.size()), WINC_AREA_XLEN});
    for (int c = 0; c < columns; ++c) {
        const int up = PFMaxPixel[static_cast<std::size_t>(c)];
        const int down = PFMinPixel[static_cast<std::size_t>(c)];
        if (up <= 0 || down <= 0) break;
        for (int y = PF_ZONE_TOP; y < std::min(up, PF_ZONE_BOTTOM + 1); ++y) WBuff_PutDotDispBuf1(c, y, PF_MASK_COLOR);
        for (int y = std::max(down, PF_ZONE_TOP); y <= PF_ZONE_BOTTOM; ++y) WBuff_PutDotDispBuf1(c, y, PF_MASK_COLOR);
    }
}

// 1 when a visible sample leaves the mask. The frame is compared from its
// own start index with the mask from the start index of the mask's frame.
int frame_fails(const ChWave& w)
{
    const int size = static_cast<int>(PFMaxData.size());
    const int start = std::clamp<int>(w.start, 0, m_maskPoints);
    const int span = std::min(m_maskPoints - start, m_maskPoints - m_maskStart);
    for (int k = 0; k < span; ++k) {
        const int at = m_maskStart + k;
        if (at >= size) break;
        const std::int16_t s = w.samples[start + k];
        if (s > PFMaxData[static_cast<std::size_t>(at)] || s < PFMinData[static_cast<std::size_t>(at)]) return 1;
    }
    return 0;
}

// Keeps only frame `keep` on the stack and asks the display thread to stop.
void stop_test(MultFrames* stack, int keep)
{
    CtrlPassFail(0);
    ChsWave kept{};
    for (int k = 0; k < stack->used; ++k) {
        ChsWave f{};
        for (std::size_t ch = 0; ch < CHS_COUNT; ++ch) f.ch[ch] = stack->frames[ch][static_cast<std::size_t>(k)];
        if (k == keep) kept = f;
        else ReturnChannelCNTBuffToMem(&f);
    }
    InitMultFramesManage(stack, stack->capacity);
    s_tmpChs = kept;
    PushMultFrames(stack, &s_tmpChs);
    pauseSysFlag = 1;
}

// Tests the frames of the display stack, newest first, so a stop keeps the
// newest frame that met the condition.
void PassFailProc()
{
    MultFrames* stack = get_wave_cable_address()->dispStack;
    if (stack == nullptr || m_maskPoints <= 0) return;
    const int src = source_channel();
    DsoSetup& d = dso();
    // A text window over the wave area hides what would be tested, and a full
    // stack gives no frame: such a pass ends untested.
    if (CheckIsTextWindowOn() || stack->used >= stack->capacity) return;
    const int used = std::clamp<int>(stack->used, 0, MULT_FRAMES_MAX);
    for (int k = used - 1; k >= 0; --k) {
        const ChWave w = stack->frames[static_cast<std::size_t>(src)][static_cast<std::size_t>(k)];
        if (w.samples == nullptr) continue;
        const int failed = frame_fails(w);
        int pass = read_count(d.pfPassCnt);
        int fail = read_count(d.pfFailCnt);
        if (failed) ++fail;
        else ++pass;
        int total = pass + fail;
        if (total >= PF_COUNT_WRAP) pass = fail = total = 0;
        write_count(d.pfPassCnt, pass);
        write_count(d.pfFailCnt, fail);
        write_count(d.pfTotalCnt, total);
        const int cond = read(d.pfOutputCond);
        if (failed != (cond & 1)) continue;
        if (cond & 2) get_dev_event_address()->write_buzzer(1);
        if (read(d.pfStopSet) == 1) {
            stop_test(stack, k);
            return;
        }
    }
}

// Turns the test off in a view it does not support.
void switch_off()
{
    DsoSetup& d = dso();
    write(d.pfEnable, 0);
    write(d.pfStart, 0);
    Key_RedrawItem(MENU_ID_PASS_FAIL_PAGE1, 0);
}

// Each line is a box of its own in its third of the counter box.
void draw_box_line(const DispArea* area, int line, const char* text)
{
    const DispArea part{area->pixels + static_cast<std::size_t>(line * PF_BOX_LINE_H * PF_BOX_W), PF_BOX_W,
                        PF_BOX_LINE_H, 0, 0, static_cast<std::size_t>(PF_BOX_W * PF_BOX_LINE_H)};
    DrawMessageBox(&part, 0, 0, PF_BOX_W, PF_BOX_LINE_H, PF_BOX_FILL, PF_BOX_FILL, PF_BOX_EDGE, PF_BOX_EDGE,
                   AreaFont{2, 6}, text, PF_BOX_TEXT);
}

}  // namespace

void PassFail_BuildLimits(std::span<const std::int16_t> samples, int start, int records, int htol, int vtol,
                          std::span<std::int16_t> upper, std::span<std::int16_t> lower)
{
    const int size = static_cast<int>(std::min({samples.size(), upper.size(), lower.size()}));
    const int n = std::clamp(records, 0, size);
    start = std::clamp(start, 0, n);
    htol = std::max(htol, 0);
    for (int j = 0; j < size; ++j) {
        upper[static_cast<std::size_t>(j)] = to_sample(samples[static_cast<std::size_t>(j)] + vtol);
        lower[static_cast<std::size_t>(j)] = to_sample(samples[static_cast<std::size_t>(j)] - vtol);
    }
    // Backward spread: sample i reaches j in [i - htol, i], so j takes i in [j, j + htol].
    SlidingExtreme backHi(samples, true), backLo(samples, false);
    backHi.start_at(start);
    backLo.start_at(start);
    // Forward spread: i reaches j in [i, i + htol] when i + htol < n, so j takes
    // i in [j - htol, j] with i < n - htol.
    SlidingExtreme fwdHi(samples, true), fwdLo(samples, false);
    fwdHi.start_at(start);
    fwdLo.start_at(start);
    for (int j = 0; j < n; ++j) {
        std::int16_t& up = upper[static_cast<std::size_t>(j)];
        std::int16_t& down = lower[static_cast<std::size_t>(j)];
        apply_window(backHi, backLo, std::max(start, j), std::min(n - 1, j + htol), vtol, up, down);
        apply_window(fwdHi, fwdLo, std::max(start, j - htol), std::min(j, n - 1 - htol), vtol, up, down);
    }
}

void init_pass_fail_and_record()
{
    DsoSetup& d = dso();
    write(d.pfEnable, 0);
    write(d.pfStart, 0);
    clear_counters();
    ReDraw.store(1);
    Rec_InitRecord();
}

void PassFail_RequestMask() { ReDraw.store(1); }
int PassFail_MaskPending() { return ReDraw.load() != 0 ? 1 : 0; }

void DrawPassFail(const DispColumnStep* map)
{
    DsoSetup& d = dso();
    if (map == nullptr || read(d.pfEnable) == 0) return;
    if (Dso_CheckIsDoubleWin() || CheckIsModeXY() || CheckIsModeFFT() || Dso_CheckIsSwapTrig() ||
        Store_GetStoreDepthLib() > PF_RECORD_MAX) {
        switch_off();
        return;
    }
    if (CheckChWaveShow(source_channel()) == 0) return;
    // A mask of another record length no longer fits the frames.
    if (m_maskPoints != 0 && m_maskPoints != Store_GetStoreDepthLib()) ReDraw.store(1);
    if (ReDraw.load() != 0) CreatPassFailMask(map);
    else if (map->columns != iRowCnt && !PFMaxData.empty()) build_rows(map);
    DrawPassFailMask();
    ReDraw.store(0);
    // Redraws of a held frame are not new frames: only live passes are tested.
    if (read(d.pfStart) != 0 && CheckDispWaveIsPauseMode() == 0) PassFailProc();
}

void CtrlPassFail(int on)
{
    DsoSetup& d = dso();
    write(d.pfStart, on);
    if (on != 1) return;
    if (CheckChWaveShow(source_channel())) clear_counters();
    else write(d.pfStart, 0);
}

void DispOneArea2WaveDispBuf(const DispArea* area, std::uint8_t* buffer)
{
    if (area == nullptr || area->pixels == nullptr || buffer == nullptr) return;
    WBuff_NoteUntrackedWrite();
    const int rows = WaveArea_BufRows(buffer);
    for (int y = 0; y < area->height; ++y) {
        const int row = area->y + y;
        if (row < 0 || row >= rows) continue;
        const int x0 = std::max(area->x, 0);
        const int x1 = std::min(area->x + area->width, WAVE_BUF_ROW_LEN);
        if (x1 <= x0) continue;
        std::memcpy(WaveArea_Row(buffer, row) + x0, area->pixels + static_cast<std::size_t>(y * area->width + (x0 - area->x)),
                    static_cast<std::size_t>(x1 - x0));
    }
}

void DrawPassFailMsg()
{
    DsoSetup& d = dso();
    if (read(d.pfEnable) == 0 || read(d.pfMsgDisp) == 0) return;
    const DispArea box{m_boxPixels.data(), PF_BOX_W, PF_BOX_H, PF_BOX_X, PF_BOX_Y, m_boxPixels.size()};
    const std::array<int, 3> counts{read_count(d.pfFailCnt), read_count(d.pfPassCnt), read_count(d.pfTotalCnt)};
    for (int line = 0; line < 3; ++line) {
        char text[160];
        std::snprintf(text, sizeof text, "%s:   %d %s", GetPassFailStr(m_Language, line),
                      counts[static_cast<std::size_t>(line)], GetPassFailStr(m_Language, 3));
        draw_box_line(&box, line, text);
    }
    DispOneArea2WaveDispBuf(&box, WaveDispBufWrite().data());
}

std::span<const std::int16_t> GetMaxPassFailMask() { return PFMaxPixel; }
std::span<const std::int16_t> GetMinPassFailMask() { return PFMinPixel; }
std::span<const std::int16_t> PassFail_UpperLimits() { return PFMaxData; }
std::span<const std::int16_t> PassFail_LowerLimits() { return PFMinData; }
int PassFail_MaskStart() { return m_maskStart; }
