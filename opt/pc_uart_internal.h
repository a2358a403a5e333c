// What the PC link's files share (only opt/pc_uart*.cpp include it): the
// frame buffers and their helpers, the answers, the hold on the setup record
// and the waveform transfer's state. opt/pc_uart.cpp holds the frames, the
// poll and the panel lock; opt/pc_uart_normal.cpp the normal command set;
// opt/pc_uart_debug.cpp the debug command set.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "init/dso_pause.h"
#include "opt/key_event.h"
#include "opt/pc_uart.h"
#include "opt/pthread_event.h"

namespace pc_link {

// The waveform transfer of one channel, from its first packet to its last:
// sending, or asked to stop by a key. A key ends the transfer after the packet
// on the line (the PC-link thread is never cancelled): the PC-link thread
// answers the request by going idle and sends nothing more, and the key thread
// then sends the key notice, so the notice always follows the last packet and
// never waits on a link that is still busy with packets.
enum WaveState : int { kWaveIdle = 0, kWaveSending = 1, kWaveStopAsked = 2 };
extern std::atomic<int> m_waveKey;
extern std::atomic<std::thread::id> m_waveThread;
extern std::atomic<bool> m_debugLinkOn;

// How long a PC request waits for the setup record before it is not served.
constexpr auto kSetupWaitLimit = std::chrono::seconds(2);

// Takes the mutex within the limit, in 2 ms slices so a stop request is seen:
// 0 taken, EDEADLK when this thread holds it already, ETIMEDOUT otherwise.
int lock_within(pthread_mutex_t* mutex, std::chrono::steady_clock::duration limit);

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
    // keyHandler: as the key thread runs a key's handler, a pause session
    // between the two mutexes (a session not had in its own limit is gone
    // without, as the key thread does).
    enum class Scope { keys, keysAndDisplay, keyHandler };
    explicit SetupHold(Scope scope = Scope::keysAndDisplay,
                       std::chrono::steady_clock::duration limit = kSetupWaitLimit)
    {
        const int key = lock_within(Key_OnMutex(), limit);
        if (key != 0 && key != EDEADLK) return;
        m_tookKey = key == 0;
        if (scope == Scope::keyHandler) m_inSession = PauseSession_Enter() != 0;
        if (scope != Scope::keys) {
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
        if (m_inSession) PauseSession_Leave();
        if (m_tookKey) pthread_mutex_unlock(Key_OnMutex());
        m_tookDisp = m_inSession = m_tookKey = m_held = false;
    }
    bool m_held = false;
    bool m_tookKey = false;
    bool m_inSession = false;
    bool m_tookDisp = false;
};

inline PcUartEvent& table()
{
    return *get_pc_uart_event_address();
}

inline std::uint8_t* rx() { return table().recvBuf.data(); }
inline std::uint8_t* tx() { return table().sendBuf.data(); }

inline int frame_len(const std::uint8_t* f) { return f[1] | (f[2] << 8); }
inline void set_len(std::uint8_t* f, int l)
{
    f[1] = static_cast<std::uint8_t>(l & 0xFF);
    f[2] = static_cast<std::uint8_t>((l >> 8) & 0xFF);
}
inline int payload_len() { return frame_len(rx()) - 2; }

inline void put16(std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void sleep_us(long us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

// Answers in the send buffer (its head copied from the request): sends.
void send_payload(int payloadBytes);
void SendToPcUartWriteOk();
void SendToPcUartWriteError(std::uint8_t code);
// A path from byte 5 on (L - 3 bytes); empty when refused.
bool request_path(std::string& path);
// Data frames of up to 10208 bytes (phase 1), the last one also when empty,
// then the end frame with the 8-bit sum.
void send_chunked(const std::uint8_t* data, std::size_t size);
// The whole file, or false (also when it is larger than the limit).
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, std::size_t limit);

// A file read: a command of both sets.
void PcUartReadFile();

}  // namespace pc_link
