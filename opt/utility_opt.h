// The utility module: the storage media (internal memory, USB disk, SD card),
// the save kinds a menu page saves and recalls, and the USB file list of the
// current kind with its pages and focus row. Runs in the key thread.
#pragma once

#include <string>
#include <vector>

// Start-up step: selects the save kind of the page on show and clears the
// CSV file-list flag.
void Init_Utility();

// ---- media ----
inline constexpr const char* UTILITY_UDISK_DIR_NEW = "/mnt/udisk/";  // newer kernel
inline constexpr const char* UTILITY_UDISK_DIR_OLD = "/mnt/";        // older kernel
inline constexpr const char* UTILITY_SD_DIR = "/mnt/sd/";
inline constexpr const char* UTILITY_UDISK_FLAG = "/usr/udisk-flag";
inline constexpr const char* UTILITY_PARTITIONS = "/proc/partitions";
inline constexpr const char* UTILITY_DISK_STATE = "/disk_sta.info";
inline constexpr const char* UTILITY_LIST_FILE = "/usbsavefile.tmp";

// 1 when a USB disk is present, else 0; keeps DsoSetup.usbDiskOn equal to
// it and shows the connect and removal messages once per change (the removal
// also unmounts the disk on the newer kernel).
int Search_Udisk();
// 1 when an SD card is mounted ("df" lists an "mmcblk" device).
int Search_SdCard();
int CheckUsbIsVaild();
// 1 when the model has an SD slot and a card is mounted.
int CheckSdIsVaild();
// The USB disk's mount folder for the kernel variant, with its slash.
const char* Utility_UdiskDir();
// The disk went: every kind's list is emptied and a shown list closed.
void Utility_ForgetDiskFiles();

// ---- save kinds ----
inline constexpr int SAVE_KIND_SETUP = 0;
inline constexpr int SAVE_KIND_CSV = 1;
inline constexpr int SAVE_KIND_RULE = 2;
inline constexpr int SAVE_KIND_RECORD = 3;
inline constexpr int SAVE_KIND_WAVE = 4;
inline constexpr int SAVE_KIND_COUNT = 5;
inline constexpr int FILE_LIST_ROWS = 14;
inline constexpr int FILE_LIST_MAX = 100;

// One kind's page of the file list.
struct FileListWin {
    int fileCnt = 0;
    int focus = 1;                 // row on the page, from 1
    int rowsPerPage = FILE_LIST_ROWS;
    std::string pageText;          // the page's names, each ending in a line feed
    int pageCnt = 1;
    int curPage = 1;               // from 1
};

// A row of the save-kind table. The save and recall operations take the full
// path; save answers 0 (or more) when the file was written, a negative value
// when it was not; recall answers through the recall-success flag.
struct SaveParamItem {
    int kind;
    int medium;                    // 0 internal memory, 1 USB disk
    const char* dir;
    const char* ext;
    const char* stem;
    int (*recall)(const char* path);
    int (*save)(const char* path);
    int (*del)(const char* path);
    FileListWin* page;
    int nextNum;
    int emptyMsg;
    std::vector<std::string> files;  // names without the mount folder, no line feed
};

// Selects the save kind of a save page (18, 48, 49, 55, 62) and rebuilds its
// list; on other pages the current kind's list is rebuilt.
void save_recall_param_reinit(int menuId);
int save_recall_param_get_media();
// The current kind (null before a save page chose one).
SaveParamItem* save_recall_param_current();
SaveParamItem* save_recall_param_kind(int kind);
FileListWin* GetSetupFileUSBParam();
int CheckHaveUsbSetupFile();
int GetRecallSucFlag();
void SetRecallSucFlag(int flag);
// The save operations of kinds whose data can be missing clear it; the save
// step reads it and sets it back.
void Utility_SetSaveSucFlag(int flag);

// List primitives on one kind (nothing happens for a null one).
void save_param_init(SaveParamItem* item);
void save_param_update_file_list(SaveParamItem* item);
void save_param_update_file_list_param(SaveParamItem* item);
void save_param_update_file_page(SaveParamItem* item);
int save_param_get_cur_page_file_cnt(const SaveParamItem* item);
// The name in focus, or null.
const std::string* save_param_get_cur_file(const SaveParamItem* item);
void save_param_set_focus_file(SaveParamItem* item, int page, int focus);
int save_param_file_cnt(const SaveParamItem* item);
void save_param_set_up_file_win(SaveParamItem* item);

// ---- USB operations on the current kind ----
int Utility_ShowSaveFileUSB();
// 0 focus down, 1 up; redraws the list window.
void Utility_SelectSaveFileUSB(int direction);
int Utility_SaveFileToUSB();
int Utility_RecallSaveFromUSB();
int Utility_DeletFile();

// Tests: forget the current kind, the lists and the flags (as at power-on);
// the media part alone.
void Utility_Reset();
void Utility_ResetMedia();
