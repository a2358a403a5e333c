// The virtual-key slot between the PC-link thread and the key thread: every
// key handed over arrives exactly once and in order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "opt/pc_uart.h"
#include "opt/transform_module.h"

namespace {

// A busy wait that gives the core away only now and then: the two threads
// hand 20000 keys over one slot, and on a loaded machine every yield can keep
// a thread off the processor for a whole time slice.
class Spin {
public:
    void once()
    {
        if (++m_turns % 4096 == 0) std::this_thread::yield();
    }

private:
    unsigned m_turns = 0;
};

TEST(VirtualKeySlot, OneKeyAtATime)
{
    while (Trans_VirtualKeyToDsoKey() != 0) {
    }
    EXPECT_EQ(Trans_PutVirtualKey(0), -1);
    EXPECT_EQ(Trans_PutVirtualKey(54), -1);
    EXPECT_EQ(Trans_PutVirtualKey(21), 1);
    EXPECT_EQ(Trans_PutVirtualKey(48), 0) << "a pending key is not overwritten";
    EXPECT_EQ(Trans_VirtualKeyToDsoKey(), 21);
    EXPECT_EQ(Trans_VirtualKeyToDsoKey(), 0) << "taking empties the slot";
}

TEST(VirtualKeySlot, NoKeyLostBetweenTwoThreads)
{
    while (Trans_VirtualKeyToDsoKey() != 0) {
    }
    constexpr int kKeys = 20000;
    std::atomic<bool> done{false};
    std::vector<int> received;
    std::thread keyThread([&] {
        Spin spin;
        for (;;) {
            const int key = Trans_VirtualKeyToDsoKey();
            if (key != 0)
                received.push_back(key);
            else if (done.load())
                break;
            else
                spin.once();
        }
        for (int key = Trans_VirtualKeyToDsoKey(); key != 0; key = Trans_VirtualKeyToDsoKey()) received.push_back(key);
    });
    std::vector<int> sent;
    Spin spin;
    for (int i = 0; i < kKeys; ++i) {
        const int key = 1 + i % 53;
        while (Trans_PutVirtualKey(key) == 0) spin.once();
        sent.push_back(key);
    }
    done = true;
    keyThread.join();
    EXPECT_EQ(received, sent);
}

}  // namespace
