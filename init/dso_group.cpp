#include "init/dso_group.h"

#include "disp/physical_param.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "board/board_root.h"
#include "opt/file_opt.h"
#include "opt/horiz_position.h"
#include "opt/kernel_pause_disp.h"
#include "opt/process.h"

DsoGroup dso_group;

namespace {

DsoGroup* p_dso_group = nullptr;
WaveCable* pt_wave_cable = &dso_group.cable;
WaveCable* m_pCable = nullptr;

constexpr const char* REF_DIR = "/param/sav/";
constexpr const char* REF_TMP = "/ref.tmp";
constexpr const char* REF_DAT_TMP = "/ref.dat.tmp";
constexpr const char* REF_NEW_SUFFIX = ".new";

std::mutex m_refDispLock;
RefWaveDispParam m_refDispParam{};
bool m_refDispParamSet = false;  // a test gave its own window

bool valid_channel(int ch)
{
    return ch >= CHS_CH1 && ch < CHS_COUNT;
}

// Writes all bytes to a fresh file, flushed; false (and a console line) on any error.
bool write_whole_file(const char* firmwarePath, const void* data, std::size_t size)
{
    const auto bytes = std::span(static_cast<const std::byte*>(data), size);
    if (File_WriteNew(firmwarePath, bytes)) return true;
    std::fprintf(stderr, "reference save: cannot write %s: %s\n", firmwarePath, std::strerror(errno));
    return false;
}

int run_mv(const std::string& from, const std::string& to)
{
    return Process_Run({"mv", from, to});
}

void remove_quietly(const char* firmwarePath)
{
    if (board::exists(firmwarePath)) Process_Run({"rm", "-f", firmwarePath});
}

bool regular_entry(const std::string& firmwarePath)
{
    struct stat st{};
    return board::stat_path(firmwarePath, st, false) && S_ISREG(st.st_mode);
}

// A reference is a pair of files committed together. The new header and
// samples first stand beside the pair as "<name>.new" and "<name>.dat.new";
// the header's new file, moved there last and whole, marks the new pair as
// committed. From the mark on, the pair is finished (samples, then header,
// each by a rename); without it the new samples are dropped. A cut at any
// point leaves the old pair or the new one for the next start.
std::string new_name(const std::string& path)
{
    return path + REF_NEW_SUFFIX;
}

// Finishes a committed pair or drops an uncommitted one; false when a
// committed pair could not be finished (the mark stays for the next start).
bool settle_ref_pair(const std::string& headerPath, const std::string& dataPath)
{
    const std::string headerNew = new_name(headerPath);
    const std::string dataNew = new_name(dataPath);
    if (!regular_entry(headerNew)) {
        if (regular_entry(dataNew)) board::unlink_entry(dataNew);
        return true;
    }
    if (regular_entry(dataNew) && board::rename_entry(dataNew, dataPath) != 0) return false;
    return board::rename_entry(headerNew, headerPath) == 0;
}

// Moves the two temporary files beside the reference's files, the samples
// first and the header (the commit mark) last, then finishes the pair.
bool commit_ref_files(const std::string& headerPath, const std::string& dataPath)
{
    if (!settle_ref_pair(headerPath, dataPath)) return false;
    if (run_mv(REF_DAT_TMP, new_name(dataPath)) != 0) return false;
    if (run_mv(REF_TMP, new_name(headerPath)) != 0) {
        board::unlink_entry(new_name(dataPath));
        return false;
    }
    return settle_ref_pair(headerPath, dataPath);
}

}  // namespace

int init_dso_group(DsoGroup* group)
{
    DSO_CHECK(group != nullptr);
    p_dso_group = group;
    pt_wave_cable = &group->cable;
    group->cable.shownRefA = &group->refWave[REF_A];
    group->cable.shownRefB = &group->refWave[REF_B];
    // Thread handles live in the group record from here on.
    Pth_SetRecord(&group->pth);
    return 0;
}

DsoGroup* get_dso_group_address()
{
    DSO_CHECK(((void*)0) != p_dso_group);
    return p_dso_group;
}

WaveCable* get_wave_cable_address()
{
    DSO_CHECK(((void*)0) != pt_wave_cable);
    return pt_wave_cable;
}

