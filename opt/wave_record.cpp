/*
 * Moves sample frames of one channel between the live display memory, an in-memory store and
 * files. The recording worker copies the held newest frame into the store; playback copies a
 * stored frame into the cable's spare buffer, makes it the held frame and redraws it as a stopped
 * one. Frames and header change together under the record mutex, while the played count is atomic.
 * Where both are needed, the display mutex is taken before the record mutex. A start function
 * joins the previous worker, raises its flag and creates the thread; the worker clears the flag as
 * it ends.
 */
#include "opt/wave_record.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "board/board_root.h"
#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/Pass_Fail.h"
#include "opt/data_event.h"
#include "opt/file_opt.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_recall.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/process.h"
#include "opt/pthread_event.h"
#include "opt/store_depth.h"
#include "opt/utility_opt.h"
#include "opt/wave_area_buf_opt.h"

namespace {

constexpr const char* REC_TMP_FILE = "/dsorecord.tmp";
constexpr int REC_JOIN_LIMIT_MS = 5000;
constexpr int REC_BOX_X = 15;
constexpr int REC_BOX_Y = 371;
constexpr int REC_BOX_Y_ABOVE_PASS_FAIL = 296;  // above the pass/fail counter box
constexpr int REC_BOX_W = 200;
constexpr int REC_BOX_H = 25;
constexpr std::uint8_t REC_BOX_EDGE = 254;
constexpr std::uint8_t REC_BOX_FILL = 220;
constexpr std::uint8_t REC_TEXT_RECORD = 5;
constexpr std::uint8_t REC_TEXT_PLAY = 30;

using Frame = std::vector<std::int16_t>;

// Frames 1..1000 (entry 0 unused) and the header; guarded by the record mutex.
std::mutex m_mutexPthRecordData;
std::array<Frame, REC_FRAMES_MAX + 1> recordWaveData;
RecordFileHeader wave_record_storage{};
// The slot the recorder fills next; PlayOneFrame() sets it to the current play frame.
int pos = 1;
// Stays at 1 for the first frame, so it reads 1 with nothing held as well as with one frame held;
// frameCount in the header tells the two apart.
int cntRecorded = 1;
// Atomic because the play worker stores it while the counter box reads it without the record
// mutex.
std::atomic<int> cntPlayed{1};
std::uint16_t dataSource = 0;

// The workers: joinable, joined before the next one starts.
pthread_t m_recordThread = 0;
pthread_t m_playThread = 0;

std::array<std::uint8_t, REC_BOX_W * REC_BOX_H> m_boxPixels{};

int source_channel() { return Dso_LoadWord(dso().recordOpt2.value) == 1 ? CHS_CH2 : CHS_CH1; }

// A copy of the source channel of the held newest frame; empty when none.
Frame take_held(int src, int* start)
{
    Frame out;
    // A non-zero result leaves without unlocking; the caller then sees an empty frame and its
    // start index unchanged.
    if (MultRam_LockUnlessStopped() != 0) return out;
    const ChWave w = get_wave_cable_address()->heldChs.ch[static_cast<std::size_t>(src)];
    const int size = GetSingleMemSize();
    if (w.samples != nullptr && size > 0) {
        out.assign(w.samples, w.samples + size);
        *start = w.start;
    }
    UnlockMultRamMutex();
    return out;
}

// Leaves frameBytes, frameCount and startIndex alone: doRecord() sets those as the frames arrive.
// With the shared header as h, the caller holds the record mutex.
void fill_header_settings(RecordFileHeader& h, int src)
{
    const DsoSetup& d = dso();
    const ChannelSetup& c = d.ch[src];
    h.chPos = Dso_LoadWord(c.pos.value);
    h.horizTb = Dso_LoadWord(d.horizTb.value);
    h.horizWinTb = Dso_LoadWord(d.horizWinTb.value);
    h.horizTrigTime = Dso_GetHorizTrigtime();
    h.trigLevelPos = Dso_LoadWord(d.waveArea.trigLevelPos.value);
    h.chVb = Dso_LoadWord(c.vb.value);
    h.chCntFine = Dso_LoadWord(c.cntFine.value);
    h.trigLevel = Dso_LoadWord(d.trig.level.value);
}

// Puts held frame n into the cable's held frame as the source channel; false
// when that frame is not held. The caller holds the display mutex.
bool put_frame(int n)
{
    const int src = source_channel();
    Frame frame;
    int start = 0;
    {
        std::lock_guard lock(m_mutexPthRecordData);
        if (n < 1 || n > REC_FRAMES_MAX) return false;
        // Copied out so that the record mutex is free again before the sample memory is locked;
        // the two are not held together here.
        frame = recordWaveData[static_cast<std::size_t>(n)];
        start = wave_record_storage.startIndex;
    }
    if (frame.empty()) return false;
    if (MultRam_LockUnlessStopped() != 0) return false;
    WaveCable* c = get_wave_cable_address();
    std::int16_t* spare = c->spareChs.ch[static_cast<std::size_t>(src)].samples;
    const int size = GetSingleMemSize();
    const bool put = spare != nullptr && size > 0;
    if (put) {
        // The memory size may differ from the size of the frame: a longer frame is cut, and a
        // shorter one is followed by zeros so that no older samples show behind it.
        const std::size_t n2 = std::min(frame.size(), static_cast<std::size_t>(size));
        std::copy_n(frame.data(), n2, spare);
        std::fill(spare + n2, spare + size, std::int16_t{0});
        // The held entry is pointed at the spare buffer only once that is completely filled, still
        // under the memory lock.
        c->heldChs.ch[static_cast<std::size_t>(src)] = {spare, std::clamp(start, 0, REC_START_INDEX_MAX)};
    }
    UnlockMultRamMutex();
    return put;
}

// Held frame n redrawn as a stopped frame; the caller holds the display mutex.
bool show_frame(int n)
{
    if (!put_frame(n)) return false;
    DoPauseModeWaveDisp();
    return true;
}

bool menu_on_page(int page) { return Menu_GetCurrentId() == page && Dso_CheckIsMenuOn(); }

// A worker's redraw of frame n as the frame played: the count is taken before
// the redraw, whose counter box shows it. Under the display mutex, given up
// when asked to stop.
bool play_frame_from_worker(int n)
{
    if (LockAutoDispMutexUnlessStopped() != 0) return false;
    const bool put = put_frame(n);
    if (put) {
        // Stored only when the frame was put, so a frame that is not held leaves the current frame
        // and the counter as they were.
        Dso_StoreWord(dso().playCurFrame, n);
        cntPlayed.store(n);
        DoPauseModeWaveDisp();
        // The page's frame number follows the counter box.
        if (menu_on_page(MENU_ID_WAVE_RECORD_PLAY_PAGE2)) Key_RedrawItem(MENU_ID_WAVE_RECORD_PLAY_PAGE2, 1);
    }
    UnlockAutoDispMutex();
    return put;
}

// Polls every 20 ms. It also returns when playing has ended or a stop was requested, so a return
// does not mean that the window is closed.
void wait_while_text_window()
{
    while (CheckIsTextWindowOn() && !Pth_StopRequested() && GetStartPlayFlag() == 1) USleep(20000);
}

// An interval of 0 or less still sleeps 1 ms, so a worker loop does not spin. The upper bound
// gives 1,000,000,000 microseconds, which fits the 32-bit unsigned argument.
void sleep_ms(int ms) { USleep(static_cast<unsigned int>(std::clamp(ms, 1, 1000000)) * 1000U); }

// Handle 0 stands for no worker. When the join fails the handle is kept, so a later call tries
// again and the start functions create no second worker beside the first.
bool join(pthread_t& handle)
{
    if (handle == 0) return true;
    if (Pth_StopAndJoin(handle, REC_JOIN_LIMIT_MS) != 0) return false;
    handle = 0;
    return true;
}

// The header's settings, each within the setup's bounds of its item.
bool in_item(const DataItem& item, std::int32_t v) { return v >= item.min && v <= item.max; }
// The vertical limits are those of the channel selected now as the source, since the header does
// not store which channel its frames came from.
bool settings_valid(const RecordFileHeader& h, int src)
{
    const DsoSetup& d = dso();
    const ChannelSetup& c = d.ch[src];
    return in_item(c.pos, h.chPos) && in_item(d.horizTb, h.horizTb) && in_item(d.horizWinTb, h.horizWinTb) &&
           h.horizTrigTime >= d.horizTrigTime.min && h.horizTrigTime <= d.horizTrigTime.max &&
           in_item(d.waveArea.trigLevelPos, h.trigLevelPos) && in_item(c.vb, h.chVb) && in_item(c.cntFine, h.chCntFine) &&
           h.trigLevel >= d.trig.level.min && h.trigLevel <= d.trig.level.max;
}

// Composes the box in the one static pixel array and then copies it to the wave buffer, so two
// calls must not overlap.
void draw_box(const char* text, std::uint8_t colour)
{
    const DsoSetup& d = dso();
    const bool passFailBox = Dso_LoadWord(d.pfEnable.value) == 1 && Dso_LoadWord(d.pfMsgDisp.value) == 1;
    const DispArea box{m_boxPixels.data(), REC_BOX_W, REC_BOX_H, REC_BOX_X,
                       passFailBox ? REC_BOX_Y_ABOVE_PASS_FAIL : REC_BOX_Y, m_boxPixels.size()};
    DrawMessageBox(&box, 0, 0, REC_BOX_W, REC_BOX_H, REC_BOX_FILL, REC_BOX_FILL, REC_BOX_EDGE, REC_BOX_EDGE,
                   AreaFont{2, 6}, text, colour);
    DispOneArea2WaveDispBuf(&box, WaveDispBufWrite().data());
}

}  // namespace

