/*
 * Simulates plugging a USB disk or an SD card in and out by moving files inside the board root
 * between a store directory and a mount point. The state is kept in files, not in variables here:
 * presence is read back from the mount table, the flag file or the partition list, depending on
 * medium and kernel. Insertion moves the files before announcing the medium, while removal
 * withdraws the announcement before moving them back. The public functions take m_lock and the
 * helpers run under it.
 */
#include "board/sim_media.h"

#include <filesystem>
#include <string>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

#include "board/board_root.h"
#include "board/host_programs.h"

namespace board {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPartitions = "/proc/partitions";
constexpr std::string_view kUdiskFlag = "/usr/udisk-flag";
constexpr std::string_view kKernelRelease = "/sim/kernel_release";
constexpr const char* kFlashLines =
    "major minor  #blocks  name\n\n"
    "  31        0       1024 mtdblock0\n"
    "  31        1      65536 mtdblock1\n";
constexpr const char* kUsbLines =
    "   8        0    7831552 sda\n"
    "   8        1    7827456 sda1\n";

std::mutex m_lock;

// Only the start of the text is compared, so "2.6.13-x" counts as older too. Without a release
// file the text is empty and the newer kernel is assumed.
bool older_kernel()
{
    return read_state(kKernelRelease, 4096).value_or("").rfind("2.6.13", 0) == 0;
}

struct Place {
    std::string store;        // firmware path of the files while out
    std::string mount_point;  // firmware path while in
    std::string device;
};

Place place_of(SimMedium medium)
{
    if (medium == SimMedium::sd) return {"/sim/sd", "/mnt/sd", "/dev/mmcblk0p1"};
    return {"/sim/udisk", older_kernel() ? "/mnt" : "/mnt/udisk", "/dev/sda1"};
}

// Entries of the older kernel's /mnt that are mount points of their own.
bool kept_in_place(const Place& p, const fs::path& entry)
{
    // On the older kernel the USB disk's mount point is the parent of /mnt/sd, so without this
    // test pulling the disk would carry the card's files into /sim/udisk.
    if (p.mount_point != "/mnt") return false;
    const std::string name = entry.filename().string();
    return name == "sd" || name == "udisk";
}

bool move_entries(const std::string& from, const std::string& to, const Place& p, std::string* why)
{
    std::error_code ec;
    fs::create_directories(path(to), ec);
    if (ec) {
        if (why) *why = "cannot make " + to;
        return false;
    }
    // A missing source directory is a medium without files and counts as moved.
    if (!fs::is_directory(path(from), ec)) return true;
    for (const auto& entry : fs::directory_iterator(path(from), ec)) {
        if (kept_in_place(p, entry.path())) continue;
        const fs::path target = fs::path(path(to)) / entry.path().filename();
        // An entry of the same name is deleted first, with its contents, because a rename cannot
        // replace a directory that is not empty.
        if (fs::exists(target, ec)) fs::remove_all(target, ec);
        fs::rename(entry.path(), target, ec);
        // Nothing is rolled back: entries moved before the failure stay at the target.
        if (ec) {
            if (why) *why = "cannot move " + entry.path().filename().string();
            return false;
        }
    }
    return !ec;
}

void write_partitions(bool usb)
{
    std::error_code ec;
    fs::create_directories(fs::path(path(kPartitions)).parent_path(), ec);
    // Through the names under the root: a link there is replaced, never
    // followed onto the host.
    replace_text(kPartitions, std::string(kFlashLines) + (usb ? kUsbLines : ""));
}

bool usb_listed()
{
    std::istringstream in(read_state(kPartitions, 1 << 16).value_or(""));
    std::string line;
    // No flash line contains "sd", so a match means the disk's lines are present.
    while (std::getline(in, line))
        if (line.find("sd") != std::string::npos) return true;
    return false;
}

// Needs m_lock held; std::mutex is not recursive, so calling sim_media_present from insert or
// remove would deadlock. For USB the mount table is not asked, since a pulled disk can still be
// listed there.
bool present_locked(SimMedium medium)
{
    if (medium == SimMedium::sd) return sim_is_mounted("/mnt/sd");
    return older_kernel() ? read_state(kUdiskFlag, 4096).has_value() : usb_listed();
}

}  // namespace

bool sim_media_present(SimMedium medium)
{
    std::lock_guard lock(m_lock);
    return present_locked(medium);
}

bool sim_media_insert(SimMedium medium, std::string* why)
{
    std::lock_guard lock(m_lock);
    if (present_locked(medium)) return true;
    const Place p = place_of(medium);
    if (!move_entries(p.store, p.mount_point, p, why)) return false;
    sim_mount(p.device, p.mount_point);
    if (medium == SimMedium::usb) {
        if (older_kernel()) {
            std::error_code ec;
            fs::create_directories(fs::path(path(kUdiskFlag)).parent_path(), ec);
            replace_text(kUdiskFlag, "");
        } else {
            write_partitions(true);
        }
    }
    return true;
}

bool sim_media_remove(SimMedium medium, std::string* why)
{
    std::lock_guard lock(m_lock);
    if (!present_locked(medium)) return true;
    const Place p = place_of(medium);
    if (medium == SimMedium::usb) {
        unlink_entry(kUdiskFlag);
        write_partitions(false);
    }
    // The USB disk stays in the mount table until the firmware unmounts it, as
    // a pulled disk does; the card has no such step.
    if (medium == SimMedium::sd) sim_unmount(p.mount_point);
    return move_entries(p.mount_point, p.store, p, why);
}

void sim_media_install()
{
    std::lock_guard lock(m_lock);
    // A table left by an earlier run is kept, so a disk that was in stays in.
    if (!exists(kPartitions)) write_partitions(false);
}

}  // namespace board
