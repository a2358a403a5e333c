/*
 * Speaks the client's side of a framed protocol: a request goes out as one frame, and its answer
 * carries the same command with the top bit set. Calls answered by a single frame go through
 * request(); files and screens come as a run of data frames through read_chunked(), and waveforms
 * through a loop of their own in read_wave(). They share `m_pending`, the bytes received but not
 * yet cut into frames, and `m_error`, the reason of the last refusal. Answers are matched by
 * command alone, so one request should be finished before the next is sent.
 */
#include "host/pc_client.h"

#include <chrono>

#include "opt/pc_uart.h"

namespace host {

namespace {

// The frame's check byte: the sum of the bytes modulo 256, so 0xFF and 0x02 give 0x01.
std::uint8_t sum8(const std::uint8_t* p, std::size_t n)
{
    unsigned s = 0;
    for (std::size_t i = 0; i < n; ++i) s += p[i];
    return static_cast<std::uint8_t>(s & 0xFF);
}

// A sink that keeps every byte in `data`.
PcClient::ChunkSink collect(std::vector<std::uint8_t>& data)
{
    // The sink holds a reference, so `data` must outlive it. It returns true each time, so it
    // never stops a read.
    return [&data](std::span<const std::uint8_t> bytes) {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return true;
    };
}

constexpr std::uint8_t kNormal = 'S';
// 0x80 | 0x12, the answer to the lock and run/stop command; read_wave() also waits for it after
// its start request.
constexpr std::uint8_t kLockFrame = 0x92;

}  // namespace

std::vector<std::uint8_t> pc_build_frame(std::uint8_t lead, std::uint8_t cmd, std::span<const std::uint8_t> payload)
{
    // The length counts the payload, the command and the sum, not the lead or the length itself. A
    // payload of 1, 2, 3 with lead 'S' and command 0 gives 53 05 00 00 01 02 03 5E. The length
    // field has 16 bits, so a payload may hold at most 65533 bytes.
    const std::size_t l = payload.size() + 2;
    std::vector<std::uint8_t> f = {lead, static_cast<std::uint8_t>(l & 0xFF), static_cast<std::uint8_t>(l >> 8), cmd};
    f.insert(f.end(), payload.begin(), payload.end());
    // The sum covers the bytes before it, lead and length included, so it goes in last.
    f.push_back(sum8(f.data(), f.size()));
    return f;
}

bool PcClient::connect(const std::string& root_dir, std::string* error)
{
    return m_peer.connect(root_dir, error);
}

bool PcClient::send_raw(std::span<const std::uint8_t> bytes) { return m_peer.send(bytes); }

bool PcClient::send(std::uint8_t lead, std::uint8_t cmd, std::span<const std::uint8_t> payload)
{
    const std::vector<std::uint8_t> f = pc_build_frame(lead, cmd, payload);
    return m_peer.send(f);
}

std::optional<PcFrame> PcClient::receive(int timeout_ms, int cmd)
{
    PcFrame frame;
    if (!receive_into(frame, timeout_ms, cmd)) return std::nullopt;
    return frame;
}

// Cuts frames from `m_pending` until one fits, and reads from the link when no whole frame is
// left. With `cmd` negative any frame but the lock answer is taken. When it gives false, `frame`
// may already hold parts of a dropped frame, and an unfinished frame stays in `m_pending` for the
// next call.
bool PcClient::receive_into(PcFrame& frame, int timeout_ms, int cmd)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Whole frames out of what came so far.
        while (m_pending.size() >= 4) {
            const std::size_t l = m_pending[1] | (m_pending[2] << 8);
            // The whole frame takes l + 3 bytes. With l = 5 that is 8: the payload at 4 to 6 and
            // the sum at 7, which is l + 2.
            if (m_pending.size() < l + 3) break;
            frame.lead = m_pending[0];
            frame.cmd = m_pending[3];
            // A length below 2 has no room for command and sum. It is tested first, so no sum is
            // taken and no payload range is built for it.
            const bool good = l >= 2 && sum8(m_pending.data(), l + 2) == m_pending[l + 2];
            if (good) frame.payload.assign(m_pending.begin() + 4, m_pending.begin() + static_cast<long>(l + 2));
            // The frame is removed before the decisions below, so one that is dropped is not met
            // again in the next round.
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(l + 3));
            if (!good) continue;
            // Late answers to an earlier request that timed out are dropped.
            if (cmd >= 0 && frame.cmd != cmd) continue;
            if (cmd < 0 && frame.cmd == kLockFrame) continue;
            return true;
        }
        // The time left is worked out anew each round, so a run of dropped frames cannot stretch
        // the wait. Frames already received are looked at before the clock.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (!m_peer.receive_append(m_pending, static_cast<int>(left.count()))) return false;
    }
}

