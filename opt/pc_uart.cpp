#include "opt/wave_acq_event.h"
#include "opt/store_depth.h"
#include "opt/pc_uart.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board/board_root.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/autocheck_param.h"
#include "opt/device_event.h"
#include "opt/file_opt.h"
#include "opt/fpga_event.h"
#include "opt/kernel_key.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_wiring.h"
#include "opt/key_event.h"
#include "opt/key_swap_trig.h"
#include "opt/lagrange.h"
#include "opt/module_table.h"
#include "opt/mult_frames_manage.h"
#include "opt/process.h"
#include "opt/sys_time.h"
#include "opt/pthread_event.h"
#include "opt/save_recall.h"
#include "opt/transform_module.h"

PcUartEvent e_pc_uart;

namespace {

PcUartEvent* m_table = nullptr;
std::atomic<bool> m_debugSet{false};
std::atomic<bool> m_debugLinkOn{false};
std::atomic<int> m_lockCountdown{0};  // pc_com_lock_ing
// The waveform transfer of one channel, from its first packet to its last:
// sending, or asked to stop by a key. A key ends the transfer after the packet
// on the line (the PC-link thread is never cancelled): the PC-link thread
// answers the request by going idle and sends nothing more, and the key thread
// then sends the key notice, so the notice always follows the last packet and
// never waits on a link that is still busy with packets.
enum WaveState : int { kWaveIdle = 0, kWaveSending = 1, kWaveStopAsked = 2 };
std::atomic<int> m_waveKey{kWaveIdle};
std::atomic<std::thread::id> m_waveThread{};
std::atomic<int> m_fileTransfer{0};
std::atomic<int> m_idlePolls{0};
std::atomic<std::chrono::steady_clock::time_point> m_lastFrame{};
// How long a PC may stay silent in the middle of a file transfer.
constexpr auto kTransferSilence = std::chrono::seconds(3);
// How long a thread stopped for a file transfer may take to end.
constexpr int kThreadJoinLimitMs = 3000;
std::atomic<int> m_phaseMdy{0};
std::atomic<int> m_refused{0};
std::atomic<std::uint8_t> m_lastLead{PC_LEAD_NORMAL};
// One frame at a time on the link: the PC-link thread's answers and the key
// thread's lock frame and key notice must not interleave. Recursive, so a link
// operation that itself reports a key (a scripted link) cannot deadlock. Taken
// with a time limit: a PC that stops reading holds up the link's own send for
// a bounded time at most (the link then drops it), and the key thread's
// unsolicited frames wait even less; a frame that cannot go is not sent.
std::recursive_mutex m_sendLock;
constexpr auto kSendLockLimit = std::chrono::seconds(3);
constexpr auto kKeyThreadSendLimit = std::chrono::milliseconds(200);

// Upload and rewrite state.
struct FileTransfer {
    bool open = false;
    std::string target;
    unsigned sum = 0;
    std::vector<std::uint8_t> data;  // rewrite: the new content, kept until the end frame
    bool lost = false;               // upload: a chunk could not be stored
};
FileTransfer m_upload;
FileTransfer m_rewrite;

constexpr int kPathMax = 31;
// The largest file the PC reads in one transfer (the largest the instrument
// keeps is a few MiB); anything larger is refused rather than read whole.
constexpr std::size_t kReadFileMax = 64u << 20;
constexpr int kShellMax = 120;
constexpr int kFifoMax = 4096;
constexpr int kStoreWaitTries = 2000;  // 1 ms apart: the FIFO wait gives up after about 2 s

// How long a PC request waits for the setup record before it is not served.
constexpr auto kSetupWaitLimit = std::chrono::seconds(2);

// Takes the mutex within the limit, in 2 ms slices so a stop request is seen:
// 0 taken, EDEADLK when this thread holds it already, ETIMEDOUT otherwise.
int lock_within(pthread_mutex_t* mutex, std::chrono::steady_clock::duration limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 2'000'000;
        if (until.tv_nsec >= 1'000'000'000) {
            until.tv_nsec -= 1'000'000'000;
            until.tv_sec += 1;
        }
        const int rc = pthread_mutex_timedlock(mutex, &until);
        if (rc != ETIMEDOUT) return rc;
        if (Pth_StopRequested() || std::chrono::steady_clock::now() >= end) return ETIMEDOUT;
    }
}

// The PC link's hold on the setup record. Key handlers change the record with
// the key mutex held and draw under the display mutex, and the display thread
// reads it under the display mutex; the PC link takes both, in that order (as
// the recall does), so its reads and writes fall between theirs instead of
// across them. Either may already be this thread's (the key thread's panel
// release, a recall inside): what it did not take it does not release. A hold
// that cannot be had within the limit is not held, and the request is then not
// served, so the PC link never hangs on a busy key thread.
class SetupHold {
public:
    enum class Scope { keys, keysAndDisplay };
    explicit SetupHold(Scope scope = Scope::keysAndDisplay,
                       std::chrono::steady_clock::duration limit = kSetupWaitLimit)
    {
        const int key = lock_within(Key_OnMutex(), limit);
        if (key != 0 && key != EDEADLK) return;
        m_tookKey = key == 0;
        if (scope == Scope::keysAndDisplay) {
            const int disp = lock_within(Pth_AutoDispMutex(), limit);
            if (disp != 0 && disp != EDEADLK) {
                release();
                return;
            }
            m_tookDisp = disp == 0;
        }
        m_held = true;
    }
    ~SetupHold() { release(); }
    SetupHold(const SetupHold&) = delete;
    SetupHold& operator=(const SetupHold&) = delete;
    bool held() const { return m_held; }

private:
    void release()
    {
        if (m_tookDisp) pthread_mutex_unlock(Pth_AutoDispMutex());
        if (m_tookKey) pthread_mutex_unlock(Key_OnMutex());
        m_tookDisp = m_tookKey = m_held = false;
    }
    bool m_held = false;
    bool m_tookKey = false;
    bool m_tookDisp = false;
};

