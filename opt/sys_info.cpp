/*
 * Handles the data read at start-up: the run counters and version text of the system file, the
 * sampling-rate id, the vertical position limits, the test options and the acquisition type.
 * InitSysInfo first loads the old counters into the setup record and then writes the file again
 * from that record, so the two steps cannot change places. The position limits work on a
 * remembered position for each channel, which has to be uploaded before a download can clip it.
 * The test options share one filter record, whose text field also serves as scratch space while
 * the ADC corrections are read. At the end stand small helpers for time differences and sample
 * extremes.
 */
#include "opt/sys_info.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "board/board_root.h"
#include "init/dso.h"
#include "opt/file_opt.h"
#include "opt/fpga_event.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"
#include "opt/process.h"
#include "opt/transform_module.h"

const std::array<std::int32_t, VOLT_BASE_CNT> VOLT_POSI_LIMITES = {5000, 2000, 1000, 500, 1000, 500,
                                                                   250,  2000, 1000, 500, 250};
std::array<std::int8_t, 8> g_multAdcModify{};
// Only the first entry is set in this file, by init_acq_type.
std::array<std::int32_t, 3> maskEqu = {0, 1, 0};

namespace {

// The position last asked for on each channel, kept unclipped so that a later volts/div change
// starts from the request and not from an already clipped value.
std::array<std::int32_t, 2> m_prevVoltPos{};
int m_fileTstOn = 1;
TstFilter m_filter;

// A decimal count from a foreign file, kept inside int32 after the increment.
std::int32_t parse_count(const char* text, int increment)
{
    // The first clamp keeps the sum below from overflowing long long; the second keeps the result
    // in int32. "2147483647" with an increment of 1 therefore stays 2147483647. Text without
    // digits reads as 0.
    const long long read = std::clamp<long long>(std::strtoll(text, nullptr, 10), INT32_MIN, INT32_MAX);
    return static_cast<std::int32_t>(std::clamp<long long>(read + increment, INT32_MIN, INT32_MAX));
}

bool valid_channel(int ch)
{
    return ch == DSO_CH1 || ch == DSO_CH2;
}

}  // namespace

int InitSysInfo()
{
    AddStartTime(1, 0);
    CreateSysInfo();
    return 0;
}

int AddStartTime(int startInc, int updateInc)
{
    DsoSetup* setup = get_dso_address();
    UniqueFile f(board::fopen(SYS_INFO_PATH, "rb"));
    // Without the file both counters are 0 and the increments are not applied.
    if (!f) {
        setup->startCnt = 0;
        setup->updateCnt = 0;
        return 0;
    }
    static constexpr char kStart[] = "[start time]";
    static constexpr char kUpdate[] = "[update time]";
    bool startFound = false, updateFound = false;
    char line[50];
    while (std::fgets(line, sizeof line, f.get()) != nullptr) {
        if (const char* at = std::strstr(line, kStart)) {
            // sizeof counts the closing NUL, so the minus one lands on the first character after
            // the tag.
            setup->startCnt = parse_count(at + sizeof kStart - 1, startInc);
            startFound = true;
        } else if (const char* up = std::strstr(line, kUpdate)) {
            setup->updateCnt = parse_count(up + sizeof kUpdate - 1, updateInc);
            updateFound = true;
        }
    }
    // A file that opens but lacks a tag resets just that counter.
    if (!startFound) setup->startCnt = 0;
    if (!updateFound) setup->updateCnt = 0;
    return 0;
}

int CreateSysInfo()
{
    DsoSetup* setup = get_dso_address();
    std::memset(setup->modelText, 0, sizeof setup->modelText);
    std::memset(setup->softVersion, 0, sizeof setup->softVersion);
    std::memset(setup->fpgaVersion, 0, sizeof setup->fpgaVersion);
    const char* model = GetKVXTypeStr();
    std::snprintf(setup->modelText, sizeof setup->modelText, "%s", model != nullptr ? model : "");
    std::snprintf(setup->softVersion, sizeof setup->softVersion, "%s", SOFT_VERSION_TEXT);
    std::snprintf(setup->fpgaVersion, sizeof setup->fpgaVersion, "0x%x", GetFpgaVersionInfo());

    std::string text;
    char line[128];
    // All lines pass through the one buffer, so each is cut at 127 characters before it joins the
    // text.
    const auto add = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        text += line;
    };
    add("[KVX type]%s\n", setup->modelText);
    add("[soft version]%s\n", setup->softVersion);
    add("[fpga version]%s\n", setup->fpgaVersion);
    add("%s%d\n", "[start time]", setup->startCnt);
    add("%s%d\n", "[update time]", setup->updateCnt);

    // Replaced whole through SYS_INFO_TMP_PATH: a cut write keeps the earlier
    // file and its counters, and a link or pipe at the temporary name is
    // neither written through nor waited on.
    int result = 0;
    if (!File_ReplaceWhole(SYS_INFO_PATH, std::as_bytes(std::span(text.data(), text.size())))) {
        std::fprintf(stderr, "system information: cannot write %s\n", SYS_INFO_PATH);
        result = -1;
    }
    // Read even when the file could not be written, so the setup has its serial number either way.
    GetSerialNum(setup->serialNum, sizeof setup->serialNum);
    return result;
}

