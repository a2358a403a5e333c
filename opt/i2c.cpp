#include "opt/i2c.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "board/host.h"
#include "disp/text_info.h"
#include "opt/file_opt.h"
#include "opt/save_recall.h"

const char* const pHWItemIdexString[HW_ITEM_COUNT] = {
    "[pcb]", "[lcd]", "[front]", "[usb]", "[touch]", "[net]",
    "[iso]", "[buf]", "[sd]",    "[vei]", "[dds]",   "[key]",
};

namespace {

// The production tasks speak through the free text window over the wave area
// (its text also goes to the console).
constexpr const char* kWindowTitle = "E2PROM Operation";
// On the older kernel at least this many tags must be in the block.
constexpr int kMinItemsInBlock = 6;
constexpr std::size_t kLogLineMax = 255;
constexpr std::size_t kSerialSkip = 10;
constexpr std::size_t kSerialLineMax = 99;
constexpr std::string_view kSerialTag = "[serial number]";

std::array<std::uint8_t, I2C_EEPROM_SIZE> s_buf{};
std::array<std::array<char, HW_ITEM_TEXT>, HW_ITEM_COUNT> hwVerItems{};
const DevI2cOps* m_pI2c = nullptr;

// These pauses only give a reader time to see the window; the board decides
// how long they last.
void reading_pause(int ms)
{
    const unsigned pause = board::reading_pause_ms(static_cast<unsigned>(std::max(ms, 0)));
    if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
}

const DevI2cOps& i2c_ops()
{
    if (m_pI2c == nullptr) I2c_Init();
    return *m_pI2c;
}

void clear_items()
{
    for (auto& item : hwVerItems) item.fill('\0');
}

// The value behind a tag: up to the line end (a carriage return, a line feed
// or an erased byte ends it), at most 49 characters.
void set_item(int index, std::string_view rest)
{
    auto& item = hwVerItems[static_cast<std::size_t>(index)];
    item.fill('\0');
    const std::size_t end = std::min(rest.find_first_of(std::string_view("\r\n\0", 3)), rest.size());
    const std::size_t n = std::min(end, HW_ITEM_TEXT - 1);
    if (n > 0) std::memcpy(item.data(), rest.data(), n);
}

// Reads a small production file whole when it holds at most `limit` bytes.
// -1: cannot open; -2: too large; else the byte count read into s_buf.
long read_marker_file(const char* path, std::size_t limit)
{
    UniqueFile f(board::fopen(path, "rb"));
    if (!f) return -1;
    const long size = get_filesize(f.get());
    if (size < 0 || static_cast<std::size_t>(size) > limit) return -2;
    s_buf.fill(0);
    return static_cast<long>(std::fread(s_buf.data(), 1, static_cast<std::size_t>(size), f.get()));
}

void import_block(const char* path, int address)
{
    const long n = read_marker_file(path, I2C_BLOCK_MAX);
    if (n > 0) WriteI2C(s_buf.data(), static_cast<int>(n), address);
    reading_pause(1000);
}

void format_eeprom()
{
    Show_SelfDefineText(kWindowTitle, "E2PROM is formating, please wait...");
    s_buf.fill(0);
    ClearI2C();
    DeleteFile(I2C_FORMAT_FILE);
    DeleteFile(I2C_LOG_FILE);
    reading_pause(1000);
    read_whole_eeprom();
    const bool blank = std::all_of(s_buf.begin(), s_buf.end(), [](std::uint8_t b) { return b == 0; });
    if (blank) {
        Show_SelfDefineText(kWindowTitle, "E2PROM format is done.");
        TurnOffTextWindow();
    } else {
        Show_SelfDefineText(kWindowTitle, "E2PROM format is failed!!!");
        reading_pause(10000);
    }
}

void import_production_record()
{
    UniqueFile f(board::fopen(I2C_NEW_FILE, "rb"));
    if (f) {
        const long size = get_filesize(f.get());
        if (size >= 0 && static_cast<std::size_t>(size) <= I2C_RECORD_MAX) {
            std::uint8_t slot = 0;
            i2c_ops().read_i2c(&slot, I2C_SLOT_ADDR);
            if (slot >= I2C_SLOT_COUNT) slot = 0;
            s_buf.fill(0);
            const std::size_t n = std::fread(s_buf.data(), 1, static_cast<std::size_t>(size), f.get());
            const int address = (I2C_RECORD_BASE + I2C_RECORD_STRIDE * slot) & 0xFFFF;
            WriteI2C(s_buf.data(), static_cast<int>(n), address);
            i2c_ops().write_i2c(static_cast<std::uint8_t>(slot + 1), I2C_SLOT_ADDR);
        }
    }
    f.reset();
    DeleteFile(I2C_NEW_FILE);
    DeleteFile(I2C_LOG_FILE);
}

// The dump goes to a temporary name beside it, is flushed to the disk and then
// renamed over the old one: a power cut leaves the old dump or the new one,
// never a cut copy.
void backup_eeprom()
{
    Show_SelfDefineText(kWindowTitle, "E2PROM is backing, please wait...");
    reading_pause(3000);
    read_whole_eeprom();
    // Over the name itself: a link there is replaced, not followed. A pipe or
    // device in the backup's place is no backup: it goes.
    struct stat st{};
    if (board::stat_path(I2C_LOG_FILE, st, false) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) &&
        !S_ISDIR(st.st_mode))
        board::unlink_entry(I2C_LOG_FILE);
    const bool ok = File_ReplaceWhole(I2C_LOG_FILE, std::as_bytes(std::span(s_buf)));
    if (!ok) std::fprintf(stderr, "EEPROM: cannot write the backup %s\n", I2C_LOG_FILE);
    Show_SelfDefineText(kWindowTitle, "Ok!!!^_^");
    reading_pause(2000);
    TurnOffTextWindow();
}

