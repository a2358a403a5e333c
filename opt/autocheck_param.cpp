/*
 * Keeps the calibration record in memory and on disk and hands out its values. A recall fills the
 * record from the file or, failing that, with factory defaults; a save goes through a temporary
 * file. link_autocheck_event must run before the event table is asked for, and
 * init_autocheck_event then sets the record pointer, the defaults and the gain differences. The
 * readers go through record(), so they follow the live record and see a recall or a calibration
 * run at once.
 */
#include "opt/wave_acq_event.h"
#include "opt/autocheck_param.h"
#include "opt/autocheck_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "board/board_root.h"
#include "init/dso_group.h"
#include "opt/file_opt.h"
#include "opt/process.h"

AutoCheckEvent e_autochk;

namespace {

constexpr std::int32_t kDefaultInvertVgaDac = 20000;
constexpr std::int32_t kDefaultRunBaseDac = 0;
constexpr std::int32_t kDefaultZeroDac = 29520;
constexpr float kDefaultPosGain = 1.0f;
constexpr float kDefaultRange0PosGain = 0.8f;
// Indexed by volts/div id. The gains fall from id 0 to 6 and start again higher at id 7; the
// calibration run splits its derived factors at the same place.
constexpr std::array<std::int32_t, CHK_RANGES> kDefaultVgaGain = {213, 162, 121, 60, 24, 12, 6, 65, 33, 16, 7};
constexpr std::int32_t kDefaultZoomFactor = 1024;
constexpr TrigDacCal kDefaultTrigDac = {19200, 1.0f};
constexpr std::int32_t kDefaultTail0 = 24000;
constexpr float kDefaultTail1 = 1.0f;
constexpr std::int32_t kDefaultTail2 = 1;

AutoCheckEvent* m_table = nullptr;
// Null until init_autocheck_event; record() then falls back to the group record, which is the same
// object.
AutoCheckParam* p_chkparam = nullptr;
AutoCheckParam m_DefaultChkParam{};
bool m_defaultsBuilt = false;
// Loaded gain minus factory gain, a derived table that goes stale when the record changes until
// SysChk_InitZoomVoltDValue runs again.
std::array<std::array<int, CHK_RANGES>, CHK_CHANNELS> m_zoomVoltDValue{};

// The path is the folder followed by the name in a 64-byte buffer.
struct ChkPath {
    std::array<char, 64> text{};
    ChkPath() { std::snprintf(text.data(), text.size(), "%s%s", AUTOCHECK_FILE_DIR, AUTOCHECK_FILE_NAME); }
};
const ChkPath m_chkPath;

const AutoCheckParam& record()
{
    return p_chkparam != nullptr ? *p_chkparam : *get_autocheck_param_address();
}

const AutoCheckParam& defaults()
{
    // Built on first use, so a caller may ask before init_autocheck_event has run. After that the
    // flag is set and the values are just read.
    if (!m_defaultsBuilt) {
        RecallDefaultAutoCheckParam(&m_DefaultChkParam);
        m_defaultsBuilt = true;
    }
    return m_DefaultChkParam;
}

std::size_t checked_channel(int channel)
{
    // The check comes before the cast: a negative index would turn into a huge unsigned one.
    DSO_CHECK(channel >= 0 && channel < CHK_CHANNELS);
    return static_cast<std::size_t>(channel);
}

std::size_t checked_range(int range)
{
    DSO_CHECK(range >= 0 && range < CHK_RANGES);
    return static_cast<std::size_t>(range);
}

}  // namespace

