// The wave-area overlay texts' sub-table and the inits of the message and
// overlay items. Every item is drawn aside and published in one step under the
// items' lock, so the display thread never composes a half-drawn item.
#include "disp/other_show_event.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "disp/color_scheme.h"
#include "disp/icon.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/key_disp_mode.h"
#include "opt/language_res.h"
#include "opt/math_fft.h"
#include "opt/measure_wave.h"
#include "opt/store_depth.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"

namespace {

// Draws the trigger-time plate, the two reference labels and the autoset result strip as byte
// images laid over the wave area. A Create function turns values into text through the
// physical-value table or the measurements, draws into its static scratch buffer under
// ShowDrawLock, and hands the image to publish. Readers get at the result through
// TextInfo_WithOverlayItem, which takes the same mutex as publish. Init_MsgOtherShowEventParm
// prepares sizes, fonts and colours and draws the first plate.
constexpr int kAutosetTextBytes = 20;
constexpr std::uint8_t kRefFill = 133;
constexpr std::uint8_t kOutline = 0;
constexpr std::uint8_t kAutosetValueColour = 135;
constexpr std::uint8_t kAutosetCh1Fill = 35;
constexpr std::uint8_t kAutosetCh2Fill = 250;
constexpr int kAutosetLabelWidth = 75;
constexpr int kAutosetValueWidth = 82;
constexpr int kAutosetHeight = 25;

std::array<std::uint8_t, TRIG_TIME_BUF_BYTES> m_MposBuf{};
// Both reference images share this array: item 0 uses the first REF_ITEM_BUF_BYTES, item 1 the
// rest. The capacity passed to publish is therefore one half, not the whole array.
std::array<std::uint8_t, 2 * REF_ITEM_BUF_BYTES> m_RefBuf{};
std::array<std::uint8_t, AUTOSET_TEXT_BUF_BYTES> m_AutoSetTextBuf{};
WaveAreaTextItem m_TrigItem{m_MposBuf.data(), 0, 0, 0, 0, {2, 7}, nullptr, 0};
std::array<WaveAreaTextItem, 2> m_RefItem{{{m_RefBuf.data(), REF_ITEM_WIDTH, REF_ITEM_HEIGHT, 0, kRefFill, {2, 6}, nullptr, 0},
                                           {m_RefBuf.data() + REF_ITEM_BUF_BYTES, REF_ITEM_WIDTH, REF_ITEM_HEIGHT, 0,
                                            kRefFill, {2, 6}, nullptr, 0}}};
WaveAreaTextItem m_AutoSetTextItem{m_AutoSetTextBuf.data(), 0, 0, 0, 0, {2, 6}, nullptr, 0};
// Holds the items still for the display thread (a leaf lock: nothing is taken under it).
std::mutex m_OverlayItemMutex;

// Four value slots of 20 bytes each, so a text has at most 19 bytes before its terminating zero.
std::array<std::array<char, kAutosetTextBytes>, 4> aucMeasureStr{};
std::array<char, 4 * kAutosetTextBytes> m_autosetTexts{};

// Without a linked setup the current scheme stays in force.
void take_color_scheme()
{
    const DsoSetup* d = get_show_unwavearea_lcd_event_address()->dso;
    if (d != nullptr) m_dso_color = d->colorScheme.value;
}

// A descriptor of the physical-value table (numbered from 1) with a value.
void format64(int descriptor, std::int64_t value, char* out)
{
    // Emptied before the checks, so a missing table or a number out of range gives an empty text
    // instead of old content.
    out[0] = '\0';
    const ShowPhysicalParam* table = e_show.physical;
    if (table == nullptr || descriptor < 1 || descriptor > PHYSICAL_PARAM_CNT) return;
    // A copy takes the value, so the shared table entry stays unchanged. Numbers start at 1:
    // descriptor 20 reads entry 19.
    PhysicalParam p = table->entry[static_cast<std::size_t>(descriptor - 1)];
    p.value = value;
    show_physicalparam2(&p, out);
}

// The 32-bit counterpart of format64, with the same checks; the caller's value must fit in 32
// bits.
void format32(int descriptor, std::int32_t value, char* out)
{
    out[0] = '\0';
    const ShowPhysicalParam* table = e_show.physical;
    if (table == nullptr || descriptor < 1 || descriptor > PHYSICAL_PARAM_CNT) return;
    const PhysicalParam& e = table->entry[static_cast<std::size_t>(descriptor - 1)];
    PhysicalParam32 p{e.unitKind, e.zeroPrefix, e.basePrefix, e.digits, value};
    show_physicalparam(&p, out);
}

// Draws text centred in the w x h box at (x, y) of the area.
void centred(const char* text, const DispArea& area, AreaFont font, std::uint8_t colour, int x, int y, int w, int h)
{
    TextSize size{};
    Get_StrLineXYLen(text, font, &size);
    // A text 35 wide in a box 75 wide starts 20 pixels in. One wider than the box gets a negative
    // offset and starts left of x.
    DispPosition pos{x + (w - size.width) / 2, y + (h - size.height) / 2};
    Draw_OneLineString(text, &area, font, colour, &pos, size.height);
}

// Publishes a drawn scratch image into an item under the lock.
void publish(WaveAreaTextItem& item, const std::uint8_t* pixels, int width, int height, std::size_t capacity, int shown)
{
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::lock_guard hold(m_OverlayItemMutex);
    // An empty or oversized image hides the item instead of overrunning its pixel buffer; the old
    // pixels and size stay in place.
    if (width <= 0 || height <= 0 || bytes > capacity) {
        item.shown = 0;
        return;
    }
    // Pixels and size change under one lock, because rows are exactly width bytes long and a
    // reader pairing new pixels with an old width would see them skewed.
    std::memcpy(item.pixels, pixels, bytes);
    item.width = width;
    item.height = height;
    item.shown = shown;
}

void Draw_RefButton(const DispArea& area, int y, int h, const char* text, const WaveAreaTextItem& item)
{
    Draw_ButtonFill(&area, 5, 0, y, area.width, h, COLOR_TRANSPARENT, item.background);
    Draw_ButtonBorder(&area, 5, 0, y, area.width, h, kOutline, kOutline);
    centred(text, area, item.font, item.textColour, 0, y, area.width, h);
}

// r is 0 for A and 1 for B, and is also added to the descriptor numbers, so the two use
// neighbouring table entries. Without a record the item stays as it was. An index out of range
// leaves that text empty, but its button is still drawn.
void Create_RefArea(int r)
{
    WaveAreaTextItem& item = m_RefItem[static_cast<std::size_t>(r)];
    const RefWaveRecord* rec = r == 0 ? e_show.refA : e_show.refB;
    if (rec == nullptr) return;
    const RefWaveHeader& h = rec->head;
    char text1[PHYSICAL_TEXT_SIZE] = {};
    char text2[PHYSICAL_TEXT_SIZE] = {};
    // The header comes from a file: every index is checked here.
    const bool tbOk = h.tbId >= 0 && h.tbId < TIME_BASE_CNT;
    // Format 2 shows a dB scale and a frequency; any other format shows a vertical scale and a
    // time base.
    if (h.dispFormat == 2) {
        if (h.fftDbId >= 0 && h.fftDbId < static_cast<std::int32_t>(fft_db_base.size()))
            format32(88 + r, fft_db_base[static_cast<std::size_t>(h.fftDbId)], text1);
        if (tbOk) format64(79 + r, fft_freq_base[static_cast<std::size_t>(h.tbId)], text2);
    } else {
        // -1 marks a math trace and must be tested before the range check, which would reject it
        // and leave the text empty.
        if (h.vbId == -1) {
            std::snprintf(text1, sizeof text1, "Math");
        } else if (h.vbId >= 0 && h.vbId < VOLT_BASE_CNT && h.probeId >= 0 && h.probeId < PROBE_FACT_CNT) {
            format64(42 + r, CalVoltBaseForRef(h.vbId, h.fineVb) * probe_fact[h.probeId], text1);
        }
        if (tbOk) format64(16 + r, GetTimeBaseVal(h.tbId, Dso_GetFineTbId()), text2);
    }
    // The scratch buffer is static and shared by A and B, so the lock has to be held from the
    // first drawing until publish has copied it.
    ShowDrawLock drawing;
    static std::array<std::uint8_t, REF_ITEM_BUF_BYTES> scratch;
    item.textColour = Show_GetColor(48);
    DispArea area{scratch.data(), REF_ITEM_WIDTH, REF_ITEM_HEIGHT, 0, 0, scratch.size()};
    Draw_FillBuf(&area, COLOR_TRANSPARENT);
    const int half = REF_ITEM_HEIGHT / 2;
    Draw_RefButton(area, 0, half, text1, item);
    // Starts one row early so that the two buttons share a border row. Were the height 40, the
    // upper button would cover rows 0 to 19 and the lower one 19 to 38.
    Draw_RefButton(area, half - 1, half, text2, item);
    publish(item, scratch.data(), REF_ITEM_WIDTH, REF_ITEM_HEIGHT, REF_ITEM_BUF_BYTES, 1);
}

// Lays out count fields side by side, each a label column followed by a value box. Values come
// from aucMeasureStr, so the measurements must be stored before this call.
void Draw_AutosetItem(const DispArea& area, int count, const std::array<int, 4>& labels, int source)
{
    const AreaFont font = m_AutoSetTextItem.font;
    Draw_FillBuf(&area, COLOR_TRANSPARENT);
    Draw_ButtonFill(&area, 2, 0, 0, area.width, area.height, COLOR_TRANSPARENT,
                    source != 0 ? kAutosetCh2Fill : kAutosetCh1Fill);
    for (int i = 0; i < count; ++i) {
        const char* text = GetAutosetStr(m_Language, labels[static_cast<std::size_t>(i)]);
        // A label wider than its column is cut at a character, never drawn under the value box.
        char label[kAutosetTextBytes * 2] = {};
        // At most 39 bytes are taken, leaving room for the zero. The loop after it steps back over
        // UTF-8 continuation bytes; a text that fits ends at its zero byte and loses nothing.
        std::size_t n = text != nullptr ? strnlen(text, sizeof label - 1) : 0;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        if (n > 0) std::memcpy(label, text, n);
        TextSize size{};
        // Ends the label at the returned byte count; size is then used to centre what is left.
        label[Get_StrHeadFitWidth(label, font, kAutosetLabelWidth, &size)] = '\0';
        DispPosition at{AUTOSET_FIELD_WIDTH * i + (kAutosetLabelWidth - size.width) / 2, 2};
        Draw_OneLineString(label, &area, font, kOutline, &at, size.height);
        // Label column and value box take 75 + 82 = 157 pixels, so a field narrower than that
        // would run into the next one.
        const int boxX = AUTOSET_FIELD_WIDTH * i + kAutosetLabelWidth;
        Draw_RectFill(&area, boxX, 2, kAutosetValueWidth, 21, kOutline);
        const char* value = aucMeasureStr[static_cast<std::size_t>(i)].data();
        Get_StrLineXYLen(value, font, &size);
        DispPosition v{boxX + (kAutosetValueWidth - size.width) / 2, 3};
        Draw_OneLineString(value, &area, font, kAutosetValueColour, &v, size.height);
    }
}

void measure_into(int slot, int kind, int source)
{
    char text[64] = {};
    Get_AutoMeasureWave(kind, text, source);
    // Kept to the slot's 20 bytes, cut at a character boundary.
    std::size_t n = strnlen(text, sizeof text);
    // If a three-byte character occupies bytes 18 to 20, n starts at 19, inside it, and the loop
    // moves it back to 18, dropping the whole character.
    if (n > kAutosetTextBytes - 1) n = kAutosetTextBytes - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::array<char, kAutosetTextBytes>& out = aucMeasureStr[static_cast<std::size_t>(slot)];
    std::memcpy(out.data(), text, n);
    out[n] = '\0';
}

}  // namespace

