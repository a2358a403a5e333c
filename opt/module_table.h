// Conventions shared by every module table: the empty operation that fills unset
// slots, the slot-position checks, and the fatal stop for internal checks.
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

// Byte offset of slot n of a module table: its slots are pointer-size words,
// the first at byte `first` (0 unless the table opens with data).
constexpr std::size_t module_slot(std::size_t n, std::size_t first = 0) { return first + n * sizeof(void*); }

// Pins member `member` of module table `Table` at slot n (counted from byte
// `first` when given), and the table at n slots in all.
#define MODULE_SLOT_AT(Table, member, n, ...) \
    static_assert(offsetof(Table, member) == module_slot((n)__VA_OPT__(, ) __VA_ARGS__), #Table "." #member " at slot " #n)
#define MODULE_SLOT_COUNT(Table, n, ...) \
    static_assert(sizeof(Table) == module_slot((n)__VA_OPT__(, ) __VA_ARGS__), #Table " holds " #n " slots")

// A failed internal check: names the place, then ends the process with a
// non-zero status (the guard process restarts the instrument).
[[noreturn]] void Dso_FatalStop(const char* text, const char* file, int line, const char* func);

#define DSO_CHECK(cond)                                                     \
    do {                                                                    \
        if (!(cond)) Dso_FatalStop(#cond, __FILE__, __LINE__, __func__);    \
    } while (0)
