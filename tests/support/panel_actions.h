// Panel actions played through the panel stand-in's control socket and
// waited for until the firmware has read them and run their handlers.
// Header only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/sim_control.h"

namespace testsupport {

// A panel request ("key F3 click", "knob TIMEBASE +1") accepted, then waited
// for until the firmware has read it and run its handlers: a minute at most,
// which a sanitized firmware beside a full test run can take.
inline ::testing::AssertionResult panel_done(board::SimControlClient& panel, const std::string& request)
{
    const std::string accepted = panel.request(request, 15000);
    if (accepted != "ok") return ::testing::AssertionFailure() << request << ": " << accepted;
    const std::string waited = panel.request("wait 60000", 65000);
    if (waited != "ok") return ::testing::AssertionFailure() << request << ", then wait: " << waited;
    return ::testing::AssertionSuccess();
}

// A key ("F3") clicked, read and its handler run, as panel_done.
inline ::testing::AssertionResult press(board::SimControlClient& panel, const std::string& key)
{
    return panel_done(panel, "key " + key + " click");
}

}  // namespace testsupport
