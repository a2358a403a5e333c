// Messages shown from two threads at once, as the key thread's media and
// printer watch (key mutex only) and the zoom auto-play worker (display mutex
// only) do: the message id is one of theirs and the box is shown.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/msg_disp.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/save_recall.h"
#include "support/bar_screen.h"

namespace {

using MessageThreads = testsupport::BarScreenTest;

TEST_F(MessageThreads, TwoThreadsShowMessagesAtOnce)
{
    m_dso_color = d().colorScheme.value;

    constexpr int ids[] = {MSG_USB_DISK_CONNECTED, MSG_AUTO_PLAY_AT_END};
    std::vector<std::thread> shows;
    for (int id : ids)
        shows.emplace_back([id] {
            for (int i = 0; i < 200; ++i) Create_MsgShowArea(id, 0);
        });
    for (std::thread& t : shows) t.join();

    const int last = Dso_LoadWord(d().msgId.value);
    EXPECT_TRUE(last == ids[0] || last == ids[1]) << last;
    const WaveAreaTextItem& item = *TextInfo_Msg2DispPro();
    EXPECT_EQ(item.shown, 1);
    Create_MsgShowArea(MSG_HIDE, 0);
}

}  // namespace
