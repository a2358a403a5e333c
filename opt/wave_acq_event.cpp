/*
 * Turns the raw words of the FIFO ports into runs of signed 16-bit samples, one run per channel.
 * Acq_DoAcq adopts the current row of lane offsets and then hands over to the roll path or to
 * Acq_DoAcqUnscan. For a plain frame the latter works out how many loops to keep and how many to
 * drop, the ports are drained into per-thread word buffers, and decode puts their bytes into
 * sample order for Acq_ConvertLanes to correct. link_acq_wave_event and then InitAcqWaveEvent must
 * run before an acquisition, because the count reader and the setup pointers come from them. The
 * offset row, the per-code table and the correction type are shared at file level.
 */
#include "opt/wave_acq_event.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "board/devices.h"
#include "init/dso.h"
#include "opt/acq_large_store.h"
#include "opt/autocheck_param.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/transform_module.h"

AcqWaveEvent e_acq;

namespace {
// Null until link_acq_wave_event. Until then acq() falls back on e_acq, while
// get_acq_wave_event_address ends the program.
AcqWaveEvent* p_acq = nullptr;
// Maps a logical port to the FIFO number handed to the block read; here the two are equal.
constexpr std::array<int, 4> fr_fifo_e8{0, 1, 2, 3};
const std::array<int, 4>* p_fr_fifo = &fr_fifo_e8;

constexpr std::array<std::int8_t, 8> kNoOffsets{};
// Adopted anew by each Acq_DoAcq; null counts as a row of zero offsets.
const std::int8_t* g_paAdCorrect = nullptr;
AdModifyTable g_paAdModifyed{};
int s_bAdModifyType = 0;

// One byte of a port word going to one position of a channel's group.
struct LaneMove {
    std::uint8_t port;  // logical port 0..3
    std::uint8_t high;  // 0 low byte, 1 high byte
    std::uint8_t pos;   // position in the group
    std::uint8_t lane;  // ADC lane of the correction
};
struct ChannelLayout {
    int group = 0;            // samples per loop
    int moves = 0;
    std::array<LaneMove, 8> move{};
};
// Moves are listed by port, while `pos` gives the order in time. With 0x2010 on port 0 and 0x4030
// on port 2, one loop comes out as 0x20, 0x30, 0x40, 0x10.
constexpr ChannelLayout kCh1Div{4, 4, {{{0, 0, 3, 0}, {0, 1, 0, 2}, {2, 0, 1, 4}, {2, 1, 2, 6}}}};
constexpr ChannelLayout kCh2Div{4, 4, {{{1, 0, 3, 1}, {1, 1, 0, 3}, {3, 0, 1, 5}, {3, 1, 2, 7}}}};
// Uses the low bytes alone, so a loop gives two samples: port 2 first, then port 0.
constexpr ChannelLayout kCh1_250{2, 2, {{{2, 0, 0, 4}, {0, 0, 1, 0}}}};
constexpr ChannelLayout kCh2_250{2, 2, {{{3, 0, 0, 5}, {1, 0, 1, 1}}}};
constexpr ChannelLayout kCh1_500{4, 4, {{{0, 0, 2, 0}, {0, 1, 3, 2}, {2, 0, 0, 4}, {2, 1, 1, 6}}}};
// One channel takes both bytes of the four ports, eight samples a loop.
constexpr ChannelLayout kFull{8, 8, {{{0, 0, 5, 0}, {0, 1, 7, 2}, {1, 0, 6, 1}, {1, 1, 0, 3},
                                    {2, 0, 1, 4}, {2, 1, 3, 6}, {3, 0, 2, 5}, {3, 1, 4, 7}}}};

struct FormatLayout {
    const ChannelLayout* ch1;
    const ChannelLayout* ch2;
};
// A null entry marks a channel the format does not fill; both null means an unknown format.
FormatLayout layout_of(int fdat)
{
    switch (fdat) {
    case 0: return {&kCh1Div, nullptr};
    case 1: return {nullptr, &kCh2Div};
    case 2: return {&kCh1Div, &kCh2Div};
    case 3: return {&kCh1_250, nullptr};
    case 4: return {nullptr, &kCh2_250};
    case 5: return {&kCh1_250, &kCh2_250};
    case 6: return {&kCh1_500, nullptr};
    case 7: return {nullptr, &kCh2Div};
    case 8: return {&kCh1_500, &kCh2Div};
    case 9: return {&kFull, nullptr};
    case 10: return {nullptr, &kFull};
    default: return {nullptr, nullptr};
    }
}

// Ports a format reads per loop (a bit per logical port).
unsigned ports_of(int fdat)
{
    // Must cover each port that layout_of's entry for the same format names, because decode reads
    // those word buffers. Channel 1 alone uses ports 0 and 2, channel 2 alone ports 1 and 3.
    switch (fdat) {
    case 0: case 3: case 6: return 0b0101;
    case 1: case 4: case 7: return 0b1010;
    case 2: case 5: case 8: case 9: case 10: return 0b1111;
    default: return 0;
    }
}

AcqWaveEvent& acq() { return p_acq != nullptr ? *p_acq : e_acq; }

// Port words of one frame, read port by port: each port is its own FIFO, so a
// block per port takes the same words as reading the ports loop by loop.
constexpr std::size_t kMaxLoops = 0x8000;
// Kept per thread and never shrunk, so after the first frame a thread reads without allocating.
thread_local std::array<std::vector<std::uint16_t>, 4> t_words;

// Takes `count` words off one port's FIFO; `dst` must have room for them. Words once read are
// gone, so the order of calls on a port decides which words a caller gets.
void read_port_block(int port, std::uint16_t* dst, int count)
{
    if (p_fr_fifo == nullptr) Dso_FatalStop("p_fr_fifo != ((void *)0)", __FILE__, __LINE__, __func__);
    board::FpgaWindow* window = Dev_GetFpgaAddr();
    if (window == nullptr) Dso_FatalStop("pFpga != ((void *)0)", __FILE__, __LINE__, __func__);
    board::fpga_read_block(window, static_cast<unsigned>((*p_fr_fifo)[static_cast<std::size_t>(port)]), dst,
                           static_cast<std::size_t>(count));
}

// The plain kernels: every position adds its lane's bias to its byte. Written
// out per group size with unaliased inputs so that the compiler vectorises
// the interleave.
using Word = std::uint16_t;
constexpr unsigned kAnyMask = ~0u;  // the byte choice read at run time
// With byte 0x90 (144) and a bias of -126 (offset 2 less 128) the sample is 18.
inline std::int16_t plain(Word w, int shift, int bias) { return static_cast<std::int16_t>(((w >> shift) & 0xFF) + bias); }

// The byte each position takes is a template argument (bit p of Mask: the
// high byte), so that the compiler unpacks bytes instead of shifting by a
// run-time count.
template <unsigned Mask>
void convert2(std::int16_t* __restrict out, const Word* __restrict a, const Word* __restrict b, const int* k, int loops)
{
    constexpr int s0 = Mask & 1u ? 8 : 0, s1 = Mask & 2u ? 8 : 0;
    const int k0 = k[0], k1 = k[1];
    for (int i = 0; i < loops; ++i) {
        out[2 * i] = plain(a[i], s0, k0);
        out[2 * i + 1] = plain(b[i], s1, k1);
    }
}

template <unsigned Mask>
void convert4(std::int16_t* __restrict out, const Word* __restrict a, const Word* __restrict b, const Word* __restrict c,
              const Word* __restrict d, const int* k, int loops)
{
    constexpr int s0 = Mask & 1u ? 8 : 0, s1 = Mask & 2u ? 8 : 0, s2 = Mask & 4u ? 8 : 0, s3 = Mask & 8u ? 8 : 0;
    const int k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3];
    for (int i = 0; i < loops; ++i) {
        out[4 * i] = plain(a[i], s0, k0);
        out[4 * i + 1] = plain(b[i], s1, k1);
        out[4 * i + 2] = plain(c[i], s2, k2);
        out[4 * i + 3] = plain(d[i], s3, k3);
    }
}

