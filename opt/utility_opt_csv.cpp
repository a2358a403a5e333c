#include "opt/utility_opt_csv.h"
#include "opt/wave_zoom_mov_operate.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/file_opt.h"
#include "opt/horiz_position.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_physical.h"
#include "opt/kernel_pause_disp.h"
#include "opt/key_area.h"
#include "opt/kernel_run_param.h"
#include "opt/key_save_recall_menu.h"
#include "opt/key_trace.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/process.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/utility_opt.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_soft_event.h"

namespace {

constexpr int kLineBytes = 100;            // a line of at most 99 bytes with its line feed
constexpr int kHeaderFieldMax = 49;
// The row counts a file may give: at least the shortest record, at most the longest.
constexpr std::int64_t kImportMin = 4000;
constexpr std::int64_t kImportMax = 2000000;

DsoSetup& dso() { return *get_dso_address(); }
int csv_source() { return Dso_CheckedIndex(dso().csvSrc.value, 2, 0); }

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f != nullptr) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The number after "<key>=" of a header line ("#timebase=200000(ps)").
bool header_value(const char* line, const char* key, std::int64_t& value)
{
    const char* at = std::strstr(line, key);
    if (at == nullptr) return false;
    at += std::strlen(key);
    const char* end = at;
    while (*end >= '0' && *end <= '9') ++end;
    if (end == at || end - at > kHeaderFieldMax) return false;
    value = std::strtoll(at, nullptr, 10);
    return true;
}

// A scale of the channel (volts/div id, fine step, probe) whose volts/div in
// microvolts, probe included, is `voltbase`; the channel's own probe first.
struct Scale {
    int vb, fine, probe;
};
bool scale_for(int ch, std::int64_t voltbase, Scale& out)
{
    const ChannelSetup& c = dso().ch[ch];
    const int ownProbe = Dso_CheckedProbeId(c.probe.value);
    for (int pass = 0; pass < 2; ++pass)
        for (int probe = 0; probe < PROBE_FACT_CNT; ++probe) {
            if ((pass == 0) != (probe == ownProbe)) continue;
            for (int fine = std::max(c.cntFine.min, 0); fine <= c.cntFine.max; ++fine)
                for (int vb = 0; vb < VOLT_BASE_CNT; ++vb)
                    if (CalVoltBaseForRef(vb, fine) * probe_fact[probe] == voltbase) {
                        out = {vb, fine, probe};
                        return true;
                    }
        }
    return false;
}

// The main and window time bases to the id of time/div `t`: 1 when one has it.
int ChangeTimeBase(std::int64_t t)
{
    UpdateSysRunParam();
    int id = -1;
    for (int i = 0; i < TIME_BASE_CNT && id < 0; ++i)
        if (GetTimeBaseVal(i, 0) == t) id = i;
    if (id < 0) return 0;
    DataEvent& data = *get_data_event_address();
    const int least = Kernel_GetMinAcqTB(GetAcqFDAT());
    data.SetValueToData(&dso().horizTb, least <= id ? id : Kernel_GetMinAcqTB(GetAcqPrevFDAT()));
    data.SetValueToData(&dso().horizWinTb, id);
    Kenerl_SyncSysTimeBase();
    UpdateSysRunParam();
    return 1;
}

// The samples as the held frame of the CSV source channel, from index 0;
// false (nothing changed) when the channel has no held buffer.
bool DisCsvData(const std::vector<std::int16_t>& samples)
{
    const int ch = csv_source();
    LockMultRamMutex();
    ChWave* pair = WChs_GetRecallPair(ch);
    const bool placed = pair != nullptr;
    if (placed) {
        const std::size_t room = static_cast<std::size_t>(std::max(GetSingleMemSize(), 0));
        const std::size_t n = std::min(samples.size(), room);
        std::copy_n(samples.begin(), n, pair->samples);
        std::fill(pair->samples + n, pair->samples + room, samples.empty() ? std::int16_t{0} : samples.back());
        pair->start = 0;
    }
    UnlockMultRamMutex();
    return placed;
}

}  // namespace

int ConvertVoltToData(float volts, std::int64_t voltbase)
{
    if (voltbase <= 0) return 0;
    // 25 sample points per division, in single precision and truncated toward
    // zero: 0.5 V at 1 V/div is sample 12. Out-of-range values are held at the
    // 16-bit limits rather than wrapped.
    float t = volts * 25000000.0f;
    t = t * 10.0f;
    t = t / static_cast<float>(voltbase);
    t = t / 10.0f;
    if (std::isnan(t)) t = 0.0f;
    const float points = std::trunc(std::clamp(t, -32768.0f, 32767.0f));
    const long sample = static_cast<long>(points) + dso().ch[csv_source()].pos.value;
    return static_cast<std::int16_t>(std::clamp(sample, -32768L, 32767L));
}

std::int16_t GetCSVDataUnit(const char* line, int column, std::int64_t voltbase)
{
    if (line == nullptr || column < 1) return 0;
    const char* field = line;
    for (int c = 1; c < column; ++c) {
        field = std::strchr(field, ',');
        if (field == nullptr) return 0;
        ++field;
    }
    const float volts = static_cast<float>(std::strtod(field, nullptr));
    if (!std::isfinite(volts)) return 0;
    return static_cast<std::int16_t>(ConvertVoltToData(volts, voltbase));
}

