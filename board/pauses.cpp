// The pauses of board/host.h on the simulated board.
#include <cstdlib>
#include <cstring>

#include "board/host.h"

namespace board {
namespace {

bool short_pauses()
{
    static const bool s = [] {
        const char* v = std::getenv("DSO_SHORT_PAUSES");
        return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
    }();
    return s;
}

}  // namespace

unsigned settle_pause_us(unsigned us) { return short_pauses() ? us / 100 : us; }

unsigned reading_pause_ms(unsigned ms) { return short_pauses() ? 0 : ms; }

}  // namespace board
