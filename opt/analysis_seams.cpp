/*
 * Gives measurement and analysis code a pseudo-random sequence, the fine time-base ratio, stored
 * volts/div values and the redraw of the measurement page. A redraw fetches the slots' texts, runs
 * the page builder, publishes the texts under a mutex and raises an atomic count last. A reader
 * that sees the count rise therefore finds texts at least as new as that redraw.
 */
#include "opt/analysis_seams.h"

#include <atomic>
#include <mutex>
#include <string>

#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/measure_wave.h"

namespace {

uint16_t n_noise = 5;

std::mutex m_pageMutex;
MeasurePageTexts m_pageTexts;
std::atomic<int> m_pageRedraws{0};

}  // namespace

int Seam_noi_gen()
{
    const unsigned s = n_noise;
    // Bits 10, 12, 13 and 15 are XORed into the bit shifted in at the bottom: state 5 gives 10,
    // state 0x8000 gives 1. State 0 would yield 0 for good.
    const unsigned b = ((s >> 10) ^ (s >> 12) ^ (s >> 13) ^ (s >> 15)) & 1u;
    n_noise = static_cast<uint16_t>(((s << 1) & 0xFFFEu) | b);
    return n_noise;
}

void Seam_noi_gen_SetState(int state) { n_noise = static_cast<uint16_t>(state); }

void SeamGetFineTbCtrlRatio(float* ratio)
{
    if (ratio == nullptr) return;
    const int fine = Dso_GetFineTbId();
    if (fine == 0) {
        *ratio = 1.0f;
        return;
    }
    const int tb = Dso_GetWindowTBID();
    const int64_t coarse = GetTimeBaseVal(tb, 0);
    // A time/div that is not positive gives ratio 1.0 instead of a division by zero.
    const int64_t current = GetTimeBaseVal(tb, fine);
    *ratio = current > 0 ? static_cast<float>(coarse) / static_cast<float>(current) : 1.0f;
}

int64_t SeamSyncPhyChVoltBase(int ch)
{
    const int c = ch == 1 ? 1 : 0;
    const int64_t value = Dso_GetChVbVal(c, nullptr);
    get_dso_group_address()->physical.entry[static_cast<std::size_t>(39 + c)].value = value;
    return value;
}

void SeamInitMeasurePhysicalEntries(ShowPhysicalParam* table)
{
    if (table == nullptr) return;
    auto set = [table](int from, int to, int kind, int zero, int digits) {
        for (int i = from; i <= to; ++i) {
            PhysicalParam& e = table->entry[static_cast<std::size_t>(i)];
            // Nonzero digits mark an entry as set, and the digits given below are nonzero, so a
            // second call changes nothing.
            if (e.digits != 0) continue;
            e.unitKind = kind;
            e.zeroPrefix = zero;
            e.basePrefix = 0;
            e.digits = digits;
        }
    };
    set(23, 29, 0, 4, 4);
    set(32, 38, 0, 4, 4);
    set(39, 40, 1, 2, 3);
    set(56, 60, 1, 2, 3);
    set(62, 67, 1, 2, 3);
    set(75, 75, 2, 1, 4);
}

int SeamCheck_CHMeasureEnable(int ch)
{
    const DsoSetup* setup = get_dso_address();
    for (const MeasureItemSetup& slot : setup->measureItem)
        if (slot.src.value == ch) return 1;
    return 0;
}

void SeamRedrawMeasurePage()
{
    const DsoSetup* setup = get_dso_address();
    MeasurePageTexts texts;
    for (int slot = 0; slot < MEASURE_SLOT_CNT; ++slot) {
        char text[MEASURE_TEXT_SIZE] = {};
        const MeasureItemSetup& item = setup->measureItem[slot];
        Get_MenuMeasureWave(item.item.value, text, item.src.value);
        texts[static_cast<std::size_t>(slot)] = text;
    }
    // The page reads the same texts again as it draws them.
    e_show.menu.entry[MENU_ID_MEASURE_VIEW].build();
    {
        // Held for the copy alone, so the page builder above runs without the lock.
        std::lock_guard lock(m_pageMutex);
        m_pageTexts = texts;
    }
    ++m_pageRedraws;
}

MeasurePageTexts SeamLastMeasurePageTexts()
{
    std::lock_guard lock(m_pageMutex);
    return m_pageTexts;
}

int SeamMeasurePageRedrawCount() { return m_pageRedraws.load(); }
