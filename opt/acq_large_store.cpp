// Large-store readout: the older part of a frame from the FPGA's external
// RAM through its two RAM ports, then the newest 2046 loops from the internal
// FIFO placed over the last loops of the RAM part (the pipeline repeats them).
#include "opt/acq_large_store.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "board/devices.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/i2c.h"
#include "opt/mem_manage.h"
#include "opt/module_table.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"

namespace {

constexpr unsigned kRamPortA = 18, kRamPortB = 17;  // read registers: "R18" and "R17"
constexpr int kHwItemBuf = 7;

// One byte of a port word to one position of a channel's group. `plain`:
// corrected with the lane offset alone, never with the per-code table.
struct Move {
    std::uint8_t port;  // RAM: 0 = R18, 1 = R17; FIFO: 0..3
    std::uint8_t high;
    std::uint8_t pos;
    std::uint8_t lane;
    bool plain;
};
struct Layout {
    int group = 0;
    int moves = 0;
    std::array<Move, 4> move{};
};
struct FormatLayout {
    const Layout* ch1 = nullptr;
    const Layout* ch2 = nullptr;
};

// RAM, 20K to 512K.
constexpr Layout kRamDivCh1{2, 2, {{{0, 1, 0, 0, true}, {0, 0, 1, 0, true}}}};
constexpr Layout kRamDivCh2{2, 2, {{{1, 1, 0, 1, true}, {1, 0, 1, 1, true}}}};
constexpr Layout kRam250Ch1{2, 2, {{{0, 1, 0, 4, false}, {0, 0, 1, 0, false}}}};
constexpr Layout kRam250Ch2{2, 2, {{{1, 1, 0, 5, false}, {1, 0, 1, 1, false}}}};
constexpr Layout kRam500Ch1{4, 4, {{{0, 1, 0, 4, false}, {0, 0, 1, 6, false}, {1, 1, 2, 0, false}, {1, 0, 3, 2, false}}}};
constexpr Layout kRam500Ch2{4, 4, {{{0, 1, 0, 3, false}, {0, 0, 1, 5, false}, {1, 1, 2, 7, false}, {1, 0, 3, 1, false}}}};
// FIFO, 20K to 512K.
constexpr Layout kFifoDivCh1{2, 2, {{{0, 1, 0, 0, true}, {0, 0, 1, 0, true}}}};
constexpr Layout kFifoDivCh2{2, 2, {{{1, 1, 0, 1, true}, {1, 0, 1, 1, true}}}};
constexpr Layout kFifo250Ch1{2, 2, {{{2, 0, 0, 4, false}, {0, 0, 1, 0, false}}}};
constexpr Layout kFifo250Ch2{2, 2, {{{3, 0, 0, 5, false}, {1, 0, 1, 1, false}}}};
constexpr Layout kFifo500Ch1{4, 4, {{{2, 0, 0, 4, false}, {2, 1, 1, 6, false}, {0, 0, 2, 0, false}, {0, 1, 3, 2, false}}}};
constexpr Layout kFifo500Ch2{4, 4, {{{1, 0, 3, 1, false}, {1, 1, 0, 3, false}, {3, 0, 1, 5, false}, {3, 1, 2, 7, false}}}};
// RAM, 1M and 2M.
constexpr Layout kRamDeepCh1{4, 4, {{{0, 1, 1, 0, true}, {0, 0, 2, 0, true}, {1, 1, 3, 0, true}, {1, 0, 0, 0, true}}}};
constexpr Layout kRamDeepCh2{4, 4, {{{0, 1, 0, 1, true}, {0, 0, 1, 1, true}, {1, 1, 2, 1, true}, {1, 0, 3, 1, true}}}};
// FIFO, 1M and 2M.
constexpr Layout kFifoDeepCh1{4, 4, {{{2, 0, 0, 0, true}, {2, 1, 1, 0, true}, {0, 0, 2, 0, true}, {0, 1, 3, 0, true}}}};
constexpr Layout kFifoDeepCh2{4, 4, {{{1, 0, 3, 1, true}, {1, 1, 0, 1, true}, {3, 0, 1, 1, true}, {3, 1, 2, 1, true}}}};
constexpr Layout kFifoDeep500Ch2{4, 4, {{{1, 0, 0, 3, false}, {1, 1, 1, 5, false}, {3, 0, 2, 7, false}, {3, 1, 3, 1, false}}}};

FormatLayout ram_layout(int fdat, bool deep)
{
    if (deep) {
        switch (fdat) {
        case 0: return {&kRamDeepCh1, nullptr};
        case 1: return {nullptr, &kRamDeepCh2};
        case 6: return {&kRam500Ch1, nullptr};
        case 7: return {nullptr, &kRam500Ch2};
        default: return {};
        }
    }
    switch (fdat) {
    case 0: return {&kRamDivCh1, nullptr};
    case 1: return {nullptr, &kRamDivCh2};
    case 2: return {&kRamDivCh1, &kRamDivCh2};
    case 3: return {&kRam250Ch1, nullptr};
    case 4: return {nullptr, &kRam250Ch2};
    case 5: return {&kRam250Ch1, &kRam250Ch2};
    case 6: return {&kRam500Ch1, nullptr};
    case 7: return {nullptr, &kRam500Ch2};
    default: return {};
    }
}

FormatLayout fifo_layout(int fdat, bool deep)
{
    if (deep) {
        switch (fdat) {
        case 0: return {&kFifoDeepCh1, nullptr};
        case 1: return {nullptr, &kFifoDeepCh2};
        case 6: return {&kFifo500Ch1, nullptr};
        case 7: return {nullptr, &kFifoDeep500Ch2};
        default: return {};
        }
    }
    switch (fdat) {
    case 0: return {&kFifoDivCh1, nullptr};
    case 1: return {nullptr, &kFifoDivCh2};
    case 2: return {&kFifoDivCh1, &kFifoDivCh2};
    case 3: return {&kFifo250Ch1, nullptr};
    case 4: return {nullptr, &kFifo250Ch2};
    case 5: return {&kFifo250Ch1, &kFifo250Ch2};
    case 6: return {&kFifo500Ch1, nullptr};
    case 7: return {nullptr, &kFifo500Ch2};
    default: return {};
    }
}

// Port words of the RAM part (two streams) and of the FIFO part (four ports).
thread_local std::array<std::vector<std::uint16_t>, 2> t_ram;
thread_local std::array<std::vector<std::uint16_t>, 4> t_fifo;

board::FpgaWindow* window()
{
    board::FpgaWindow* w = Dev_GetFpgaAddr();
    if (w == nullptr) Dso_FatalStop("pFpga != ((void *)0)", __FILE__, __LINE__, __func__);
    return w;
}

// Reads `loops` words of every port the layouts use.
template <std::size_t N>
void read_ports(std::array<std::vector<std::uint16_t>, N>& words, const FormatLayout& l, int loops,
                const std::array<unsigned, N>& regs)
{
    std::array<bool, N> used{};
    for (const Layout* c : {l.ch1, l.ch2})
        if (c != nullptr)
            for (int m = 0; m < c->moves; ++m) used[c->move[static_cast<std::size_t>(m)].port] = true;
    for (std::size_t p = 0; p < N; ++p) {
        if (!used[p]) continue;
        if (words[p].size() < static_cast<std::size_t>(loops)) words[p].resize(static_cast<std::size_t>(loops));
        board::fpga_read_block(window(), regs[p], words[p].data(), static_cast<std::size_t>(loops));
    }
}

// Per-code tables by position for the layouts' corrected moves.
thread_local std::array<std::array<std::int16_t, 256>, 4> t_tables;

template <std::size_t N>
void decode(std::int16_t* out, const Layout& l, const std::array<std::vector<std::uint16_t>, N>& words, int loops,
            bool perCode)
{
    const std::int8_t* off = Acq_GetLaneOffsetRow();
    const AdModifyTable& table = Acq_GetAdModifyTable();
    std::array<AcqLaneSource, 4> src{};
    for (int m = 0; m < l.moves; ++m) {
        const Move mv = l.move[static_cast<std::size_t>(m)];
        AcqLaneSource& s = src[mv.pos];
        s.words = words[mv.port].data();
        s.shift = mv.high ? 8 : 0;
        s.bias = off[mv.lane] - 128;
        if (perCode && !mv.plain) {
            auto& t = t_tables[mv.pos];
            for (int code = 0; code < 256; ++code)
                t[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(code - table[static_cast<std::size_t>(code)][mv.lane]);
            s.table = t.data();
        }
    }
    Acq_ConvertLanes(out, std::span<const AcqLaneSource>(src.data(), static_cast<std::size_t>(l.group)), loops);
}

// One part of the frame: `loops` loops into the buffers from loop `at` on,
// kept inside the pool buffers.
template <std::size_t N>
void read_part(std::int16_t* ch1, std::int16_t* ch2, const FormatLayout& l, int at, int loops,
               std::array<std::vector<std::uint16_t>, N>& words, const std::array<unsigned, N>& regs, int fdat)
{
    const Layout* any = l.ch1 != nullptr ? l.ch1 : l.ch2;
    if (any == nullptr || loops <= 0 || at < 0) return;
    read_ports(words, l, loops, regs);
    const int room = GetSingleMemSize() / any->group - at;
    const int kept = std::clamp(loops, 0, std::max(room, 0));
    const bool perCode = fdat >= 3 && Acq_CheckAdMfyType() == 1;
    if (l.ch1 != nullptr && ch1 != nullptr) decode(ch1 + static_cast<std::ptrdiff_t>(at) * l.ch1->group, *l.ch1, words, kept, perCode);
    if (l.ch2 != nullptr && ch2 != nullptr) decode(ch2 + static_cast<std::ptrdiff_t>(at) * l.ch2->group, *l.ch2, words, kept, perCode);
}

constexpr std::array<unsigned, 2> kRamRegs{kRamPortA, kRamPortB};
constexpr std::array<unsigned, 4> kFifoRegs{0, 1, 2, 3};

bool deep_store() { return Dso_GetStoreDepthID() == STORE_DEPTH_1M || Dso_GetStoreDepthID() == STORE_DEPTH_2M; }

// A format the readers have no layout for yields no samples: its buffers are
// cleared rather than showing the previous frame as new.
void clear_unread(std::int16_t* ch1, std::int16_t* ch2, int fdat)
{
    const auto len = static_cast<std::size_t>(std::max(GetSingleMemSize(), 0));
    if (ch1 != nullptr && CheckChAcqIsEnable(0, fdat)) std::memset(ch1, 0, len * sizeof(std::int16_t));
    if (ch2 != nullptr && CheckChAcqIsEnable(1, fdat)) std::memset(ch2, 0, len * sizeof(std::int16_t));
}

}  // namespace

int Store_GetExternFifoCnt_1000B()
{
    // The RAM part is counted from the points the record acquires: where 20K
    // keeps 16000 of its 20000 (the 8 us, 80 us, ... steps) the frame then ends
    // 8000 points past its trigger and the window's centre is the trigger point.
    const int d = Store_GetAcqDepthLib();
    const int fifo = Store_GetInterFifoCnt();
    switch (GetAcqFDAT()) {
    case 0: case 1: case 2: return deep_store() ? (d - fifo * 4) / 4 + 4 : (d - fifo * 2) / 2 + 4;
    case 3: case 4: case 5: return (d - fifo * 2) / 2 + 4;
    case 6: case 7: return (d - fifo * 4) / 4 + 4;
    default: return 0;
    }
}

int Acq_GetLargeStoreThrowDataCnt(int /*not used*/)
{
    const int w = Dso_GetWindowTBID();
    const int o = Store_GetOverFreqAcqTB();
    if (w <= o) return 7;
    if (w == o + 1) return 6;
    if (w == o + 2) return 2;
    return 1;
}

int Acq_GetExternRamLoops() { return std::strcmp(GetHardwareVersionItemNum(kHwItemBuf), "3") == 0 ? 0x80000 : 0x40000; }

void Acq_GetFifoData1000B_LargeStoreRam(std::int16_t* ch1, std::int16_t* ch2, int loops, int fdat)
{
    read_part(ch1, ch2, ram_layout(fdat, false), 0, loops, t_ram, kRamRegs, fdat);
}
void Acq_GetFifoData1000B_LargeStoreRam_1M(std::int16_t* ch1, std::int16_t* ch2, int loops, int fdat)
{
    read_part(ch1, ch2, ram_layout(fdat, true), 0, loops, t_ram, kRamRegs, fdat);
}
void Acq_GetFifoData1000B_LargeStoreFifo(std::int16_t* ch1, std::int16_t* ch2, int loops, int fdat)
{
    read_part(ch1, ch2, fifo_layout(fdat, false), 0, loops, t_fifo, kFifoRegs, fdat);
}
void Acq_GetFifoData1000B_LargeStoreFifo_1M(std::int16_t* ch1, std::int16_t* ch2, int loops, int fdat)
{
    read_part(ch1, ch2, fifo_layout(fdat, true), 0, loops, t_fifo, kFifoRegs, fdat);
}

void Acq_GetFifoDataInLargeStore_1000B(std::int16_t* ch1, std::int16_t* ch2)
{
    const int a = Store_GetExternFifoCnt_1000B();
    const auto s = static_cast<std::int64_t>(Fpga_ReadExternFifoSaveddotNum());
    const int fdat = GetAcqFDAT();
    const int thr = Acq_GetLargeStoreThrowDataCnt(0);
    std::int64_t address = s - a;
    if (s < a) address += Acq_GetExternRamLoops();
    Fpga_SetExternFifoReadAddr(static_cast<std::uint32_t>(address));
    const bool deep = deep_store();
    const FormatLayout ram = ram_layout(fdat, deep);
    const FormatLayout fifo = fifo_layout(fdat, deep);
    if (ram.ch1 == nullptr && ram.ch2 == nullptr) {
        clear_unread(ch1, ch2, fdat);
        return;
    }
    read_part(ch1, ch2, ram, 0, a, t_ram, kRamRegs, fdat);
    read_part(ch1, ch2, fifo, a - thr, Store_GetInterFifoCnt(), t_fifo, kFifoRegs, fdat);
}
