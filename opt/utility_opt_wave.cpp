#include "opt/utility_opt_wave.h"
#include "opt/wave_zoom_mov_operate.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_root.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/file_opt.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_pause_disp.h"
#include "opt/key_area.h"
#include "opt/kernel_run_param.h"
#include "opt/key_save_recall_menu.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/Pass_Fail.h"
#include "opt/process.h"
#include "opt/utility_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_soft_event.h"

namespace {

constexpr long kLongestHeldFrame = 2000000 + 100;

// Writes the bytes to the temporary file and moves it onto path; a failure
// anywhere leaves whatever was at path as it was. The file lands on its medium
// as a regular file: a link of its name is replaced by the move; a folder,
// pipe or device there is refused.
bool write_and_move(const char* tmp, const char* path, const void* a, std::size_t aSize, const void* b = nullptr,
                    std::size_t bSize = 0)
{
    if (path == nullptr || path[0] == '\0' || !File_SaveTargetUsable(path)) return false;
    std::vector<std::byte> bytes(static_cast<const std::byte*>(a), static_cast<const std::byte*>(a) + aSize);
    if (b != nullptr && bSize > 0)
        bytes.insert(bytes.end(), static_cast<const std::byte*>(b), static_cast<const std::byte*>(b) + bSize);
    bool ok = File_WriteNew(tmp, bytes);
    if (ok) ok = Process_Run({"mv", tmp, path}) == 0;
    if (!ok) {
        DeleteFile(tmp);
        return false;
    }
    Process_Run({"sync"});
    Process_Run({"sync"});
    return true;
}

bool in_item(const DataItem& item, std::int32_t v) { return v >= item.min && v <= item.max; }

int wave_source() { return Dso_CheckedIndex(dso().waveSaveSrc.value, 2, 0); }

std::string rule_slot_path()
{
    const SaveParamItem* rule = save_recall_param_kind(SAVE_KIND_RULE);
    if (rule == nullptr) return {};
    char name[96];
    std::snprintf(name, sizeof name, "%s%s_%d%s", rule->dir, rule->stem, Dso_CheckedIndex(dso().pfRegSlot.value, 10, 0),
                  rule->ext);
    return name;
}

}  // namespace

// ---- pass/fail rules ----------------------------------------------------------------------

int SavePassFailReg(const char* path)
{
    const PassFailRuleFile rule{dso().pfRegVert, dso().pfRegHoriz};
    return write_and_move(RULE_TMP_FILE, path, &rule, sizeof rule) ? 0 : -1;
}

int RecallPassFailReg(const char* path)
{
    PassFailRuleFile rule{};
    bool ok = false;
    if (path != nullptr) {
        UniqueFile f(board::fopen(path, "rb"));
        ok = f && std::fread(&rule, 1, sizeof rule, f.get()) == sizeof rule;
    }
    ok = ok && rule.vert >= RULE_VERT_MIN && rule.vert <= RULE_VERT_MAX && rule.horiz >= RULE_HORIZ_MIN &&
         rule.horiz <= RULE_HORIZ_MAX;
    if (ok) {
        dso().pfRegVert = rule.vert;
        dso().pfRegHoriz = rule.horiz;
        PassFail_RequestMask();  // the mask follows the recalled tolerances
    }
    SetRecallSucFlag(ok ? 1 : 0);
    return ok ? 1 : 0;
}

int SavePassFailRegToFlash() { return SavePassFailReg(rule_slot_path().c_str()); }
int RecallPassFailRegFromFlash() { return RecallPassFailReg(rule_slot_path().c_str()); }

// ---- waveform files -----------------------------------------------------------------------

int CheckWaveStorageFileVaild(const char* path)
{
    if (path == nullptr) return 0;
    UniqueFile f(board::fopen(path, "rb"));
    if (!f) return 0;
    WaveStorageHeader head{};
    if (std::fread(&head, 1, sizeof head, f.get()) != sizeof head) return 0;
    return std::memcmp(head.magic, "zvt", 3) == 0 && head.version == 1 ? 1 : 0;
}

