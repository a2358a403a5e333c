// Video menu: the file-list page (page 58, the scope's keys), the video
// player's six option buttons while it owns the keyboard, and the suspend
// and resume of the scope around playback.
#pragma once

struct KeyEvent;

// Fills page 58's option slots and the player's option slots (699..714).
void link_key_video_menu(KeyEvent* table);

// Suspends the scope before playback starts.
void ExitScopeStatus();
// Resumes the scope after playback.
void EnterScopeStatus();
// A running record or playback ends before another function takes over.
void SynRecordWhenEnterOtherFun();
