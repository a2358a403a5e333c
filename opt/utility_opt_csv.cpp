#include "opt/utility_opt_csv.h"
#include "opt/wave_zoom_mov_operate.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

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
// A record's buffers hold this many points past the record's own.
constexpr std::int64_t kFrameMargin = 100;

// The record length a file of `rows` rows was saved at: the shortest that
// holds them (an export writes the record's points, fewer at some time bases).
int record_of_rows(std::int64_t rows)
{
    for (int d = 0; d < STORE_DEPTH_CNT; ++d)
        if (rows <= Dso_GetFrameLen(d) - kFrameMargin) return d;
    return -1;
}

// The export's rows are made in pieces of this many points, through a text
// buffer of fixed size.
constexpr int kCsvPiece = 4096;
constexpr std::size_t kCsvTextBytes = 64 * 1024;
constexpr std::size_t kCsvRowMax = 96;  // far above the longest row or header line

int csv_source() { return Dso_CheckedIndex(dso().csvSrc.value, 2, 0); }

struct PauseHold {
    PauseHold() { TryPauseSysAcq(); }
    ~PauseHold() { TryContinueSysAcq(); }
    PauseHold(const PauseHold&) = delete;
    PauseHold& operator=(const PauseHold&) = delete;
};

// Lines printed into a buffer of fixed size and written out whole when it
// fills; counts the data rows so that a cut export reads as failed.
class CsvText {
public:
    explicit CsvText(std::FILE* f) : m_file(f) {}

    template <typename... Args>
    void print(const char* format, Args... args)
    {
        if (!m_ok) return;
        if (kCsvTextBytes - m_used < kCsvRowMax) flush();
        const int n = std::snprintf(m_text.data() + m_used, kCsvTextBytes - m_used, format, args...);
        if (n <= 0 || static_cast<std::size_t>(n) >= kCsvTextBytes - m_used) {
            m_ok = false;
            return;
        }
        m_used += static_cast<std::size_t>(n);
        ++m_lines;
    }
    bool ok() const { return m_ok; }
    // Everything written, and the three header lines and `rows` rows printed.
    bool finish(int rows)
    {
        flush();
        return m_ok && m_lines == static_cast<long>(rows) + 3;
    }

private:
    void flush()
    {
        if (m_ok && m_used > 0) m_ok = std::fwrite(m_text.data(), 1, m_used, m_file) == m_used;
        m_used = 0;
    }
    std::FILE* m_file;
    std::array<char, kCsvTextBytes> m_text{};
    std::size_t m_used = 0;
    long m_lines = 0;
    bool m_ok = true;
};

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

// An import's samples (up to 4 MB), mapped from the system and handed back
// whole when the import ends: a freed heap block of that size would stay
// resident, and the allocator would map no later block below its size.
class SampleScratch {
public:
    explicit SampleScratch(std::size_t count) : m_bytes(count * sizeof(std::int16_t))
    {
        void* p = m_bytes > 0 ? ::mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                              : MAP_FAILED;
        if (p != MAP_FAILED) m_samples = {static_cast<std::int16_t*>(p), count};
    }
    ~SampleScratch()
    {
        if (!m_samples.empty()) ::munmap(m_samples.data(), m_bytes);
    }
    SampleScratch(const SampleScratch&) = delete;
    SampleScratch& operator=(const SampleScratch&) = delete;
    // Empty when the mapping failed.
    std::span<std::int16_t> samples() const { return m_samples; }

private:
    std::size_t m_bytes;
    std::span<std::int16_t> m_samples;
};

// The samples as the held frame of the CSV source channel, from index 0;
// false (nothing changed) when the channel has no held buffer.
bool DisCsvData(std::span<const std::int16_t> samples)
{
    const int ch = csv_source();
    LockMultRamMutex();
    ChWave* pair = WChs_GetRecallPair(ch);
    const bool placed = pair != nullptr;
    if (placed) {
        const std::size_t room = static_cast<std::size_t>(std::max(GetSingleMemSize(), 0));
        const std::size_t n = std::min(samples.size(), room);
        std::copy_n(samples.data(), n, pair->samples);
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
    // The held frame stays put while it is written: the rows are made from
    // it piece by piece, as volts, so a long record needs no copy of itself.
    PauseHold pause;
    CsvFrame frame;
    if (!Kernel_GetCSVFrame(&frame)) {
        Utility_SetSaveSucFlag(0);
        return -1;
    }
    const std::int64_t voltbase = Dso_GetChVbVal(frame.ch, nullptr);
    std::int64_t ts = 0;
    Calc_FpgaTs(&ts, Dso_GetAcqTB(), GetAcqFDAT());
    const int n = frame.points;

    UniqueFile f(board::fopen(CSV_TMP_FILE, "wb"));
    if (!f) return -1;
    CsvText text(f.get());
    text.print("#timebase=%" PRId64 "(ps)\r\n,", GetTimeBaseVal(Dso_GetWindowTBID(), 0));
    text.print("#voltbase=%" PRId64 "(mv/100)\r\n", voltbase);
    text.print("#size=%d\r\n", n);
    std::array<float, kCsvPiece> volts{};
    for (int at = 0; text.ok() && at < n; at += kCsvPiece) {
        const auto piece = std::span(volts).first(static_cast<std::size_t>(std::min(kCsvPiece, n - at)));
        if (!Kernel_ReadCSVVolts(frame, at, piece)) break;  // the held frame went: a cut file fails
        for (std::size_t j = 0; j < piece.size(); ++j) {
            const std::int64_t i = at + static_cast<std::int64_t>(j) + 1;  // rows count from 1
            const double t = static_cast<double>(i * ts) / 1e12;
            text.print("%0.6E,%0.6f\r\n", t, static_cast<double>(piece[j]));
        }
    }
    bool ok = text.finish(n);
    ok = std::fclose(f.release()) == 0 && ok;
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
    UniqueFile f(board::fopen(path, "rb"));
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
    // Drawn at another record length the rows would fill part of the
    // record (a flat line) or be cut (a squeezed period): refused.
    if (record_of_rows(size) != Dso_GetStoreDepthID()) return 0;
    SampleScratch scratch(static_cast<std::size_t>(size));
    const std::span<std::int16_t> samples = scratch.samples();
    if (samples.empty()) return 0;
    // Samples are made at the file's scale around the channel's position.
    for (std::int16_t& sample : samples) {
        if (!GetCSVDataLine(f.get(), line, sizeof line) || line[0] == '\0') return 0;
        if (std::strchr(line, ',') == nullptr) return 0;
        sample = GetCSVDataUnit(line, 2, voltbase);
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
