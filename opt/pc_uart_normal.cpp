// The normal command set (lead "S"): echo, the setup record, waveforms, files,
// the run state and panel lock, virtual keys, the clock and the screen.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/device_event.h"
#include "opt/file_opt.h"
#include "opt/kernel_recall.h"
#include "opt/key_led.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_swap_trig.h"
#include "opt/key_trig.h"
#include "opt/mult_frames_manage.h"
#include "opt/pc_uart_internal.h"
#include "opt/store_depth.h"
#include "opt/sys_time.h"
#include "opt/transform_module.h"
#include "opt/wave_acq_event.h"

using namespace pc_link;

namespace {

// The largest file the PC reads in one transfer (the largest the instrument
// keeps is a few MiB); anything larger is refused rather than read whole.
constexpr std::size_t kReadFileMax = 64u << 20;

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
    Dso_RecallInitKeepingHeldFrame();
    // The PC writes the trigger level as its arrow position; the level in
    // volts, which the position knobs keep while the arrow follows the trace,
    // is taken from it, or the next turn would put the old level back.
    DsoSetup& d = *live;
    if (Dso_CheckIsSwapTrig()) {
        Key_SyncTrigVolt(&d.waveArea.swapTrigPosCh1, &d.swapTrigCh[0].level, 0);
        Key_SyncTrigVolt(&d.waveArea.swapTrigPosCh2, &d.swapTrigCh[1].level, 1);
    } else {
        Key_SyncTrigVolt(&d.waveArea.trigLevelPos, &d.trig.level, d.trigSrc.value);
    }
}

// Stops or runs as the RUN/STOP key does (the held picture kept, the lamps and
// the state icon shown), and only when the state changes: a stop while stopped
// changes nothing. Answered 0 either way.
void CtrlDsoStat()
{
    if (rx()[5] > 1) return;
    const bool stop = rx()[5] == 1;
    {
        SetupHold hold(SetupHold::Scope::keyHandler);
        if (!hold.held()) return;
        if (stop != (CheckSysStateIsStop() != 0)) {
            TryPauseSysAcq();
            const bool changed = Key_StopOrRun();
            TryContinueSysAcq();
            // Under the key mutex, so the key thread's lamp writes do not cross these.
            if (changed) CtrlStopRunLed();
        }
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
            tx()[4] = static_cast<std::uint8_t>(Dso_LoadWord(get_dso_address()->menuId.value) & 0xFF);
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

}  // namespace

void pc_link::PcUartReadFile()
{
    std::string path;
    if (!request_path(path)) return;
    if (CheckFileIsExist(path.c_str()) == 0) return;
    std::vector<std::uint8_t> data;
    if (!read_whole_file(path, data, kReadFileMax)) return;
    send_chunked(data.data(), data.size());
}

namespace {

void send_wave_frame(std::uint8_t kind, std::uint8_t value)
{
    tx()[4] = kind;
    tx()[5] = value;
    send_payload(2);
}

// The transfer of a channel is over, sent or refused: the panel is free again
// before the PC hears so. The cell is drawn under the hold too, never beside a
// recall's rebuild.
void release_panel()
{
    if (SetupHold hold; hold.held()) {
        Dso_StoreWord(get_dso_address()->keyLock.value, 0);
        e_show.status.showKeyLock();
    }
}

// One channel of a waveform transfer: 1 when it had data.
int PrepareWaveDate(int ch, std::uint8_t selector)
{
    WaveWinParam win{};
    bool got = false;
    // Stopped, the screen shows the held frame, which a recalled CSV or
    // waveform file replaces: a shown channel answers with what is shown, not
    // with a frame the acquisition left behind.
    const bool showsHeld = !ChkPhaseMdyFlag() && CheckSysStateIsStop();
    for (int attempt = 0; attempt < 10 && !got && !showsHeld; ++attempt) {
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
        release_panel();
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
        gapStart = Dso_LoadWord(get_acq_wave_event_address()->ring.writeIndex) - Store_GetDataHeadForPcTrans();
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
            const int s = std::clamp<int>(WaveWin_ExportSample(win, at + j), -127, 127);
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
    release_panel();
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

}  // namespace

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
