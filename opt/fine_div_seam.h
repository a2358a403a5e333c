// Seam until the panel control's fine volts/div service exists: the ratio of
// a channel's coarse volts/div to its current fine volts/div.
#pragma once

// f := coarse volts/div / current fine volts/div of channel ch (0 CH1, 1 CH2);
// 1.0 without a fine step or for any other channel.
void GetFineDivCtrlRatio(int ch, float& f);
