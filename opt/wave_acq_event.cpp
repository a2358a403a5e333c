#include "opt/wave_acq_event.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/devices.h"
#include "init/dso.h"
#include "init/startup_trace.h"
#include "opt/acq_large_store.h"
#include "opt/autocheck_param.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/transform_module.h"

AcqWaveEvent e_acq;

namespace {
AcqWaveEvent* p_acq = nullptr;
constexpr std::array<int, 4> fr_fifo_e8{0, 1, 2, 3};
const std::array<int, 4>* p_fr_fifo = &fr_fifo_e8;

constexpr std::array<std::int8_t, 8> kNoOffsets{};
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
constexpr ChannelLayout kCh1Div{4, 4, {{{0, 0, 3, 0}, {0, 1, 0, 2}, {2, 0, 1, 4}, {2, 1, 2, 6}}}};
constexpr ChannelLayout kCh2Div{4, 4, {{{1, 0, 3, 1}, {1, 1, 0, 3}, {3, 0, 1, 5}, {3, 1, 2, 7}}}};
constexpr ChannelLayout kCh1_250{2, 2, {{{2, 0, 0, 4}, {0, 0, 1, 0}}}};
constexpr ChannelLayout kCh2_250{2, 2, {{{3, 0, 0, 5}, {1, 0, 1, 1}}}};
constexpr ChannelLayout kCh1_500{4, 4, {{{0, 0, 2, 0}, {0, 1, 3, 2}, {2, 0, 0, 4}, {2, 1, 1, 6}}}};
constexpr ChannelLayout kFull{8, 8, {{{0, 0, 5, 0}, {0, 1, 7, 2}, {1, 0, 6, 1}, {1, 1, 0, 3},
                                    {2, 0, 1, 4}, {2, 1, 3, 6}, {3, 0, 2, 5}, {3, 1, 4, 7}}}};

struct FormatLayout {
    const ChannelLayout* ch1;
    const ChannelLayout* ch2;
};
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
thread_local std::array<std::vector<std::uint16_t>, 4> t_words;

void read_port_block(int port, std::uint16_t* dst, int count)
{
    if (p_fr_fifo == nullptr) Dso_FatalStop("p_fr_fifo != ((void *)0)", __FILE__, __LINE__, __func__);
    board::FpgaWindow* window = Dev_GetFpgaAddr();
    if (window == nullptr) Dso_FatalStop("pFpga != ((void *)0)", __FILE__, __LINE__, __func__);
    board::fpga_read_block(window, static_cast<unsigned>((*p_fr_fifo)[static_cast<std::size_t>(port)]), dst,
                           static_cast<std::size_t>(count));
}

template <bool PerCode>
void decode(std::int16_t* out, const ChannelLayout& l, int count)
{
    const std::int8_t* off = g_paAdCorrect != nullptr ? g_paAdCorrect : kNoOffsets.data();
    for (int m = 0; m < l.moves; ++m) {
        const LaneMove mv = l.move[static_cast<std::size_t>(m)];
        const std::uint16_t* words = t_words[mv.port].data();
        const int shift = mv.high ? 8 : 0;
        std::int16_t* dst = out + mv.pos;
        if constexpr (PerCode) {
            for (int i = 0; i < count; ++i) {
                const unsigned code = (words[i] >> shift) & 0xFFu;
                dst[static_cast<std::ptrdiff_t>(i) * l.group] =
                    static_cast<std::int16_t>(static_cast<int>(code) - g_paAdModifyed[code][mv.lane]);
            }
        } else {
            const int bias = off[mv.lane] - 128;
            for (int i = 0; i < count; ++i) {
                const int code = (words[i] >> shift) & 0xFF;
                dst[static_cast<std::ptrdiff_t>(i) * l.group] = static_cast<std::int16_t>(code + bias);
            }
        }
    }
}
}  // namespace


int link_acq_wave_event(AcqWaveEvent* table)
{
    Startup_Record("link_acq_wave_event");
    p_acq = table;
    return 0;
}

AcqWaveEvent* get_acq_wave_event_address()
{
    if (p_acq == nullptr) {
        std::fprintf(stderr, "acquisition record used before it was linked\n");
        (void)std::getchar();
        std::exit(0);
    }
    return p_acq;
}

void InitAcqWaveEvent()
{
    AcqWaveEvent* a = get_acq_wave_event_address();
    DsoSetup* d = get_dso_address();
    FpgaEvent* f = get_fpga_event_address();
    a->pSpsId = &d->spsId;
    a->pDepthId = &d->acqStoreDepth.value;
    a->pScan = &d->acqScan.value;
    a->ring = ScanRingParam{};
    a->pLaneOffset = AutoChk_GetLaneOffsetRow(0).data();
    a->readFifo = f->Fpga_ReadFifo;
    a->readFifoCount = f->Fpga_ReadSingleFifoSaveddotNum;
    a->fdat = Sync_FDATToDoubleAcq();
    a->prevFdat = a->fdat;
    a->ready = 1;
}

const std::int8_t* Acq_GetLaneOffsetRow() { return g_paAdCorrect != nullptr ? g_paAdCorrect : kNoOffsets.data(); }

void SetAcqFDAT(int fdat) { acq().fdat = fdat; }
int GetAcqFDAT() { return acq().fdat; }
void SetPrevAcqFDAT(int fdat) { acq().prevFdat = fdat; }
int GetAcqPrevFDAT() { return acq().prevFdat; }
int CheckOnlyAcqCh1(int fdat) { return (CheckChAcqIsEnable(0, fdat) && !CheckChAcqIsEnable(1, fdat)) ? 1 : 0; }
int CheckOnlyAcqCh2(int fdat) { return (CheckChAcqIsEnable(1, fdat) && !CheckChAcqIsEnable(0, fdat)) ? 1 : 0; }