PcUartEvent& table()
{
    return *get_pc_uart_event_address();
}

std::uint8_t* rx() { return table().recvBuf.data(); }
std::uint8_t* tx() { return table().sendBuf.data(); }

int frame_len(const std::uint8_t* f) { return f[1] | (f[2] << 8); }
void set_len(std::uint8_t* f, int l)
{
    f[1] = static_cast<std::uint8_t>(l & 0xFF);
    f[2] = static_cast<std::uint8_t>((l >> 8) & 0xFF);
}
int payload_len() { return frame_len(rx()) - 2; }

void put16(std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void sleep_us(long us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

void ConvertHeadSendFromRecBuff()
{
    std::memcpy(tx(), rx(), 4);
    tx()[3] = static_cast<std::uint8_t>(0x80 | (rx()[3] & 0x7F));
    m_lastLead = rx()[0];
}

// Sends the answer in the send buffer with payload bytes already at 4...
void send_payload(int payloadBytes)
{
    set_len(tx(), payloadBytes + 2);
    SendToPcUart(tx());
}

void SendToPcUartWriteOk() { send_payload(0); }
void SendToPcUartWriteError(std::uint8_t code)
{
    tx()[4] = code;
    send_payload(1);
}

// A path from byte 5 on (L - 3 bytes); empty when refused.
bool request_path(std::string& path)
{
    const int n = frame_len(rx()) - 3;
    if (n < 1 || n > kPathMax) return false;
    std::array<char, 32> name{};
    std::memcpy(name.data(), rx() + 5, static_cast<std::size_t>(n));
    path = name.data();
    return !path.empty();
}

// Data frames of up to 10208 bytes (phase 1), the last one also when empty,
// then the end frame with the 8-bit sum.
void send_chunked(const std::uint8_t* data, std::size_t size)
{
    unsigned sum = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t n = std::min<std::size_t>(PC_UART_DATA_CHUNK, size - at);
        tx()[4] = 1;
        if (n > 0) std::memcpy(tx() + 5, data + at, n);
        sum += GetSum(data + at, static_cast<int>(n));
        send_payload(static_cast<int>(n) + 1);
        at += n;
        if (n < static_cast<std::size_t>(PC_UART_DATA_CHUNK)) break;
    }
    tx()[4] = 2;
    tx()[5] = static_cast<std::uint8_t>(sum & 0xFF);
    send_payload(2);
}

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, std::size_t limit)
{
    std::FILE* f = board::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    out.clear();
    std::array<std::uint8_t, 8192> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
        if (out.size() > limit) {
            // Larger than the reader takes: not read at all.
            std::fclose(f);
            out.clear();
            return false;
        }
    }
    std::fclose(f);
    return true;
}

// ---- normal set ----

void SendEchoDataToPc()
{
    const int l = frame_len(rx());
    std::memcpy(tx(), rx(), static_cast<std::size_t>(l) + 3);
    tx()[3] = static_cast<std::uint8_t>(0x80 | (rx()[3] & 0x7F));
    SendToPcUart(tx());
}

void SendDsoDataToPC()
{
    int size = 0;
    {
        SetupHold hold;
        if (!hold.held()) return;
        const std::uint8_t* buf = Trans_dsoToPCdata(&size);
        size = std::clamp(size, 0, PC_UART_MAX_PAYLOAD);
        if (size > 0) std::memcpy(tx() + 4, buf, static_cast<std::size_t>(size));
    }
    send_payload(size);
}

void GetDsoDataFromPC()
{
    const int n = payload_len();
    const std::uint8_t* data = rx() + 4;
    SetupHold hold;
    if (!hold.held()) {
        // The record cannot be had now: refused, nothing changed.
        tx()[4] = 255;
        send_payload(1);
        return;
    }
    DsoSetup* live = get_dso_address();
    // See what the write would do first: alternate trigger is left before the
    // new values go in, so leaving it cannot restore old values over them.
    DsoSetup preview;
    Trans_CopyWords(&preview, live, sizeof preview);
    const int taken = Trans_PCdataToSetup(data, n, &preview);
    tx()[4] = taken ? 0 : 255;
    send_payload(1);
    if (!taken) return;  // a refused write changes nothing
    if (preview.swapTrig != 1) ExitSwapTrigMode();
    Trans_PCdataTodso(data, n);
    Dso_RecallInit();
}