int InitSpsId()
{
    if (board::exists("/sys0k"))
        Process_RunLine("rm /sys?k");
    else if (board::exists("/sys3k"))
        Process_Run({"rm", "/sys4k"});
    // The files tested above only decide what is removed; the id comes from GetKVXSps in each
    // case.
    get_dso_address()->spsId = GetKVXSps();
    return 0;
}

void Limites_UploadVoltPos(std::int32_t pos, int ch)
{
    if (!valid_channel(ch)) return;
    m_prevVoltPos[static_cast<std::size_t>(ch)] = pos;
}

// Sets the bounds for the volts/div step and stores the remembered position, clipped by voltage
// rather than by points: position times the fine scale may not pass the limit times the coarse
// scale. With max 500, coarse 10000 and fine 12500, a position of 450 gives 5625000, above
// 5000000, so 400 is stored.
void Limites_DownloadVoltPos(DataItem* posItem, std::int32_t vbId, std::int32_t fine, int ch)
{
    if (posItem == nullptr || !valid_channel(ch)) return;
    // The checked id indexes both the limit table and volt_base.
    const std::int32_t id = Dso_CheckedVoltBaseId(vbId);
    const std::int32_t max = VOLT_POSI_LIMITES[static_cast<std::size_t>(id)];
    const std::int32_t min = -max;
    posItem->max = max;
    posItem->min = min;
    const std::int32_t p = m_prevVoltPos[static_cast<std::size_t>(ch)];
    const std::int64_t v = cal_volt_base(fine, ch);
    const std::int64_t coarse = volt_base[static_cast<std::size_t>(id)];
    // A scale of zero or less cannot be a divisor, so the position is clipped in points instead.
    if (v <= 0) {
        Dso_StoreWord(posItem->value, std::clamp(p, min, max));
        return;
    }
    // Offsets in microvolts; wide products so a foreign position cannot overflow.
    const __int128 offset = static_cast<__int128>(p) * v;
    const __int128 upper = static_cast<__int128>(max) * coarse;
    const __int128 lower = static_cast<__int128>(min) * coarse;
    // The acquisition thread records the position with every frame: stored whole.
    if (offset > upper)
        Dso_StoreWord(posItem->value, static_cast<std::int32_t>(upper / v));
    else if (offset < lower)
        Dso_StoreWord(posItem->value, static_cast<std::int32_t>(lower / v));
    else
        Dso_StoreWord(posItem->value, p);
}

void Limites_Init()
{
    DsoSetup* setup = get_dso_address();
    // Both positions are remembered first, because the download below reads them and overwrites
    // the setup values; without this step it would start from 0.
    for (int ch : {DSO_CH1, DSO_CH2}) Limites_UploadVoltPos(setup->ch[static_cast<std::size_t>(ch)].pos.value, ch);
    for (int ch : {DSO_CH1, DSO_CH2}) {
        ChannelSetup& trace = setup->ch[static_cast<std::size_t>(ch)];
        Limites_DownloadVoltPos(&trace.pos, trace.vb.value, trace.cntFine.value, ch);
    }
}

int Init_Tst()
{
    // Comes before the file test, so the ADC corrections load without the test file too.
    Init_MultAdcModify();
    if (!board::exists(TST_PATH)) return 0;
    m_fileTstOn = 1;
    // Clears the scratch text left by Init_MultAdcModify along with any earlier forced corner.
    m_filter = TstFilter{};
    UniqueFile f(board::fopen(TST_PATH, "rb"));
    if (f && GetFileTargetContext(f.get(), "[filter]", m_filter.text) == 1) {
        m_filter.cornerId = static_cast<std::int32_t>(std::strtol(m_filter.text, nullptr, 10));
        m_filter.forced = 1;
    }
    return 0;
}

