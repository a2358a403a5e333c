/*
 * Switches the assistant from its own page and moves between that page and the utility options.
 * SyncBodeAssiant is called by other handlers after a change: it acts only when the assistant is
 * no longer usable and its switch is still on, so repeated calls cost no redraw.
 */
#include "opt/key_bode_menu.h"

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/kernel_recall.h"
#include "opt/key_area.h"
#include "opt/key_event.h"

namespace {

constexpr int kWholePage = 6;

}  // namespace

void link_key_bode_menu(KeyEvent* table)
{
    Key_SetOption(table, MENU_ID_BODE_ASSIANT, 1, DoKeyOption1InMenuBodeAssiant);
    Key_SetOption(table, MENU_ID_BODE_ASSIANT, 6, DoKeyOption6InMenuBodeAssiant);
    Key_SetOption(table, MENU_ID_UTILITY_OPTION, 2, DoKeyOption2InMenuUtilityOption);
}

void DoKeyOption2InMenuUtilityOption() { Key_ShowPage(MENU_ID_BODE_ASSIANT); }

void SyncBodeAssiant()
{
    if (CheckBodeAssiantIsValid()) return;
    if (dso().bodeAssiantSwi.value == 0) return;
    Dso_SetBodeAssiantSwi(0);
    Sync_UpdateMenuItem(MENU_ID_BODE_ASSIANT, kWholePage);
}

void DoKeyOption1InMenuBodeAssiant()
{
    DsoSetup& d = dso();
    // When the assistant is not usable, the switch is forced to 0 instead of stepped, so a press
    // cannot turn it on.
    if (!CheckBodeAssiantIsValid()) {
        Dso_SetBodeAssiantSwi(0);
        Sync_UpdateMenuItem(MENU_ID_BODE_ASSIANT, kWholePage);
        return;
    }
    WheelForwardToData(&d.bodeAssiantSwi);
    Sync_UpdateMenuItem(MENU_ID_BODE_ASSIANT, kWholePage);
    if (d.bodeAssiantSwi.value == 1) Key_ShowMsg(MSG_BODE_ASSISTANT_ON);
}

void DoKeyOption6InMenuBodeAssiant()
{
    dso().menuId.value = MENU_ID_UTILITY_OPTION;
    Sync_UpdateMenuItem(MENU_ID_UTILITY_OPTION, kWholePage);
}