void Rec_InitRecord()
{
    DsoSetup& d = dso();
    d.playEndFrame = 20;
    d.recordEndFrame = 20;
    d.saveEndFrame = 20;
    d.saveStartFrame = 1;
    d.playStartFrame = 1;
    d.playCurFrame = 1;
    d.recordFileOp.value = 0;
    // No frames are held after power-on: a stored playback mode would leave
    // RUN/STOP without effect.
    d.recordMode.value = 0;
    Init_RecordDataMutex();
}

void Init_RecordDataMutex()
{
    // A std::mutex needs no creation; the frames start empty.
    std::lock_guard lock(m_mutexPthRecordData);
    // Swapping with an empty vector gives the memory back, which clear() would not. At the largest
    // frame size of 80,200 bytes, 1000 frames take about 80 MB.
    for (Frame& f : recordWaveData) Frame{}.swap(f);
    wave_record_storage = RecordFileHeader{};
    pos = 1;
    cntRecorded = 1;
    cntPlayed.store(1);
    dataSource = 0;
}

// The mutex is not recursive: while it is held through this call, the same thread must not call
// functions that lock it themselves, such as Rec_GetHeader() or CheckRecordDataIsEmpty().
void LockRecordDataMutex() { m_mutexPthRecordData.lock(); }
void UnlockRecordDataMutex() { m_mutexPthRecordData.unlock(); }

