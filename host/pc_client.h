// The PC end of the instrument's PC link protocol, over the USB link stand-in:
// frames with lead "S" (normal set) or "C" (debug set), a 16-bit length that
// counts the command, the payload and the checksum, and an 8-bit sum.
// Used by the dsopc tool and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disp/menu_disp.h"
#include "host/pc_usb_peer.h"
#include "opt/device_event.h"

namespace host {

struct PcFrame {
    std::uint8_t lead = 0;
    std::uint8_t cmd = 0;
    std::vector<std::uint8_t> payload;
};

// The bytes of one request frame.
std::vector<std::uint8_t> pc_build_frame(std::uint8_t lead, std::uint8_t cmd, std::span<const std::uint8_t> payload);

struct PcClock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// What the answers may hold: a screen is exactly the instrument's 8-bit
// frame buffer, a file read at most what the instrument serves, a waveform at
// most the longest record, a menu id one of its menus; a clock's fields are a
// calendar date and a time of day.
inline constexpr std::size_t PC_SCREEN_BYTES = LCD_FB_SIZE_8BPP;
inline constexpr std::size_t PC_READ_FILE_MAX = 64u << 20;
inline constexpr std::size_t PC_WAVE_MAX_SAMPLES = 4u << 20;
inline constexpr int PC_CLOCK_MIN_YEAR = 1970;
inline constexpr int PC_CLOCK_MAX_YEAR = 2099;
inline constexpr int PC_MENU_COUNT = MENU_COUNT;

class PcClient {
public:
    bool connect(const std::string& root_dir, std::string* error = nullptr);
    PcUsbPeer& peer() { return m_peer; }

    // Sends raw bytes (tests send malformed frames with it).
    bool send_raw(std::span<const std::uint8_t> bytes);
    bool send(std::uint8_t lead, std::uint8_t cmd, std::span<const std::uint8_t> payload = {});
    // The next answer frame whose checksum holds and whose command byte is
    // `cmd` (any but the unsolicited lock frame 0x92 when -1). Nothing after timeout_ms.
    std::optional<PcFrame> receive(int timeout_ms, int cmd = -1);
    std::optional<PcFrame> request(std::uint8_t lead, std::uint8_t cmd, std::span<const std::uint8_t> payload = {},
                                   int timeout_ms = 3000);

    // Why the last exchange gave nothing: no answer, or an answer that is
    // not what the request asks for (short, oversized, a field out of range).
    const std::string& last_error() const { return m_error; }

    bool ping();
    // The settings as the transfer layout lays them out; given the layout's
    // size (its [TOTAL]), an answer of any other size is refused.
    std::optional<std::vector<std::uint8_t>> read_setup(std::optional<std::size_t> bytes = std::nullopt);
    // 0 taken, 255 refused, -1 no answer.
    int write_setup(std::span<const std::uint8_t> buffer);
    // The panel lock state the instrument reports, -1 without an answer.
    int lock_panel(bool lock);
    bool run_stop(bool stop);
    // The menu id before the key acted, -1 without an answer.
    int press_virtual_key(int index);
    bool set_clock(const PcClock& c);
    std::optional<PcClock> get_clock();
    // Chunked reads: the bytes, when every frame came whole and in order
    // (full data frames, one shorter last one, the end frame) and the sum
    // holds; a file of at most PC_READ_FILE_MAX bytes, a screen of exactly
    // PC_SCREEN_BYTES.
    std::optional<std::vector<std::uint8_t>> read_file(const std::string& path, bool debug = false);
    // The same read handed to `sink` data frame by data frame as each one is
    // checked, so a long answer is never held whole; the end frame's sum is
    // checked last, so the sink's bytes count only when this gives the size.
    // A sink that returns false ends the read (nothing, last_error() says so).
    using ChunkSink = std::function<bool(std::span<const std::uint8_t>)>;
    std::optional<std::size_t> read_file_to(const std::string& path, const ChunkSink& sink, bool debug = false);
    std::optional<std::vector<std::uint8_t>> snapshot();
    // One channel of a waveform (selector 0 CH1, 1 CH2, 3 math): the samples,
    // exactly as many as its length frame announced (at most
    // PC_WAVE_MAX_SAMPLES), or nothing when the instrument has no data for it.
    std::optional<std::vector<std::int8_t>> read_wave(int selector);

private:
    // receive() into a frame whose payload buffer is reused.
    bool receive_into(PcFrame& frame, int timeout_ms, int cmd);
    std::optional<std::size_t> read_chunked(int cmd, int timeout_ms, std::size_t limit, const ChunkSink& sink);
    std::optional<std::vector<std::uint8_t>> read_chunked(int cmd, int timeout_ms, std::size_t limit);
    // Notes why an exchange failed; nothing, for `return refuse(...)` in a read.
    std::nullopt_t refuse(std::string why);
    PcUsbPeer m_peer;
    std::vector<std::uint8_t> m_pending;
    std::string m_error;
};

}  // namespace host