// These four hand out the item without locking. Its fields may change during a publish, so read
// them through TextInfo_WithOverlayItem.
WaveAreaTextItem* TextInfo_TrigTime2DispPro() { return &m_TrigItem; }
WaveAreaTextItem* TextInfo_RefA2DispPro() { return &m_RefItem[0]; }
WaveAreaTextItem* TextInfo_RefB2DispPro() { return &m_RefItem[1]; }
WaveAreaTextItem* TextInfo_AutosetText2DispPro() { return &m_AutoSetTextItem; }

// The callback runs with the mutex held, so it must not call this function or anything that
// publishes an item: the mutex is not recursive. A null item or callback does nothing.
void TextInfo_WithOverlayItem(const WaveAreaTextItem* item, void (*use)(const WaveAreaTextItem& item, void* context),
                              void* context)
{
    if (item == nullptr || use == nullptr) return;
    std::lock_guard hold(m_OverlayItemMutex);
    use(*item, context);
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The cast drops the fraction, so
// negative values need -0.5 instead of +0.5. The rounded value must fit in an int.
int CalRound(float value)
{
    const double v = static_cast<double>(value);
    return static_cast<int>(v >= 0.0 ? v + 0.5 : v - 0.5);
}

void Create_YTTrigTimeStr(char* out) { format64(20, Dso_GetHorizTrigtime(), out); }

// Computes the frequency at the middle column of the FFT window. The text stays empty when an
// index or a divisor is unusable.
void Create_FFTFreqPosStr(char* out)
{
    out[0] = '\0';
    const WaveDispParam* param = WDisp_GetWaveDispParam();
    const int head = (param != nullptr && param->fftDisp != nullptr) ? WDisp_ReadWinPos(*param->fftDisp).start : 0;
    const float perColumn = Get_FFTPerColPixelCnt();
    // The middle column is half the area plus the scrolled distance in columns. With 600 columns,
    // a start of 200 and 2 points per column it is 300 + 100 = 400. A zero perColumn drops the
    // scroll part.
    const float c = static_cast<float>(WINC_AREA_ROW_CNT / 2) +
                    (perColumn != 0.0f ? static_cast<float>(head) / perColumn : 0.0f);
    const std::int64_t n = CalRound(c);
    const int tb = Dso_LoadWord(dso().horizWinTb.value);
    const int factor = Dso_LoadWord(dso().mathFftFactor.value);
    if (tb < 0 || tb >= TIME_BASE_CNT || factor < 0 || factor >= static_cast<int>(fft_fact.size())) return;
    if (WINC_AREA_XUNIT_ROW_CNT_FFT <= 0 || fft_fact[static_cast<std::size_t>(factor)] == 0) return;
    // Multiplies first because integer division drops remainders. With n 425, base 1000, unit 50
    // and factor 2 the result is 4250; dividing 425 by 50 first would give 4000.
    std::int64_t f = n * fft_freq_base[static_cast<std::size_t>(tb)] / WINC_AREA_XUNIT_ROW_CNT_FFT /
                     fft_fact[static_cast<std::size_t>(factor)];
    f *= Store_FactSpsForStoreDepth();
    format64(77, f, out);
}

void Create_TrigTimeStr(char* out)
{
    if (GetWaveDispMode() == 2) Create_FFTFreqPosStr(out);
    else Create_YTTrigTimeStr(out);
}

void Create_TrigTimeShowArea()
{
    char text[PHYSICAL_TEXT_SIZE] = {};
    Create_TrigTimeStr(text);
    const IconSize size = Get_IconXYLen(ICON_SMOOTH_BLOCK);
    ShowDrawLock drawing;
    static std::array<std::uint8_t, TRIG_TIME_BUF_BYTES> scratch;
    const std::size_t bytes = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    // A plate that does not fit is published as 0 x 0, which publish answers by hiding the item.
    if (size.width <= 0 || bytes > scratch.size()) {
        publish(m_TrigItem, scratch.data(), 0, 0, scratch.size(), 0);
        return;
    }
    DispArea area{scratch.data(), size.width, size.height, 0, 0, scratch.size()};
    Draw_FillBuf(&area, COLOR_TRANSPARENT);
    // The plate goes on before the text, which would otherwise be covered.
    Draw_Icon(&area, 0, 0, ICON_SMOOTH_BLOCK);
    TextSize t{};
    Get_StrLineXYLen(text, m_TrigItem.font, &t);
    // A text wider than the plate is cut at its edges by the area.
    DispPosition pos{(size.width - t.width) / 2, (size.height - t.height) / 2 + 1};
    Draw_OneLineString(text, &area, m_TrigItem.font, m_TrigItem.textColour, &pos, t.height);
    publish(m_TrigItem, scratch.data(), size.width, size.height, scratch.size(), 1);
}

void Create_RefAArea() { Create_RefArea(0); }
void Create_RefBArea() { Create_RefArea(1); }

void Create_AutoSetTextArea()
{
    // Read once, so the measurements and the strip's fill colour belong to the same source.
    const int source = Dso_LoadWord(dso().trigSrc.value);
    for (auto& t : aucMeasureStr) t.fill('\0');
    int count = 0;
    std::array<int, 4> labels{};
    // Kinds choose what is measured into slots 0, 1 and so on; ids choose the labels in the same
    // order. Only the ids set count, and neither list may exceed four entries.
    auto set = [&](std::initializer_list<int> kinds, std::initializer_list<int> ids) {
        int i = 0;
        for (int k : kinds) measure_into(i++, k, source);
        count = static_cast<int>(ids.size());
        i = 0;
        for (int id : ids) labels[static_cast<std::size_t>(i++)] = id;
    };
    switch (GetAutoSetKind()) {
    // Three values are measured but no labels given, so count stays 0 and no strip is drawn. The
    // values still reach the caller of Get_UnKnowAutoSetWaveMeasure.
    case 1: set({3, 4, 1}, {}); break;
    case 2: set({4, 5, 1, 2}, {0, 1, 2, 3}); break;
    // Slot 0 gets measurement 4 under label 0 and slot 1 measurement 3 under label 4; two fields
    // are drawn.
    case 3: set({4, 3}, {0, 4}); break;
    case 4: set({4, 3, 1, 2}, {0, 4, 2, 3}); break;
    case 5: set({6, 7, 3, 10}, {5, 6, 4, 9}); break;
    case 6: set({4, 8}, {0, 7}); break;
    case 7: set({4, 9}, {0, 8}); break;
    // The value texts are already cleared here, while the item keeps its last image and shown
    // state.
    default: return;
    }
    if (count == 0) return;
    const int width = count * AUTOSET_FIELD_WIDTH + 10;
    ShowDrawLock drawing;
    static std::array<std::uint8_t, AUTOSET_TEXT_BUF_BYTES> scratch;
    DispArea area{scratch.data(), width, kAutosetHeight, 0, 0, scratch.size()};
    Draw_AutosetItem(area, count, labels, source);
    publish(m_AutoSetTextItem, scratch.data(), width, kAutosetHeight, scratch.size(), 1);
}

// Measures afresh, and redraws the strip when the kind has labels. The result is four
// zero-terminated texts at offsets 0, 20, 40 and 60, not one string. The buffer is static, so the
// next call overwrites it.
const char* Get_UnKnowAutoSetWaveMeasure()
{
    Create_AutoSetTextArea();
    for (std::size_t i = 0; i < aucMeasureStr.size(); ++i)
        std::memcpy(m_autosetTexts.data() + i * kAutosetTextBytes, aucMeasureStr[i].data(), kAutosetTextBytes);
    return m_autosetTexts.data();
}

// The table is reset first, so an entry not assigned below holds its default. It must not be null.
int link_other_show_event(OtherShowEvent* table)
{
    *table = OtherShowEvent{};
    table->createRefAArea = Create_RefAArea;
    table->createRefBArea = Create_RefBArea;
    table->createTrigTimeShowArea = Create_TrigTimeShowArea;
    table->showWaveAreaText = Show_WaveAreaText;
    table->showHelpSys = Show_HelpSys;
    table->createAutoSetTextArea = Create_AutoSetTextArea;
    return 0;
}

void Init_MsgOtherShowEventParm()
{
    // Scheme and language are brought up to date before the colours are looked up; without a
    // linked setup both keep their values.
    take_color_scheme();
    if (const DsoSetup* d = get_show_unwavearea_lcd_event_address()->dso) m_Language = d->languageId.value;
    // Sizes and colours first: nothing is taken while the items' lock is held.
    const IconSize plate = Get_IconXYLen(ICON_SMOOTH_BLOCK);
    const std::uint8_t trigColour = Show_GetColor(49);
    const std::uint8_t refColour = Show_GetColor(48);
    {
        std::lock_guard hold(m_OverlayItemMutex);
        m_MposBuf.fill(COLOR_TRANSPARENT);
        m_TrigItem.width = plate.width;
        m_TrigItem.height = plate.height;
        m_TrigItem.font = {2, 7};
        m_TrigItem.textColour = trigColour;
        // The plate counts as shown while its buffer is still fully transparent, so nothing of it
        // is visible until it is drawn below.
        m_TrigItem.shown = 1;
        m_AutoSetTextItem.font = {2, 6};
        // The shown flag is left alone here: a reference label appears once Create_RefArea
        // publishes it.
        for (WaveAreaTextItem& r : m_RefItem) {
            r.width = REF_ITEM_WIDTH;
            r.height = REF_ITEM_HEIGHT;
            r.background = kRefFill;
            r.font = {2, 6};
            r.textColour = refColour;
        }
    }
    // Must stay outside the block above: it publishes, which takes the same mutex and would
    // deadlock if it were still held.
    Create_TrigTimeShowArea();
}

void init_other_show_event_param() {}
