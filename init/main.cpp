// The firmware's executable: the board comes up first, then the firmware's
// start-up runs on it; when start-up returns the board goes down again.
#include <malloc.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "board/board_root.h"

int dso2_main(int argc, char** argv);

int main(int argc, char** argv)
{
    // Large one-off buffers (a printed picture, a file's copy, a long record's
    // points) get mappings of their own, handed back when freed. The default
    // threshold rises to the size of the first such buffer freed, and then the
    // later ones are cut from the threads' arenas, whose pages stay resident.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The console is a log file on the board: each line reaches it when written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The programs it starts end with it (before any thread starts).
    board::board_end_programs_on_stop_signals();
    // Without a root the firmware reports it and ends.
    const bool up = board::set_root_from_env();
    if (up) {
        std::string error;
        // Two firmwares on one board would take each other's PC link and files.
        if (!board::board_claim_root(&error)) {
            std::fprintf(stderr, "board: %s\n", error.c_str());
            return 1;
        }
        if (!board::board_start(&error)) std::fprintf(stderr, "board: %s\n", error.c_str());
    }
    const int status = dso2_main(argc, argv);
    if (up) board::board_stop();
    return status;
}
