/*
 * Polls for removable storage and turns what it finds into setup flags and messages. The USB
 * search compares the disk's presence now with iUsbConFlag from the call before, so it has to be
 * called repeatedly to notice a change. The SD card search keeps no state and runs a fresh listing
 * each time.
 */
#include "opt/utility_opt.h"

#include <cstdio>
#include <cstring>

#include "board/board_root.h"
#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/process.h"

// The media checks and the start-up step; the save kinds and their lists are
// in utility_opt_list.cpp.

namespace {

// 1 while the disk is known to be in: the messages come once per change.
int iUsbConFlag = 0;

void show_msg(int id) { e_show.msg.createMsgShowArea(id, 1); }
bool newer_kernel() { return CheckLinuxKernelIs26304() != 0; }

}  // namespace

void Init_Utility()
{
    save_recall_param_reinit(Dso_CheckedIndex(dso().menuId.value, MENU_SHOW_ENTRIES, 0));
    dso().csvFileListOn.value = 0;
}

int Search_Udisk()
{
    bool present = false;
    if (newer_kernel()) {
        std::FILE* f = board::fopen(UTILITY_PARTITIONS, "rb");
        if (f == nullptr) return 0;  // nothing known: nothing changes
        // A partition line holding "sd", such as one ending in "sda1", ends the loop with present
        // true.
        char line[50];
        while (!present && std::fgets(line, sizeof line, f) != nullptr) present = std::strstr(line, "sd") != nullptr;
        std::fclose(f);
    } else {
        present = board::exists(UTILITY_UDISK_FLAG);
    }
    DsoSetup& d = dso();
    if (present) {
        if (iUsbConFlag == 0) {
            iUsbConFlag = 1;
            show_msg(MSG_USB_DISK_CONNECTED);
        }
        // Written on every search that finds the disk, not just on a change, so the word is put
        // right if something else altered it.
        Dso_StoreWord(d.usbDiskOn.value, 1);
        return 1;
    }
    if (iUsbConFlag == 1) {
        iUsbConFlag = 0;
        Dso_StoreWord(d.usbDiskOn.value, 0);
        Utility_ForgetDiskFiles();
        show_msg(MSG_USB_DISK_REMOVED);
        if (newer_kernel()) Process_Run({"umount", "/mnt/udisk"});
        return 0;
    }
    // No disk now and none known before: the word is cleared without a message, list reset or
    // unmount.
    iUsbConFlag = 0;
    Dso_StoreWord(d.usbDiskOn.value, 0);
    return 0;
}

int Search_SdCard()
{
    // The listing goes to a file that is read back below; a negative result counts as no card.
    if (Process_Run({"df", "-h"}, {UTILITY_DISK_STATE}) < 0) return 0;
    std::FILE* f = board::fopen(UTILITY_DISK_STATE, "rb");
    if (f == nullptr) return 0;
    char line[150];
    int found = 0;
    while (found == 0 && std::fgets(line, sizeof line, f) != nullptr) found = std::strstr(line, "mmcblk") != nullptr;
    std::fclose(f);
    return found;
}

// A disk still plugged in then counts as new, so the next search announces it again.
void Utility_ResetMedia() { iUsbConFlag = 0; }
