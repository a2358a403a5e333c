// Recall re-initialisation: after the setup record changed wholesale every
// module is brought back into line with it, in one fixed order.
#pragma once

// Leaves alternate trigger first when it is on, then re-initialises.
void Main_RecallInit();
// The re-initialisation itself. Safe from any thread: it takes the key and the
// display mutex in lock order unless the calling thread already holds them.
void Dso_RecallInit();