// A backup shorter than the EEPROM was cut (or is not ours): it is made again.
bool backup_is_whole()
{
    struct stat st{};
    return board::stat_path(I2C_LOG_FILE, st, false) && S_ISREG(st.st_mode) &&
           static_cast<std::size_t>(st.st_size) >= I2C_EEPROM_SIZE;
}

// The production files are small: anything larger is not one of them.
constexpr std::size_t kWholeFileMax = 4 * I2C_EEPROM_SIZE;

std::vector<char> read_whole_file(const char* path)
{
    const std::optional<std::string> text = board::read_file(path, kWholeFileMax);
    if (!text) return {};
    return std::vector<char>(text->begin(), text->end());
}

// Splits into lines as a line reader of `maxLen` characters would: each piece
// ends after a line feed or after maxLen characters.
template <typename Fn>
void for_each_line(std::string_view text, std::size_t maxLen, Fn fn)
{
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::size_t len = lf == std::string_view::npos ? text.size() : lf + 1;
        len = std::min(len, maxLen);
        if (!fn(text.substr(0, len))) return;
        text.remove_prefix(len);
    }
}

int load_items_from_block()
{
    ReadI2C(s_buf.data(), static_cast<int>(I2C_BLOCK_MAX), I2C_HWVER_ADDR);
    const std::string_view block(reinterpret_cast<const char*>(s_buf.data()), I2C_BLOCK_MAX);
    int found = 0;
    for (int i = 0; i < HW_ITEM_COUNT; ++i) {
        const std::string_view tag = pHWItemIdexString[i];
        const std::size_t at = block.find(tag);
        if (at == std::string_view::npos) continue;
        set_item(i, block.substr(at + tag.size()));
        ++found;
    }
    return found >= kMinItemsInBlock ? 0 : -1;
}

int load_items_from_log()
{
    const std::vector<char> data = read_whole_file(I2C_LOG_FILE);
    int lines = 0;
    for_each_line(std::string_view(data.data(), data.size()), kLogLineMax, [&](std::string_view line) {
        for (int i = 0; i < HW_ITEM_COUNT; ++i) {
            const std::string_view tag = pHWItemIdexString[i];
            const std::size_t at = line.find(tag);
            if (at == std::string_view::npos) continue;
            set_item(i, line.substr(at + tag.size()));
            ++lines;
            break;
        }
        return true;
    });
    return lines >= HW_ITEM_COUNT ? 0 : -1;
}

}  // namespace

int I2c_Init()
{
    m_pI2c = &get_dev_event_address()->i2c;
    return 0;
}

int ReadI2C(std::uint8_t* buffer, int count, int address)
{
    if (buffer == nullptr || count < 0) return -1;
    const DevI2cOps& ops = i2c_ops();
    for (int i = 0; i < count; ++i) ops.read_i2c(&buffer[i], address + i);
    return 0;
}

