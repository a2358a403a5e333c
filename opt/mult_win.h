// The dual (zoom) view's windows: where the zoomed window lies in the main record.
#pragma once

struct DispWindows;

// Window B's display and data windows from the main windows and the zoom.
void Mult_MinorWinDataPos(DispWindows* windows);
