// The board as a whole, brought up before the firmware starts and taken down
// after it ends (init/main.cpp). On the simulated board this registers every
// stand-in device for the board root and serves the control socket.
#pragma once

#include <string>

namespace board {

// The root is set first (board/board_root.h). False, with the reasons in
// *error, when a part could not start; the others run all the same.
bool board_start(std::string* error = nullptr);
void board_stop();

// From now on SIGTERM, SIGINT and SIGHUP end the process only after the
// outside programs it started (the video player) were stopped and reaped,
// within a few seconds. Called before the first thread starts.
void board_end_programs_on_stop_signals();

// Claims the root for this process until it ends (a lock on "/sim/root.lock"):
// false, with the reason in *error, while another firmware runs on it.
bool board_claim_root(std::string* error = nullptr);

}  // namespace board