void CtrlDsoStat()
{
    if (rx()[5] > 1) return;
    {
        SetupHold hold;
        if (!hold.held()) return;
        Trans_StoreWord(get_dso_address()->runState.value, rx()[5] == 1 ? RUN_STATE_STOP : RUN_STATE_ARMED);
    }
    tx()[4] = 0;
    send_payload(1);
}

void PcSendKey()
{
    bool answer = false;
    {
        SetupHold hold(SetupHold::Scope::keys);
        if (hold.held()) {
            tx()[4] = static_cast<std::uint8_t>(Trans_LoadWord(get_dso_address()->menuId.value) & 0xFF);
            answer = true;
        }
    }
    if (answer) send_payload(1);
    SetVKey(rx()[4]);
}

void PcUartSetRtcTime()
{
    // The six values go into the clock record as they are (no bounds); the
    // date program decides what an impossible date means.
    const std::uint8_t* p = rx() + 4;
    {
        auto hold = SysTime_Hold();
        SysTimeParam* t = Get_StaticSysTime();
        t->year.value = p[0] | (p[1] << 8);
        t->month.value = p[2];
        t->day.value = p[3];
        t->hour.value = p[4];
        t->minute.value = p[5];
        t->second.value = p[6];
    }
    SetRtcTime();
    SendToPcUartWriteOk();
}

void PcUartGetRtcTime()
{
    SysTimeParam t{};
    {
        auto hold = SysTime_Hold();
        GetRtcTime();
        t = *Get_StaticSysTime();
    }
    put16(tx() + 4, static_cast<std::uint16_t>(t.year.value));
    const int rest[5] = {t.month.value, t.day.value, t.hour.value, t.minute.value, t.second.value};
    for (int i = 0; i < 5; ++i) tx()[6 + i] = static_cast<std::uint8_t>(rest[i]);
    send_payload(7);
}

void PcReadSnapShot()
{
    const std::uint8_t* fb = Dev_GetFBBuff();
    if (fb == nullptr) return;
    // One copy first, so the frames and their sum describe the same screen. The
    // wave pass draws under the display mutex, the other drawers under the draw
    // lock: holding both (in that order) keeps every drawer out meanwhile.
    // A key handler holds the display mutex for as long as it runs (an
    // autoset stops this thread meanwhile): taken within the limit, or the
    // request is not served and the thread sees its stop request.
    std::vector<std::uint8_t> screen(LCD_WIDTH * LCD_HEIGHT);
    {
        const int disp = lock_within(Pth_AutoDispMutex(), kSetupWaitLimit);
        if (disp != 0 && disp != EDEADLK) return;
        {
            ShowDrawLock draw;
            std::memcpy(screen.data(), fb, screen.size());
        }
        if (disp == 0) pthread_mutex_unlock(Pth_AutoDispMutex());
    }
    send_chunked(screen.data(), screen.size());
}

void PcUartReadFile()
{
    std::string path;
    if (!request_path(path)) return;
    if (CheckFileIsExist(path.c_str()) == 0) return;
    std::vector<std::uint8_t> data;
    if (!read_whole_file(path, data, kReadFileMax)) return;
    send_chunked(data.data(), data.size());
}

void send_wave_frame(std::uint8_t kind, std::uint8_t value)
{
    tx()[4] = kind;
    tx()[5] = value;
    send_payload(2);
}

