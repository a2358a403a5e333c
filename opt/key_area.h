// What the panel areas' handlers share: the message box, the page on show and
// its items, the channel cells of the information bar, and the restart of
// acquisition after a change that invalidates the frames in flight.
#pragma once

// Message `id` for 5 s.
void Key_ShowMsg(int id);
// The page on show, checked (0 when the stored id is out of range).
int Key_MenuId();
// Stores page `page` and builds it.
void Key_ShowPage(int page);
// Redraws item `item` (0..5) of page `page` when that page is on show.
void Key_RedrawItem(int page, int item);
// The information-bar cell of channel `ch` (0 CH1, 1 CH2).
void Key_ShowChField(int ch);
// Restarts the frame stacks keeping the newest frame.
void Key_RestartFrames();
// Resumes after a pause that emptied the pause stack, discarding the frames
// taken at the old settings.
void Key_RestartAcquisition();
// Empties the persistence store unless persistence is automatic.
void Key_ResetPersist();
// Redraws the held frame while stopped.
void Key_PauseModeRedraw();
// A view or format change that rebuilds the sample pool: a held frame is kept
// aside across `change` and drawn again in the new layout, and the frames
// restart after it.
void Key_ChangeViewKeepingHeldFrame(void (*change)());