using Convert2 = void (*)(std::int16_t*, const Word*, const Word*, const int*, int);
using Convert4 = void (*)(std::int16_t*, const Word*, const Word*, const Word*, const Word*, const int*, int);
// Instantiates one kernel per mask in ascending order, so that the mask itself is the table index.
template <unsigned... M>
constexpr std::array<Convert2, sizeof...(M)> convert2_table(std::integer_sequence<unsigned, M...>)
{
    return {&convert2<M>...};
}
template <unsigned... M>
constexpr std::array<Convert4, sizeof...(M)> convert4_table(std::integer_sequence<unsigned, M...>)
{
    return {&convert4<M>...};
}
// The full-rate layout's high bytes go to positions 0, 3, 4 and 7.
constexpr unsigned kFullRateMask = 0x99;
// Two positions give 4 masks and four give 16. Acq_ConvertLanes sets bits below the group size
// alone, which keeps the index in range.
constexpr auto kConvert2 = convert2_table(std::make_integer_sequence<unsigned, 4>{});
constexpr auto kConvert4 = convert4_table(std::make_integer_sequence<unsigned, 16>{});

// Eight positions: the byte choice as a template argument for the full-rate
// layout, a run-time one for any other.
template <unsigned Mask>
void convert8(std::int16_t* __restrict out, const Word* const* w, const int* s, const int* k, int loops)
{
    const Word* __restrict a = w[0];
    const Word* __restrict b = w[1];
    const Word* __restrict c = w[2];
    const Word* __restrict d = w[3];
    const Word* __restrict e = w[4];
    const Word* __restrict f = w[5];
    const Word* __restrict g = w[6];
    const Word* __restrict h = w[7];
    // kAnyMask has all 32 bits set, so it cannot be mistaken for a real mask of eight positions,
    // at most 0xFF.
    auto sh = [s](unsigned p) { return Mask == kAnyMask ? s[p] : (Mask & (1u << p) ? 8 : 0); };
    const int s0 = sh(0), s1 = sh(1), s2 = sh(2), s3 = sh(3), s4 = sh(4), s5 = sh(5), s6 = sh(6), s7 = sh(7);
    const int k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5], k6 = k[6], k7 = k[7];
    for (int i = 0; i < loops; ++i) {
        out[8 * i] = plain(a[i], s0, k0);
        out[8 * i + 1] = plain(b[i], s1, k1);
        out[8 * i + 2] = plain(c[i], s2, k2);
        out[8 * i + 3] = plain(d[i], s3, k3);
        out[8 * i + 4] = plain(e[i], s4, k4);
        out[8 * i + 5] = plain(f[i], s5, k5);
        out[8 * i + 6] = plain(g[i], s6, k6);
        out[8 * i + 7] = plain(h[i], s7, k7);
    }
}

