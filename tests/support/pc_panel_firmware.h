// The suite's firmware driven from the panel stand-in and from the PC link:
// each test starts with both connected and the link answering. The link's
// client lives as long as the firmware it talks to.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "host/pc_client.h"
#include "support/logged_firmware.h"
#include "support/panel_firmware.h"

namespace testsupport {

class PcPanelFirmwareTest : public PanelFirmwareTest {
protected:
    static void TearDownTestSuite() { stop_firmware(); }
    // The firmware stopped and its link's client gone; the next test's SetUp
    // connects a new one to whatever firmware runs then.
    static void stop_firmware()
    {
        delete s_pc;
        s_pc = nullptr;
        PanelFirmwareTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        PanelFirmwareTest::SetUp();
        if (HasFatalFailure()) return;
        if (s_pc == nullptr) s_pc = new host::PcClient;
        // As long as the panel side may take under a sanitizer beside a full run.
        ASSERT_NO_FATAL_FAILURE(connect_panel_and_pc(*s_root, client, *s_pc, std::chrono::seconds(120)));
    }

    static inline host::PcClient* s_pc = nullptr;
};

}  // namespace testsupport