int CheckWaveStorageHeader(const WaveStorageHeader& head, long fileSize)
{
    if (std::memcmp(head.magic, "zvt", 3) != 0 || head.version != 1) return 0;
    if (head.length <= 0 || head.length % 2 != 0) return 0;
    if (fileSize - static_cast<long>(sizeof head) != head.length) return 0;
    // At most one held frame of the longest record (its points + 100); the
    // copy into the held frame is cut to the buffer in use.
    const long count = head.length / 2;
    if (count > kLongestHeldFrame) return 0;
    if (head.start < 0 || head.start >= count) return 0;
    const DsoSetup& d = dso();
    const ChannelSetup& ch = d.ch[wave_source()];
    if (!in_item(d.horizTb, head.horizTb) || !in_item(d.horizWinTb, head.horizWinTb)) return 0;
    if (!in_item(ch.vb, head.vb) || !in_item(ch.cntFine, head.cntFine) || !in_item(ch.pos, head.pos)) return 0;
    if (!in_item(d.waveArea.trigLevelPos, head.trigLevelPos)) return 0;
    if (head.trigLevel < d.trig.level.min || head.trigLevel > d.trig.level.max) return 0;
    if (head.horizTrigTime < d.horizTrigTime.min || head.horizTrigTime > d.horizTrigTime.max) return 0;
    return 1;
}

namespace {

// The folder a waveform file goes into is made when the medium lacks it (a
// card fresh from a PC has none); the medium itself must be there.
void make_wave_folder(const char* path)
{
    const std::string_view p(path);
    const std::size_t slash = p.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return;
    const std::string dir(p.substr(0, slash));
    if (!board::exists(dir)) Process_Run({"mkdir", dir});
}

}  // namespace

int SaveWaveToFile(const char* path)
{
    if (path == nullptr || path[0] == '\0') return -1;
    const int src = wave_source();
    const DsoSetup& d = dso();
    WaveStorageHeader head{};
    std::memcpy(head.magic, "zvt", 3);
    head.version = 1;
    std::vector<std::int16_t> samples;
    {
        WaveWinParam held;
        std::int32_t start = 0;
        if (GetWindowWaveParamFromAcqBak2(&held, src, &start) == 0 || held.first == nullptr || held.count <= 0) return -1;
        // Copied under the frame-stack mutex: the display may hand the held set on.
        LockMultRamMutex();
        const ChWave& pair = WChs_GetPauseDispChsAddr()->ch[static_cast<std::size_t>(src)];
        if (pair.samples == held.first) samples.assign(held.first, held.first + held.count);
        UnlockMultRamMutex();
        if (samples.empty()) return -1;
        head.start = start;
    }
    head.length = static_cast<std::int32_t>(samples.size() * 2);
    const ChannelSetup& ch = d.ch[src];
    head.pos = ch.pos.value;
    head.horizTb = d.horizTb.value;
    head.horizWinTb = d.horizWinTb.value;
    head.horizTrigTime = d.horizTrigTime.value;
    head.vb = ch.vb.value;
    head.cntFine = ch.cntFine.value;
    head.trigLevelPos = d.waveArea.trigLevelPos.value;
    head.trigLevel = d.trig.level.value;
    head.acqScan = d.acqScan.value;
    const WaveDispParam* disp = WDisp_GetWaveDispParam();
    for (std::size_t i = 0; i < 7; ++i) head.scanRing[i] = static_cast<std::int32_t>(disp->scanRing[i]);
    make_wave_folder(path);
    return write_and_move(WAVE_TMP_FILE, path, &head, sizeof head, samples.data(), samples.size() * 2) ? 0 : -1;
}

