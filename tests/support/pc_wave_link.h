// The PC link's waveform transfer without the whole start-up: the frame pool
// over dso_group's setup sized for a record of at least so many points, the
// instrument running, and the PC-link module reading the requests a test
// queues and sending through the test's own function. Header only.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pc_uart.h"

namespace testsupport {

// What the link's read gives next: one queued request a call, none when empty.
inline std::deque<std::vector<std::uint8_t>>& pc_link_requests()
{
    static std::deque<std::vector<std::uint8_t>> requests;
    return requests;
}

inline int pc_link_read(std::uint8_t* buf)
{
    auto& requests = pc_link_requests();
    if (requests.empty()) return 0;
    const std::vector<std::uint8_t> r = std::move(requests.front());
    requests.pop_front();
    std::memcpy(buf, r.data(), r.size());
    return static_cast<int>(r.size());
}

// The shortest record length of at least `points` points (the longest when
// none is), its frame pool, and the link sending through `send`.
inline void pc_wave_link_up(int points, int (*send)(const std::uint8_t*, int))
{
    std::memset(&dso_group.setup, 0, sizeof dso_group.setup);
    set_dso_address(&dso_group.setup);
    link_memory_manage(&e_mem);
    link_mult_frames_ram_manage(&e_multram);
    init_dso_group(&dso_group);
    init_wave_cable(&dso_group.cable);
    PopAndReturnAllBuf(&dso_group.cable.stackA);
    int depth = 0;
    while (depth + 1 < STORE_DEPTH_CNT && Dso_GetFrameLen(depth) < points) ++depth;
    dso_group.setup.acqStoreDepth.value = depth;
    InitMem(Dso_GetFrameLen(depth));
    dso_group.setup.runState.value = RUN_STATE_AUTO;
    link_pc_uart_event(&e_pc_uart);
    e_pc_uart.linkRead = pc_link_read;
    e_pc_uart.linkSend = send;
    pc_link_requests().clear();
}

// A buffer from the pool for CH1's frame of `count` valid points, filled with
// a ramp of 50 steps from -25 throughout; none when the pool has none free.
inline std::int16_t* pc_wave_link_ch1_ramp(int count)
{
    RefWaveDispParam disp;
    disp.validHead = 0;
    disp.validLength = count;
    RefWave_SetDispParam(disp);
    std::int16_t* samples = RequestBuffFromMem();
    if (samples == nullptr) return nullptr;
    for (int k = 0; k < GetSingleMemSize(); ++k) samples[k] = static_cast<std::int16_t>(k % 50 - 25);
    return samples;
}

// The frames the pool lent the exchange stacks go back to it.
inline void pc_wave_link_down()
{
    PopAndReturnAllBuf(&dso_group.cable.stackA);
    PopAndReturnAllBuf(&dso_group.cable.stackB);
}

}  // namespace testsupport