// One channel of a waveform transfer: 1 when it had data.
int PrepareWaveDate(int ch, std::uint8_t selector)
{
    WaveWinParam win{};
    bool got = false;
    for (int attempt = 0; attempt < 10 && !got; ++attempt) {
        sleep_us(10);
        got = (ChkPhaseMdyFlag() ? GetWindowWaveParamFromAcqBak(&win, ch) : GetWindowWaveParamFromAcq(&win, ch)) != 0;
    }
    LockMultRamMutex();
    if (!got && !ChkPhaseMdyFlag() && Dso_CheckIsSwapTrig() && CheckChWaveShow(ch)) {
        // Alternate-trigger frames carry one channel each: the set the screen
        // draws keeps the newest trace of both (a channel switched off keeps
        // its last one there, and has no data).
        got = GetCHSWaveWinParam(GetSwapDispCHSAddr(), &win, ch) != 0;
    }
    if (!got && !ChkPhaseMdyFlag()) {
        // The display pass empties the acquisition stack, and a stopped
        // instrument fills it no more: the newest frame on the screen answers.
        ChsWave* held = WChs_FindPauseDispChs();
        got = held != nullptr && GetCHSWaveWinParam(held, &win, ch) != 0;
    }
    if (!got || win.first == nullptr || win.count <= 0) {
        UnlockMultRamMutex();
        send_wave_frame(3, static_cast<std::uint8_t>(ch));
        return 0;
    }
    // Length frame: payload 0 and the 32-bit count; the length counts the
    // command, the payload and the checksum like every other frame.
    tx()[4] = 0;
    put32(tx() + 5, static_cast<std::uint32_t>(win.count));
    send_payload(5);
    const int count = win.count;
    // A rolling trace has its gap a division ahead of the newest sample: the
    // PC gets 0xFF there, as the screen shows nothing.
    int gapStart = 0, gapLen = 0;
    if (CheckIsScanAcq() && !CheckSysStateIsStop()) {
        gapStart = Trans_LoadWord(get_acq_wave_event_address()->ring.writeIndex) - Store_GetDataHeadForPcTrans();
        gapLen = Store_GetDataLenPerDivForPcTrans();
    }
    m_waveThread = std::this_thread::get_id();
    Uart_SetWaveDataKey();
    for (int at = 0; at < count; at += PC_UART_WAVE_PACKET) {
        const int n = std::min(PC_UART_WAVE_PACKET, count - at);
        if (m_waveKey.load() == kWaveStopAsked) {
            UnlockMultRamMutex();
            Uart_ReleaseWaveDataKey();
            return -1;
        }
        std::memcpy(tx(), rx(), 6);
        tx()[3] = static_cast<std::uint8_t>(0x80 | (rx()[3] & 0x7F));
        tx()[4] = 1;
        tx()[5] = selector;
        // The held frame is only read: the limited value goes to the PC alone.
        for (int j = 0; j < n; ++j) {
            const int s = std::clamp<int>(win.first[at + j], -127, 127);
            const bool inGap = gapStart > 0 && at + j >= gapStart && at + j <= gapStart + gapLen;
            tx()[6 + j] = inGap ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(s & 0xFF);
        }
        send_payload(n + 2);
    }
    // The frame-stack mutex comes after the key mutex: released first.
    UnlockMultRamMutex();
    int sending = kWaveSending;
    const bool stopped = !m_waveKey.compare_exchange_strong(sending, kWaveIdle);
    // A key met the last packet: its notice ends the transfer.
    if (stopped) {
        Uart_ReleaseWaveDataKey();
        return -1;
    }
    {
        SetupHold hold;
        if (hold.held()) Trans_StoreWord(get_dso_address()->keyLock.value, 0);
    }
    e_show.status.showKeyLock();
    return 1;
}

void SendWaveDataToPc()
{
    const std::uint8_t selector = rx()[5];
    int last = 0;
    // A transfer a key ended (-1) sends nothing more.
    const auto next = [&](int ch) {
        if (last < 0) return;
        last = PrepareWaveDate(ch, selector);
    };
    switch (selector) {
    case 0: next(0); break;
    case 1: next(1); break;
    case 2:
        next(0);
        if (last == 0) next(1);
        break;
    case 3:
        next(2);
        if (last == 0) last = 1;
        break;
    case 4:
        next(0);
        if (last >= 0) next(1);
        if (last >= 0) next(2);
        if (last == 0) last = 1;
        break;
    default: return;
    }
    if (last > 0) send_wave_frame(2, selector);
}

// ---- debug set ----

void PcUartReadSysParam(const void* record, int size)
{
    Trans_CopyWords(tx() + 4, record, static_cast<std::size_t>(size));
    send_payload(size);
}

void PcUartReadDsoData()
{
    {
        SetupHold hold;
        if (!hold.held()) return;
        Trans_CopyWords(tx() + 4, get_dso_address(), sizeof(DsoSetup));
    }
    send_payload(static_cast<int>(sizeof(DsoSetup)));
}

void PcUartReadFpgaReg()
{
    if (payload_len() < 3) return;
    const int mode = rx()[4], first = rx()[5], count = rx()[6];
    if (mode == 0) {
        std::uint16_t v = 0;
        if (table().readReg != nullptr) table().readReg(first, &v);
        put32(tx() + 4, v);
        send_payload(4);
    } else if (mode == 1) {
        if (first + count > 79 || table().regShadow == nullptr) return;
        for (int i = 0; i < count; ++i) put32(tx() + 4 + 4 * i, table().regShadow->shadow[static_cast<std::size_t>(first + i)]);
        send_payload(4 * count);
    } else {
        send_payload(0);
    }
}

void PcUartReadFpgaFifo()
{
    if (payload_len() < 2) return;
    const int count = rx()[4] | (rx()[5] << 8);
    if (count > kFifoMax || count % 4 != 0) return;
    Fpga_ClrFifo();
    bool done = false;
    for (int i = 0; i < kStoreWaitTries && !done; ++i) {
        SetFpgaTrigTpyeToForce();
        int flag = 0;
        ReadFpgaStoreSign(&flag);
        done = flag != 0;
        if (!done) sleep_us(1000);
    }
    if (!done) return;  // no store within the limit: no answer
    std::array<std::uint8_t, kFifoMax> buf{};
    const int groups = (count + 7) / 8;
    if (groups > 0) Fpga_ReadFifo(buf.data(), groups);
    Fpga_ClrFifo();
    std::memcpy(tx() + 4, buf.data(), static_cast<std::size_t>(count));
    send_payload(count);
}