void* doRecord(void*)
{
    DsoSetup& d = dso();
    // Read once, so that switching the source during a recording does not mix two channels in one
    // set of frames.
    const int src = source_channel();
    {
        std::lock_guard lock(m_mutexPthRecordData);
        cntRecorded = 1;
        for (Frame& f : recordWaveData) Frame{}.swap(f);
        wave_record_storage.frameCount = 0;
        wave_record_storage.frameBytes = 0;
        pos = 1;
        dataSource = 0;
    }
    const int n = std::clamp(Dso_LoadWord(d.recordEndFrame), 1, REC_FRAMES_MAX);
    // A pass counts even when no frame was held, so fewer than n frames may result. As pos starts
    // at 1 and rises at most once a pass, the slot written stays within 1..1000.
    for (int k = 0; k < n; ++k) {
        if (GetStartRecordFlag() != 1 || Pth_StopRequested() || CheckIsTextWindowOn()) break;
        int start = 0;
        Frame f = take_held(src, &start);
        if (!f.empty()) {
            std::lock_guard lock(m_mutexPthRecordData);
            // Every frame of a recording has the size of the first.
            if (wave_record_storage.frameCount > 0 &&
                static_cast<int>(f.size()) * 2 != wave_record_storage.frameBytes)
                break;
            wave_record_storage.frameBytes = static_cast<int>(f.size()) * 2;
            // One start index serves the whole recording: the last frame stored sets it.
            wave_record_storage.startIndex = std::clamp(start, 0, REC_START_INDEX_MAX);
            recordWaveData[static_cast<std::size_t>(pos)] = std::move(f);
            ++pos;
            // The first frame finds frameCount 0 and leaves the count at 1; the second raises it
            // to 2, and from then on it equals frameCount.
            if (wave_record_storage.frameCount > 0) ++cntRecorded;
            ++wave_record_storage.frameCount;
        }
        sleep_ms(Dso_LoadWord(d.recordInterval));
    }
    int recorded = 0;
    {
        std::lock_guard lock(m_mutexPthRecordData);
        // The settings are taken after the last frame, so the header describes the setup as it is
        // when the recording ends.
        fill_header_settings(wave_record_storage, src);
        recorded = wave_record_storage.frameCount;
    }
    // At least 1, so that a recording without any frame still leaves valid ranges of 1..1.
    const int ends = std::max(recorded, 1);
    Dso_StoreWord(d.recordEndFrame, ends);
    Dso_StoreWord(d.playEndFrame, ends);
    Dso_StoreWord(d.saveEndFrame, ends);
    // Lowered before playCurFrame is clamped, because std::clamp needs a lower bound no higher
    // than the upper one. With 7 frames recorded, a start of 12 and a current frame of 15 both
    // become 7.
    Dso_StoreWord(d.playStartFrame, std::min(Dso_LoadWord(d.playStartFrame), ends));
    Dso_StoreWord(d.playCurFrame, std::clamp(Dso_LoadWord(d.playCurFrame), Dso_LoadWord(d.playStartFrame), ends));
    Dso_StoreWord(d.saveStartFrame, std::min(Dso_LoadWord(d.saveStartFrame), ends));
    SetStartRecordFlag(0);
    if (LockAutoDispMutexUnlessStopped() == 0) {
        if (menu_on_page(MENU_ID_WAVE_RECORD_REC)) {
            Key_RedrawItem(MENU_ID_WAVE_RECORD_REC, 3);
            Key_RedrawItem(MENU_ID_WAVE_RECORD_REC, 4);
            Ctrl_MutlKnobParm(MULT_KNOB_REC_END);
        }
        UnlockAutoDispMutex();
    }
    return nullptr;
}

