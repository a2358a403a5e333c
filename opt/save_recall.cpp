#include "opt/save_recall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "board/board_root.h"
#include "init/dso.h"
#include "opt/file_opt.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"
#include "opt/key_swap_trig.h"
#include "opt/store_depth.h"
#include "opt/process.h"
#include "opt/transform_module.h"

SaveRecallEvent e_save_recall;

namespace {

SaveRecallEvent* m_saveRecall = nullptr;

// The temporary file is shared by every save: one save at a time.
std::mutex m_saveLock;

using SetupImage = std::array<unsigned char, DSO_SETUP_SIZE>;

SetupImage live_image()
{
    SetupImage image;
    // Other threads write words of the live record meanwhile.
    Trans_CopyWords(image.data(), get_dso_address(), image.size());
    // Under alternate triggering the settings from before its entry are kept.
    DsoSetup copy;
    std::memcpy(&copy, image.data(), sizeof copy);
    Key_SwapTrigStoredImage(&copy);
    std::memcpy(image.data(), &copy, sizeof copy);
    return image;
}

// Only the instrument's own setup folder is cleared by the production file;
// a file recalled from a USB disk or SD card is the user's and stays.
bool is_internal_setup_file(std::string_view path)
{
    const std::string host = board::path(path);
    const std::string folder = board::path(SAVE_SAV_DIR) + "/";
    return host.size() > folder.size() && host.compare(0, folder.size(), folder) == 0;
}

// Reads a file that holds exactly one image; false for anything else.
bool read_image(const char* path, SetupImage& image)
{
    std::FILE* fp = board::fopen(path, "rb");
    if (fp == nullptr) return false;
    struct stat st {};
    bool ok = ::fstat(::fileno(fp), &st) == 0 && S_ISREG(st.st_mode) &&
              st.st_size == static_cast<off_t>(DSO_SETUP_SIZE);
    if (ok) ok = std::fread(image.data(), 1, image.size(), fp) == image.size();
    std::fclose(fp);
    return ok;
}

// Every item of a foreign image is brought into its range before the live
// record sees it: the threads read the record while it is replaced.
void take_in_bounded(SetupImage& image)
{
    DsoSetup taken;
    std::memcpy(&taken, image.data(), sizeof taken);
    Save_BoundSetupImage(&taken);
    std::memcpy(image.data(), &taken, sizeof taken);
}

void copy_language(const DsoSetup& d)
{
    // The current language indexes the font and text tables: keep it valid
    // whatever the image holds.
    m_Language = Dso_CheckedLanguageId(d.languageId.value);
}

std::string sys_setup_path(int number)
{
    return std::string(SAVE_SYS_SETUP_PREFIX) + std::to_string(number);
}

bool valid_setup_number(int number)
{
    return number >= 0 && number <= SAVE_SYS_SETUP_MAX;
}

// The instrument's own words of the record, one run of words: the power-on
// and update counts, the sample-rate id, the model, versions and serial
// number. A recall brings settings; these stay the instrument's, or the next
// pictures and CSV files would take an earlier session's names.
constexpr std::size_t kOwnFrom = offsetof(DsoSetup, startCnt);
constexpr std::size_t kOwnSize = offsetof(DsoSetup, probeCheckItem) - kOwnFrom;
static_assert(kOwnFrom % 4 == 0 && kOwnSize % 4 == 0);

struct OwnWords {
    alignas(4) std::array<unsigned char, kOwnSize> bytes;

    explicit OwnWords(const DsoSetup& d) { Trans_CopyWords(bytes.data(), own(d), kOwnSize); }
    void put_into(unsigned char* image) const { std::memcpy(image + kOwnFrom, bytes.data(), kOwnSize); }
    void put_into(DsoSetup& d) const { Trans_CopyBytesIn(own(d), bytes.data(), kOwnSize); }

    static const unsigned char* own(const DsoSetup& d) { return reinterpret_cast<const unsigned char*>(&d) + kOwnFrom; }
    static unsigned char* own(DsoSetup& d) { return reinterpret_cast<unsigned char*>(&d) + kOwnFrom; }
};

}  // namespace

int link_save_recall_event(SaveRecallEvent* table)
{
    DSO_CHECK(table != nullptr);
    get_dso_address();  // the record must be set before the table is linked
    m_saveRecall = table;
    *table = SaveRecallEvent{
        .saveDefault = Nop,
        .recallDefault = RecallDefaultSetup_1,
        .savePrevious = SavePreviousSetup,
        .recallPrevious = RecallPreviousSetup,
        .savePrevious2 = SavePreviousSetup,
        .recallPrevious2 = RecallPreviousSetup,
        .saveProbeCheck = SavePreviousProbeCheckSetup,
        .recallProbeCheck = RecallPreviousProbeCheckSetup,
        .saveRunParam = SaveRunParamSetup,
        .recallRunParam = RecallRunParamSetup,
        .saveSys = SaveSysSetup,
        .recallSys = RecallSysSetup,
    };
    for (const char* dir : {SAVE_PARAM_DIR, SAVE_SAV_DIR, SAVE_WAVE_SAV_DIR}) {
        if (!board::exists(dir)) Process_Run({"mkdir", dir});
    }
    return 0;
}