int Init_DsoData()
{
    return init_dso_data(&get_dso_group_address()->setup);
}

int Init_ShowPhysicalParam()
{
    return init_show_physicalparam(&get_dso_group_address()->physical);
}

int Init_AutoCheckParam()
{
    init_autocheck_param(&get_dso_group_address()->autoCheck);
    return 0;
}

int Init_WaveCable()
{
    return init_wave_cable(&get_dso_group_address()->cable);
}

int Init_RefWave()
{
    return init_ref_wave(&get_dso_group_address()->refWave);
}

void InitAllChsWave(ChsWave* set)
{
    if (set == nullptr) return;
    for (ChWave& pair : set->ch) pair = ChWave{};
}

int init_wave_cable(WaveCable* cable)
{
    DSO_CHECK(cable != nullptr);
    m_pCable = cable;
    MultFramesRamManage* multram = get_mult_frames_ram_manage_address();
    multram->InitMultFramesManage(&cable->stackA, WAVE_CABLE_EXCHANGE_CAPACITY);
    multram->InitMultFramesManage(&cable->stackB, WAVE_CABLE_EXCHANGE_CAPACITY);
    multram->InitMultFramesManage(&cable->historyStack, WAVE_CABLE_HISTORY_CAPACITY);
    InitAllChsWave(&cable->acqChs);
    InitAllChsWave(&cable->procChs);
    InitAllChsWave(&cable->heldChs);
    InitAllChsWave(&cable->spareChs);
    cable->dispStack = &cable->stackA;
    cable->acqStack = &cable->stackB;
    cable->shownRefA = nullptr;
    cable->shownRefB = nullptr;
    return 0;
}

RefWaveDispParam RefWave_GetDispParam()
{
    std::lock_guard lock(m_refDispLock);
    RefWaveDispParam p = m_refDispParam;
    if (!m_refDispParamSet) {
        // The acquisition writes the horizontal window under the frame-stack
        // mutex, which the callers hold.
        const HorizDispWin& win = e_horiz.win;
        p.dispHead = win.head;
        p.dispLength = win.length;
        p.validHead = win.validHead;
        p.validLength = win.validLength;
    }
    return p;
}

void RefWave_SetDispParam(const RefWaveDispParam& p)
{
    std::lock_guard lock(m_refDispLock);
    m_refDispParam = p;
    m_refDispParamSet = true;
}

ChsWave* WChs_GetPauseDispChsAddr()
{
    DSO_CHECK(m_pCable != nullptr);
    return &m_pCable->heldChs;
}

ChsWave* WChs_FindPauseDispChs() { return m_pCable != nullptr ? &m_pCable->heldChs : nullptr; }

ChWave* WChs_GetRecallPair(int ch)
{
    if (ch != CHS_CH1 && ch != CHS_CH2) return nullptr;
    DSO_CHECK(m_pCable != nullptr);
    ChWave& pair = m_pCable->heldChs.ch[static_cast<std::size_t>(ch)];
    // A channel the last frame did not have takes the cable's own buffer.
    if (pair.samples == nullptr) pair = {m_pCable->spareChs.ch[static_cast<std::size_t>(ch)].samples, 0};
    return pair.samples != nullptr ? &pair : nullptr;
}

void WChs_Post(ChsWave* target, ChsWave* source)
{
    if (target == nullptr || source == nullptr) return;
    *target = *source;
    InitAllChsWave(source);
}

int GetCHSWaveWinParam(const ChsWave* set, WaveWinParam* out, int ch)
{
    if (set == nullptr || out == nullptr || !valid_channel(ch)) return 0;
    const ChWave& pair = set->ch[static_cast<std::size_t>(ch)];
    if (pair.samples == nullptr) return 0;
    const RefWaveDispParam win = RefWave_GetDispParam();
    out->first = pair.samples + pair.start + win.validHead;
    out->count = win.validLength;
    out->buffer = pair.samples;
    return 1;
}

