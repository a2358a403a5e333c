/*
 * Looks for a USB printer and turns each change of presence into one message, while the link word
 * and status field are refreshed on both outcomes.
 */
#include "opt/printer.h"

#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/utility_opt_print.h"

namespace {
// 1 while a printer was seen at the last look.
int iUsbConFlag = 0;

void show_msg(int id) { get_show_unwavearea_lcd_event_address()->msg.createMsgShowArea(id, 1); }
}  // namespace

int detect_printer()
{
    if (CheckLinuxKernelIs26304() != 0) return 0;
    DsoSetup* d = get_dso_address();
    if (Search_Uprinter() != 0) {
        if (iUsbConFlag == 0) {
            iUsbConFlag = 1;
            show_msg(MSG_PRINTER_CONNECTED);
        }
        Dso_StoreWord(d->pcLinkLed.value, 1);
        Stat_ShowPCUSB();
        return 1;
    }
    // The old flag is kept before clearing, so a removal is announced once and a first look
    // without a printer stays silent.
    const int was = iUsbConFlag;
    iUsbConFlag = 0;
    Dso_StoreWord(d->pcLinkLed.value, 0);
    Stat_ShowPCUSB();
    if (was == 1) show_msg(MSG_PRINTER_REMOVED);
    return 0;
}