int RecallWaveFromFile(const char* path)
{
    if (path == nullptr || !board::exists(path)) return -1;
    PauseSysAcq();
    WaveStorageHeader head{};
    std::vector<std::int16_t> samples;
    {
        UniqueFile f(board::fopen(path, "rb"));
        const long size = f ? get_filesize(f.get()) : -1;
        const bool ok = f && size >= static_cast<long>(sizeof head) &&
                        std::fread(&head, 1, sizeof head, f.get()) == sizeof head && CheckWaveStorageHeader(head, size);
        if (ok) {
            samples.resize(static_cast<std::size_t>(head.length / 2));
            if (std::fread(samples.data(), 2, samples.size(), f.get()) != samples.size()) samples.clear();
        }
        // A file holds a whole record's buffer: one of another record length
        // would fill part of this record or be cut, so it is refused.
        if (!ok || samples.empty() || samples.size() != static_cast<std::size_t>(std::max(GetSingleMemSize(), 0))) {
            ContinueSysAcq();
            return -1;
        }
    }
    const int src = wave_source();
    // The samples go into the held frame first: without a buffer there nothing changes.
    LockMultRamMutex();
    ChWave* pair = WChs_GetRecallPair(src);
    const bool placed = pair != nullptr;
    if (placed) {
        const std::size_t n = std::min<std::size_t>(samples.size() - static_cast<std::size_t>(head.start),
                                                    static_cast<std::size_t>(std::max(GetSingleMemSize(), 0)));
        std::copy_n(samples.begin() + head.start, n, pair->samples);
        pair->start = 0;
        // The redraw rescales the held samples from the scale they were saved at.
        WZoom_SetFrameSettings(src, head.vb, head.cntFine, head.pos);
    }
    UnlockMultRamMutex();
    if (!placed) {
        ContinueSysAcq();
        return -1;
    }
    DsoSetup& d = dso();
    DataEvent& data = *get_data_event_address();
    ChannelSetup& ch = d.ch[src];
    data.SetValueToData(&ch.pos, head.pos);
    data.SetValueToData(&ch.vb, head.vb);
    data.SetValueToData(&ch.cntFine, head.cntFine);
    data.SetValueToData(&d.horizTb, head.horizTb);
    data.SetValueToData(&d.horizWinTb, head.horizWinTb);
    Dso_SetHorizTrigtime(head.horizTrigTime);  // the recording worker reads it unlocked
    data.SetValueToData(&d.waveArea.trigLevelPos, head.trigLevelPos);
    data.SetValueToDataI32s(&d.trig.level, head.trigLevel);
    InitWaveSoftEvent();
    SaveAutoAcqSequenceParam();
    e_show.status.showMainTimeBase();
    (src == 0 ? e_show.arrow.ch1Show : e_show.arrow.ch2Show)();
    // The information bar reads the recalled volts/div and trigger level.
    (src == 0 ? e_show.measure.showCh1 : e_show.measure.showCh2)();
    e_show.measure.showTrigInfo();
    e_show.status.showWindowTimeBase();
    UpdateSysRunParam();
    StopWaveRun();
    Key_PauseModeRedraw();
    ContinueSysAcq();
    return 0;
}

int DeleteWaveFile(const char* path) { return DeleteFile(path); }

int recall_wave_kind(const char* path)
{
    const int ok = RecallWaveFromFile(path) == 0 ? 1 : 0;
    SetRecallSucFlag(ok);
    return ok;
}

void GetWaveSaveFileName(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = '\0';
    const int medium = dso().waveSaveMedium.value;
    if (medium != 0 && medium != 1) return;
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s%d%s", medium == 0 ? WAVE_SAVE_DIR_FLASH : WAVE_SAVE_DIR_SD,
                  dso().waveSaveFileNum.value, ".zvt");
}

int CheckOperFileIsExit()
{
    char name[96];
    GetWaveSaveFileName(name, sizeof name);
    return name[0] != '\0' && board::exists(name) ? 1 : 0;
}

int CheckWaveSdToUsbValid()
{
    return CheckSdIsVaild() && CheckUsbIsVaild() && dso().waveSaveMedium.value == 1 && CheckOperFileIsExit() ? 1 : 0;
}