std::nullopt_t PcClient::refuse(std::string why)
{
    // Returning nullopt lets a caller store the reason and leave in one statement; callers with an
    // int result add -1 after a comma.
    m_error = std::move(why);
    return std::nullopt;
}

std::optional<PcFrame> PcClient::request(std::uint8_t lead, std::uint8_t cmd, std::span<const std::uint8_t> payload,
                                         int timeout_ms)
{
    m_error.clear();
    if (!send(lead, cmd, payload)) return refuse("the link is gone");
    // receive() lets through just the matching answer: command 0x21 waits for 0xA1.
    auto f = receive(timeout_ms, 0x80 | cmd);
    if (!f) refuse("no answer");
    return f;
}

bool PcClient::ping()
{
    const std::uint8_t probe[] = {1, 2, 3};
    auto f = request(kNormal, 0x00, probe);
    // The link counts as good when the answer brings the same three bytes back.
    return f && f->cmd == 0x80 && f->payload == std::vector<std::uint8_t>(probe, probe + 3);
}

std::optional<std::vector<std::uint8_t>> PcClient::read_setup(std::optional<std::size_t> bytes)
{
    auto f = request(kNormal, 0x01);
    if (!f || f->cmd != 0x81) return std::nullopt;
    // Without `bytes` an answer of any length is taken.
    if (bytes && f->payload.size() != *bytes)
        return refuse("the settings read was answered with " + std::to_string(f->payload.size()) + " bytes, not the " +
                      std::to_string(*bytes) + " of the settings layout");
    return f->payload;
}

int PcClient::write_setup(std::span<const std::uint8_t> buffer)
{
    // Waits up to 10 s for this answer.
    auto f = request(kNormal, 0x11, buffer, 10000);
    if (!f) return -1;
    // The answer byte is returned as it came, so a refused write gives 255, while -1 means there
    // was no usable answer.
    if (f->payload.size() != 1 || (f->payload[0] != 0 && f->payload[0] != 255))
        return refuse("the settings write was answered with " + std::to_string(f->payload.size()) +
                      " bytes, not one of 0 (taken) or 255 (refused)"),
               -1;
    return f->payload[0];
}

int PcClient::lock_panel(bool lock)
{
    // The first byte picks what command 0x12 does: 1 for the lock, 0 in run_stop().
    const std::uint8_t p[] = {1, static_cast<std::uint8_t>(lock ? 1 : 0)};
    m_error.clear();
    if (!send(kNormal, 0x12, p)) return refuse("the link is gone"), -1;
    auto f = receive(3000, kLockFrame);
    if (!f) return refuse("no answer"), -1;
    if (f->payload.size() != 2 || f->payload[1] > 1) return refuse("the lock state answer is not 0 or 1"), -1;
    // This is the state the answer reports; it is not compared with the one asked for.
    return f->payload[1];
}

bool PcClient::run_stop(bool stop)
{
    const std::uint8_t p[] = {0, static_cast<std::uint8_t>(stop ? 1 : 0)};
    auto f = request(kNormal, 0x12, p);
    // A lock answer has the same command but two payload bytes, so it does not pass for success
    // here.
    return f && f->payload.size() == 1 && f->payload[0] == 0;
}

int PcClient::press_virtual_key(int index)
{
    // The index travels as one byte, so it has to lie within 0 to 255.
    const std::uint8_t p[] = {static_cast<std::uint8_t>(index)};
    auto f = request(kNormal, 0x13, p);
    if (!f) return -1;
    if (f->payload.size() != 1 || f->payload[0] >= PC_MENU_COUNT)
        return refuse("the key answer names no menu (0.." + std::to_string(PC_MENU_COUNT - 1) + ")"), -1;
    return f->payload[0];
}