// The caller holds the display mutex, as show_frame() requires. The counter takes playCurFrame
// before the redraw, whatever frame was passed and even if the range check then turns it down; the
// second argument is ignored.
void PlayOneFrame(int frame, int)
{
    DsoSetup& d = dso();
    const int cur = Dso_LoadWord(d.playCurFrame);
    const int n = frame == -1 ? cur : frame;
    {
        std::lock_guard lock(m_mutexPthRecordData);
        pos = cur;
        if (wave_record_storage.frameCount <= 0) return;
    }
    cntPlayed.store(cur);
    if (n < Dso_LoadWord(d.playStartFrame) || n > Dso_LoadWord(d.playEndFrame)) return;
    if (!show_frame(n)) return;
    if (menu_on_page(MENU_ID_WAVE_RECORD_PLAY_PAGE2)) {
        Ctrl_MutlKnobParm(MULT_KNOB_PLAY_FRAME);
        Key_RedrawItem(MENU_ID_WAVE_RECORD_PLAY_PAGE2, 1);
    }
}

void* doPlay(void*)
{
    DsoSetup& d = dso();
    bool first = true;
    do {
        wait_while_text_window();
        const int startFrame = Dso_LoadWord(d.playStartFrame);
        Dso_StoreWord(d.playCurFrame, startFrame);
        cntPlayed.store(startFrame);
        // The first round only sets the count to the start frame and draws from the next one on;
        // repeated rounds draw the start frame too. For a range of 1..3 that is 2, 3 and then 1,
        // 2, 3.
        if (!first) {
            play_frame_from_worker(startFrame);
            sleep_ms(Dso_LoadWord(d.playInterval));
        }
        first = false;
        // The end frame is read again at each step, so a change made while playing takes effect
        // within the round.
        for (int f = startFrame + 1; f <= Dso_LoadWord(d.playEndFrame) && GetStartPlayFlag() == 1 && !Pth_StopRequested();
             ++f) {
            wait_while_text_window();
            // A frame that could not be put is passed over without waiting out the interval.
            if (!play_frame_from_worker(f)) continue;
            sleep_ms(Dso_LoadWord(d.playInterval));
        }
    } while (Dso_LoadWord(d.playOpt.value) != 0 && GetStartPlayFlag() == 1 && !Pth_StopRequested());
    SetStartPlayFlag(0);
    CtrlPlayOneFrameMode(1);
    return nullptr;
}

