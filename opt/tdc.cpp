/*
 * Keeps tables of time offsets in picoseconds, one for each trigger kind and clock, with an entry
 * per TDC value. Start-up loads them from text files and makes one active according to the trigger
 * type. A new table is measured in a fixed order: Init_CalculateNewTdc saves and zeroes the old
 * one, CalculateNewTdc takes one frame at a time until CheckCaluNewTdcIsOk agrees, and
 * CreateNewTdc builds, writes and installs the result. Tdc_CancelNewTdc ends a measurement by
 * restoring the saved table. The queues, the frame count and the saved table are shared by these
 * steps, so only one measurement can run at a time.
 */
#include "opt/tdc.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "board/board_root.h"
#include "init/dso.h"
#include "opt/file_opt.h"
#include "opt/horiz_position.h"
#include "opt/process.h"
#include "opt/signal_analysis.h"

namespace {

// Anything past this many bytes is ignored, so a table whose last tags lie beyond it fails to
// parse as a whole.
constexpr std::size_t kReadLimit = 2048;
constexpr std::string_view kTag = "tdc_offset";
constexpr const char* kStartLine = "=================Start====================\n";
constexpr const char* kEndLine = "================End=======================\n";

// One queue per TDC value while a table is measured.
struct TdcQueue {
    std::array<int, TDC_QUEUE_DEPTH> values{};
    int count = 0;
    int max = 0;
    int min = 0;
    int average = 0;
};

// Indexed by kind x 2 + clock.
constexpr std::array<const char*, TDC_KINDS * TDC_CLOCKS> m_pTdcFileName = {
    "/tdc_edge",  "/tdc_edge125M",  "/tdc_pulse",    "/tdc_pulse125M",
    "/tdc_slope", "/tdc_slope125M", "/tdc_overtime", "/tdc_overtime125M"};

// Tables are changed in place and never move, so the active pointer stays valid when one is
// rebuilt.
std::array<std::array<TdcTable, TDC_CLOCKS>, TDC_KINDS> m_aTdcVal{};
std::array<std::int32_t, TDC_OFFSETS> m_DefaultTdc{};
std::array<TdcQueue, TDC_OFFSETS> m_calcTdc{};
int m_currentCalcCnt = 0;
// The table being measured as it was before: an abandoned creation gives it back.
TdcTable m_tableBeforeCalc{};
// Both are -1 when there is no saved table to give back.
int m_calcKind = -1, m_calcClock = -1;
// Set by the key thread (start-up, recall, creation) and by the acquisition
// before every frame.
std::atomic<const TdcTable*> m_pActiveTdc{nullptr};
std::atomic<int> s_bTdcEn{0};
std::atomic<int> s_bCreateTdc{0};

std::int32_t to_offset(std::int64_t ps)
{
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(ps, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool valid_kind_clock(int kind, int clock) { return kind >= 0 && kind < TDC_KINDS && clock >= 0 && clock < TDC_CLOCKS; }

// The decimal number at text[pos] (blanks and tabs before it, a sign, digits,
// a fraction), truncated toward zero and held to the int32 range; 0 when no
// digit follows.
std::int32_t parse_offset(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    std::int64_t value = 0;
    // One more than the int32 maximum, so that -2147483648 can still be read; the final clamp
    // turns a positive 2147483648 into 2147483647. Capping at every digit keeps a long run of
    // digits from overflowing the 64-bit value.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = std::min(value * 10 + (text[pos] - '0'), kLimit);
        ++pos;
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Position just past the next tag and the three characters after it; npos when
// there is no further tag.
std::size_t step_over_tag(std::string_view text, std::size_t from)
{
    const std::size_t at = text.find(kTag, from);
    if (at == std::string_view::npos) return at;
    // The three characters are two digits or dashes and the closing bracket. In "[tdc_offset07]
    // 120" the tag starts at 1 and is 10 long, so the result is 14, the blank before the number.
    // The minimum keeps the position inside a text cut off right after a tag.
    return std::min(at + kTag.size() + 3, text.size());
}

void InitTdcQueue(TdcQueue& q) { q = TdcQueue{}; }

void PushTdcQueue(TdcQueue& q, int value)
{
    // A full queue drops the value; the frame still counts.
    if (q.count < TDC_QUEUE_DEPTH) q.values[static_cast<std::size_t>(q.count++)] = value;
}

void CalcTdcQueueExtremeValue(TdcQueue& q)
{
    // An empty queue keeps its zeros; CreateNewTdc tells it from a real average of 0 by the count.
    if (q.count <= 0) return;
    const auto held = std::span<const int>(q.values).first(static_cast<std::size_t>(q.count));
    q.max = *std::max_element(held.begin(), held.end());
    q.min = *std::min_element(held.begin(), held.end());
    // GetAverageValue is given an int32 array, so the held values are copied into one.
    std::array<std::int32_t, TDC_QUEUE_DEPTH> wide{};
    std::copy(held.begin(), held.end(), wide.begin());
    q.average = GetAverageValue(wide.data(), q.count);
}

void write_log(int doubleDotTime)
{
    std::array<char, 96> line{};
    std::snprintf(line.data(), line.size(), "tdc log (total sample cnt=%d)(doubleDotTime=%d)\n", TDC_ENOUGH_SAMPLES,
                  doubleDotTime);
    std::string text = line.data();
    for (int t = 0; t < TDC_OFFSETS; ++t) {
        const TdcQueue& q = m_calcTdc[static_cast<std::size_t>(t)];
        std::snprintf(line.data(), line.size(), "TdcId[%02d].cnt.min.max.avg\t= %3d.%4d.%4d.%4d\n", t, q.count, q.min,
                      q.max, q.average);
        text += line.data();
    }
    AddStrToFile(TDC_LOG_FILE, text.c_str());
}

}  // namespace

const char* Tdc_FileName(int kind, int clock)
{
    return valid_kind_clock(kind, clock) ? m_pTdcFileName[static_cast<std::size_t>(kind * 2 + clock)] : nullptr;
}

const TdcTable* Tdc_GetTable(int kind, int clock)
{
    return valid_kind_clock(kind, clock) ? &m_aTdcVal[static_cast<std::size_t>(kind)][static_cast<std::size_t>(clock)]
                                         : nullptr;
}

void SetDefaultTdc(TdcTable* table)
{
    if (table != nullptr) table->offset = m_DefaultTdc;
}

int ParseTdcText(std::span<const char> bytes, TdcTable* table)
{
    if (table == nullptr) return 0;
    // The view is cut to the limit here as well, since the bytes may come from a caller other than
    // ReadTdcFromFile.
    std::string_view text(bytes.data(), std::min(bytes.size(), kReadLimit));
    // The text ends at its first NUL, as a C string would.
    text = text.substr(0, text.find('\0'));
    std::size_t pos = step_over_tag(text, 0);  // the header line
    if (pos == std::string_view::npos) return 0;
    // Values are collected aside, so a text with too few tags leaves the table unchanged. They are
    // assigned in order of appearance; the number inside the tag is not looked at.
    std::array<std::int32_t, TDC_OFFSETS> read{};
    for (auto& value : read) {
        pos = step_over_tag(text, pos);
        if (pos == std::string_view::npos) return 0;
        value = parse_offset(text, pos);
    }
    table->offset = read;
    return 1;
}

int ReadTdcFromFile(const char* path, TdcTable* table)
{
    // Tdc_FileName returns null for a bad kind or clock, which ends here as a failed read.
    if (path == nullptr || table == nullptr) return 0;
    const int fd = board::open_file(path);
    if (fd < 0) return 0;
    std::array<char, kReadLimit> buf{};
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
        // An interrupted read is tried again. End of file or another error ends the loop, and the
        // parser decides whether what arrived is enough.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ParseTdcText(std::span<const char>(buf.data(), got), table);
}

int WriteTdcToFile(const char* path, const TdcTable* table)
{
    if (path == nullptr || table == nullptr) return -1;
    std::string text = kStartLine;
    std::array<char, 48> line{};
    // This line must hold the tag followed by exactly three characters, because ParseTdcText skips
    // one tag before it reads values.
    std::snprintf(line.data(), line.size(), "[%s--] %s\n", "tdc_offset", "xxxx(unit:ps)");
    text += line.data();
    for (int t = 0; t < TDC_OFFSETS; ++t) {
        std::snprintf(line.data(), line.size(), "[%s%02d] %d\n", "tdc_offset", t,
                      static_cast<int>(table->offset[static_cast<std::size_t>(t)]));
        text += line.data();
    }
    text += kEndLine;
    // Whole file or nothing: the table file appears only by the final move.
    if (!File_WriteNew(TDC_TMP_FILE, std::as_bytes(std::span(text)))) {
        std::fprintf(stderr, "tdc: cannot write %s, %s kept\n", TDC_TMP_FILE, path);
        return -1;
    }
    return Process_Run({"mv", TDC_TMP_FILE, path}) == 0 ? 0 : -1;
}

// Finds the first and last non-zero offsets. Offsets 0, 0, 5, 7, 0 give 2 and 3; a table of zeros
// gives 0 and 0.
void CalcTdcExtremeID(TdcTable* table)
{
    if (table == nullptr) return;
    table->firstId = 0;
    table->lastId = 0;
    const auto& o = table->offset;
    const auto first = std::find_if(o.begin(), o.end(), [](std::int32_t v) { return v != 0; });
    if (first == o.end()) return;
    const auto last = std::find_if(o.rbegin(), o.rend(), [](std::int32_t v) { return v != 0; });
    table->firstId = static_cast<std::int32_t>(first - o.begin());
    // The reverse iterator counts from the end, so its distance to rend less one is the forward
    // index.
    table->lastId = static_cast<std::int32_t>(o.rend() - last - 1);
}

int Init_Tdc()
{
    m_DefaultTdc.fill(0);
    for (int kind = 0; kind < TDC_KINDS; ++kind)
        for (int clock = 0; clock < TDC_CLOCKS; ++clock) {
            TdcTable& t = m_aTdcVal[static_cast<std::size_t>(kind)][static_cast<std::size_t>(clock)];
            // A missing or incomplete file leaves a table of zeros, which means no correction. The
            // extreme ids are worked out afterwards in either case.
            if (ReadTdcFromFile(Tdc_FileName(kind, clock), &t) == 0) SetDefaultTdc(&t);
            CalcTdcExtremeID(&t);
        }
    Tdc_SyncTdcTable();
    s_bTdcEn = board::exists(TDC_ENABLE_MARKER) ? 1 : 0;
    return 0;
}

void Tdc_SyncTdcTable()
{
    // Every table in use comes from the 125 MHz set; slope triggers use the
    // pulse table.
    const int type = Dso_GetTrigType();
    // Type 0 takes the edge table, type 4 the overtime table and all others the pulse table. Type
    // 4 thus gives kind 3 with clock 1, the table of "/tdc_overtime125M".
    const int kind = type == 0 ? 0 : (type == 4 ? 3 : 1);
    const TdcTable* active = &m_aTdcVal[static_cast<std::size_t>(kind)][1];
    m_pActiveTdc.store(active);
    HorizOpt_SetTdc(&active->offset);
}

int Tdc_CheckTdcEnable() { return s_bTdcEn.load(); }
void Tdc_SetCreateTdcFlag() { s_bCreateTdc = 1; }
void Tdc_ClrCreateTdcFlag() { s_bCreateTdc = 0; }
int Tdc_CheckCreateTdcFlag() { return s_bCreateTdc.load(); }

int Tdc_GetActiveTableFirstID()
{
    const TdcTable* t = m_pActiveTdc.load();
    // Before the first Tdc_SyncTdcTable there is no active table and the id is 0.
    return t != nullptr ? t->firstId : 0;
}

int Tdc_GetActiveTableLastID()
{
    const TdcTable* t = m_pActiveTdc.load();
    return t != nullptr ? t->lastId : 0;
}

void Init_CalculateNewTdc(int kind, int clock)
{
    for (auto& q : m_calcTdc) InitTdcQueue(q);
    m_currentCalcCnt = 0;
    m_calcKind = -1;
    m_calcClock = -1;
    if (valid_kind_clock(kind, clock)) {
        TdcTable& t = m_aTdcVal[static_cast<std::size_t>(kind)][static_cast<std::size_t>(clock)];
        // The copy has to be taken before SetDefaultTdc below clears the offsets, or a cancel
        // would give back zeros.
        m_tableBeforeCalc = t;
        m_calcKind = kind;
        m_calcClock = clock;
        // The frames are measured without the old correction.
        SetDefaultTdc(&t);
    }
    DeleteFile(TDC_LOG_FILE);
}

// Records where one frame crosses zero, in the queue of the TDC value it was taken with. A value
// out of range is not counted at all; a frame without samples or without a crossing counts and
// records index 0.
void CalculateNewTdc(const std::int16_t* samples, int count, int tdc)
{
    if (tdc < 0 || tdc >= TDC_OFFSETS) return;
    ++m_currentCalcCnt;
    int index = 0;
    if (samples != nullptr && count > 0) {
        std::int32_t crossing = 0;
        if (FindCrossZeroI16(samples, count, &crossing, nullptr, 1) >= 1) index = crossing;
    }
    PushTdcQueue(m_calcTdc[static_cast<std::size_t>(tdc)], index);
}

// Counts frames over all TDC values together and needs one more than TDC_ENOUGH_SAMPLES, so single
// values may still have none; CreateNewTdc fills those gaps.
int CheckCaluNewTdcIsOk() { return m_currentCalcCnt > TDC_ENOUGH_SAMPLES ? 1 : 0; }

int Tdc_GetCalcCount() { return m_currentCalcCnt; }

// Takes the newest value first and shortens the queue, so values popped before CreateNewTdc are
// missing from its averages.
int PopTdcQueue(int tdc)
{
    if (tdc < 0 || tdc >= TDC_OFFSETS) return 0;
    TdcQueue& q = m_calcTdc[static_cast<std::size_t>(tdc)];
    if (q.count <= 0) return 0;
    return q.values[static_cast<std::size_t>(--q.count)];
}

void Tdc_CancelNewTdc()
{
    if (valid_kind_clock(m_calcKind, m_calcClock))
        m_aTdcVal[static_cast<std::size_t>(m_calcKind)][static_cast<std::size_t>(m_calcClock)] = m_tableBeforeCalc;
    // With the ids cleared, a second cancel does nothing.
    m_calcKind = -1;
    m_calcClock = -1;
}

int CreateNewTdc(int kind, int clock, int doubleDotTime)
{
    if (!valid_kind_clock(kind, clock)) return -1;
    TdcTable& table = m_aTdcVal[static_cast<std::size_t>(kind)][static_cast<std::size_t>(clock)];
    // The averages must be ready before the log and the steps below read them.
    for (auto& q : m_calcTdc) CalcTdcQueueExtremeValue(q);
    write_log(doubleDotTime);
    // Goes by the frames held and not by the average, so interpolated entries never serve as
    // neighbours for others.
    auto measured = [](int t) { return m_calcTdc[static_cast<std::size_t>(t)].count > 0; };
    int first = 0;
    while (first < TDC_OFFSETS && !measured(first)) ++first;
    if (first == TDC_OFFSETS) {
        // Nothing was measured: no table to build, the old one stays.
        if (kind == m_calcKind && clock == m_calcClock) Tdc_CancelNewTdc();
        return -1;
    }
    int last = TDC_OFFSETS - 1;
    while (last > first && !measured(last)) --last;

    // A value between first and last that no frame showed takes the average
    // of its measured neighbours on a straight line.
    std::array<std::int64_t, TDC_OFFSETS> avg{};
    for (int t = first; t <= last; ++t) {
        if (measured(t)) {
            avg[static_cast<std::size_t>(t)] = m_calcTdc[static_cast<std::size_t>(t)].average;
            continue;
        }
        // Both searches stop inside the range, because first and last were themselves measured.
        int below = t - 1, above = t + 1;
        while (!measured(below)) --below;
        while (!measured(above)) ++above;
        const std::int64_t a = m_calcTdc[static_cast<std::size_t>(below)].average;
        const std::int64_t b = m_calcTdc[static_cast<std::size_t>(above)].average;
        // With averages 100 at value 3 and 130 at value 6, value 4 gets 100 + 30 * 1 / 3 = 110 and
        // value 5 gets 120.
        avg[static_cast<std::size_t>(t)] = a + (b - a) * (t - below) / (above - below);
    }

    TdcTable built{};
    built.offset = m_DefaultTdc;
    // Offsets are relative to the first measured value, which stays 0. An average of 50 there and
    // 47 at t, with a doubleDotTime of 20, gives (50 - 47) * 20 = 60.
    for (int t = first + 1; t <= last; ++t)
        built.offset[static_cast<std::size_t>(t)] =
            to_offset((avg[static_cast<std::size_t>(first)] - avg[static_cast<std::size_t>(t)]) * doubleDotTime);
    built.firstId = first;
    built.lastId = last;
    // The mean step carries the line on beyond the measured range. With first 2, last 5 and an
    // offset of 80 at 5, the step is 80 / 4 = 20: value 6 gets 100, value 1 gets -20 and value 0
    // gets -40. If only one value was measured the step is 0 and so is the whole table.
    const std::int32_t step = built.offset[static_cast<std::size_t>(last)] / (last - first + 1);
    // Runs upward, since each entry builds on the one before it; the next loop runs downward for
    // the same reason. The sums are 64-bit and clamped, so they cannot wrap.
    for (int t = last + 1; t < TDC_OFFSETS; ++t)
        built.offset[static_cast<std::size_t>(t)] = to_offset(std::int64_t{built.offset[static_cast<std::size_t>(t - 1)]} + step);
    for (int t = first - 1; t >= 0; --t)
        built.offset[static_cast<std::size_t>(t)] = to_offset(std::int64_t{built.offset[static_cast<std::size_t>(t + 1)]} - step);

    // The file is written before the table is installed, so memory and file do not part when the
    // write fails.
    if (WriteTdcToFile(Tdc_FileName(kind, clock), &built) != 0) {
        // The file is unchanged: so is the table in use.
        if (kind == m_calcKind && clock == m_calcClock) Tdc_CancelNewTdc();
        return -1;
    }
    table = built;
    // Drops the saved table, so a later cancel cannot put the old offsets back over the new ones.
    m_calcKind = -1;
    m_calcClock = -1;
    return 0;
}