SaveRecallEvent* get_save_recall_event_address()
{
    if (m_saveRecall == nullptr)
        Dso_FatalStop("save/recall table used before it was linked", __FILE__, __LINE__, __func__);
    return m_saveRecall;
}

int SaveDsoToFile(const char* path)
{
    if (path == nullptr || *path == '\0') return SAVE_ERR_ARG;
    std::lock_guard lock(m_saveLock);
    const SetupImage image = live_image();
    // Beside the target, so the move is a rename on one file system: a power
    // cut leaves the old file or the new one, never a cut copy.
    // A link named like the file is replaced, never written through; a
    // folder, pipe or device there, or a folder leading off the medium, is no
    // place for a setup. A partial image is never left to be moved into place.
    const std::string temp = Save_TempFileFor(path);
    if (!File_SaveTargetUsable(path) || !File_WriteNew(temp, std::as_bytes(std::span(image)))) {
        std::fprintf(stderr, "setup save: cannot write %s: %s\n", temp.c_str(), std::strerror(errno));
        return SAVE_ERR_TMP;
    }
    const int moved = Process_Run({"mv", temp, path});
    Process_Run({"sync"});
    Process_Run({"sync"});
    if (moved != 0) {
        std::fprintf(stderr, "setup save: cannot move the setup into %s\n", path);
        return SAVE_ERR_MOVE;
    }
    return SAVE_OK;
}

std::string Save_TempFileFor(std::string_view path)
{
    return std::string(path) + SAVE_SETUP_TMP_SUFFIX;
}

int ReadFileToDso(const char* path)
{
    DsoSetup* d = get_dso_address();
    const OwnWords own(*d);
    SetupImage image;
    bool take = path != nullptr;
    if (take && CheckNeedDefaultSetting()) {
        // Production: every recall yields the factory defaults.
        if (is_internal_setup_file(path)) {
            DeleteFile(path);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        take = false;
    }
    if (take) take = read_image(path, image);
    if (!take) {
        RecallDefaultSetup();
        own.put_into(*d);
        copy_language(*d);
        return RECALL_DEFAULTS;
    }
    own.put_into(image.data());
    take_in_bounded(image);
    Trans_CopyBytesIn(d, image.data(), image.size());
    LimitTimeBase();
    StopAutoPlay();
    d->horizFineTbId.value = 0;
    d->horizTbFine.value = 0;
    d->bodeAssiantSwi.value = 0;
    d->trigMode.value = 0;  // auto sweep
    d->horzTimeFineSwi.value = 0;
    copy_language(*d);
    return RECALL_FROM_FILE;
}

int Nop()
{
    return 0;
}

int SavePreviousSetup()
{
    const SetupImage image = live_image();
    return File_ReplaceWhole(SAVE_PREVIOUS_SETUP_FILE, std::as_bytes(std::span(image))) ? SAVE_OK : SAVE_ERR_TMP;
}

int RecallPreviousSetup()
{
    return 0;
}

int SavePreviousProbeCheckSetup()
{
    return 0;
}

int RecallPreviousProbeCheckSetup()
{
    return 0;
}

int SaveRunParamSetup()
{
    return SaveDsoToFile(SAVE_RUN_SETUP_FILE);
}

int RecallRunParamSetup()
{
    return ReadFileToDso(SAVE_RUN_SETUP_FILE);
}

int SaveSysSetup(int number)
{
    if (!valid_setup_number(number)) return SAVE_ERR_ARG;
    return SaveDsoToFile(sys_setup_path(number).c_str());
}

int RecallSysSetup(int number)
{
    if (!valid_setup_number(number)) return -1;
    return ReadFileToDso(sys_setup_path(number).c_str());
}

int RecallDefaultSetup()
{
    RecallDefaultSetup_1();
    DsoSetup* d = get_dso_address();
    d->startCnt = 0;
    d->updateCnt = 0;
    return 0;
}

void Save_BoundSetupImage(DsoSetup* taken)
{
    DsoSetup factory{};
    Save_WriteFactorySetup(&factory);
    Save_BoundTakenSetup(taken, factory);
    // An image made on another model (a file, the debug set) keeps this one's
    // limits, also for a start from it.
    if (!Save_ModelHasSwapTrig()) taken->swapTrig = 0;
    if (!Save_ModelHasLongRecords()) taken->acqStoreDepth.value = STORE_DEPTH_4K;
}

void StopAutoPlay()
{
    Dso_StoreWord(get_dso_address()->autoPlayOn, 0);  // its worker clears it too
}
