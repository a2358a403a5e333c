// Conventions shared by every module table: the empty operation that fills unset
// slots, slot-position checks, and the fatal stop for internal checks.
#pragma once

#include <cstddef>
#include <type_traits>

// The empty operation: returns its first argument when that converts to the
// result type, else a value-initialised result. Taking its address for a slot
// deduces the slot's signature, so `int (*slot)(int, int) = nop;` just works.
template <typename R, typename... Args>
R nop(Args... args)
{
    if constexpr (std::is_void_v<R>) {
        ((void)args, ...);
        return;
    } else if constexpr (sizeof...(Args) == 0) {
        return R{};
    } else {
        return [](auto first, auto...) -> R {
            if constexpr (std::is_convertible_v<decltype(first), R>)
                return static_cast<R>(first);
            else
                return R{};
        }(args...);
    }
}

// Position of a slot inside a table of slots that all have pointer size.
template <typename Table, typename Slot>
constexpr std::size_t slot_index(std::size_t offset)
{
    return offset / sizeof(Slot);
}

// A failed internal check: names the place, then ends the process with a
// non-zero status (the guard process restarts the instrument).
[[noreturn]] void Dso_FatalStop(const char* text, const char* file, int line, const char* func);

#define DSO_CHECK(cond)                                                     \
    do {                                                                    \
        if (!(cond)) Dso_FatalStop(#cond, __FILE__, __LINE__, __func__);    \
    } while (0)