int Rec_StartRecording()
{
    if (!join(m_recordThread)) return 0;
    // Raised before the thread exists: doRecord() leaves its loop at once when it finds the flag
    // not set. If no thread could be created, the flag is taken back.
    SetStartRecordFlag(1);
    m_recordThread = CreatPthread(doRecord);
    if (m_recordThread == 0) {
        SetStartRecordFlag(0);
        return 0;
    }
    return 1;
}

int Rec_StartPlaying()
{
    if (!join(m_playThread)) return 0;
    // The same order as for recording, as doPlay() draws nothing in its first round unless the
    // flag is 1.
    SetStartPlayFlag(1);
    m_playThread = CreatPthread(doPlay);
    if (m_playThread == 0) {
        SetStartPlayFlag(0);
        return 0;
    }
    return 1;
}

int Rec_JoinWorkers(int timeoutMs)
{
    // The steady clock keeps the wait independent of changes to the system time. The joins that
    // follow have their own limit of REC_JOIN_LIMIT_MS each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (CheckRecordOrPlayIsRunning() && std::chrono::steady_clock::now() < deadline) USleep(2000);
    if (CheckRecordOrPlayIsRunning()) return 0;
    return join(m_recordThread) && join(m_playThread) ? 1 : 0;
}

int doRecordStorage(const char* path)
{
    if (path == nullptr || path[0] == '\0') return -1;
    const DsoSetup& d = dso();
    const int first = Dso_LoadWord(d.saveStartFrame);
    const int last = Dso_LoadWord(d.saveEndFrame);
    // Held until the function returns, so that the frames checked are the frames written. Anything
    // else that needs the record mutex, the recording counter box included, waits for the whole
    // save.
    std::lock_guard lock(m_mutexPthRecordData);
    const int held = wave_record_storage.frameCount;
    if (held <= 0 || first < 1 || last < first || last > std::min(held, REC_FRAMES_MAX)) return -1;
    RecordFileHeader h = wave_record_storage;
    // The file numbers its frames from 1 again: saving 5..9 writes a count of 5, and loading that
    // file gives frames 1..5.
    h.frameCount = last - first + 1;
    // Checked before any file is opened, as the header announces one size for all frames; an empty
    // slot in the range fails here too.
    for (int n = first; n <= last; ++n)
        if (static_cast<int>(recordWaveData[static_cast<std::size_t>(n)].size()) * 2 != h.frameBytes) return -1;
    // The file lands on its medium as a regular file: a link of its name is
    // replaced by the move; a folder, pipe or device there is refused.
    if (!File_SaveTargetUsable(path)) return -1;
    bool ok = false;
    {
        // Written under a temporary name first, so a failed write does not leave half a recording
        // at the target path.
        UniqueFile f(board::fopen(REC_TMP_FILE, "wb"));
        if (f) {
            ok = std::fwrite(&h, 1, sizeof h, f.get()) == sizeof h;
            for (int n = first; ok && n <= last; ++n) {
                const Frame& fr = recordWaveData[static_cast<std::size_t>(n)];
                ok = std::fwrite(fr.data(), sizeof(std::int16_t), fr.size(), f.get()) == fr.size();
            }
            // Buffered data may fail to reach the file only at the close, so its result counts.
            // The close comes first in the expression to run even after a failed write, and
            // release() keeps UniqueFile from closing again.
            ok = std::fclose(f.release()) == 0 && ok;
        }
    }
    // Unlike rename(), mv also works when the target is on another file system.
    if (ok) ok = Process_Run({"mv", REC_TMP_FILE, path}) == 0;
    if (!ok) {
        DeleteFile(REC_TMP_FILE);
        return -1;
    }
    Process_Run({"sync"});
    Process_Run({"sync"});
    return 0;
}