bool PcClient::set_clock(const PcClock& c)
{
    // The year goes low byte first: 2024 is 0x07E8 and is sent as E8 07. The fields are not
    // checked against any range here.
    const std::uint8_t p[] = {static_cast<std::uint8_t>(c.year & 0xFF), static_cast<std::uint8_t>(c.year >> 8),
                              static_cast<std::uint8_t>(c.month),       static_cast<std::uint8_t>(c.day),
                              static_cast<std::uint8_t>(c.hour),        static_cast<std::uint8_t>(c.minute),
                              static_cast<std::uint8_t>(c.second)};
    auto f = request(kNormal, 0x14, p);
    return f && f->payload.empty();
}

std::optional<PcClock> PcClient::get_clock()
{
    auto f = request(kNormal, 0x21);
    if (!f) return std::nullopt;
    const auto& p = f->payload;
    if (p.size() != 7) return refuse("the clock answer holds " + std::to_string(p.size()) + " bytes, not 7");
    // The same seven bytes as in set_clock(): E8 07 gives 0xE8 | 0x07 << 8 = 2024. The bytes are
    // unsigned, so hour, minute and second need just an upper bound below.
    const PcClock c{p[0] | (p[1] << 8), p[2], p[3], p[4], p[5], p[6]};
    if (c.year < PC_CLOCK_MIN_YEAR || c.year > PC_CLOCK_MAX_YEAR || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > 31 || c.hour > 23 || c.minute > 59 || c.second > 59)
        return refuse("the clock answer is no date and time: year " + std::to_string(c.year) + ", month " +
                      std::to_string(c.month) + ", day " + std::to_string(c.day) + ", " + std::to_string(c.hour) +
                      ":" + std::to_string(c.minute) + ":" + std::to_string(c.second));
    return c;
}

// Data frames start with 1, the end frame is 2 and the sum. The sink gets its bytes before that
// sum is checked, so what it kept counts only when a total is returned. `timeout_ms` holds for
// each frame, not for the whole answer.
std::optional<std::size_t> PcClient::read_chunked(int cmd, int timeout_ms, std::size_t limit, const ChunkSink& sink)
{
    constexpr std::size_t chunk = PC_UART_DATA_CHUNK;
    std::size_t total = 0;
    unsigned sum = 0;
    bool lastCame = false;  // a data frame shorter than a full one: only the end frame may follow
    PcFrame f;
    for (;;) {
        if (!receive_into(f, timeout_ms, cmd))
            return refuse(total == 0 ? "no answer" : "the answer stopped after " + std::to_string(total) + " bytes");
        const std::span<const std::uint8_t> p = f.payload;
        if (!p.empty() && p[0] == 1) {
            const std::size_t n = p.size() - 1;
            if (lastCame) return refuse("a data frame came after the last one");
            if (n > chunk)
                return refuse("a data frame holds " + std::to_string(n) + " bytes, at most " + std::to_string(chunk));
            // `total` never passes `limit`, so the subtraction cannot wrap.
            if (n > limit - total) return refuse("the answer holds more than " + std::to_string(limit) + " bytes");
            for (const std::uint8_t b : p.subspan(1)) sum += b;
            if (!sink(p.subspan(1))) return refuse("the answer could not be kept");
            total += n;
            // A short frame marks the end of the data. Data that fills its frames exactly needs an
            // empty data frame as well: two full chunks come as full, full, 0 bytes.
            lastCame = n < chunk;
        } else if (p.size() == 2 && p[0] == 2) {
            if (!lastCame) return refuse("the answer ended without its last data frame");
            // The sum runs over the data bytes of the whole answer, without the leading 1 of each
            // frame; its low byte is compared.
            if (p[1] != (sum & 0xFF)) return refuse("the answer's sum does not hold");
            return total;
        } else {
            return refuse("the answer holds a frame that is neither data nor its end");
        }
    }
}

std::optional<std::vector<std::uint8_t>> PcClient::read_chunked(int cmd, int timeout_ms, std::size_t limit)
{
    std::vector<std::uint8_t> data;
    // Bytes gathered before a failure are thrown away with `data`.
    if (!read_chunked(cmd, timeout_ms, limit, collect(data))) return std::nullopt;
    return data;
}

