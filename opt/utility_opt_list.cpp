/*
 * Keeps a list of saved files on the USB disk for each kind of save, and saves, recalls, deletes
 * and browses files of the kind chosen last. A table row holds a kind's extension, name stem,
 * handlers and file names; a page record holds its page, focus and page text.
 * save_recall_param_reinit must pick a row first, or save, recall, delete and selection act on no
 * file. With a disk present it also rescans: a listing command fills a temporary file, its lines
 * are filtered into names, and the page text is built from them. Two flags carry handler outcomes
 * beside the return values.
 */
#include "opt/utility_opt.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "board/board_root.h"
#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/device_event.h"
#include "opt/file_opt.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_wiring.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_mult_knob.h"
#include "opt/key_save_recall_menu.h"
#include "opt/kvx_type.h"
#include "opt/process.h"
#include "opt/save_recall.h"
#include "opt/utility_opt_csv.h"
#include "opt/utility_opt_wave.h"
#include "opt/wave_record.h"
#include "opt/key_swap_trig.h"

namespace {

constexpr int FILE_LIST_WINDOW = 13;
// Also sizes the name buffer in Utility_SaveFileToUSB, which adds one byte for the terminator.
constexpr std::size_t NAME_MAX_BYTES = 127;  // a listed name keeps at most this much

// 1 except between a save handler clearing it and Utility_SaveFileToUSB reading it, which sets it
// back to 1 at once so that one refusal is reported once.
int b_csvSaveSuc = 1;
int recallSucFlag = 1;

// These wrappers give the record and delete calls the plain form, path in and int out, in which
// the table's handlers are called.
int record_load(const char* path) { return doRecordLoad(path); }
int record_store(const char* path) { return doRecordStorage(path); }
int delete_file(const char* path) { return DeleteFile(path); }

// The table rows point into this array, so it is reset in place and never moved.
std::array<FileListWin, SAVE_KIND_COUNT> m_pages{};

std::array<SaveParamItem, SAVE_KIND_COUNT> fresh_table()
{
    // Row order must follow the SAVE_KIND values, because the kind is used directly as the index
    // into the table. Page i belongs to row i in the same way.
    return {{
        {SAVE_KIND_SETUP, 0, SAVE_SAV_DIR, ".set", "SetUp", ReadFileToDso, SaveDsoToFile, delete_file, &m_pages[0], 1,
         MSG_NO_FILES, {}},
        {SAVE_KIND_CSV, 1, SAVE_SAV_DIR, ".csv", "WaveData", RecallCSVDataToDispBuf, SaveWaveDataToCSVFile,
         delete_file, &m_pages[1], 1, MSG_NO_CSV_FILES, {}},
        {SAVE_KIND_RULE, 0, SAVE_SAV_DIR, ".pfr", "Regular", RecallPassFailReg, SavePassFailReg, delete_file,
         &m_pages[2], 1, MSG_HIDE, {}},
        {SAVE_KIND_RECORD, 1, SAVE_SAV_DIR, ".rec", "Record", record_load, record_store, delete_file, &m_pages[3], 1,
         MSG_HIDE, {}},
        {SAVE_KIND_WAVE, 1, SAVE_SAV_DIR, ".zvt", "wave", recall_wave_kind, SaveWaveToFile, delete_file, &m_pages[4],
         1, MSG_HIDE, {}},
    }};
}

std::array<SaveParamItem, SAVE_KIND_COUNT> save_param = fresh_table();
// Points into save_param and owns nothing; null until a save menu has chosen a kind, and again
// after Utility_Reset.
SaveParamItem* cur_save_param = nullptr;

void show_msg(int id) { e_show.msg.createMsgShowArea(id, 1); }
bool newer_kernel() { return CheckLinuxKernelIs26304() != 0; }

// Without a line feed or carriage return at its end.
std::string trimmed(std::string name)
{
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

// A name from the listing: inside the mount folder, no folder part of its own.
bool acceptable_name(const std::string& name)
{
    // The mount folder has already been cut off the name here, so a slash still in it means the
    // file lies deeper than that folder.
    return !name.empty() && name.size() <= NAME_MAX_BYTES && std::find(name.begin(), name.end(), '/') == name.end() && name != "." &&
           name != "..";
}

void set_up_list(SaveParamItem* item)
{
    save_param_set_up_file_win(item);
}

}  // namespace

// ---- media --------------------------------------------------------------------------------

const char* Utility_UdiskDir() { return newer_kernel() ? UTILITY_UDISK_DIR_NEW : UTILITY_UDISK_DIR_OLD; }

int CheckUsbIsVaild() { return Search_Udisk() != 0 ? 1 : 0; }

// The machine check comes first, so a model without an SD slot is never searched for a card.
int CheckSdIsVaild() { return CheckMachineHasSD() != 0 && Search_SdCard() == 1 ? 1 : 0; }

// ---- save kinds ---------------------------------------------------------------------------

void save_recall_param_reinit(int menuId)
{
    DsoSetup& d = dso();
    int kind = -1;
    // CSV, record and wave files go to medium 1 in every case; only setup and rule files follow a
    // stored setting, folded to 0 or 1.
    int medium = 1;
    switch (menuId) {
    case MENU_ID_SAVE_RECALL_SETUP:
        kind = SAVE_KIND_SETUP;
        medium = d.setupMedium.value != 0 ? 1 : 0;
        break;
    case MENU_ID_SAVE_RECALL_CSV: kind = SAVE_KIND_CSV; break;
    case MENU_ID_SAVE_REGULAR:
        kind = SAVE_KIND_RULE;
        medium = d.pfRegMedium.value != 0 ? 1 : 0;
        break;
    case MENU_ID_SAVE_RECALL_RECORD: kind = SAVE_KIND_RECORD; break;
    case MENU_ID_SAVE_WAVE: kind = SAVE_KIND_WAVE; break;
    // A menu that belongs to no save kind leaves the earlier kind current, and that kind's list is
    // still read again below if a disk is present.
    default: break;
    }
    if (kind >= 0) {
        cur_save_param = &save_param[static_cast<std::size_t>(kind)];
        cur_save_param->medium = medium;
        cur_save_param->kind = kind;
    }
    if (cur_save_param != nullptr && Search_Udisk() == 1) set_up_list(cur_save_param);
}

int save_recall_param_get_media() { return cur_save_param != nullptr ? cur_save_param->medium : 0; }
SaveParamItem* save_recall_param_current() { return cur_save_param; }

SaveParamItem* save_recall_param_kind(int kind)
{
    if (kind < 0 || kind >= SAVE_KIND_COUNT) return nullptr;
    return &save_param[static_cast<std::size_t>(kind)];
}

FileListWin* GetSetupFileUSBParam() { return cur_save_param != nullptr ? cur_save_param->page : nullptr; }

int CheckHaveUsbSetupFile() { return cur_save_param != nullptr && !cur_save_param->files.empty() ? 1 : 0; }

int GetRecallSucFlag() { return recallSucFlag; }
void SetRecallSucFlag(int flag) { recallSucFlag = flag != 0 ? 1 : 0; }
void Utility_SetSaveSucFlag(int flag) { b_csvSaveSuc = flag != 0 ? 1 : 0; }

void Utility_ForgetDiskFiles()
{
    // The lists named files of the disk that went: none of them is there now.
    for (auto& item : save_param) {
        // The page count and page text are derived from the names, so both are rebuilt after the
        // clear: the count becomes 0 and the text empty.
        item.files.clear();
        save_param_update_file_list_param(&item);
        save_param_update_file_page(&item);
    }
    // Only the file list window is closed; another text window that happens to be open stays.
    if (CheckIsTextWindowOn() && GetWinTextId() == FILE_LIST_WINDOW) TurnOffTextWindow();
}

// ---- list primitives ---------------------------------------------------------------------

void save_param_init(SaveParamItem* item)
{
    if (item == nullptr || item->page == nullptr) return;
    *item->page = FileListWin{};
    item->page->fileCnt = 0;
}

void save_param_update_file_list(SaveParamItem* item)
{
    if (item == nullptr || item->page == nullptr) return;
    // A listing left from an earlier scan must not be read as this one if the command fails to
    // write a new file.
    if (CheckFileIsExist(UTILITY_LIST_FILE)) DeleteFile(UTILITY_LIST_FILE);
    // The folder string has to end in a slash: the pattern, the prefix cut and the stat path below
    // simply join it to a name.
    const std::string dir = Utility_UdiskDir();
    // The pattern is the firmware's own (the kind's extension); the names it
    // finds come back as lines of the listing file and never reach a command.
    Process_RunLine("ls " + dir + "*" + item->ext + " > " + UTILITY_LIST_FILE);
    std::FILE* f = board::fopen(UTILITY_LIST_FILE, "rb");
    if (f == nullptr) return;
    item->files.clear();
    char line[100];
    // fgets takes at most 99 bytes at a time. A line of 150 bytes arrives as 99 and 51: the first
    // piece has no line feed and sets cut, the second is dropped because cut was set, and the line
    // after it is read normally.
    bool cut = false;  // the rest of a line longer than the buffer
    while (item->files.size() < static_cast<std::size_t>(FILE_LIST_MAX) && std::fgets(line, sizeof line, f) != nullptr) {
        const std::size_t len = std::strlen(line);
        const bool whole_line = len > 0 && line[len - 1] == '\n';
        const bool was_cut = cut;
        cut = !whole_line;
        if (was_cut || !whole_line) continue;  // names too long for the list are left out
        std::string name = trimmed(line);
        if (name.compare(0, dir.size(), dir) != 0) continue;
        name.erase(0, dir.size());
        // A folder that fits the pattern is listed with its contents after a
        // line of its name and a colon: only regular files are the kind's files.
        struct ::stat st {};
        if (acceptable_name(name) && name.ends_with(item->ext) && board::stat_path(dir + name, st) &&
            S_ISREG(st.st_mode))
            item->files.push_back(std::move(name));
    }
    std::fclose(f);
    item->page->fileCnt = static_cast<int>(item->files.size());
    save_param_update_file_list_param(item);
}

void save_param_update_file_list_param(SaveParamItem* item)
{
    if (item == nullptr || item->page == nullptr) return;
    FileListWin& w = *item->page;
    w.fileCnt = static_cast<int>(item->files.size());
    // Rounded up, so a partly filled page counts: 12 files at 5 rows give 2 + 1 = 3 pages, 10
    // files give 2, none give 0. rowsPerPage must not be zero.
    w.pageCnt = w.fileCnt / w.rowsPerPage + (w.fileCnt % w.rowsPerPage != 0 ? 1 : 0);
}

void save_param_update_file_page(SaveParamItem* item)
{
    if (item == nullptr || item->page == nullptr) return;
    FileListWin& w = *item->page;
    w.pageText.clear();
    // Pages count from 1 and list indexes from 0. With 12 files at 5 rows, page 3 starts at index
    // 10 and ends before min(15, 12) = 12, so it shows two names.
    const int first = (w.curPage - 1) * w.rowsPerPage;
    const int end = std::min(w.curPage * w.rowsPerPage, static_cast<int>(item->files.size()));
    for (int i = std::max(first, 0); i < end; ++i) w.pageText += item->files[static_cast<std::size_t>(i)] + "\n";
    // Every rebuild puts the focus on the first row, so a caller that wants another row has to set
    // it afterwards.
    w.focus = 1;
}

int save_param_get_cur_page_file_cnt(const SaveParamItem* item)
{
    if (item == nullptr || item->page == nullptr) return 0;
    const FileListWin& w = *item->page;
    const int count = static_cast<int>(item->files.size());
    if (count == 0) return 0;
    // Only the last page can be short: 12 files at 5 rows leave 2 on page 3, while 10 files fill
    // page 2 and fall through to the full row count. Relies on pageCnt being up to date with the
    // list.
    if (w.curPage >= w.pageCnt && count % w.rowsPerPage != 0) return count % w.rowsPerPage;
    return w.rowsPerPage;
}

const std::string* save_param_get_cur_file(const SaveParamItem* item)
{
    if (item == nullptr || item->page == nullptr) return nullptr;
    const FileListWin& w = *item->page;
    if (w.focus < 1 || w.focus > save_param_get_cur_page_file_cnt(item)) return nullptr;
    // Page 2, focus 3 at 5 rows is index 5 + 3 - 1 = 7. The pointer returned goes into the list
    // itself, so it holds only until names are added, removed or rescanned.
    const long index = static_cast<long>(w.curPage - 1) * w.rowsPerPage + w.focus - 1;
    if (index < 0 || index >= static_cast<long>(item->files.size())) return nullptr;
    return &item->files[static_cast<std::size_t>(index)];
}

void save_param_set_focus_file(SaveParamItem* item, int page, int focus)
{
    if (item == nullptr || item->page == nullptr) return;
    // The order matters: the page count limits the page, the page decides the text, and the text
    // rebuild resets the focus, which is therefore set last. If the only file of page 3 is
    // deleted, the count drops to 2 and page 2 is shown; an empty list ends at page 1, focus 1.
    save_param_update_file_list_param(item);
    FileListWin& w = *item->page;
    w.curPage = std::max(page, 1);
    if (w.pageCnt < w.curPage) w.curPage = std::max(w.pageCnt, 1);
    save_param_update_file_page(item);
    w.focus = std::clamp(focus, 1, std::max(save_param_get_cur_page_file_cnt(item), 1));
}

int save_param_file_cnt(const SaveParamItem* item) { return item != nullptr ? static_cast<int>(item->files.size()) : 0; }

void save_param_set_up_file_win(SaveParamItem* item)
{
    if (item == nullptr) return;
    // Back to a default page record before the scan, and the text only after it, since it is made
    // from the names the scan finds.
    save_param_init(item);
    save_param_update_file_list(item);
    save_param_update_file_page(item);
}

// ---- USB operations ----------------------------------------------------------------------

int Utility_ShowSaveFileUSB()
{
    if (Search_Udisk() != 1) return 0;
    // A list that already has names is not scanned again, so its page and focus stay where the
    // user left them.
    if (cur_save_param != nullptr && cur_save_param->files.empty()) set_up_list(cur_save_param);
    EnterSetupFileList();
    Ctrl_MutlKnobParm(MULT_KNOB_FILE_LIST);
    Show_SetupFileUSB();
    return 1;
}

void Utility_SelectSaveFileUSB(int direction)
{
    SaveParamItem* item = cur_save_param;
    if (item == nullptr || item->page == nullptr || item->files.empty()) return;
    FileListWin& w = *item->page;
    const int rows = save_param_get_cur_page_file_cnt(item);
    // Direction 0 moves down, any other value up. Past either end of a page the neighbouring page
    // is shown, wrapping between last and first, and the rebuild places the focus on its first
    // row.
    if (direction == 0) {
        if (w.focus + 1 <= rows) {
            ++w.focus;
        } else {
            w.curPage = w.curPage >= w.pageCnt ? 1 : w.curPage + 1;
            save_param_update_file_page(item);
        }
    } else {
        if (w.focus - 1 >= 1) {
            --w.focus;
        } else {
            w.curPage = w.curPage <= 1 ? w.pageCnt : w.curPage - 1;
            save_param_update_file_page(item);
        }
    }
    Show_SetupFileUSB();
}

int Utility_SaveFileToUSB()
{
    SaveParamItem* item = cur_save_param;
    if (item == nullptr || Search_Udisk() != 1) return 0;
    char name[NAME_MAX_BYTES + 1];
    if (newer_kernel()) {
        // With stem WaveData, start id 3 and nextNum 1 the name is WaveData30.csv; on the older
        // kernel the brand text stands in front of it.
        std::snprintf(name, sizeof name, "%s%d%d%s", item->stem, Dso_GetDsoStartId(), item->nextNum - 1, item->ext);
    } else {
        std::array<char, 32> brand{};
        GetBrand(brand.data(), brand.size(), LOGOTYPE_DIS_FILE);
        std::snprintf(name, sizeof name, "%s%s%d%d%s", brand.data(), item->stem, Dso_GetDsoStartId(), item->nextNum - 1,
                      item->ext);
    }
    const std::string path = std::string(Utility_UdiskDir()) + name;
    const int written = item->save(path.c_str());
    // Tested before the return value, because a CSV export with its source off clears the flag and
    // also returns -1. The other order would lose the message and leave the flag cleared for the
    // next save.
    if (b_csvSaveSuc == 0) {
        b_csvSaveSuc = 1;
        SyncCSVFileListDis();
        show_msg(MSG_SOURCE_OFF_CSV);
        return 0;
    }
    if (written < 0) return 0;  // nothing was written: the list stays as it was
    // Saving over a name already listed adds no second row.
    if (std::find(item->files.begin(), item->files.end(), name) == item->files.end() &&
        item->files.size() < static_cast<std::size_t>(FILE_LIST_MAX))
        item->files.emplace_back(name);
    save_param_update_file_list_param(item);
    // In a full list the new name may be absent; the index then equals the list size and the focus
    // stays put. The page arithmetic below needs rowsPerPage to equal FILE_LIST_ROWS.
    const auto index = std::find(item->files.begin(), item->files.end(), name) - item->files.begin();
    if (index < static_cast<long>(item->files.size()))
        save_param_set_focus_file(item, static_cast<int>(index / FILE_LIST_ROWS) + 1,
                                  static_cast<int>(index % FILE_LIST_ROWS) + 1);
    // Advances only after a successful save, so a failed one tries the same number again.
    ++item->nextNum;
    return 1;
}

namespace {
// The focused file of the current list on the present disk, or null after its
// message (no disk, or emptyMsg for an empty list). Leaves alternate triggering.
const std::string* usb_focused_file(SaveParamItem* item, int emptyMsg)
{
    if (item == nullptr || Search_Udisk() != 1) {
        show_msg(MSG_NO_USB_DISK);
        return nullptr;
    }
    const std::string* file = save_param_get_cur_file(item);
    if (item->files.empty() || file == nullptr) {
        show_msg(emptyMsg);
        return nullptr;
    }
    // Reached only with a file in hand, so a refused request leaves the trigger mode alone.
    if (Dso_CheckIsSwapTrig()) ExitSwapTrigMode();
    return file;
}
}  // namespace

int Utility_RecallSaveFromUSB()
{
    SaveParamItem* item = cur_save_param;
    const std::string* file = usb_focused_file(item, item != nullptr ? item->emptyMsg : 0);
    if (file == nullptr) return 0;
    const std::string path = std::string(Utility_UdiskDir()) + *file;
    if (item->kind == SAVE_KIND_SETUP) {
        // Acquisition is paused before the file overwrites the settings it runs on.
        PauseSysAcq();
        item->recall(path.c_str());
        dso().menuId.value = 1;
        Dso_RecallInitKeepingHeldFrame();  // a held frame is drawn again under the file's settings
        return 1;
    }
    // The import needs its source channel on and a held frame to write into, so this comes before
    // the handler.
    if (item->kind == SAVE_KIND_CSV) Utility_PrepareCsvRecall();
    // Preset to success for handlers that never touch the flag; the CSV import clears it on entry
    // and sets it again only when it has finished.
    SetRecallSucFlag(1);
    item->recall(path.c_str());
    return GetRecallSucFlag() == 1 ? 1 : 0;
}

int Utility_DeletFile()
{
    SaveParamItem* item = cur_save_param;
    const std::string* file = usb_focused_file(item, MSG_NO_FILES);
    if (file == nullptr) return 0;
    const std::string path = std::string(Utility_UdiskDir()) + *file;
    if (item->del(path.c_str()) != 0) return 0;  // the file is still there: so is its row
    const FileListWin& w = *item->page;
    // Copied out because save_param_set_focus_file rewrites the same record. The old position then
    // shows the file that moved up, or the nearest one left.
    const int page = w.curPage, focus = w.focus;
    item->files.erase(item->files.begin() + (file - item->files.data()));
    save_param_set_focus_file(item, page, focus);
    return 1;
}

void Utility_Reset()
{
    // The new rows hold the same page addresses as the old ones, so clearing the pages next leaves
    // the pointers valid. File names and running numbers start afresh too.
    save_param = fresh_table();
    m_pages = {};
    cur_save_param = nullptr;
    Utility_ResetMedia();
    b_csvSaveSuc = 1;
    recallSucFlag = 1;
}