void PcUartRemoteCtrl()
{
    const int n = payload_len();
    if (n < 0 || n > kShellMax) return;
    std::string line(reinterpret_cast<const char*>(rx() + 4), static_cast<std::size_t>(n));
    line = line.c_str();  // up to the first zero byte
    line += "  > msg";
    // The previous line's output never answers this one: a line the runner
    // refuses answers its own, empty, output.
    DeleteFile("/msg");
    // A line from outside: only the file utilities and the stand-ins run, and
    // every path stays inside the board root.
    Process_RunLine(line, ProcessScope::utilities);
    std::vector<std::uint8_t> out;
    if (CheckFileIsExist("/msg") == 0 || !read_whole_file("/msg", out, PC_UART_MAX_PAYLOAD)) out.clear();
    const int size = std::min<int>(static_cast<int>(out.size()), PC_UART_MAX_PAYLOAD);
    if (size > 0) std::memcpy(tx() + 4, out.data(), static_cast<std::size_t>(size));
    send_payload(size);
}

void PcUartWriteDsoData()
{
    const int n = payload_len();
    if (n < 0 || n > static_cast<int>(sizeof(DsoSetup))) return;
    {
        SetupHold hold;
        if (!hold.held()) return;
        PauseSysAcq();
        // Bounded as a recalled setup file is before the record takes it.
        DsoSetup taken;
        Trans_CopyWords(&taken, get_dso_address(), sizeof taken);
        std::memcpy(&taken, rx() + 4, static_cast<std::size_t>(n));
        Save_BoundSetupImage(&taken);
        Trans_CopyBytesIn(get_dso_address(), reinterpret_cast<const std::uint8_t*>(&taken), sizeof taken);
    }
    SendToPcUartWriteOk();
}

void PcUartWriteAutoChkData()
{
    if (frame_len(rx()) != static_cast<int>(AUTOCHECK_PARAM_SIZE) + 2 || table().group == nullptr) return;
    Trans_CopyBytesIn(&table().group->autoCheck, rx() + 4, AUTOCHECK_PARAM_SIZE);
    SendToPcUartWriteOk();
}

void PcUartWriteFpgaReg()
{
    if (payload_len() < 5) return;
    const int reg = rx()[4];
    const std::uint32_t value = rx()[5] | (rx()[6] << 8) | (rx()[7] << 16) | (std::uint32_t{rx()[8]} << 24);
    if (WriteFpgaRegParam(reg, static_cast<std::uint16_t>(value & 0xFFFF)) < 0) return;
    SendToPcUartWriteOk();
}

void PcUartWriteKeyVal()
{
    if (payload_len() < 2) return;
    const int key = rx()[4], count = rx()[5];
    if (key < 1 || key > 53) return;
    // The handlers take the display mutex themselves.
    SetupHold hold(SetupHold::Scope::keys);
    if (!hold.held()) return;
    // A stop request (the autoset stops this thread) ends a long run of presses.
    for (int i = 0; i < count && !Pth_StopRequested(); ++i) Kernel_DoInputKey(key);
    SendToPcUartWriteOk();
}

void PcUartCmdBuzzer()
{
    if (payload_len() < 1) return;
    write_buzzer(rx()[4]);
    SendToPcUartWriteOk();
}

void PcUartWriteMdfPhase()
{
    if (payload_len() < 18) return;
    auto s16 = [](const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); };
    std::array<std::int16_t, 8> margins{};
    for (int i = 0; i < 8; ++i) margins[static_cast<std::size_t>(i)] = s16(rx() + 6 + 2 * i);
    Lagr_Init();
    Lagr_SetParam(s16(rx() + 4), margins.data(), 8);
    SendToPcUartWriteOk();
}

bool append_file(const char* path, const std::uint8_t* data, int n)
{
    std::FILE* f = board::fopen(path, "ab");
    if (f == nullptr) return false;
    const bool ok = n <= 0 || std::fwrite(data, 1, static_cast<std::size_t>(n), f) == static_cast<std::size_t>(n);
    std::fclose(f);
    return ok;
}

