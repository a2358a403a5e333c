// The utility module and the storage media.
#pragma once

// Start-up step of the utility module; it keeps no state, so it only records
// the step.
void Init_Utility();
// 1 when an SD card is mounted; no card is looked for: records the call and
// returns 0.
int Search_SdCard();
// 1 when a USB disk is present (also kept in DsoSetup.usbDiskOn), else 0.
int Search_Udisk();