// A channel's layout as sources by position, corrected with the lane offsets
// or, with `perCode`, through a table per position built from the per-code
// correction.
struct LaneTables {
    std::array<std::array<std::int16_t, 256>, 8> byPosition{};
};
// The sources built in decode point into these tables, so they hold until the same thread decodes
// its next channel.
thread_local LaneTables t_tables;

// `out` receives count times the layout's group samples. With `perCode` the lane offsets have no
// effect, since the table replaces the bias.
void decode(std::int16_t* out, const ChannelLayout& l, int count, bool perCode)
{
    const std::int8_t* off = g_paAdCorrect != nullptr ? g_paAdCorrect : kNoOffsets.data();
    std::array<AcqLaneSource, 8> src{};
    for (int m = 0; m < l.moves; ++m) {
        const LaneMove mv = l.move[static_cast<std::size_t>(m)];
        AcqLaneSource& s = src[mv.pos];
        s.words = t_words[mv.port].data();
        s.shift = mv.high ? 8 : 0;
        // Taking off 128 centres the unsigned code: code 128 with offset 0 becomes 0.
        s.bias = off[mv.lane] - 128;
        if (perCode) {
            auto& t = t_tables.byPosition[mv.pos];
            // No 128 is taken off here because the aligned table already contains it: code 130
            // with an entry of 128 gives 2.
            for (int code = 0; code < 256; ++code)
                t[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(code - g_paAdModifyed[static_cast<std::size_t>(code)][mv.lane]);
            s.table = t.data();
        }
    }
    Acq_ConvertLanes(out, std::span<const AcqLaneSource>(src.data(), static_cast<std::size_t>(l.group)), count);
}
}  // namespace


int link_acq_wave_event(AcqWaveEvent* table)
{
    p_acq = table;
    return 0;
}

AcqWaveEvent* get_acq_wave_event_address()
{
    if (p_acq == nullptr) {
        std::fprintf(stderr, "acquisition record used before it was linked\n");
        std::exit(EXIT_FAILURE);
    }
    return p_acq;
}

