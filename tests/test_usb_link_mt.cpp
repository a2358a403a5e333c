// The USB link between a PC thread and the instrument's link thread, for both
// kernels: requests written by the PC are read through read_slave_usb_device,
// answers sent through send_slave_usb_device reach the PC, in order, whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/pc_usb_peer.h"
#include "board/sim_board.h"
#include "board/sim_log.h"
#include "opt/device_event.h"
#include "support/firmware_process.h"
#include "support/test_support.h"

namespace {

constexpr std::uint8_t kStopLead = 'Q';

// The instrument's side: answer every request with 'A' followed by the
// request reversed, until a stop request arrives or `quit` is set.
void link_thread(std::atomic<int>& served, std::atomic<int>& failures, const std::atomic<bool>& quit)
{
    std::vector<std::uint8_t> buf(USBD_RECV_BUF_SIZE);
    while (!quit) {
        int n = read_slave_usb_device(buf.data());
        if (n < 0) {
            ++failures;
            continue;
        }
        if (n == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (buf[0] == kStopLead) return;
        std::vector<std::uint8_t> answer{'A'};
        answer.insert(answer.end(), buf.rbegin() + (USBD_RECV_BUF_SIZE - static_cast<std::size_t>(n)), buf.rend());
        if (send_slave_usb_device(answer.data(), static_cast<int>(answer.size())) != 0) ++failures;
        ++served;
    }
}

class UsbLinkThreads : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        root.write_file("/sim/kernel_release", std::string(GetParam()) + "\n");
        std::string error;
        ASSERT_TRUE(board::sim_board_start(&error)) << error;
        link_dev_event(&e_dev);
        init_kernel_release();
        if (!CheckLinuxKernelIs26304()) {
            ASSERT_EQ(open_slave_usb_device(), 0);
        }
    }
    void TearDown() override
    {
        // A test that failed before its stop request leaves the link thread running.
        m_quit = true;
        if (m_link.joinable()) m_link.join();
        peer.close();
        close_slave_usb_device();
        board::sim_board_stop();
        board::sim_log_clear();
    }
    void connect_peer()
    {
        std::string error;
        ASSERT_TRUE(peer.connect(root.dir(), &error)) << error;
    }
    void start_link_thread()
    {
        m_link = std::thread([this] { link_thread(served, failures, m_quit); });
    }
    // The stop request sent after the others; the link thread has served them all once it returns.
    void stop_link_thread()
    {
        ASSERT_TRUE(peer.send(std::vector<std::uint8_t>{kStopLead}));
        m_link.join();
    }

    testsupport::TempRoot root;
    host::PcUsbPeer peer;
    std::atomic<int> served{0};
    std::atomic<int> failures{0};

private:
    std::atomic<bool> m_quit{false};
    std::thread m_link;
};

INSTANTIATE_TEST_SUITE_P(Kernels, UsbLinkThreads, ::testing::Values("2.6.13", "2.6.30.4"),
                         [](const auto& info) { return std::string(info.param) == "2.6.13" ? "Older" : "Newer"; });

TEST_P(UsbLinkThreads, RequestsAndAnswersCrossTheLink)
{
    ASSERT_NO_FATAL_FAILURE(connect_peer());
    start_link_thread();

    const std::size_t sizes[] = {1, 2, 7, 64, 300, 1500, 4096, USBD_RECV_BUF_SIZE};
    int round = 0;
    for (std::size_t size : sizes) {
        std::vector<std::uint8_t> request(size);
        for (std::size_t i = 0; i < size; ++i) request[i] = static_cast<std::uint8_t>('C' + (i * 13 + round) % 97);
        request[0] = 'C';
        ASSERT_TRUE(peer.send(request));
        std::vector<std::uint8_t> expected{'A'};
        expected.insert(expected.end(), request.rbegin(), request.rend());
        EXPECT_EQ(peer.receive_bytes(expected.size(), 10000), expected) << "request of " << size << " bytes";
        ++round;
    }

    ASSERT_NO_FATAL_FAILURE(stop_link_thread());
    EXPECT_EQ(served.load(), round);
    EXPECT_EQ(failures.load(), 0);
}

// An empty transfer is no request and no hang-up: the link stays and the next
// request is answered.
TEST_P(UsbLinkThreads, AnEmptyTransferKeepsTheLink)
{
    ASSERT_NO_FATAL_FAILURE(connect_peer());
    start_link_thread();
    ASSERT_TRUE(peer.send(std::vector<std::uint8_t>{}));
    ASSERT_TRUE(peer.send(std::vector<std::uint8_t>{'C', 'x'}));
    EXPECT_EQ(peer.receive_bytes(3, 10000), (std::vector<std::uint8_t>{'A', 'x', 'C'}));
    ASSERT_NO_FATAL_FAILURE(stop_link_thread());
    EXPECT_EQ(served.load(), 1);
}

// A PC that stops reading: the instrument's writes give up after a bounded
// wait and the PC is dropped, so no sender waits on it for good.
TEST_P(UsbLinkThreads, APcThatDoesNotReadIsDropped)
{
    ASSERT_NO_FATAL_FAILURE(connect_peer());
    std::vector<std::uint8_t> buf(USBD_RECV_BUF_SIZE);
    // Both ends know of the connection once a request came through.
    ASSERT_TRUE(peer.send(std::vector<std::uint8_t>{'C'}));
    ASSERT_TRUE(testsupport::eventually([&] { return read_slave_usb_device(buf.data()) > 0; },
                                        std::chrono::seconds(10)));
    std::atomic<bool> refused{false};
    std::thread sender([&] {
        const std::vector<std::uint8_t> answer(8192, 'A');
        for (int i = 0; i < 100000 && !refused; ++i)
            if (send_slave_usb_device(answer.data(), static_cast<int>(answer.size())) != 0) refused = true;
    });
    const bool dropped = testsupport::eventually([&] { return refused.load(); }, std::chrono::seconds(30));
    peer.close();  // frees a sender still stuck
    sender.join();
    EXPECT_TRUE(dropped);
}

}  // namespace
