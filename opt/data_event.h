// Bounded values: a setting together with the largest and smallest value it may
// take, and the table of operations that step, wrap, saturate and clamp them.
// The item types are part of the stored setup image: their sizes and member
// offsets are fixed and 64-bit items sit on 4-byte boundaries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "opt/module_table.h"

#pragma pack(push, 4)

// The normal form of a setting.
struct DataItem {
    int32_t value;
    int32_t max;
    int32_t min;
};

// Times in picoseconds; compared and assigned directly, no table operation.
struct DataItem64 {
    int64_t value;
    int64_t max;
    int64_t min;
};

// The trigger level: the stepping operations keep `copy` equal to `value`.
struct DataItemI32s {
    int32_t value;
    int32_t copy;
    int32_t max;
    int32_t min;
};

// Only the zoom-window position; no table operation.
struct DataItemF {
    float value;
    float max;
    float min;
};

#pragma pack(pop)

static_assert(sizeof(DataItem) == 12);
static_assert(offsetof(DataItem, value) == 0 && offsetof(DataItem, max) == 4 && offsetof(DataItem, min) == 8);
static_assert(sizeof(DataItem64) == 24 && alignof(DataItem64) == 4);
static_assert(offsetof(DataItem64, value) == 0 && offsetof(DataItem64, max) == 8 && offsetof(DataItem64, min) == 16);
static_assert(sizeof(DataItemI32s) == 16);
static_assert(offsetof(DataItemI32s, value) == 0 && offsetof(DataItemI32s, copy) == 4 &&
              offsetof(DataItemI32s, max) == 8 && offsetof(DataItemI32s, min) == 12);
static_assert(sizeof(DataItemF) == 12);
static_assert(offsetof(DataItemF, value) == 0 && offsetof(DataItemF, max) == 4 && offsetof(DataItemF, min) == 8);

// Every operation takes the item's address and returns it; a null item is
// returned untouched.
DataItem* CloseSwitchData(DataItem* item);
DataItem* OpenSwitchData(DataItem* item);
DataItem* WheelForwardToData(DataItem* item);
DataItem* WheelBackwardToData(DataItem* item);
DataItem* LimitForwardToData(DataItem* item);
DataItem* LimitBackwardToData(DataItem* item);
DataItem* SetValueToData(DataItem* item, int32_t v);
DataItem* SetMaxValueToData(DataItem* item, int32_t m);
DataItem* SetMinValueToData(DataItem* item, int32_t m);
DataItem* CheckUpData(DataItem* item);
DataItemI32s* CloseSwitchDataI32s(DataItemI32s* item);
DataItemI32s* OpenSwitchDataI32s(DataItemI32s* item);
DataItemI32s* WheelForwardToDataI32s(DataItemI32s* item);
DataItemI32s* WheelBackwardToDataI32s(DataItemI32s* item);
DataItemI32s* LimitForwardToDataI32s(DataItemI32s* item);
DataItemI32s* LimitBackwardToDataI32s(DataItemI32s* item);
DataItemI32s* SetValueToDataI32s(DataItemI32s* item, int32_t v);
DataItemI32s* SetMaxValueToDataI32s(DataItemI32s* item, int32_t m);
DataItemI32s* SetMinValueToDataI32s(DataItemI32s* item, int32_t m);

// The module table; the key handlers call slots by position, so the slot order
// is its interface.
struct DataEvent {
    DataItem* (*CloseSwitchData)(DataItem*);
    DataItem* (*OpenSwitchData)(DataItem*);
    DataItem* (*WheelForwardToData)(DataItem*);
    DataItem* (*WheelBackwardToData)(DataItem*);
    DataItem* (*LimitForwardToData)(DataItem*);
    DataItem* (*LimitBackwardToData)(DataItem*);
    DataItem* (*SetValueToData)(DataItem*, int32_t);
    DataItem* (*SetMaxValueToData)(DataItem*, int32_t);
    DataItem* (*SetMinValueToData)(DataItem*, int32_t);
    DataItem* (*CheckUpData)(DataItem*);
    DataItemI32s* (*CloseSwitchDataI32s)(DataItemI32s*);
    DataItemI32s* (*OpenSwitchDataI32s)(DataItemI32s*);
    DataItemI32s* (*WheelForwardToDataI32s)(DataItemI32s*);
    DataItemI32s* (*WheelBackwardToDataI32s)(DataItemI32s*);
    DataItemI32s* (*LimitForwardToDataI32s)(DataItemI32s*);
    DataItemI32s* (*LimitBackwardToDataI32s)(DataItemI32s*);
    DataItemI32s* (*SetValueToDataI32s)(DataItemI32s*, int32_t);
    DataItemI32s* (*SetMaxValueToDataI32s)(DataItemI32s*, int32_t);
    DataItemI32s* (*SetMinValueToDataI32s)(DataItemI32s*, int32_t);
};

inline constexpr std::size_t DATA_EVENT_SLOTS = 19;
MODULE_SLOT_COUNT(DataEvent, DATA_EVENT_SLOTS);
MODULE_SLOT_AT(DataEvent, CloseSwitchData, 0);
MODULE_SLOT_AT(DataEvent, WheelForwardToData, 2);
MODULE_SLOT_AT(DataEvent, SetValueToData, 6);
MODULE_SLOT_AT(DataEvent, CheckUpData, 9);
MODULE_SLOT_AT(DataEvent, CloseSwitchDataI32s, 10);
MODULE_SLOT_AT(DataEvent, SetValueToDataI32s, 16);
MODULE_SLOT_AT(DataEvent, SetMinValueToDataI32s, 18);

extern DataEvent e_data;
extern DataEvent* p_data;

// Stores the table's address, fills every slot with the empty operation, then
// with the operations above.
int link_data_event(DataEvent* table);
// The linked table; an unlinked table is a fatal start-up fault (non-zero exit).
DataEvent* get_data_event_address();