namespace {

// The caller holds the frame stack mutex.
int window_wave_param_locked(MultFrames* stack, WaveWinParam* out, int ch)
{
    if (stack == nullptr) return 0;
    MultFramesRamManage* multram = get_mult_frames_ram_manage_address();
    int found = 0;
    if (CheckMultRamIsEmpty(stack) == 0) {
        ChsWave frame;
        multram->PopMultFrames(stack, &frame);
        found = GetCHSWaveWinParam(&frame, out, ch);
        multram->PushMultFrames(stack, &frame);
    }
    return found;
}

// The display pass swaps the cable's stack slots under the frame stack mutex:
// the slot is read under it too.
int window_wave_param_of_slot(MultFrames* const& slot, WaveWinParam* out, int ch)
{
    if (out == nullptr || !valid_channel(ch)) return 0;
    LockMultRamMutex();
    const int found = window_wave_param_locked(slot, out, ch);
    UnlockMultRamMutex();
    return found;
}

}  // namespace

int GetWindowWaveParam(MultFrames* stack, WaveWinParam* out, int ch)
{
    return stack == nullptr ? 0 : window_wave_param_of_slot(stack, out, ch);
}

int GetWindowWaveParamFromDisp(WaveWinParam* out, int ch)
{
    return window_wave_param_of_slot(get_wave_cable_address()->dispStack, out, ch);
}

int GetWindowWaveParamFromShown(WaveWinParam* out, int ch)
{
    if (out == nullptr || !valid_channel(ch)) return 0;
    // Both passes set the stack they drew under the frame-stack mutex.
    LockMultRamMutex();
    MultFrames* const shown = RecallPreWaveDispMult();
    const int found = window_wave_param_locked(shown != nullptr ? shown : get_wave_cable_address()->dispStack, out, ch);
    UnlockMultRamMutex();
    return found;
}

int GetWindowWaveParamFromAcq(WaveWinParam* out, int ch)
{
    return window_wave_param_of_slot(get_wave_cable_address()->acqStack, out, ch);
}

int GetWindowWaveParamFromAcqBak(WaveWinParam* out, int ch)
{
    if (out == nullptr || !valid_channel(ch)) return 0;
    LockMultRamMutex();
    const ChWave& pair = WChs_GetPauseDispChsAddr()->ch[static_cast<std::size_t>(ch)];
    int found = 0;
    if (pair.samples != nullptr) {
        // The PC link's phase-change transfer expects the data 32 samples in.
        out->first = pair.samples + 32;
        out->count = RefWave_GetDispParam().validLength;
        found = 1;
    }
    UnlockMultRamMutex();
    return found;
}

int GetWindowWaveParamFromAcqBak2(WaveWinParam* out, int ch, std::int32_t* outStart)
{
    if (out == nullptr || !valid_channel(ch)) return 0;
    LockMultRamMutex();
    const ChWave& pair = WChs_GetPauseDispChsAddr()->ch[static_cast<std::size_t>(ch)];
    int found = 0;
    if (pair.samples != nullptr) {
        out->first = pair.samples;
        out->count = GetSingleMemSize();  // record points + 100
        out->buffer = pair.samples;
        if (outStart != nullptr) *outStart = pair.start;
        found = 1;
    }
    UnlockMultRamMutex();
    return found;
}

