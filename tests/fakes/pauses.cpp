// A board that waits for nothing and counts the reading pauses asked of it:
// linked in place of board/pauses.cpp (tests/fakes/README.md).
#include "fakes/pauses.h"

#include "board/host.h"

namespace fake {
unsigned g_readingPauseMs = 0;
}  // namespace fake

namespace board {

unsigned settle_pause_us(unsigned) { return 0; }

unsigned reading_pause_ms(unsigned ms)
{
    fake::g_readingPauseMs += ms;
    return 0;
}

}  // namespace board