int link_autocheck_event(AutoCheckEvent* table)
{
    // The table is reset to its nop defaults before the slots are filled, so slots 0, 6, 11 and 12
    // stay callable and do nothing.
    m_table = table;
    *table = AutoCheckEvent{};
    table->init_autocheck_param = init_autocheck_param;
    table->SaveAutoCheckParam = SaveAutoCheckParam;
    table->RecallAutoCheckParam = RecallAutoCheckParam;
    table->GetChannelDiffVolt = GetChannelDiffVolt;
    table->AutoChkAdcModifyValue = AutoChkAdcModifyValue;
    table->AutoChkVerticVoltZero = AutoChkVerticVoltZero;
    table->AutoChkVerticVoltFactor = AutoChkVerticVoltFactor;
    table->AutoChkChannelZoomVolt = AutoChkChannelZoomVolt;
    table->AutoChkTrigVoltParam = AutoChkTrigVoltParam;
    return 0;
}

AutoCheckEvent* get_autocheck_event_address()
{
    DSO_CHECK(((void*)0) != m_table);
    return m_table;
}

int init_autocheck_event(AutoCheckEvent* /*table*/)
{
    // The order matters: the differences at the end are computed from the record behind this
    // pointer and from the defaults built in between.
    p_chkparam = get_autocheck_param_address();
    RecallDefaultAutoCheckParam(&m_DefaultChkParam);
    m_defaultsBuilt = true;
    SysChk_InitZoomVoltDValue();
    return 0;
}

int init_autocheck_param(AutoCheckParam* rec)
{
    return RecallAutoCheckParam(rec);
}

void RecallDefaultAutoCheckParam(AutoCheckParam* rec)
{
    DSO_CHECK(rec != nullptr);
    for (auto& row : rec->laneOffset) row.fill(0);
    for (auto& table : rec->adcLinear)
        for (auto& row : table) row.fill(0);
    rec->invertVgaDac = kDefaultInvertVgaDac;
    rec->runBaseDac = kDefaultRunBaseDac;
    rec->spareFactor = 1.0f;
    for (auto& channel : rec->vertDac)
        for (auto& range : channel) range = {kDefaultZeroDac, kDefaultPosGain};
    // Must follow the fill above, which gives range 0 the same gain as the others. The calibration
    // run keeps the same 0.8 ratio between range 0 and ranges 1 to 6.
    for (auto& channel : rec->vertDac) channel[0].posGain = kDefaultRange0PosGain;
    for (auto& channel : rec->vgaGain) channel = kDefaultVgaGain;
    for (auto& channel : rec->zoomFactor) channel.fill(kDefaultZoomFactor);
    rec->trigDac.fill(kDefaultTrigDac);
    rec->tail0 = kDefaultTail0;
    rec->tail1 = kDefaultTail1;
    rec->tail2 = kDefaultTail2;
}

int RecallAutoCheckParam(AutoCheckParam* rec)
{
    DSO_CHECK(rec != nullptr);
    const char* path = m_chkPath.text.data();
    std::FILE* f = board::fopen(path, "rb");
    if (f == nullptr) {
        RecallDefaultAutoCheckParam(rec);
        Acq_SetAdMfyType(0);
        return AUTOCHECK_MISSING;
    }
    struct stat st{};
    // The length is tested on the open handle before anything is read: the file is a bare image of
    // the struct, so it has to be exactly AUTOCHECK_PARAM_SIZE bytes.
    const bool rightSize = ::fstat(::fileno(f), &st) == 0 && st.st_size == static_cast<off_t>(AUTOCHECK_PARAM_SIZE);
    // Read into a copy: a read that falls short must not leave a half record.
    AutoCheckParam loaded;
    const bool read = rightSize && std::fread(&loaded, 1, sizeof loaded, f) == sizeof loaded;
    std::fclose(f);
    // Removed after the handle is closed. A file of the right size whose read fell short is kept
    // on disk, though the caller gets the same code and the defaults for both cases.
    if (!rightSize) Process_Run({"rm", path});
    if (!read) {
        RecallDefaultAutoCheckParam(rec);
        return AUTOCHECK_WRONG_SIZE;
    }
    std::memcpy(rec, &loaded, sizeof loaded);
    // The marker file selects type 0; without it a loaded record selects type 1.
    Acq_SetAdMfyType(board::exists(AUTOCHECK_LINEAR_MARKER) ? 0 : 1);
    return AUTOCHECK_LOADED;
}

