// A key page test on the firmware started once in this process (see
// started_firmware.h): each test starts with the menu shown, no text window or
// busy reason, one YT window, both channels on and the knob's acceleration
// reset, and records its messages instead of drawing them (see
// message_capture.h); the setup is put back after it.
#pragma once

#include <gtest/gtest.h>

#include "init/dso.h"
#include "opt/kernel_key.h"
#include "support/message_capture.h"
#include "support/started_firmware.h"

namespace testsupport {

// The menu shown over one YT window, no text window and no busy reason: the
// screen a key test starts from.
inline void plain_screen(DsoSetup& d)
{
    d.dispMenu.value = 1;
    d.textWinOn = 0;
    d.busyReason.value = 0;
    d.mulWin.value = 0;
    d.dispFormat.value = 0;
}

class KeyPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        DsoSetup& d = *get_dso_address();
        m_setup = d;
        plain_screen(d);
        d.ch[0].disp.value = 1;
        d.ch[1].disp.value = 1;
        Kernel_ResetAccel();
    }
    void TearDown() override { *get_dso_address() = m_setup; }

    MessageCapture m_messages;

private:
    DsoSetup m_setup{};
};

}  // namespace testsupport