// An upload lands on a file name: not the root or a folder (the file would
// end up beside it), and nothing but a regular file is replaced (never the
// live link socket or a device).
bool upload_target_allowed(const std::string& path)
{
    const std::string host = board::path(path);
    if (host.empty() || host == board::path("/")) return false;
    const std::string base = path.substr(path.find_last_of('/') + 1);
    if (base.empty() || base == "." || base == "..") return false;
    struct stat st{};
    if (::stat(host.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

void PcUartWriteObjFile()
{
    if (payload_len() < 1) return;
    const int phase = rx()[4];
    const int n = frame_len(rx()) - 3;
    if (phase == 0) {
        PausePthreadForTranFile();
        std::string path;
        if (!request_path(path)) return;
        if (!upload_target_allowed(path)) {
            m_upload = FileTransfer{};
            SendToPcUartWriteError(1);
            return;
        }
        std::FILE* f = board::fopen("/tmpp", "wb");
        if (f == nullptr) return;
        std::fclose(f);
        m_upload = FileTransfer{.open = true, .target = path, .sum = 0, .data = {}};
        SendToPcUartWriteOk();
    } else if (phase == 1) {
        if (!m_upload.open) return;  // no name frame: no file is touched
        PausePthreadForTranFile();
        if (!append_file("/tmpp", rx() + 5, n)) m_upload.lost = true;
        m_upload.sum += GetSum(rx() + 5, n);
        SendToPcUartWriteOk();
    } else if (phase == 2) {
        if (!m_upload.open) return;
        if (n >= 1 && rx()[5] == (m_upload.sum & 0xFF) && !m_upload.lost) {
            Process_Run({"chmod", "777", "/tmpp"});
            // The name comes from the PC: "--" keeps a leading "-" from being an option.
            // A file that could not be put in place is an upload refused, not done.
            if (Process_Run({"mv", "--", "/tmpp", m_upload.target}) == 0) {
                SendToPcUartWriteOk();
                init_slave_usb_device();
            } else {
                SendToPcUartWriteError(1);
            }
        } else {
            SendToPcUartWriteError(1);
        }
        m_upload = FileTransfer{};
        ContinuePthreadForTranFile();
    }
}

void PcUartChangeFileContent()
{
    if (payload_len() < 1) return;
    const int phase = rx()[4];
    const int n = frame_len(rx()) - 3;
    if (phase == 0) {
        PausePthreadForTranFile();
        std::string path;
        if (!request_path(path)) return;
        if (CheckFileIsExist(path.c_str()) == 0) {
            m_rewrite = FileTransfer{};
            SendToPcUartWriteError(17);
            return;
        }
        m_rewrite = FileTransfer{.open = true, .target = path, .sum = 0, .data = {}};
        SendToPcUartWriteOk();
    } else if (phase == 1) {
        if (!m_rewrite.open) return;
        PausePthreadForTranFile();
        // Kept until the end frame: the file changes only when the sum is right,
        // and then holds every data frame.
        if (n > 0) m_rewrite.data.insert(m_rewrite.data.end(), rx() + 5, rx() + 5 + n);
        m_rewrite.sum += GetSum(rx() + 5, n);
        SendToPcUartWriteOk();
    } else if (phase == 2) {
        if (!m_rewrite.open) return;
        if (n >= 1 && rx()[5] == (m_rewrite.sum & 0xFF) &&
            changeFileContent(m_rewrite.target.c_str(), m_rewrite.data.data(),
                              static_cast<long>(m_rewrite.data.size())) >= 0) {
            SendToPcUartWriteOk();
            init_slave_usb_device();
        } else {
            SendToPcUartWriteError(17);
        }
        m_rewrite = FileTransfer{};
        ContinuePthreadForTranFile();
    }
}

}  // namespace

// ---- table ----

int link_pc_uart_event(PcUartEvent* t)
{
    m_table = t;
    t->init = InitPcUart;
    t->poll = PcUartDoScan;
    return 0;
}

PcUartEvent* get_pc_uart_event_address()
{
    if (m_table == nullptr) Dso_FatalStop("opt/pc_uart: table never linked", __FILE__, __LINE__, __func__);
    return m_table;
}

void InitPcUartEvent()
{
    PcUartEvent& t = table();
    t.reserved = 3;
    t.group = get_dso_group_address();
    t.regShadow = get_fpga_event_address();
    t.fpga = get_fpga_event_address();
    DevEvent* dev = get_dev_event_address();
    t.readReg = dev->fpga.read_fpga_device;
    t.linkRead = dev->read_slave_usb_device;
    t.linkSend = dev->send_slave_usb_device;
    if (t.init != nullptr) t.init();
}

void InitPcUartTransInf()
{
    Trans_Init(TRANS_LAYOUT_PATH, get_dso_address());
}

void InitPcUart()
{
    m_phaseMdy = CheckFileIsExist("/phase.mdy") != 0 ? 1 : 0;
    m_debugLinkOn = board::exists("/pclink_debug.on");
}

void PcUart_SetDebugLinkOn(bool on) { m_debugLinkOn = on; }
bool PcUart_DebugLinkOn() { return m_debugLinkOn; }
int PcUart_RefusedFrames() { return m_refused; }

unsigned GetSum(const std::uint8_t* bytes, int count)
{
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) sum += bytes[i];
    return sum;
}

int CheckRecDataRight(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 4) return 0;
    if (frame[0] == PC_LEAD_DEBUG)
        m_debugSet = true;
    else if (frame[0] == PC_LEAD_NORMAL)
        m_debugSet = false;
    else
        return 0;
    const int l = frame[1] | (frame[2] << 8);
    // A frame carries at least its command byte; the sum never runs past what was read.
    if (l < 2 || static_cast<std::size_t>(l) + 3 > frame.size()) return 0;
    const std::uint8_t check = frame[static_cast<std::size_t>(l) + 2];
    if (check == 0x66) return 1;
    return (GetSum(frame.data(), l + 2) & 0xFF) == check ? 1 : 0;
}

int CheckProtocolIsNormal() { return m_debugSet ? 0 : 1; }
int CheckProtocolIsDebug() { return m_debugSet ? 1 : 0; }

namespace {

int send_within(std::uint8_t* frame, std::chrono::steady_clock::duration limit)
{
    const int l = frame_len(frame);
    if (l < 2 || l + 3 > static_cast<int>(PC_UART_BUF_SIZE)) return -1;
    frame[l + 2] = static_cast<std::uint8_t>(GetSum(frame, l + 2) & 0xFF);
    // Polled in 1 ms slices: the wait is bounded without a timed mutex.
    std::unique_lock lock(m_sendLock, std::defer_lock);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PcUartEvent& t = table();
    return t.linkSend != nullptr ? t.linkSend(frame, l + 3) : -1;
}

}  // namespace

