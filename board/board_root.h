// The board root: every path the firmware names (absolute device, parameter,
// media and marker paths, and the relative data paths) resolves under one host
// directory. On the instrument the root is "/".
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct stat;

namespace board {

// Sets the root (tests give each case its own). Normalised to an absolute path
// without a trailing slash.
void set_root(std::string_view host_dir);

// The root from the environment variable DSO_ROOT; false when it is unset.
bool set_root_from_env();

// The host directory of the root ("" until set).
const std::string& root();

// Host path of a firmware path. "/param/sav/x" -> root + "/param/sav/x";
// a relative path resolves against the root too (the firmware's working
// directory is the root). ".." components cannot climb above the root, and
// every symbolic link met on the way is resolved under the root as well (an
// absolute target starts again at the root, a relative one cannot climb above
// it), so the host path never leads outside. "" when the links loop.
std::string path(std::string_view firmware_path);

// As path(), but a link in the last component is left as it is: the entry
// itself, for the calls that act on a name (lstat, unlink, rename, symlink).
std::string entry_path(std::string_view firmware_path);

// The host path lexically under the root, its links not looked at: for the
// tools that build a root, never for reading, writing or starting files of
// the firmware.
std::string lexical_path(std::string_view firmware_path);

// The firmware's view of a host path under the root ("/..."); a host path
// outside the root is returned unchanged.
std::string firmware_path(std::string_view host_path);

// fopen/open/access of a firmware path, resolved by the kernel under the root
// (no component may lead outside it). fopen for reading ("r", "rb") opens only
// a regular file and never waits: a pipe, a device or a folder is refused.
// For writing ("w", "wb"; the firmware's temporaries) it makes a fresh file:
// whatever has the name but a folder (a file, link, pipe or device) is
// removed first, a folder refuses; for
// appending ("a", "ab", "a+") it takes only a regular file of that very name
// (a link there is not followed, a pipe not waited on).
std::FILE* fopen(std::string_view firmware_path, const char* mode);
int open(std::string_view firmware_path, int flags, int mode = 0644);
bool exists(std::string_view firmware_path);

// A regular file opened for reading without waiting (-1 and errno otherwise:
// EINVAL for a pipe, device, socket or folder).
int open_file(std::string_view firmware_path);

// A regular file read whole; nullopt when it is missing, not a regular file or
// larger than max_bytes (a larger one is refused before a byte is read).
std::optional<std::string> read_file(std::string_view firmware_path, std::size_t max_bytes);

// The same checks for a host path the board's utilities already resolved.
int open_host_file(const std::string& host_path);

// The board's own state files (its EEPROM, its frame buffer, the files under
// "/sim"): the name itself, never a link there, and only a regular file,
// opened without waiting. -1 and errno otherwise (ELOOP for a link, EINVAL
// for a pipe, device, socket or folder).
int open_state(std::string_view firmware_path, int flags, int mode = 0644);

// open_state of a file the board makes itself when it is missing: a link,
// pipe, device or socket holding the name is not the board's file and is
// removed for a fresh one (a folder there is refused, EISDIR).
int open_own_state(std::string_view firmware_path, int flags, int mode = 0644);

// A state file read whole; nullopt when it is missing, not a regular file of
// its own name (a link reads as missing) or larger than max_bytes.
std::optional<std::string> read_state(std::string_view firmware_path, std::size_t max_bytes);

// A folder of the root, opened by the kernel under the root, and one name in
// it: what the calls acting on a name itself take (unlinkat, renameat,
// mkdirat, mkfifoat, symlinkat, fstatat), so no link swapped into a folder on
// the way between a check and the call can lead them outside. The root
// itself is the root folder and ".".
class Entry {
public:
    Entry() = default;
    Entry(int dir, std::string name) : m_dir(dir), m_name(std::move(name)) {}
    ~Entry();
    Entry(Entry&& other) noexcept;
    Entry& operator=(Entry&& other) noexcept;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // False (errno set) when the folder could not be opened.
    bool valid() const { return m_dir >= 0; }
    int dir() const { return m_dir; }
    const char* name() const { return m_name.c_str(); }
    bool is_root() const { return m_name == "."; }

private:
    int m_dir = -1;
    std::string m_name;
};
Entry entry(std::string_view firmware_path);

// stat of a firmware path resolved under the root; `follow` false stats a
// link in the last component itself.
bool stat_path(std::string_view firmware_path, struct ::stat& st, bool follow = true);

// The firmware path lexically normalised: "/a/b", "/" for the root.
std::string normal_path(std::string_view firmware_path);

// unlink, rename and "rm -rf" of firmware paths through Entry: the names
// themselves (a link is removed or moved, not what it leads to). 0 or the
// errno of the (first) failure; remove_tree never removes the root.
int unlink_entry(std::string_view firmware_path);
int rename_entry(std::string_view from, std::string_view to);
int remove_tree(std::string_view firmware_path);

// Whole-file writes through names (the firmware's file module and the board's
// own state files build on these). A name is never opened through a link:
// a link there is removed or renamed over, never written through.

// Writes the whole buffer to a descriptor, going on after short writes and
// interrupted calls; false and errno on the first failure.
bool write_all(int fd, std::span<const std::byte> data);

// Whether a whole file may take the entry's name: true when the name is free
// (st_mode 0 in st), a regular file or a link (its own status in st); false
// and errno for the root or a folder (EISDIR), a pipe, device or socket
// (EINVAL), or a folder that could not be opened.
bool replaceable(const Entry& at, struct ::stat& st);

// Creates the entry's name as a fresh regular file for writing: a file or
// link of that name is removed first; a folder, pipe, device or socket there
// is refused (EISDIR, EINVAL). The descriptor or -1.
int create_fresh(const Entry& at, int mode);

// A fresh file at the entry's name (create_fresh) holding the whole buffer,
// flushed; on any failure nothing is left at the name.
bool write_fresh(const Entry& at, std::span<const std::byte> data, int mode = 0644);

// Replaces the entry's name whole: written under "<name>.tmp" in the same
// folder (whatever is left there but a folder is removed first), flushed,
// renamed over the name, the folder flushed. On any failure
// the temporary goes and the old file stays. An existing file keeps its mode;
// a folder, pipe, device or socket at the name is refused.
bool replace_whole(const Entry& at, std::span<const std::byte> data, int mode = 0644);

// replace_whole of a firmware path's entry, for small text state files.
bool replace_text(std::string_view firmware_path, std::string_view text);

// The names in a folder of the root (links followed under the root) but "."
// and ".."; nullopt when it cannot be read.
std::optional<std::vector<std::string>> folder_names(std::string_view firmware_path);

}  // namespace board