int SaveWaveDataToRefFile(RefWaveRecord* record, const char* name, int ch)
{
    if (record == nullptr || name == nullptr || name[0] == '\0' || !valid_channel(ch)) return 0;
    DsoSetup* setup = get_dso_address();
    const int depthId = Dso_GetStoreDepthID();
    const int frameLen = Dso_IndexInRange(depthId, STORE_DEPTH_CNT) ? Dso_GetFrameLen(depthId) : 0;
    if (frameLen <= 0) return 0;

    // The new samples go into a fresh buffer, zero past the copied part; the
    // record takes it only when the files are written.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frameLen), 0);

    MultFrames* stack;
    const int runState = setup->runState.value;
    if (runState == 0 || runState == 1) {
        DoPauseModeWaveDisp();
        stack = Kernel_GetPauseMult();
    } else {
        stack = get_wave_cable_address()->dispStack;
    }

    MultFramesRamManage* multram = get_mult_frames_ram_manage_address();
    std::int32_t start = 0;
    std::size_t copied = 0;
    LockMultRamMutex();
    if (stack != nullptr && CheckMultRamIsEmpty(stack) == 0) {
        ChsWave frame;
        multram->PopMultFrames(stack, &frame);
        const ChWave& pair = frame.ch[static_cast<std::size_t>(ch)];
        if (pair.samples != nullptr) {
            copied = std::min<std::size_t>(samples.size(), static_cast<std::size_t>(std::max(0, GetSingleMemSize())));
            std::copy_n(pair.samples, copied, samples.begin());
            start = pair.start;
        }
        multram->PushMultFrames(stack, &frame);
    }
    UnlockMultRamMutex();
    if (copied == 0) return 0;

    RefWaveHeader head = record->head;
    head.samples = 0;
    head.start = start;
    head.depthId = depthId;
    const RefWaveDispParam disp = RefWave_GetDispParam();
    head.acqMode = disp.acqMode;
    head.dotMode = setup->dispMode.value;
    head.dispFormat = setup->dispFormat.value;
    head.scanRing = disp.scanRing;
    head.scan = setup->acqScan.value;
    head.tbId = setup->horizWinTb.value;
    if (setup->dispFormat.value == 2) {
        head.pos = setup->mathFftPos.value;
        head.fftDbId = setup->mathFftDb.value;
        head.dispWin = {disp.fftDispStart, disp.fftDispLength};
        head.validWin = {disp.fftDataStart, disp.fftDataLength};
    } else {
        const ChannelSetup& trace = setup->ch[static_cast<std::size_t>(ch)];
        head.pos = trace.pos.value;
        head.vbId = ch == CHS_MATH ? -1 : trace.vb.value;
        head.fineVb = trace.cntFine.value;
        head.probeId = trace.probe.value;
        head.dispWin = {disp.dispHead, disp.dispLength};
        head.validWin = {disp.validHead, disp.validLength};
    }

    const std::string headerPath = std::string(REF_DIR) + name;
    const std::string dataPath = headerPath + ".dat";
    const bool written = write_whole_file(REF_TMP, &head, sizeof head) &&
                         write_whole_file(REF_DAT_TMP, samples.data(), samples.size() * sizeof(std::int16_t));
    if (!written || !commit_ref_files(headerPath, dataPath)) {
        if (written) std::fprintf(stderr, "reference save: cannot move the files into %s\n", REF_DIR);
        remove_quietly(REF_TMP);
        remove_quietly(REF_DAT_TMP);
        return 0;
    }
    record->head = head;
    record->samples = std::move(samples);
    return 1;
}

int ReadRefWaveFromFile(RefWaveRecord* record, const char* name)
{
    if (record == nullptr) return 0;
    record->samples.clear();
    if (name == nullptr || name[0] == '\0') return 0;
    const std::string headerPath = std::string(REF_DIR) + name;
    const std::string dataPath = headerPath + ".dat";
    UniqueFile header(board::fopen(headerPath, "rb"));
    UniqueFile data(board::fopen(dataPath, "rb"));
    if (!header || !data) return 0;

    RefWaveHeader head;
    if (std::fread(&head, 1, sizeof head, header.get()) != sizeof head) {
        std::fprintf(stderr, "reference %s: header shorter than %zu bytes, ignored\n", name, sizeof head);
        return 0;
    }
    head.samples = 0;
    record->head = head;
    // A depth id outside the table gives no frame length: the reference is absent.
    const int frameLen = Dso_IndexInRange(head.depthId, STORE_DEPTH_CNT) ? Dso_GetFrameLen(head.depthId) : 0;
    if (frameLen <= 0) return 0;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frameLen));
    if (std::fread(samples.data(), sizeof(std::int16_t), samples.size(), data.get()) != samples.size()) {
        std::fprintf(stderr, "reference %s: data file shorter than %d samples, ignored\n", name, frameLen);
        return 0;
    }
    record->samples = std::move(samples);
    return 1;
}

int init_ref_wave(std::array<RefWaveRecord, 2>* records)
{
    if (records == nullptr) return 0;
    // A save cut short by a power cut leaves the old pair or the new one.
    for (const char* name : {"refa", "refb"}) {
        const std::string headerPath = std::string(REF_DIR) + name;
        settle_ref_pair(headerPath, headerPath + ".dat");
    }
    ReadRefWaveFromFile(&(*records)[REF_A], "refa");
    ReadRefWaveFromFile(&(*records)[REF_B], "refb");
    return 0;
}
