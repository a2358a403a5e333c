#include "opt/pc_uart.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board/board_root.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/device_event.h"
#include "opt/file_opt.h"
#include "opt/fpga_event.h"
#include "opt/module_table.h"
#include "opt/pc_uart_internal.h"
#include "opt/pthread_event.h"
#include "opt/transform_module.h"

PcUartEvent e_pc_uart;

namespace pc_link {

constexpr int kPathMax = 31;

std::atomic<bool> m_debugLinkOn{false};
std::atomic<int> m_waveKey{kWaveIdle};
std::atomic<std::thread::id> m_waveThread{};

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

bool request_path(std::string& path)
{
    const int n = frame_len(rx()) - 3;
    if (n < 1 || n > kPathMax) return false;
    std::array<char, 32> name{};
    std::memcpy(name.data(), rx() + 5, static_cast<std::size_t>(n));
    path = name.data();
    return !path.empty();
}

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
    out.clear();
    const int fd = board::open_file(path);
    if (fd < 0) return false;
    // Larger than the reader takes: refused before a byte is read.
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) <= limit;
    if (ok) out.reserve(static_cast<std::size_t>(st.st_size));
    std::array<std::uint8_t, 8192> chunk{};
    while (ok) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // A file that grew past the limit meanwhile is refused as well.
        ok = static_cast<std::size_t>(got) <= limit - out.size();
        if (ok) out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

}  // namespace pc_link

using namespace pc_link;

namespace {

PcUartEvent* m_table = nullptr;
std::atomic<bool> m_debugSet{false};
std::atomic<int> m_lockCountdown{0};  // pc_com_lock_ing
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

void ConvertHeadSendFromRecBuff()
{
    std::memcpy(tx(), rx(), 4);
    tx()[3] = static_cast<std::uint8_t>(0x80 | (rx()[3] & 0x7F));
    m_lastLead = rx()[0];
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
        if (Dso_LoadWord(get_dso_address()->pcLinkLed.value) == want) return;
        Dso_StoreWord(get_dso_address()->pcLinkLed.value, want);
        // Drawn under the same hold: a recall or a colour change on the key
        // thread rebuilds the bar's colours and screen pointers meanwhile.
        e_show.status.showPcUsb();
    }
}

void CtrlKeyboardKey(int lock)
{
    {
        // Also the key thread's (the panel release): its key mutex is its own already.
        SetupHold hold;
        if (!hold.held()) return;
        Dso_StoreWord(get_dso_address()->keyLock.value, lock != 0 ? 1 : 0);
        e_show.status.showKeyLock();
    }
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
                                      static_cast<std::uint8_t>(Dso_LoadWord(get_dso_address()->menuId.value) & 0xFF), 0};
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
