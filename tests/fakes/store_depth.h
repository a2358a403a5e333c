// What the test's store-depth profile answers.
#pragma once

namespace fake {
extern int g_storeDepthLib;  // Store_GetStoreDepthLib: the record points
extern int g_memDivNum;      // Store_GetMemDivNum: pool buffers
}  // namespace fake
