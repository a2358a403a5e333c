// The messages the firmware shows, recorded instead of drawn: while a
// MessageCapture lives, the message box slot keeps the id of every message
// shown (a mode other than 0, which only hides the box) and draws nothing;
// the slot it replaced is put back when it ends. The firmware's own threads
// may show messages meanwhile, so the list is guarded.
#pragma once

#include <mutex>
#include <vector>

#include "disp/show_unwavearea_lcd_event.h"

namespace testsupport {

class MessageCapture {
public:
    MessageCapture() : m_kept(e_show.msg.createMsgShowArea)
    {
        clear();
        e_show.msg.createMsgShowArea = record;
    }
    ~MessageCapture() { e_show.msg.createMsgShowArea = m_kept; }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // The ids shown so far, the oldest first.
    static std::vector<int> ids()
    {
        std::lock_guard lock(s_lock);
        return s_ids;
    }
    static void clear()
    {
        std::lock_guard lock(s_lock);
        s_ids.clear();
    }
    // The slot as it was before, for a test that needs the real message box.
    void (*kept() const)(int, int) { return m_kept; }

private:
    static void record(int id, int mode)
    {
        if (mode == 0) return;
        std::lock_guard lock(s_lock);
        s_ids.push_back(id);
    }

    static inline std::mutex s_lock;
    static inline std::vector<int> s_ids;
    void (*m_kept)(int, int);
};

}  // namespace testsupport