int GetCSVDataLine(std::FILE* file, char* destination, int size)
{
    if (file == nullptr || destination == nullptr || size <= 0) return 0;
    char line[kLineBytes];
    if (std::fgets(line, sizeof line, file) == nullptr) return 0;
    std::size_t len = std::strlen(line);
    if (len == 0 || (line[len - 1] != '\n' && !std::feof(file))) return 0;  // longer than a line may be
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
    if (static_cast<int>(len) >= size) return 0;
    std::memcpy(destination, line, len + 1);
    return 1;
}

int SaveWaveDataToCSVFile(const char* path)
{
    if (path == nullptr || path[0] == '\0') return -1;
    const int ch = csv_source();
    // The held frame as volts: exactly its points, so every row is a sample
    // of the frame and the file reads back whole.
    int count = 0;
    std::int64_t scale = 0;
    const float* values = GetCSVData(&count, &scale);
    if (values == nullptr || count <= 0) {
        Utility_SetSaveSucFlag(0);
        return -1;
    }
    const std::vector<float> volts(values, values + count);
    const std::int64_t voltbase = Dso_GetChVbVal(ch, nullptr);
    std::int64_t ts = 0;
    Calc_FpgaTs(&ts, Dso_GetAcqTB(), GetAcqFDAT());
    const std::size_t n = volts.size();

    std::FILE* f = board::fopen(CSV_TMP_FILE, "wb");
    if (f == nullptr) return -1;
    bool ok = std::fprintf(f, "#timebase=%" PRId64 "(ps)\r\n,", GetTimeBaseVal(Dso_GetWindowTBID(), 0)) > 0 &&
              std::fprintf(f, "#voltbase=%" PRId64 "(mv/100)\r\n", voltbase) > 0 &&
              std::fprintf(f, "#size=%zu\r\n", n) > 0;
    for (std::size_t i = 1; ok && i <= n; ++i) {
        const double t = static_cast<double>(static_cast<std::int64_t>(i) * ts) / 1e12;
        ok = std::fprintf(f, "%0.6E,%0.6f\r\n", t, static_cast<double>(volts[i - 1])) > 0;
    }
    ok = std::fclose(f) == 0 && ok;
    // The export lands on its medium as a regular file: a link of its name is
    // replaced by the move; a folder, pipe or device there is refused.
    if (ok) ok = File_SaveTargetUsable(path) && Process_Run({"mv", CSV_TMP_FILE, path}) == 0;
    if (!ok) {
        DeleteFile(CSV_TMP_FILE);
        return -1;
    }
    Process_Run({"sync"});
    Process_Run({"sync"});
    return 0;
}

int RecallCSVDataToDispBuf(const char* path)
{
    SetRecallSucFlag(0);
    if (path == nullptr) return 0;
    FilePtr f(board::fopen(path, "rb"));
    if (!f) return 0;
    char line[kLineBytes];
    std::int64_t timebase = 0, voltbase = 0, size = 0;
    // Line 1 the time base; line 2 (after the comma the first line ends in)
    // the volts/div; line 3 the row count.
    if (!GetCSVDataLine(f.get(), line, sizeof line) || !header_value(line, "#timebase=", timebase)) return 0;
    if (!GetCSVDataLine(f.get(), line, sizeof line) || !header_value(line, "#voltbase=", voltbase)) return 0;
    if (!GetCSVDataLine(f.get(), line, sizeof line) || !header_value(line, "#size=", size)) return 0;
    bool knownTb = false;
    for (int i = 0; i < TIME_BASE_CNT; ++i) knownTb = knownTb || GetTimeBaseVal(i, 0) == timebase;
    const int ch = csv_source();
    Scale scale{};
    if (!knownTb || !scale_for(ch, voltbase, scale)) return 0;
    if (size < kImportMin || size > kImportMax) {
        std::printf("\nnot valid file:%" PRId64 "\n", size);
        return 0;
    }
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(size));
    // Samples are made at the file's scale around the channel's position.
    for (std::int64_t i = 0; i < size; ++i) {
        if (!GetCSVDataLine(f.get(), line, sizeof line) || line[0] == '\0') return 0;
        if (std::strchr(line, ',') == nullptr) return 0;
        samples.push_back(GetCSVDataUnit(line, 2, voltbase));
    }
    // The samples first: without a held buffer for them nothing changes.
    const int madeAtPos = dso().ch[ch].pos.value;
    if (!DisCsvData(samples)) return 0;
    // The redraw rescales the held samples from the scale they were made at.
    WZoom_SetFrameSettings(ch, scale.vb, scale.fine, madeAtPos);
    DataEvent& data = *get_data_event_address();
    ChannelSetup& c = dso().ch[ch];
    data.SetValueToData(&c.probe, scale.probe);
    data.SetValueToData(&c.vb, scale.vb);
    data.SetValueToData(&c.cntFine, scale.fine);
    if (scale.fine != 0) data.SetValueToData(&c.fine, 1);
    ChangeTimeBase(timebase);
    InitWaveSoftEvent();
    // The held samples were taken at the file's time base: the redraw maps
    // them as a frame acquired at it, not at the last frame's.
    SaveAutoAcqSequenceParam();
    Key_PauseModeRedraw();
    (ch == 0 ? e_show.measure.showCh1 : e_show.measure.showCh2)();
    SetRecallSucFlag(1);
    return 1;
}

void Utility_PrepareCsvRecall()
{
    const int ch = csv_source();
    if (Disp_CheckCh(ch) == 0) CtrlChOpen(ch);
    StopWaveRun();
}