void Acq_SetupAcqModelMultAdTable(const AdLinearSource* src)
{
    DSO_CHECK(src != nullptr);
    AdModifyTable& t = g_paAdModifyed;
    for (int c = 0; c < 256; ++c)
        for (int n = 0; n < 8; ++n) t[c][n] = (*src)[static_cast<std::size_t>(c)][static_cast<std::size_t>(n)];
    // Saturated runs continue past the 8-bit range.
    for (int n = 0; n < 8; ++n) {
        std::int16_t k = 0;
        for (int c = 128; c <= 255; ++c) {
            t[c][n] = static_cast<std::int16_t>(t[c][n] + k);
            if (t[c][n] > 126) ++k;
        }
        k = 0;
        for (int c = 127; c >= 0; --c) {
            t[c][n] = static_cast<std::int16_t>(t[c][n] + k);
            if (t[c][n] < -127) --k;
        }
    }
    auto align = [&](int refLane, std::initializer_list<int> lanes) {
        const std::int16_t ref = t[128][static_cast<std::size_t>(refLane)];
        for (auto& row : t) {
            const std::int16_t base = row[static_cast<std::size_t>(refLane)];
            for (int n : lanes)
                row[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(row[static_cast<std::size_t>(n)] - base + ref + 128);
        }
        return ref;
    };
    const int fdat = GetAcqFDAT();
    std::int16_t ref = 0;
    if (fdat == FDAT_CH1_1G || fdat == FDAT_CH2_1G) {
        ref = align(fdat == FDAT_CH1_1G ? 0 : 1, {0, 1, 2, 3, 4, 5, 6, 7});
    } else {
        align(4, {0, 2, 4, 6});
        ref = align(1, {1, 3, 5, 7});
    }
    for (int n = 0; n < 8; ++n) {
        t[0][n] = static_cast<std::int16_t>(ref + 128);
        t[255][n] = static_cast<std::int16_t>(ref + 128);
    }
}

const AdModifyTable& Acq_GetAdModifyTable() { return g_paAdModifyed; }
void Acq_SetAdMfyType(int type) { s_bAdModifyType = type; }
int Acq_CheckAdMfyType() { return s_bAdModifyType; }

int Acq_FifoCountShift(int fdat)
{
    if (fdat >= 3 && fdat <= 5) return 1;
    if (fdat == 9 || fdat == 10) return 3;
    return 2;
}

int Acq_GetUnscanFifoDataCnt(int fdat, int n) { return n >> Acq_FifoCountShift(fdat); }

int Acq_GetScanFifoDataCnt()
{
    std::uint16_t count = 0;
    acq().readFifoCount(&count);
    return count & 0x7FFF;
}

int Acq_GetUnscanFifoVoidDataCnt(int /*fdat*/, int loops)
{
    const int extra = Acq_GetScanFifoDataCnt() - loops;
    return extra > 0 ? extra : 0;
}

void Acq_GetFifoData1000B(std::int16_t* ch1, std::int16_t* ch2, int count, int skip, int fdat)
{
    const unsigned ports = ports_of(fdat);
    if (ports == 0) return;  // a format outside 0..10 reads nothing
    count = std::clamp(count, 0, static_cast<int>(kMaxLoops));
    skip = std::clamp(skip, 0, static_cast<int>(kMaxLoops));
    for (int p = 0; p < 4; ++p) {
        if ((ports & (1u << p)) == 0) continue;
        auto& w = t_words[static_cast<std::size_t>(p)];
        if (w.size() < kMaxLoops) w.resize(kMaxLoops);
        if (skip > 0) read_port_block(p, w.data(), skip);  // dropped: the oldest loops
        read_port_block(p, w.data(), count);
    }
    const bool perCode = fdat >= 3 && Acq_CheckAdMfyType() == 1;
    const FormatLayout l = layout_of(fdat);
    if (l.ch1 != nullptr) {
        DSO_CHECK(ch1 != nullptr);
        perCode ? decode<true>(ch1, *l.ch1, count) : decode<false>(ch1, *l.ch1, count);
    }
    if (l.ch2 != nullptr) {
        DSO_CHECK(ch2 != nullptr);
        perCode ? decode<true>(ch2, *l.ch2, count) : decode<false>(ch2, *l.ch2, count);
    }
}

void Acq_DoAcq(ChsWave* chs)
{
    g_paAdCorrect = acq().pLaneOffset;
    // The roll word is switched by the display thread's roll job: taken whole.
    const std::int32_t* scan = acq().pScan;
    if (scan != nullptr && Trans_LoadWord(*scan) == 1) Acq_DoAcqScan(chs);
    else Acq_DoAcqUnscan(chs);
}

void Acq_DoAcqUnscan(ChsWave* chs)
{
    if (chs == nullptr) Dso_FatalStop("pChsData != ((void *)0)", __FILE__, __LINE__, __func__);
    const int fdat = acq().fdat;
    const int n = Store_GetAcqDepthLib() + ACQ_FIFO_EXTRA;
    if (Store_CheckIsLargeStore()) {
        Acq_GetFifoDataInLargeStore_1000B(chs->ch[CHS_CH1].samples, chs->ch[CHS_CH2].samples);
        return;
    }
    const int count = Acq_GetUnscanFifoDataCnt(fdat, n);
    const int skip = Acq_GetUnscanFifoVoidDataCnt(fdat, count);
    Acq_GetFifoData1000B(chs->ch[CHS_CH1].samples, chs->ch[CHS_CH2].samples, count, skip, fdat);
}

