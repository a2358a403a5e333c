// Roll-mode readout: every word the FPGA collected since the last read is
// appended to the channel buffers, which are used as a ring between the ring
// start and its end. Only the divided-clock formats occur in roll mode.
#include <algorithm>
#include <array>
#include <vector>

#include "board/devices.h"
#include "opt/device_event.h"
#include "opt/module_table.h"
#include "init/dso.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_soft_event.h"

namespace {

// One byte of a port word to one position of the channel's group.
struct RollMove {
    std::uint8_t port;
    std::uint8_t high;
    std::uint8_t pos;
};
struct RollLayout {
    int group;
    int moves;
    std::array<RollMove, 4> move;
};
// Record lengths 4K, 1M and 2M: two ports per channel, four samples a loop.
constexpr RollLayout kWideCh1{4, 4, {{{0, 0, 3}, {0, 1, 0}, {2, 0, 1}, {2, 1, 2}}}};
constexpr RollLayout kWideCh2{4, 4, {{{1, 0, 3}, {1, 1, 0}, {3, 0, 1}, {3, 1, 2}}}};
// Record lengths 20K to 512K: one port per channel, two samples a loop.
constexpr RollLayout kNarrowCh1{2, 2, {{{0, 1, 0}, {0, 0, 1}}}};
constexpr RollLayout kNarrowCh2{2, 2, {{{1, 1, 0}, {1, 0, 1}}}};

// The FIFO holds at most 0x7FFF words a port: more cannot be waiting.
constexpr int kMaxScanLoops = 0x7FFF;
thread_local std::array<std::vector<std::uint16_t>, 4> t_scanWords;

void read_ports(unsigned ports, int count)
{
    board::FpgaWindow* window = Dev_GetFpgaAddr();
    if (window == nullptr) Dso_FatalStop("pFpga != ((void *)0)", __FILE__, __LINE__, __func__);
    for (unsigned p = 0; p < 4; ++p) {
        if ((ports & (1u << p)) == 0) continue;
        auto& w = t_scanWords[p];
        if (w.size() < static_cast<std::size_t>(count)) w.resize(static_cast<std::size_t>(count));
        board::fpga_read_block(window, p, w.data(), static_cast<std::size_t>(count));
    }
}

// Writes the count loops of one channel from the ring's write index on,
// wrapping at the ring's end; returns the write index after them.
int put_channel(std::int16_t* buf, const RollLayout& l, int count, int lane, int zoom, ScanRingParam* ring)
{
    const std::int8_t* off = Acq_GetLaneOffsetRow();
    const int bias = (off != nullptr ? off[lane] : 0) - 128;
    const int start = ring->ringStart, end = ring->ringStart + ring->ringLength;
    int h = ring->writeIndex;
    for (int i = 0; i < count; ++i) {
        for (int m = 0; m < l.moves; ++m) {
            const RollMove mv = l.move[static_cast<std::size_t>(m)];
            const int code = (t_scanWords[mv.port][static_cast<std::size_t>(i)] >> (mv.high ? 8 : 0)) & 0xFF;
            buf[h + mv.pos] = Soft_AcqWavZoom(static_cast<std::int16_t>(code + bias), zoom);
        }
        h += l.group;
        if (h >= end) {
            ring->firstPass = 0;
            h = start;
        }
    }
    return h;
}

void read_scan(std::int16_t* ch1, std::int16_t* ch2, int count, int fdat, ScanRingParam* ring, bool wide)
{
    if (ring == nullptr || fdat < FDAT_CH1_100M || fdat > FDAT_DUAL_100M) return;
    const bool useCh1 = fdat != FDAT_CH2_100M, useCh2 = fdat != FDAT_CH1_100M;
    const RollLayout& l1 = wide ? kWideCh1 : kNarrowCh1;
    const RollLayout& l2 = wide ? kWideCh2 : kNarrowCh2;
    // A ring that does not hold whole groups inside the buffer is never written.
    const int len = GetSingleMemSize();
    if (ring->ringLength < l1.group || ring->ringStart < 0 || ring->ringStart + ring->ringLength > len ||
        ring->ringLength % l1.group != 0 || ring->writeIndex < ring->ringStart ||
        ring->writeIndex >= ring->ringStart + ring->ringLength || (ring->writeIndex - ring->ringStart) % l1.group != 0)
        return;
    count = std::clamp(count, 0, kMaxScanLoops);
    unsigned ports = 0;
    if (useCh1) ports |= wide ? 0b0101u : 0b0001u;
    if (useCh2) ports |= wide ? 0b1010u : 0b0010u;
    read_ports(ports, count);
    const int old = ring->writeIndex;
    int h = old;
    if (useCh1 && ch1 != nullptr) h = put_channel(ch1, l1, count, 0, WaveSoft_GetZoomFactor(0, Dso_GetChVB(0)), ring);
    if (useCh2 && ch2 != nullptr) {
        // Both channels start at the same write index: their rings stay aligned.
        ScanRingParam at = *ring;
        at.writeIndex = old;
        h = put_channel(ch2, l2, count, 1, WaveSoft_GetZoomFactor(1, Dso_GetChVB(1)), &at);
        ring->firstPass = std::min(ring->firstPass, at.firstPass);
    }
    ring->prevWriteIndex = old;
    ring->writeIndex = h;
}

}  // namespace

void Acq_GetFifoData1000B_Scan(std::int16_t* ch1, std::int16_t* ch2, int count, int fdat, ScanRingParam* ring)
{
    read_scan(ch1, ch2, count, fdat, ring, true);
}

void Acq_GetFifoData1000B_Scan_LargeStore(std::int16_t* ch1, std::int16_t* ch2, int count, int fdat,
                                          ScanRingParam* ring)
{
    read_scan(ch1, ch2, count, fdat, ring, false);
}

void Acq_DoAcqScan(ChsWave* chs)
{
    const int depth = Dso_GetStoreDepthID();
    if (chs == nullptr) Dso_FatalStop("pChsData != ((void *)0)", __FILE__, __LINE__, __func__);
    const int count = Acq_GetScanFifoDataCnt();
    AcqWaveEvent* acq = get_acq_wave_event_address();
    std::int16_t* ch1 = chs->ch[CHS_CH1].samples;
    std::int16_t* ch2 = chs->ch[CHS_CH2].samples;
    if (depth >= 1 && depth <= 3)
        Acq_GetFifoData1000B_Scan_LargeStore(ch1, ch2, count, acq->fdat, &acq->ring);
    else
        Acq_GetFifoData1000B_Scan(ch1, ch2, count, acq->fdat, &acq->ring);
}