// Stores pointers into the live setup rather than copies, so a later change of depth or roll mode
// is seen without running this again. The current and previous formats start out equal, and
// `ready` is set last, after the fields above it.
void InitAcqWaveEvent()
{
    AcqWaveEvent* a = get_acq_wave_event_address();
    DsoSetup* d = get_dso_address();
    FpgaEvent* f = get_fpga_event_address();
    a->pSpsId = &d->spsId;
    a->pDepthId = &d->acqStoreDepth.value;
    a->pScan = &d->acqScan.value;
    // A recall runs this while other threads read the ring and the formats.
    Acq_StoreScanRing(a->ring, ScanRingParam{});
    a->pLaneOffset = AutoChk_GetLaneOffsetRow(0).data();
    a->readFifo = f->Fpga_ReadFifo;
    a->readFifoCount = f->Fpga_ReadSingleFifoSaveddotNum;
    const int fdat = Sync_FDATToDoubleAcq();
    SetAcqFDAT(fdat);
    SetPrevAcqFDAT(fdat);
    Dso_StoreWord(a->ready, 1);
}

// Stores the seven words one at a time, not as a single unit.
void Acq_StoreScanRing(ScanRingParam& ring, const ScanRingParam& r)
{
    Dso_StoreWord(ring.firstPass, r.firstPass);
    Dso_StoreWord(ring.span, r.span);
    Dso_StoreWord(ring.pointsPerDiv, r.pointsPerDiv);
    Dso_StoreWord(ring.writeIndex, r.writeIndex);
    Dso_StoreWord(ring.prevWriteIndex, r.prevWriteIndex);
    Dso_StoreWord(ring.ringStart, r.ringStart);
    Dso_StoreWord(ring.ringLength, r.ringLength);
}

// Writes loops times group samples to `out`, position by position within each loop. A null `out`
// or a loop count of zero or less returns before the group size and the sources are checked.
void Acq_ConvertLanes(std::int16_t* out, std::span<const AcqLaneSource> byPosition, int loops)
{
    const std::size_t group = byPosition.size();
    if (out == nullptr || loops <= 0) return;
    std::array<const Word*, 8> w{};
    std::array<int, 8> shift{}, bias{};
    bool tables = false;
    DSO_CHECK(group == 2 || group == 4 || group == 8);
    for (std::size_t p = 0; p < group; ++p) {
        DSO_CHECK(byPosition[p].words != nullptr);
        w[p] = byPosition[p].words;
        // A shift other than 8 is taken as the low byte.
        shift[p] = byPosition[p].shift == 8 ? 8 : 0;
        bias[p] = byPosition[p].bias;
        tables = tables || byPosition[p].table != nullptr;
    }
    // One source with a table sends the whole group through look-ups.
    if (tables) {
        // Per-code correction: one look-up a sample, still in sample order.
        std::array<std::array<std::int16_t, 256>, 8> plainTable{};
        std::array<const std::int16_t*, 8> t{};
        for (std::size_t p = 0; p < group; ++p) {
            t[p] = byPosition[p].table;
            if (t[p] == nullptr) {
                // A position without a table gets one that only adds its bias, so the loop below
                // needs no branch: code 200 with bias -128 gives 72.
                for (int code = 0; code < 256; ++code) plainTable[p][static_cast<std::size_t>(code)] = static_cast<std::int16_t>(code + bias[p]);
                t[p] = plainTable[p].data();
            }
        }
        for (int i = 0; i < loops; ++i)
            for (std::size_t p = 0; p < group; ++p)
                out[static_cast<std::size_t>(i) * group + p] = t[p][(w[p][i] >> shift[p]) & 0xFF];
        return;
    }
    // Bit p is set when position p takes the high byte. The kCh1Div layout has high bytes at
    // positions 0 and 2, so its mask is 5.
    unsigned mask = 0;
    for (std::size_t p = 0; p < group; ++p) mask |= shift[p] == 8 ? 1u << p : 0u;
    switch (group) {
    case 2: kConvert2[mask](out, w[0], w[1], bias.data(), loops); break;
    case 4: kConvert4[mask](out, w[0], w[1], w[2], w[3], bias.data(), loops); break;
    default:
        if (mask == kFullRateMask) convert8<kFullRateMask>(out, w.data(), shift.data(), bias.data(), loops);
        else convert8<kAnyMask>(out, w.data(), shift.data(), bias.data(), loops);
        break;
    }
}

