#include "opt/pc_uart_seam.h"

#include <atomic>

namespace {
// Written by the PC-link thread, taken by the key thread: one exchange each,
// so a key is either still in the slot or handed over, never both or neither.
std::atomic<int> m_virtualKey{0};
}  // namespace

int Trans_PutVirtualKey(int key)
{
    if (key < 1 || key > 53) return -1;
    int empty = 0;
    return m_virtualKey.compare_exchange_strong(empty, key) ? 1 : 0;
}

int Trans_SetVirtualKey(int key)
{
    if (key < 0 || key > 53) return -1;
    m_virtualKey.exchange(key);
    return 1;
}

int Trans_VirtualKeyToDsoKey()
{
    return m_virtualKey.exchange(0);
}