int doRecordLoad(const char* path)
{
    RecordFileHeader h{};
    // Read into a local set, so that a file refused halfway leaves the held frames untouched.
    std::array<Frame, REC_FRAMES_MAX + 1> frames;
    bool ok = false;
    if (path != nullptr && path[0] != '\0') {
        UniqueFile f(board::fopen(path, "rb"));
        const int points = Store_GetStoreDepthLib();
        // The order matters: the file must be open and the header complete before its fields are
        // judged. The frame size must also match the present store depth: 4000 points need exactly
        // 8200 bytes.
        ok = f && std::fread(&h, 1, sizeof h, f.get()) == sizeof h && h.frameCount >= 1 &&
             h.frameCount <= REC_FRAMES_MAX && h.frameBytes >= REC_FRAME_BYTES_MIN && h.frameBytes <= REC_FRAME_BYTES_MAX &&
             points > 0 && points <= REC_RECORD_POINTS_MAX && h.frameBytes == 2 * points + 200 && h.startIndex >= 0 &&
             h.startIndex <= REC_START_INDEX_MAX && settings_valid(h, source_channel());
        const auto samples = ok ? static_cast<std::size_t>(h.frameBytes / 2) : 0;
        for (int n = 1; ok && n <= h.frameCount; ++n) {
            Frame& fr = frames[static_cast<std::size_t>(n)];
            fr.resize(samples);
            ok = std::fread(fr.data(), sizeof(std::int16_t), samples, f.get()) == samples;
        }
        // Nothing may follow the frames the header announces.
        if (ok) ok = std::fgetc(f.get()) == EOF;
    }
    if (!ok) {
        SetRecallSucFlag(0);
        return 0;
    }
    {
        std::lock_guard lock(m_mutexPthRecordData);
        // After the swap the local array holds the previous frames, which are freed at the return,
        // when the mutex is no longer held.
        recordWaveData.swap(frames);
        wave_record_storage = h;
        cntRecorded = h.frameCount;
        pos = 1;
        dataSource = 1;
    }
    DsoSetup& d = dso();
    Dso_StoreWord(d.playStartFrame, 1);
    Dso_StoreWord(d.playCurFrame, 1);
    Dso_StoreWord(d.saveStartFrame, 1);
    Dso_StoreWord(d.recordEndFrame, h.frameCount);
    Dso_StoreWord(d.playEndFrame, h.frameCount);
    Dso_StoreWord(d.saveEndFrame, h.frameCount);
    SetRecallSucFlag(1);
    return 1;
}

