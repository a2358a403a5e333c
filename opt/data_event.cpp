/*
 * Steps, wraps, saturates and clamps bounded settings, both the plain kind and the kind that
 * carries a second copy word. The logic is written once as templates in the unnamed namespace; the
 * exported functions are thin instantiations of them, and link_data_event puts their addresses
 * into the table that get_data_event_address hands out. New values are worked out in locals first,
 * so a setting receives just the finished result. Linking has to come before the first fetch of
 * the table, because fetching an unlinked one stops the program.
 */
#include "opt/data_event.h"

#include <atomic>

#include "init/dso.h"
#include "opt/module_table.h"

// Value-initialised, so the slots are null pointers until link_data_event is run on this table.
DataEvent e_data{};
DataEvent* p_data = nullptr;

namespace {

// Other threads read these words while the key thread changes them: each is
// stored whole (as the setup accessors do), so a reader sees it old or new.

// Steps are taken in 64 bits: a foreign image can hold INT32_MAX or INT32_MIN,
// and the stepped value is only stored once it is back between the bounds.
int32_t wrap_forward(int32_t value, int32_t max, int32_t min)
{
    // With max 5 and min 0, a value of 5 gives next 6 and wraps to 0. INT32_MAX gives 2147483648,
    // which exceeds any possible max, so the cast below is reached just with numbers that fit.
    const int64_t next = int64_t{value} + 1;
    return next > max ? min : static_cast<int32_t>(next);
}

int32_t wrap_backward(int32_t value, int32_t max, int32_t min)
{
    // The mirror case: with max 5 and min 0, a value of 0 gives -1 and wraps to 5.
    const int64_t next = int64_t{value} - 1;
    return next < min ? max : static_cast<int32_t>(next);
}

int32_t limit_forward(int32_t value, int32_t max)
{
    // Saturates instead of wrapping: at max 5 a value of 5 stays 5, and a stored 9 is pulled down
    // to 5 by one step.
    const int64_t next = int64_t{value} + 1;
    return next > max ? max : static_cast<int32_t>(next);
}

int32_t limit_backward(int32_t value, int32_t min)
{
    const int64_t next = int64_t{value} - 1;
    return next < min ? min : static_cast<int32_t>(next);
}

// The maximum is tested first, so with min > max a large value gives max.
int32_t clamp_max_first(int32_t v, int32_t max, int32_t min)
{
    // With max 3 and min 7, v = 5 gives 3 while v = 2 passes this test and gives 7. std::clamp
    // would be undefined for such crossed bounds.
    if (v > max) return max;
    if (v < min) return min;
    return v;
}

// One setter set for both item kinds. A step of the signed kind keeps its
// copy equal to the value; setting a value leaves the copy as it was.
void store_step(DataItem& item, int32_t v) { Dso_StoreWord(item.value, v); }
// Overload resolution picks this version for the signed kind, so the step templates need no branch
// on the item type.
void store_step(DataItemI32s& item, int32_t v)
{
    Dso_StoreWord(item.value, v);
    Dso_StoreWord(item.copy, v);
}

template <class Item>
Item* close_switch(Item* item)
{
    // Writes 0 without consulting the bounds; on the signed kind the copy is not touched.
    if (item) Dso_StoreWord(item->value, 0);
    return item;
}

template <class Item>
Item* open_switch(Item* item)
{
    if (item) Dso_StoreWord(item->value, 1);
    return item;
}

template <class Item>
Item* wheel_forward(Item* item)
{
    if (item) store_step(*item, wrap_forward(item->value, item->max, item->min));
    return item;
}

template <class Item>
Item* wheel_backward(Item* item)
{
    if (item) store_step(*item, wrap_backward(item->value, item->max, item->min));
    return item;
}

template <class Item>
Item* step_forward(Item* item)
{
    if (item) store_step(*item, limit_forward(item->value, item->max));
    return item;
}

template <class Item>
Item* step_backward(Item* item)
{
    if (item) store_step(*item, limit_backward(item->value, item->min));
    return item;
}

template <class Item>
Item* set_value(Item* item, int32_t v)
{
    // An out-of-range request is stored as the nearest bound and the caller is not told: 12 with
    // max 10 and min 0 stores 10.
    if (item) Dso_StoreWord(item->value, clamp_max_first(v, item->max, item->min));
    return item;
}

template <class Item>
Item* set_max(Item* item, int32_t m)
{
    // Moving a bound does not re-clamp the value. With value 9 and max lowered to 5 the item still
    // reads 9 until SetValueToData or CheckUpData brings it to 5.
    if (item) item->max = m;
    return item;
}

template <class Item>
Item* set_min(Item* item, int32_t m)
{
    if (item) item->min = m;
    return item;
}

}  // namespace