int SaveAutoCheckParam(const AutoCheckParam* rec)
{
    DSO_CHECK(rec != nullptr);
    // Only a temporary file written whole replaces the good one.
    if (!File_WriteNew(AUTOCHECK_TMP_FILE, File_Bytes(*rec))) {
        std::fprintf(stderr, "calibration: cannot write %s, %s kept\n", AUTOCHECK_TMP_FILE,
                     m_chkPath.text.data());
        return -1;
    }
    // Reached only with a complete temporary file. A command that ends with a nonzero result is
    // reported as -1 like a failed write.
    return Process_Run({"mv", AUTOCHECK_TMP_FILE, m_chkPath.text.data()}) == 0 ? 0 : -1;
}

int GetChannelDiffVolt()
{
    return 0;
}

AutoCheckParam* get_autocheck_param_address()
{
    return &dso_group.autoCheck;
}

const AutoCheckParam* AutoChk_GetDefaultParam()
{
    return &defaults();
}

const char* AutoChk_GetFilePath()
{
    return m_chkPath.text.data();
}

int SysChk_GetZoomFactor(int channel, int range)
{
    return record().zoomFactor[checked_channel(channel)][checked_range(range)];
}

int GetChAdModifyValue(int channel)
{
    // Another channel reads as offset 0 and does not stop the program, unlike the checked readers.
    // Row 0 is indexed by channel because the calibration fills its even lanes from lane 0 and its
    // odd lanes from lane 1.
    if (channel != 0 && channel != 1) return 0;
    return record().laneOffset[0][static_cast<std::size_t>(channel)];
}

void SysChk_InitZoomVoltDValue()
{
    // With a factory gain of 213, a loaded gain of 220 gives 7; a record equal to the defaults
    // gives 0 throughout.
    const AutoCheckParam& loaded = record();
    const AutoCheckParam& factory = defaults();
    for (std::size_t c = 0; c < CHK_CHANNELS; ++c)
        for (std::size_t r = 0; r < CHK_RANGES; ++r)
            m_zoomVoltDValue[c][r] = loaded.vgaGain[c][r] - factory.vgaGain[c][r];
}

int SysChk_GetZoomVoltDValue(int channel, int range)
{
    return m_zoomVoltDValue[checked_channel(channel)][checked_range(range)];
}

std::int32_t AutoChk_GetZeroDac(int channel, int range)
{
    return record().vertDac[checked_channel(channel)][checked_range(range)].zeroDac;
}

float AutoChk_GetPosGain(int channel, int range)
{
    return record().vertDac[checked_channel(channel)][checked_range(range)].posGain;
}

std::int32_t AutoChk_GetVgaGain(int channel, int range)
{
    return record().vgaGain[checked_channel(channel)][checked_range(range)];
}

std::int32_t AutoChk_GetDefaultVgaGain(int channel, int range)
{
    return defaults().vgaGain[checked_channel(channel)][checked_range(range)];
}

TrigDacCal AutoChk_GetTrigDac(int entry)
{
    DSO_CHECK(entry >= 0 && entry < CHK_TRIG_ENTRIES);
    // Returned by value, so a caller's copy does not change when a calibration run rewrites the
    // entry.
    return record().trigDac[static_cast<std::size_t>(entry)];
}

std::int32_t AutoChk_GetInvertVgaDac()
{
    return record().invertVgaDac;
}

std::int32_t AutoChk_GetRunBaseDac()
{
    return record().runBaseDac;
}

const LaneRow& AutoChk_GetLaneOffsetRow(int storeType)
{
    DSO_CHECK(storeType >= 0 && storeType < CHK_STORE_TYPES);
    // A reference into the live record: its contents change under the holder when the record is
    // recalled or calibrated.
    return record().laneOffset[static_cast<std::size_t>(storeType)];
}