int WriteI2C(const std::uint8_t* data, int count, int address)
{
    if (data == nullptr || count < 0) return -1;
    const bool newer = CheckLinuxKernelIs26304() != 0;
    const DevI2cOps& ops = i2c_ops();
    for (int i = 0; i < count; ++i) {
        if (newer)
            write_i2c_byte(data[i], address + i);
        else
            ops.write_i2c(data[i], address + i);
    }
    return 0;
}

int ReadI2CSeq(std::uint8_t* buffer, int count, int address)
{
    return read_e2_seq(buffer, address, count);
}

int read_whole_eeprom()
{
    if (CheckLinuxKernelIs26304()) {
        constexpr int half = static_cast<int>(I2C_EEPROM_SIZE / 2);
        ReadI2CSeq(s_buf.data(), half, 0);
        ReadI2CSeq(s_buf.data() + half, half, half);
        return 0;
    }
    return ReadI2C(s_buf.data(), static_cast<int>(I2C_EEPROM_SIZE), 0);
}

int ClearI2C()
{
    if (CheckLinuxKernelIs26304()) {
        for (int addr = 0; addr < static_cast<int>(I2C_EEPROM_SIZE); addr += I2C_PAGE_SIZE) clre2promPage(addr);
        return 0;
    }
    return WriteI2C(s_buf.data(), static_cast<int>(I2C_EEPROM_SIZE), 0);
}

std::span<const std::uint8_t, I2C_EEPROM_SIZE> I2c_GetWorkBuffer()
{
    return s_buf;
}

int I2c_InitForProduce()
{
    if (board::exists(I2C_FORMAT_FILE)) format_eeprom();
    if (board::exists(I2C_ORG_FILE)) {
        import_block(I2C_ORG_FILE, I2C_ORG_ADDR);
        DeleteFile(I2C_ORG_FILE);
        DeleteFile(I2C_LOG_FILE);
    }
    if (board::exists(I2C_HWVER_FILE)) {
        import_block(I2C_HWVER_FILE, I2C_HWVER_ADDR);
        DeleteFile(I2C_HWVER_FILE);
        DeleteFile(I2C_LOG_FILE);
        DeleteFile(SAVE_RUN_SETUP_FILE);
    }
    if (board::exists(I2C_NEW_FILE)) import_production_record();
    if (!backup_is_whole()) backup_eeprom();
    return CreateHardwareVersionNum();
}

int CreateHardwareVersionNum()
{
    s_buf.fill(0);
    clear_items();
    const int result = CheckLinuxKernelIs26304() ? load_items_from_log() : load_items_from_block();
    if (result != 0) clear_items();
    return result;
}

const char* GetHardwareVersionItemNum(int index)
{
    if (index < 0 || index >= HW_ITEM_COUNT) return "";
    return hwVerItems[static_cast<std::size_t>(index)].data();
}

int CheckNeedDefaultSetting()
{
    return board::exists(I2C_HWVER_FILE) ? 1 : 0;
}

void GetSerialNum(char* target, std::size_t size)
{
    if (target == nullptr || size == 0) return;
    std::memset(target, 0, std::min<std::size_t>(size, 4));
    const std::vector<char> data = read_whole_file(I2C_LOG_FILE);
    if (data.size() <= kSerialSkip) return;
    const std::string_view text(data.data() + kSerialSkip, data.size() - kSerialSkip);
    for_each_line(text, kSerialLineMax, [&](std::string_view line) {
        const std::size_t at = line.find(kSerialTag);
        if (at == std::string_view::npos) return true;
        std::string_view rest = line.substr(at + kSerialTag.size());
        rest = rest.substr(0, std::min(rest.find_first_of(std::string_view("\r\n\0", 3)), rest.size()));
        const std::size_t n = std::min(rest.size(), size - 1);
        if (n > 0) std::memcpy(target, rest.data(), n);
        target[n] = '\0';
        return false;
    });
}

void I2c_SetHardwareVersionItem(int index, const char* text)
{
    if (index < 0 || index >= HW_ITEM_COUNT) return;
    set_item(index, text != nullptr ? std::string_view(text) : std::string_view());
}

void I2c_ClearHardwareVersionItems()
{
    clear_items();
}