int SendToPcUart(std::uint8_t* frame)
{
    return send_within(frame, kSendLockLimit);
}

int PcUartSendBuf(const std::uint8_t* data, int count, int offset)
{
    if (offset <= 3 || count < 0 || offset + count + 1 > static_cast<int>(PC_UART_BUF_SIZE)) return 0;
    std::memcpy(tx() + offset, data, static_cast<std::size_t>(count));
    set_len(tx(), offset + count - 2);
    SendToPcUart(tx());
    return 1;
}

void CtrlPcUartLed(int on)
{
    const int want = on == 1 ? 1 : 0;
    {
        // Only a status cell: a busy key thread is not waited for long.
        SetupHold hold(SetupHold::Scope::keysAndDisplay, std::chrono::milliseconds(50));
        if (!hold.held()) return;
        if (Trans_LoadWord(get_dso_address()->pcLinkLed.value) == want) return;
        Trans_StoreWord(get_dso_address()->pcLinkLed.value, want);
    }
    e_show.status.showPcUsb();
}

void CtrlKeyboardKey(int lock)
{
    {
        // Also the key thread's (the panel release): its key mutex is its own already.
        SetupHold hold;
        if (!hold.held()) return;
        Trans_StoreWord(get_dso_address()->keyLock.value, lock != 0 ? 1 : 0);
    }
    e_show.status.showKeyLock();
    // Built apart from the send buffer: the key thread sends this one too.
    std::array<std::uint8_t, 7> frame{m_lastLead.load(), 4, 0, 0x92, 1, static_cast<std::uint8_t>(lock != 0 ? 1 : 0), 0};
    send_within(frame.data(), kKeyThreadSendLimit);
}

int CheckPcIsLock() { return m_lockCountdown > 0 ? 1 : 0; }

void ChangePcIsCon(int step)
{
    if (step == 1) ++m_lockCountdown;
    if (step == 0) --m_lockCountdown;
}

void PcUart_PanelLockJob()
{
    if (CheckPcIsLock() != 1) return;
    ChangePcIsCon(0);
    if (m_lockCountdown.load() != 0) return;
    CtrlKeyboardKey(0);
    // The PC has fallen silent: the link cell says so.
    CtrlPcUartLed(0);
}

void Uart_SetWaveDataKey() { m_waveKey = kWaveSending; }
void Uart_ReleaseWaveDataKey() { m_waveKey = kWaveIdle; }
int Uart_CheckWaveDataKey() { return m_waveKey.load() != kWaveIdle ? 1 : 0; }
int ChkPhaseMdyFlag() { return m_phaseMdy; }