std::optional<std::vector<std::uint8_t>> PcClient::read_file(const std::string& path, bool debug)
{
    std::vector<std::uint8_t> data;
    if (!read_file_to(path, collect(data), debug)) return std::nullopt;
    return data;
}

std::optional<std::size_t> PcClient::read_file_to(const std::string& path, const ChunkSink& sink, bool debug)
{
    m_error.clear();
    // The request is a 0 byte and then the path's characters, without a closing zero.
    std::vector<std::uint8_t> p = {0};
    p.insert(p.end(), path.begin(), path.end());
    if (!send(debug ? 'C' : kNormal, 0x10, p)) return refuse("the link is gone");
    return read_chunked(0x90, 3000, PC_READ_FILE_MAX, sink);
}

std::optional<std::vector<std::uint8_t>> PcClient::snapshot()
{
    m_error.clear();
    if (!send(kNormal, 0x20)) return refuse("the link is gone");
    auto screen = read_chunked(0xA0, 5000, PC_SCREEN_BYTES);
    // The limit given above already refuses a longer answer, so this catches a shorter one.
    if (screen && screen->size() != PC_SCREEN_BYTES)
        return refuse("the screen answer holds " + std::to_string(screen->size()) + " bytes, a screen is " +
                      std::to_string(PC_SCREEN_BYTES));
    return screen;
}

std::optional<std::vector<std::int8_t>> PcClient::read_wave(int selector)
{
    m_error.clear();
    const std::uint8_t start[] = {0};
    // The start request has to be answered before the selector is sent.
    if (!send(kNormal, 0x02, start) || !receive(3000, kLockFrame)) return refuse("no answer to the waveform request");
    const std::uint8_t p[] = {1, static_cast<std::uint8_t>(selector)};
    if (!send(kNormal, 0x02, p)) return refuse("the link is gone");
    std::vector<std::int8_t> samples;
    std::size_t expected = 0;
    bool had = false;
    for (;;) {
        auto f = receive(5000, 0x82);
        if (!f) return refuse(had ? "the waveform stopped after " + std::to_string(samples.size()) + " samples"
                                  : "no answer");
        const auto& q = f->payload;
        if (q.empty()) return refuse("an empty waveform frame");
        if (q[0] == 0 && q.size() == 5) {
            // One channel's samples come after one length frame.
            if (had) return refuse("a second length frame");
            // The length comes low byte first: 10 27 00 00 gives 10000. The top byte is widened
            // before the shift, as shifting an int by 24 could reach its sign bit.
            expected = q[1] | (q[2] << 8) | (q[3] << 16) | (static_cast<std::size_t>(q[4]) << 24);
            if (expected > PC_WAVE_MAX_SAMPLES)
                return refuse("the waveform announces " + std::to_string(expected) + " samples, at most " +
                              std::to_string(PC_WAVE_MAX_SAMPLES));
            had = true;
            // The room is reserved after the bound check, so an oversized announcement does not
            // lead to a huge allocation.
            samples.reserve(expected);
        } else if (q[0] == 1 && q.size() >= 2) {
            // Two bytes stand before the samples: the kind, and one that is not looked at.
            const std::size_t n = q.size() - 2;
            if (!had) return refuse("samples came before their length");
            // The samples held never outnumber `expected`, so the difference cannot wrap.
            if (n > static_cast<std::size_t>(PC_UART_WAVE_PACKET) || n > expected - samples.size())
                return refuse("more samples came than the " + std::to_string(expected) + " announced");
            for (std::size_t i = 2; i < q.size(); ++i) samples.push_back(static_cast<std::int8_t>(q[i]));
        } else if (q[0] == 3) {
            // No data for this channel; the end frame follows only on other selectors.
            if (selector == 0 || selector == 1) return refuse("the channel is off or has no data");
        } else if (q[0] == 2) {
            if (!had) return refuse("the channel is off or has no data");
            // A length of 0 followed by the end frame passes and gives an empty waveform, not a
            // refusal.
            if (samples.size() != expected)
                return refuse("the waveform ended with " + std::to_string(samples.size()) + " of " +
                              std::to_string(expected) + " samples");
            return samples;
        } else {
            return refuse("a waveform frame of an unknown kind");
        }
    }
}

}  // namespace host
