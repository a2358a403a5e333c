// A key handled by the key thread while the PC-link thread sends a long
// waveform: the key notice always goes out, after the packet on the line, and
// no packet or end frame follows it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "host/pc_client.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pc_uart.h"
#include "support/pc_wave_link.h"
#include "support/test_support.h"

namespace {

std::mutex m_lineLock;
std::vector<std::vector<std::uint8_t>> m_line;
std::atomic<int> m_packets{0};

// A link that takes its time with every packet, as a USB transfer does.
int slow_send(const std::uint8_t* data, int len)
{
    const bool packet = len > 6 && data[3] == 0x82 && data[4] == 1;
    if (packet) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    {
        std::lock_guard lock(m_lineLock);
        m_line.emplace_back(data, data + len);
    }
    if (packet) ++m_packets;
    return 0;
}

class PcWaveKey : public ::testing::Test {
protected:
    void SetUp() override { testsupport::pc_wave_link_up(500000, slow_send); }
    void TearDown() override { testsupport::pc_wave_link_down(); }
    testsupport::TempRoot root;
};

std::vector<std::uint8_t> payload(const std::vector<std::uint8_t>& f)
{
    const int l = f[1] | (f[2] << 8);
    return {f.begin() + 4, f.begin() + 2 + l};
}

TEST_F(PcWaveKey, TheKeyNoticeAlwaysEndsTheTransfer)
{
    const int count = std::min(GetSingleMemSize(), 400000);
    ASSERT_GE(count, 100000) << "a record of many packets";
    std::int16_t* b = testsupport::pc_wave_link_ch1_ramp(count);
    ASSERT_NE(b, nullptr);
    ChsWave frame;
    frame.ch[CHS_CH1] = {b, 0};
    ASSERT_EQ(PushMultFrames(dso_group.cable.acqStack, &frame), 1);
    dso_group.setup.menuId.value = 11;
    const int packets = (count + 9999) / 10000;

    for (int run = 0; run < 10; ++run) {
        {
            std::lock_guard lock(m_lineLock);
            m_line.clear();
        }
        m_packets = 0;
        const int keyAfter = 1 + run % 3;
        // The key thread: a key once a packet or three are on the line.
        std::thread keys([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (m_packets.load() < keyAfter && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            PcUart_StopComm();
            PcUart_ContinueComm();
        });
        testsupport::pc_link_requests().push_back(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, 0}));
        PcUartDoScan();
        keys.join();
        std::lock_guard lock(m_lineLock);
        ASSERT_GE(m_line.size(), 3u) << "run " << run << ": length, a packet, the notice";
        int notices = 0, sent = 0, ends = 0;
        for (const auto& f : m_line) {
            const auto p = payload(f);
            if (f[1] == 3 && f[2] == 0) ++notices;
            else if (p.size() > 2 && p[0] == 1) ++sent;
            else if (p.size() == 2 && p[0] == 2) ++ends;
        }
        EXPECT_EQ(notices, 1) << "run " << run << ": " << sent << " packets sent";
        EXPECT_EQ(payload(m_line.back()), std::vector<std::uint8_t>{11}) << "run " << run << ": the notice comes last";
        EXPECT_LT(sent, packets) << "run " << run << ": the transfer did not end";
        EXPECT_EQ(ends, 0) << "run " << run;
        EXPECT_EQ(Uart_CheckWaveDataKey(), 0);
    }
}

}  // namespace