int Init_MultAdcModify()
{
    UniqueFile f(board::fopen(ADC_OFF_PATH, "rb"));
    if (!f) return 0;
    for (std::size_t lane = 0; lane < g_multAdcModify.size(); ++lane) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "[ad%zu_off]", lane + 1);
        // Each search starts again at the top, so the tags [ad1_off], [ad2_off] and so on may
        // stand in any order. A missing tag leaves that lane's value as it was.
        std::rewind(f.get());
        if (GetFileTargetContext(f.get(), tag, m_filter.text) == 1)
            g_multAdcModify[lane] = static_cast<std::int8_t>(std::strtol(m_filter.text, nullptr, 10));
    }
    return 0;
}

// Returns 1 only after a [filter] entry was read; otherwise the output is left untouched.
int TST_GetCornerFreqID(std::int32_t* out)
{
    if (m_fileTstOn == 0 || m_filter.forced == 0) return 0;
    if (out != nullptr) *out = m_filter.cornerId;
    return 1;
}

int CheckFileTstOn()
{
    return m_fileTstOn;
}

int init_acq_type()
{
    maskEqu[0] = GetCurAcqType();
    return 0;
}

int ReadTypefromFile(std::int32_t* out)
{
    // A regular file only, read without waiting: a pipe or device in its
    // place must not hold up start-up.
    const std::optional<std::string> text = board::read_file(CUR_ACQ_TYPE_PATH, 64);
    // The value is stored as raw bytes in the machine's own order, not as text; bytes after the
    // first four are ignored.
    if (!text || out == nullptr || text->size() < sizeof *out) return 0;
    std::memcpy(out, text->data(), sizeof *out);
    return 1;
}

int SaveTypeToFile(std::int32_t value)
{
    // Replaced whole through a temporary: a cut leaves the old value or the new.
    return File_ReplaceWhole(CUR_ACQ_TYPE_PATH, File_Bytes(value)) ? 1 : 0;
}

int GetCurAcqType()
{
    // Only 0 and 1 are accepted, so -1 can never pass for a stored type.
    std::int32_t value = -1;
    if (ReadTypefromFile(&value) == 1 && (value == 0 || value == 1)) return value;
    // Missing, damaged or not a regular file: written again as 0.
    if (board::exists(CUR_ACQ_TYPE_PATH)) DeleteFile(CUR_ACQ_TYPE_PATH);
    // A failed write is only reported; the caller still gets type 0.
    if (SaveTypeToFile(0) != 1) std::fprintf(stderr, "cannot write %s\n", CUR_ACQ_TYPE_PATH);
    return 0;
}

// The value is not checked here: anything but 0 or 1 is written, but the next GetCurAcqType
// replaces it with 0.
int SaveCurAcqType(std::int32_t value)
{
    return SaveTypeToFile(value);
}

long time_diff_ms(const timeval& a, const timeval& b)
{
    if (b.tv_sec < a.tv_sec) return 0;
    if (b.tv_sec == a.tv_sec) return (b.tv_usec - a.tv_usec) / 1000;
    // The microsecond part may be negative and then borrows from the seconds: from 1 s 900000 us
    // to 2 s 100000 us is 1000 - 800 = 200 ms.
    return (b.tv_sec - a.tv_sec) * 1000 + (b.tv_usec - a.tv_usec) / 1000;
}

long time_diff_us(const timeval& a, const timeval& b)
{
    if (b.tv_sec < a.tv_sec) return 0;
    if (b.tv_sec == a.tv_sec) return b.tv_usec - a.tv_usec;
    return (b.tv_sec - a.tv_sec) * 1000000 + (b.tv_usec - a.tv_usec);
}

void check_ppValue(std::int32_t* maxOut, std::int32_t* minOut, const std::int16_t* samples, int count)
{
    // The extremes start crossed so that samples within -1000 to 1000 replace both. With no
    // samples they stay crossed, maximum -1000 and minimum 1000.
    std::int32_t hi = -1000, lo = 1000;
    if (samples != nullptr)
        for (int i = 0; i < count; ++i) {
            hi = std::max<std::int32_t>(hi, samples[i]);
            lo = std::min<std::int32_t>(lo, samples[i]);
        }
    if (maxOut != nullptr) *maxOut = hi;
    if (minOut != nullptr) *minOut = lo;
}