DataItem* CloseSwitchData(DataItem* item) { return close_switch(item); }
DataItem* OpenSwitchData(DataItem* item) { return open_switch(item); }
DataItem* WheelForwardToData(DataItem* item) { return wheel_forward(item); }
DataItem* WheelBackwardToData(DataItem* item) { return wheel_backward(item); }
DataItem* LimitForwardToData(DataItem* item) { return step_forward(item); }
DataItem* LimitBackwardToData(DataItem* item) { return step_backward(item); }
DataItem* SetValueToData(DataItem* item, int32_t v) { return set_value(item, v); }
DataItem* SetMaxValueToData(DataItem* item, int32_t m) { return set_max(item, m); }
DataItem* SetMinValueToData(DataItem* item, int32_t m) { return set_min(item, m); }
// Clamps the current value to the current bounds, for use after these have moved. The null test is
// needed here because item->value is read before set_value can make its own.
DataItem* CheckUpData(DataItem* item) { return item ? set_value(item, item->value) : item; }

DataItemI32s* CloseSwitchDataI32s(DataItemI32s* item) { return close_switch(item); }
DataItemI32s* OpenSwitchDataI32s(DataItemI32s* item) { return open_switch(item); }
DataItemI32s* WheelForwardToDataI32s(DataItemI32s* item) { return wheel_forward(item); }
DataItemI32s* WheelBackwardToDataI32s(DataItemI32s* item) { return wheel_backward(item); }
DataItemI32s* LimitForwardToDataI32s(DataItemI32s* item) { return step_forward(item); }
DataItemI32s* LimitBackwardToDataI32s(DataItemI32s* item) { return step_backward(item); }
DataItemI32s* SetValueToDataI32s(DataItemI32s* item, int32_t v) { return set_value(item, v); }
DataItemI32s* SetMaxValueToDataI32s(DataItemI32s* item, int32_t m) { return set_max(item, m); }
DataItemI32s* SetMinValueToDataI32s(DataItemI32s* item, int32_t m) { return set_min(item, m); }

int link_data_event(DataEvent* table)
{
    DSO_CHECK(table != nullptr);
    // The address is kept, not a copy, so the table must outlive its users.
    p_data = table;
    *table = DataEvent{
        .CloseSwitchData = nop,
        .OpenSwitchData = nop,
        .WheelForwardToData = nop,
        .WheelBackwardToData = nop,
        .LimitForwardToData = nop,
        .LimitBackwardToData = nop,
        .SetValueToData = nop,
        .SetMaxValueToData = nop,
        .SetMinValueToData = nop,
        .CheckUpData = nop,
        .CloseSwitchDataI32s = nop,
        .OpenSwitchDataI32s = nop,
        .WheelForwardToDataI32s = nop,
        .WheelBackwardToDataI32s = nop,
        .LimitForwardToDataI32s = nop,
        .LimitBackwardToDataI32s = nop,
        .SetValueToDataI32s = nop,
        .SetMaxValueToDataI32s = nop,
        .SetMinValueToDataI32s = nop,
    };
    *table = DataEvent{
        .CloseSwitchData = CloseSwitchData,
        .OpenSwitchData = OpenSwitchData,
        .WheelForwardToData = WheelForwardToData,
        .WheelBackwardToData = WheelBackwardToData,
        .LimitForwardToData = LimitForwardToData,
        .LimitBackwardToData = LimitBackwardToData,
        .SetValueToData = SetValueToData,
        .SetMaxValueToData = SetMaxValueToData,
        .SetMinValueToData = SetMinValueToData,
        .CheckUpData = CheckUpData,
        .CloseSwitchDataI32s = CloseSwitchDataI32s,
        .OpenSwitchDataI32s = OpenSwitchDataI32s,
        .WheelForwardToDataI32s = WheelForwardToDataI32s,
        .WheelBackwardToDataI32s = WheelBackwardToDataI32s,
        .LimitForwardToDataI32s = LimitForwardToDataI32s,
        .LimitBackwardToDataI32s = LimitBackwardToDataI32s,
        .SetValueToDataI32s = SetValueToDataI32s,
        .SetMaxValueToDataI32s = SetMaxValueToDataI32s,
        .SetMinValueToDataI32s = SetMinValueToDataI32s,
    };
    return 0;
}

DataEvent* get_data_event_address()
{
    // A null p_data means link_data_event has not run.
    if (p_data == nullptr) Dso_FatalStop("bounded-value table linked", __FILE__, __LINE__, __func__);
    return p_data;
}
