// The clock: the date and time record.
#pragma once

// Start-up step of the clock; the time comes from the system clock when
// asked, so it only records the step.
void InitRtcTime();