void BackWaveDisStaus()
{
    RecordFileHeader h{};
    {
        std::lock_guard lock(m_mutexPthRecordData);
        // Frames recorded here leave the setup alone; only a loaded file brings settings to
        // restore.
        if (dataSource != 1 || wave_record_storage.frameCount <= 0) return;
        // Copied so that the mutex is not held while the setters and Main_RecallInit() run.
        h = wave_record_storage;
    }
    DsoSetup& d = dso();
    DataEvent& data = *get_data_event_address();
    ChannelSetup& c = d.ch[source_channel()];
    data.SetValueToData(&c.pos, h.chPos);
    data.SetValueToData(&c.vb, h.chVb);
    data.SetValueToData(&c.cntFine, h.chCntFine);
    data.SetValueToData(&d.horizTb, h.horizTb);
    data.SetValueToData(&d.horizWinTb, h.horizWinTb);
    data.SetValueToData(&d.waveArea.trigLevelPos, h.trigLevelPos);
    // Packed fields: taken by value.
    const std::int64_t t = h.horizTrigTime, lo = d.horizTrigTime.min, hi = d.horizTrigTime.max;
    Dso_SetHorizTrigtime(std::clamp(t, lo, hi));
    data.SetValueToDataI32s(&d.trig.level, h.trigLevel);
    Main_RecallInit();
}

void DrawWaveRecordMsg()
{
    const int mode = Dso_LoadWord(dso().recordMode.value);
    if (mode == 0) return;
    char text[40];
    if (mode == 1) {
        int n = 0;
        {
            std::lock_guard lock(m_mutexPthRecordData);
            n = cntRecorded;
        }
        std::snprintf(text, sizeof text, "Record:%d", n);
        draw_box(text, REC_TEXT_RECORD);
    } else if (mode == 2) {
        std::snprintf(text, sizeof text, "Play:%d", cntPlayed.load());
        draw_box(text, REC_TEXT_PLAY);
    } else {
        // A recalled range may be anything: the count shown stays one a recording can have.
        const std::int64_t total = std::int64_t{Dso_LoadWord(dso().saveEndFrame)} - Dso_LoadWord(dso().saveStartFrame) + 1;
        // The total is formed in 64 bits because the difference of two arbitrary words can
        // overflow an int. A range of 5..20 shows 16; a reversed 20..5 gives -14 and shows 0.
        std::snprintf(text, sizeof text, "Total:%d", static_cast<int>(std::clamp<std::int64_t>(total, 0, REC_FRAMES_MAX)));
        draw_box(text, REC_TEXT_PLAY);
    }
}

int CheckRecordIsEnable() { return Dso_LoadWord(dso().recordMode.value) != 0 ? 1 : 0; }
int CheckRecordAndPlayIsStop() { return CheckRecordOrPlayIsRunning() == 0 ? 1 : 0; }

int CheckRecordDataIsEmpty()
{
    std::lock_guard lock(m_mutexPthRecordData);
    return wave_record_storage.frameCount <= 0 ? 1 : 0;
}

void SyncRecEndFrame()
{
    DsoSetup& d = dso();
    int held = 0;
    {
        std::lock_guard lock(m_mutexPthRecordData);
        // At least 1, so that the end frames do not fall to 0 when nothing is held.
        held = std::max(wave_record_storage.frameCount, 1);
    }
    // Only ever lowered: with 7 frames held an end of 20 becomes 7, while an end of 5 stays.
    Dso_StoreWord(d.playEndFrame, std::min(Dso_LoadWord(d.playEndFrame), held));
    Dso_StoreWord(d.saveEndFrame, std::min(Dso_LoadWord(d.saveEndFrame), held));
}

RecordFileHeader Rec_GetHeader()
{
    std::lock_guard lock(m_mutexPthRecordData);
    return wave_record_storage;
}

// An empty vector means either a number outside 1..1000 or a slot without a frame.
std::vector<std::int16_t> Rec_GetFrame(int n)
{
    std::lock_guard lock(m_mutexPthRecordData);
    if (n < 1 || n > REC_FRAMES_MAX) return {};
    return recordWaveData[static_cast<std::size_t>(n)];
}

int Rec_GetRecordedCount()
{
    std::lock_guard lock(m_mutexPthRecordData);
    return cntRecorded;
}

int Rec_GetDataSource()
{
    std::lock_guard lock(m_mutexPthRecordData);
    return dataSource;
}