void PcUart_StopComm()
{
    if (m_table == nullptr) return;
    int sending = kWaveSending;
    if (!m_waveKey.compare_exchange_strong(sending, kWaveStopAsked)) return;
    // The PC-link thread stops before its next packet (or has sent its last)
    // and goes idle; a link that reports a key from inside its own send is
    // that thread already.
    if (m_waveThread.load() != std::this_thread::get_id()) {
        const auto end = std::chrono::steady_clock::now() + kSendLockLimit + std::chrono::seconds(2);
        while (m_waveKey.load() == kWaveStopAsked && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Key notice: the menu id, under the lead and command of the packet on the line.
    std::array<std::uint8_t, 6> frame{m_lastLead.load(), 3, 0, static_cast<std::uint8_t>(0x80 | PC_CMD_WAVE),
                                      static_cast<std::uint8_t>(Trans_LoadWord(get_dso_address()->menuId.value) & 0xFF), 0};
    send_within(frame.data(), kSendLockLimit);
}

// The transfer a key met was ended by the PC-link thread itself, which also
// cleared the flag: nothing is left to restart.
void PcUart_ContinueComm() {}

// The file commands stop the acquisition, display and key threads from the
// name frame to the end frame: nothing draws, acquires or handles a key while
// a file is replaced. The threads stop at their loop points and are joined.
void PausePthreadForTranFile()
{
    if (!Fpga_CheckSoftDownLoad()) return;
    if (m_fileTransfer.load() == 1) return;
    {
        SetupHold hold;
        if (!hold.held()) return;
        PauseSysAcq();
        StopSys();
    }
    USleep(100000);
    PthRecord* threads = Pth_GetRecord();
    for (pthread_t* t : {&threads->acqThread, &threads->dispThread, &threads->keyThread}) {
        // A thread that does not stop in time keeps its handle, stays asked to
        // stop and is not started a second time afterwards.
        const pthread_t thread = Pth_LoadHandle(*t);
        if (thread != 0 && Pth_StopAndJoin(thread, kThreadJoinLimitMs) == ETIMEDOUT)
            std::fprintf(stderr, "file transfer: a thread did not stop in time\n");
        else
            Pth_StoreHandle(*t, 0);
    }
    m_fileTransfer = 1;
}

void ContinuePthreadForTranFile()
{
    if (m_fileTransfer.load() == 0) return;
    PthRecord* threads = Pth_GetRecord();
    const std::pair<pthread_t*, PthRoutine> restart[] = {
        {&threads->acqThread, pth_auto_acq}, {&threads->dispThread, pth_do_disp}, {&threads->keyThread, pth_scan_keyboard}};
    for (const auto& [handle, routine] : restart)
        if (Pth_LoadHandle(*handle) == 0) Pth_StoreHandle(*handle, CreatPthread(routine));
    {
        SetupHold hold;
        ContinueSysAcq();
        RunSys();
    }
    USleep(10000);
    m_fileTransfer = 0;
}

void DoNormalProtocol()
{
    const int n = payload_len();
    switch (rx()[3]) {
    case PC_CMD_ECHO: SendEchoDataToPc(); break;
    case PC_CMD_READ_SETUP: SendDsoDataToPC(); break;
    case PC_CMD_WAVE:
        if (n >= 1 && rx()[4] == 0) {
            CtrlKeyboardKey(1);
        } else if (n >= 2 && rx()[4] == 1) {
            SendWaveDataToPc();
        }
        break;
    case PC_CMD_READ_FILE: PcUartReadFile(); break;
    case PC_CMD_WRITE_SETUP: GetDsoDataFromPC(); break;
    case PC_CMD_RUN_LOCK:
        if (n < 2) break;
        if (rx()[4] == 0) {
            CtrlDsoStat();
        } else if (rx()[4] == 1 && rx()[5] <= 1) {
            CtrlKeyboardKey(rx()[5]);
        }
        break;
    case PC_CMD_VKEY:
        if (n >= 1) PcSendKey();
        break;
    case PC_CMD_SET_RTC:
        if (n >= 7) PcUartSetRtcTime();
        break;
    case PC_CMD_SNAPSHOT: PcReadSnapShot(); break;
    case PC_CMD_GET_RTC: PcUartGetRtcTime(); break;
    default: break;
    }
}

void DoDebugProtocol()
{
    // Raw register, memory and file access for service tools only.
    if (!m_debugLinkOn) return;
    switch (rx()[3]) {
    case PC_DBG_FPGA_READ: PcUartReadFpgaReg(); break;
    case PC_DBG_FIFO_READ: PcUartReadFpgaFifo(); break;
    case PC_DBG_SETUP_RAW: PcUartReadDsoData(); break;
    case PC_DBG_CALIB_RAW:
        if (table().group != nullptr) PcUartReadSysParam(&table().group->autoCheck, AUTOCHECK_PARAM_SIZE);
        break;
    case PC_DBG_READ_FILE: PcUartReadFile(); break;
    case PC_DBG_SHELL: PcUartRemoteCtrl(); break;
    case PC_DBG_WRITE_SETUP_RAW: PcUartWriteDsoData(); break;
    case PC_DBG_WRITE_CALIB_RAW: PcUartWriteAutoChkData(); break;
    case PC_DBG_FPGA_WRITE: PcUartWriteFpgaReg(); break;
    case PC_DBG_KEY: PcUartWriteKeyVal(); break;
    case PC_DBG_BUZZER: PcUartCmdBuzzer(); break;
    case PC_DBG_PHASE: PcUartWriteMdfPhase(); break;
    case PC_DBG_UPLOAD: PcUartWriteObjFile(); break;
    case PC_DBG_REWRITE: PcUartChangeFileContent(); break;
    case PC_DBG_RECALL_INIT: {
        SetupHold hold;
        if (!hold.held()) break;
        Main_RecallInit();
        SendToPcUartWriteOk();
        break;
    }
    default: break;
    }
}

void PcUartDoScan()
{
    PcUartEvent& t = table();
    const int n = t.linkRead != nullptr ? t.linkRead(t.recvBuf.data()) : 0;
    if (n <= 0) {
        // Threads stopped for a transfer the PC abandoned come back a few
        // seconds after its last frame (an empty poll waits up to 2 s), and
        // at the latest on the 201st empty poll.
        const bool silent = std::chrono::steady_clock::now() - m_lastFrame.load() >= kTransferSilence;
        if (m_idlePolls.fetch_add(1) > 199 || (m_fileTransfer.load() == 1 && silent)) {
            ContinuePthreadForTranFile();
            m_idlePolls = 0;
        }
        return;
    }
    m_lastFrame = std::chrono::steady_clock::now();
    const std::size_t got = std::min<std::size_t>(static_cast<std::size_t>(n), t.recvBuf.size());
    if (!CheckRecDataRight(std::span<const std::uint8_t>(t.recvBuf.data(), got))) {
        ++m_refused;
        ContinuePthreadForTranFile();
        init_slave_usb_device();
        sleep_us(20);
        return;
    }
    // Bytes past the frame are not the command's.
    const std::size_t end = static_cast<std::size_t>(frame_len(t.recvBuf.data())) + 3;
    std::fill(t.recvBuf.begin() + static_cast<long>(end), t.recvBuf.end(), std::uint8_t{0});
    ConvertHeadSendFromRecBuff();
    CtrlPcUartLed(1);
    if (CheckProtocolIsDebug())
        DoDebugProtocol();
    else
        DoNormalProtocol();
    // The link cell stays lit while the PC keeps talking; the countdown's end
    // (5 to 10 s of silence) clears it.
    m_lockCountdown = 2;
}