const std::int8_t* Acq_GetLaneOffsetRow() { return g_paAdCorrect != nullptr ? g_paAdCorrect : kNoOffsets.data(); }

// The formats are set by the acquisition thread under the frame-store mutex
// and read by the key and display threads (the stop-mode redraw) without it.
void SetAcqFDAT(int fdat) { Dso_StoreWord(acq().fdat, fdat); }
int GetAcqFDAT() { return Dso_LoadWord(acq().fdat); }
void SetPrevAcqFDAT(int fdat) { Dso_StoreWord(acq().prevFdat, fdat); }
int GetAcqPrevFDAT() { return Dso_LoadWord(acq().prevFdat); }
int CheckOnlyAcqCh1(int fdat) { return (CheckChAcqIsEnable(0, fdat) && !CheckChAcqIsEnable(1, fdat)) ? 1 : 0; }
int CheckOnlyAcqCh2(int fdat) { return (CheckChAcqIsEnable(1, fdat) && !CheckChAcqIsEnable(0, fdat)) ? 1 : 0; }

// Builds the per-code table in three steps: stretch the saturated ends, align the lanes to a
// reference lane, then fix the end codes. The alignment depends on the format current at the call,
// so SetAcqFDAT has to come first.
void Acq_SetupAcqModelMultAdTable(const AdLinearSource* src)
{
    DSO_CHECK(src != nullptr);
    AdModifyTable& t = g_paAdModifyed;
    for (int c = 0; c < 256; ++c)
        for (int n = 0; n < 8; ++n) t[c][n] = (*src)[static_cast<std::size_t>(c)][static_cast<std::size_t>(n)];
    // Saturated runs continue past the 8-bit range.
    for (int n = 0; n < 8; ++n) {
        // Each entry above 126 raises the entries after it by one more, so a flat end becomes a
        // ramp: 126, 127, 127, 127 turns into 126, 127, 128, 129.
        std::int16_t k = 0;
        for (int c = 128; c <= 255; ++c) {
            t[c][n] = static_cast<std::int16_t>(t[c][n] + k);
            if (t[c][n] > 126) ++k;
        }
        // The same downwards from code 127: -127, -128, -128, -128 turns into -127, -128, -129,
        // -130.
        k = 0;
        for (int c = 127; c >= 0; --c) {
            t[c][n] = static_cast<std::int16_t>(t[c][n] + k);
            if (t[c][n] < -127) --k;
        }
    }
    auto align = [&](int refLane, std::initializer_list<int> lanes) {
        // Copied before the loop, which rewrites this very row.
        const std::int16_t ref = t[128][static_cast<std::size_t>(refLane)];
        for (auto& row : t) {
            // The reference lane is itself in `lanes`, so its value must be saved before the inner
            // loop replaces it. With ref 5 and base 10, a lane entry of 12 becomes 135 and the
            // reference lane's own becomes 133.
            const std::int16_t base = row[static_cast<std::size_t>(refLane)];
            for (int n : lanes)
                row[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(row[static_cast<std::size_t>(n)] - base + ref + 128);
        }
        return ref;
    };
    const int fdat = GetAcqFDAT();
    std::int16_t ref = 0;
    // At full rate one channel uses the eight lanes, so they share one reference. Otherwise
    // channel 1 owns the even lanes and channel 2 the odd ones, and each set is aligned on its
    // own.
    if (fdat == FDAT_CH1_1G || fdat == FDAT_CH2_1G) {
        ref = align(fdat == FDAT_CH1_1G ? 0 : 1, {0, 1, 2, 3, 4, 5, 6, 7});
    } else {
        align(4, {0, 2, 4, 6});
        ref = align(1, {1, 3, 5, 7});
    }
    // The two end codes get the same entry in each lane, so that a clipped signal shows no lane
    // differences. With ref 0, decode yields -128 for code 0 and 127 for code 255.
    for (int n = 0; n < 8; ++n) {
        t[0][n] = static_cast<std::int16_t>(ref + 128);
        t[255][n] = static_cast<std::int16_t>(ref + 128);
    }
}

const AdModifyTable& Acq_GetAdModifyTable() { return g_paAdModifyed; }
void Acq_SetAdMfyType(int type) { s_bAdModifyType = type; }
int Acq_CheckAdMfyType() { return s_bAdModifyType; }

// The base-2 logarithm of the samples a channel gets per loop; it must agree with `group` in the
// layouts.
int Acq_FifoCountShift(int fdat)
{
    if (fdat >= 3 && fdat <= 5) return 1;
    if (fdat == 9 || fdat == 10) return 3;
    return 2;
}

// Samples to loops, rounded down: 1003 samples in format 9 are 125 loops.
int Acq_GetUnscanFifoDataCnt(int fdat, int n) { return n >> Acq_FifoCountShift(fdat); }

// Needs the count reader that InitAcqWaveEvent stores. The low 15 bits are kept, so the result is
// at most 32767, below kMaxLoops.
int Acq_GetScanFifoDataCnt()
{
    std::uint16_t count = 0;
    acq().readFifoCount(&count);
    return count & 0x7FFF;
}

int Acq_GetUnscanFifoVoidDataCnt(int /*fdat*/, int loops)
{
    // With 1100 loops waiting and 1000 wanted, 100 are surplus; a FIFO holding fewer than wanted
    // gives 0.
    const int extra = Acq_GetScanFifoDataCnt() - loops;
    return extra > 0 ? extra : 0;
}

// Drains the format's ports first and decodes afterwards. Each channel buffer in use needs room
// for count times its group; the pointer of a channel outside the format is not touched and may be
// null.
void Acq_GetFifoData1000B(std::int16_t* ch1, std::int16_t* ch2, int count, int skip, int fdat)
{
    const unsigned ports = ports_of(fdat);
    if (ports == 0) return;  // a format outside 0..10 reads nothing
    // Both counts are limited to the size of the word buffers, which the skipped words pass
    // through as well.
    count = std::clamp(count, 0, static_cast<int>(kMaxLoops));
    skip = std::clamp(skip, 0, static_cast<int>(kMaxLoops));
    for (int p = 0; p < 4; ++p) {
        if ((ports & (1u << p)) == 0) continue;
        auto& w = t_words[static_cast<std::size_t>(p)];
        if (w.size() < kMaxLoops) w.resize(kMaxLoops);
        if (skip > 0) read_port_block(p, w.data(), skip);  // dropped: the oldest loops
        // Overwrites the skipped words in the same buffer, leaving the loops that followed them.
        read_port_block(p, w.data(), count);
    }
    // Formats 0 to 2 use the lane offsets whatever the correction type.
    const bool perCode = fdat >= 3 && Acq_CheckAdMfyType() == 1;
    const FormatLayout l = layout_of(fdat);
    if (l.ch1 != nullptr) {
        DSO_CHECK(ch1 != nullptr);
        decode(ch1, *l.ch1, count, perCode);
    }
    if (l.ch2 != nullptr) {
        DSO_CHECK(ch2 != nullptr);
        decode(ch2, *l.ch2, count, perCode);
    }
}

void Acq_DoAcq(ChsWave* chs)
{
    // Has to precede both paths, because decode takes its offsets from here.
    g_paAdCorrect = acq().pLaneOffset;
    // The roll word is switched by the display thread's roll job: taken whole.
    const std::int32_t* scan = acq().pScan;
    if (scan != nullptr && Dso_LoadWord(*scan) == 1) Acq_DoAcqScan(chs);
    else Acq_DoAcqUnscan(chs);
}

// Fetches one plain frame: the depth plus ACQ_FIFO_EXTRA samples per channel, rounded down to
// whole loops. Surplus loops are dropped from the front, so the frame holds the newest ones.
void Acq_DoAcqUnscan(ChsWave* chs)
{
    if (chs == nullptr) Dso_FatalStop("pChsData != ((void *)0)", __FILE__, __LINE__, __func__);
    const int fdat = acq().fdat;
    const int n = Store_GetAcqDepthLib() + ACQ_FIFO_EXTRA;
    // A large store has its own reader, so the FIFO count is not consulted here.
    if (Store_CheckIsLargeStore()) {
        Acq_GetFifoDataInLargeStore_1000B(chs->ch[CHS_CH1].samples, chs->ch[CHS_CH2].samples);
        return;
    }
    const int count = Acq_GetUnscanFifoDataCnt(fdat, n);
    const int skip = Acq_GetUnscanFifoVoidDataCnt(fdat, count);
    Acq_GetFifoData1000B(chs->ch[CHS_CH1].samples, chs->ch[CHS_CH2].samples, count, skip, fdat);
}

