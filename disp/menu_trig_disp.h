// The eighteen trigger pages: their builders are declared with the other
// page builders (disp/menu_disp.h); this is their item refresh.
#pragma once

// Refreshes item k of a trigger page from the setup; false when menuId is
// not a trigger page (nothing done).
bool Menu_RefreshTrigItem(int menuId, int k);
