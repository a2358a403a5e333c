#include "host/pc_client.h"

#include <chrono>

namespace host {

namespace {

std::uint8_t sum8(const std::uint8_t* p, std::size_t n)
{
    unsigned s = 0;
    for (std::size_t i = 0; i < n; ++i) s += p[i];
    return static_cast<std::uint8_t>(s & 0xFF);
}

constexpr std::uint8_t kNormal = 'S';
constexpr std::uint8_t kLockFrame = 0x92;

}  // namespace

std::vector<std::uint8_t> pc_build_frame(std::uint8_t lead, std::uint8_t cmd, std::span<const std::uint8_t> payload)
{
    const std::size_t l = payload.size() + 2;
    std::vector<std::uint8_t> f = {lead, static_cast<std::uint8_t>(l & 0xFF), static_cast<std::uint8_t>(l >> 8), cmd};
    f.insert(f.end(), payload.begin(), payload.end());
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
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Whole frames out of what came so far.
        while (m_pending.size() >= 4) {
            const std::size_t l = m_pending[1] | (m_pending[2] << 8);
            if (m_pending.size() < l + 3) break;
            PcFrame frame;
            frame.lead = m_pending[0];
            frame.cmd = m_pending[3];
            const bool good = l >= 2 && sum8(m_pending.data(), l + 2) == m_pending[l + 2];
            if (good) frame.payload.assign(m_pending.begin() + 4, m_pending.begin() + static_cast<long>(l + 2));
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(l + 3));
            if (!good) continue;
            // Late answers to an earlier request that timed out are dropped.
            if (cmd >= 0 && frame.cmd != cmd) continue;
            if (cmd < 0 && frame.cmd == kLockFrame) continue;
            return frame;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto got = m_peer.receive(static_cast<int>(left.count()));
        if (!got) return std::nullopt;
        m_pending.insert(m_pending.end(), got->begin(), got->end());
    }
}

std::optional<PcFrame> PcClient::request(std::uint8_t lead, std::uint8_t cmd, std::span<const std::uint8_t> payload,
                                         int timeout_ms)
{
    if (!send(lead, cmd, payload)) return std::nullopt;
    return receive(timeout_ms, 0x80 | cmd);
}

bool PcClient::ping()
{
    const std::uint8_t probe[] = {1, 2, 3};
    auto f = request(kNormal, 0x00, probe);
    return f && f->cmd == 0x80 && f->payload == std::vector<std::uint8_t>(probe, probe + 3);
}

std::optional<std::vector<std::uint8_t>> PcClient::read_setup()
{
    auto f = request(kNormal, 0x01);
    if (!f || f->cmd != 0x81) return std::nullopt;
    return f->payload;
}

int PcClient::write_setup(std::span<const std::uint8_t> buffer)
{
    auto f = request(kNormal, 0x11, buffer, 10000);
    if (!f || f->cmd != 0x91 || f->payload.size() != 1) return -1;
    return f->payload[0];
}

int PcClient::lock_panel(bool lock)
{
    const std::uint8_t p[] = {1, static_cast<std::uint8_t>(lock ? 1 : 0)};
    if (!send(kNormal, 0x12, p)) return -1;
    auto f = receive(3000, kLockFrame);
    if (!f || f->payload.size() != 2) return -1;
    return f->payload[1];
}

bool PcClient::run_stop(bool stop)
{
    const std::uint8_t p[] = {0, static_cast<std::uint8_t>(stop ? 1 : 0)};
    auto f = request(kNormal, 0x12, p);
    return f && f->payload.size() == 1 && f->payload[0] == 0;
}

int PcClient::press_virtual_key(int index)
{
    const std::uint8_t p[] = {static_cast<std::uint8_t>(index)};
    auto f = request(kNormal, 0x13, p);
    if (!f || f->payload.size() != 1) return -1;
    return f->payload[0];
}

bool PcClient::set_clock(const PcClock& c)
{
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
    if (!f || f->payload.size() != 7) return std::nullopt;
    const auto& p = f->payload;
    return PcClock{p[0] | (p[1] << 8), p[2], p[3], p[4], p[5], p[6]};
}

std::optional<std::vector<std::uint8_t>> PcClient::read_chunked(int cmd, int timeout_ms)
{
    std::vector<std::uint8_t> data;
    unsigned sum = 0;
    for (;;) {
        auto f = receive(timeout_ms, cmd);
        if (!f || f->payload.empty()) return std::nullopt;
        if (f->payload[0] == 1) {
            data.insert(data.end(), f->payload.begin() + 1, f->payload.end());
            for (std::size_t i = 1; i < f->payload.size(); ++i) sum += f->payload[i];
        } else if (f->payload[0] == 2 && f->payload.size() == 2) {
            if (f->payload[1] != (sum & 0xFF)) return std::nullopt;
            return data;
        } else {
            return std::nullopt;
        }
    }
}

std::optional<std::vector<std::uint8_t>> PcClient::read_file(const std::string& path, bool debug)
{
    std::vector<std::uint8_t> p = {0};
    p.insert(p.end(), path.begin(), path.end());
    if (!send(debug ? 'C' : kNormal, 0x10, p)) return std::nullopt;
    return read_chunked(0x90, 3000);
}

std::optional<std::vector<std::uint8_t>> PcClient::snapshot()
{
    if (!send(kNormal, 0x20)) return std::nullopt;
    return read_chunked(0xA0, 5000);
}

std::optional<std::vector<std::int8_t>> PcClient::read_wave(int selector)
{
    const std::uint8_t start[] = {0};
    if (!send(kNormal, 0x02, start) || !receive(3000, kLockFrame)) return std::nullopt;
    const std::uint8_t p[] = {1, static_cast<std::uint8_t>(selector)};
    if (!send(kNormal, 0x02, p)) return std::nullopt;
    std::vector<std::int8_t> samples;
    std::size_t expected = 0;
    bool had = false;
    for (;;) {
        auto f = receive(5000, 0x82);
        if (!f || f->payload.empty()) return std::nullopt;
        const auto& q = f->payload;
        if (q[0] == 0 && q.size() == 5) {
            expected = q[1] | (q[2] << 8) | (q[3] << 16) | (static_cast<std::size_t>(q[4]) << 24);
            had = true;
        } else if (q[0] == 1 && q.size() >= 2) {
            for (std::size_t i = 2; i < q.size(); ++i) samples.push_back(static_cast<std::int8_t>(q[i]));
        } else if (q[0] == 3) {
            // No data for this channel; the end frame follows only on other selectors.
            if (selector == 0 || selector == 1) return std::nullopt;
        } else if (q[0] == 2) {
            if (!had || samples.size() != expected) return std::nullopt;
            return samples;
        }
    }
}

}  // namespace host
