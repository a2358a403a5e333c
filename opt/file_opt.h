// Small file operations used all over the firmware, and the reader of the
// tagged-text format ("[tag]value" lines) that configuration files use.
// Every path is a firmware path resolved inside the board root; nothing here
// goes through a shell, so a file name is always one literal path.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>

// An open stream that closes itself on every road out of its owner's scope.
struct StreamCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, StreamCloser>;

// Longest path DeleteFile and CreateFile accept. A longer path is refused
// whole: cutting it could name another file.
inline constexpr std::size_t FILE_OPT_PATH_MAX = 56;

// Largest piece changeFileContent hands to one write.
inline constexpr std::size_t FILE_OPT_WRITE_PIECE = 500;

// 1 when the file opens for reading and writing (exists and is writable).
int CheckFileIsExist(const char* path);

// Size of an open stream in bytes; its position is left where it was.
// -1 when the stream cannot be measured.
long get_filesize(std::FILE* fp);

// Appends the text (without its terminator), creating the file when missing.
// 1 when every byte was written, 0 otherwise.
int AddStrToFile(const char* path, const char* text);

// Removes the path, a folder with everything below it; a missing path is no
// error. 0 on success, -1 when refused (empty, too long, the root itself) or
// when the removal failed.
int DeleteFile(const char* path);

// Creates an empty file, or updates the modification time of an existing one.
// 0 on success, -1 when refused (empty, too long) or on failure.
int CreateFile(const char* path);

// Reads the whole file, never more than the buffer holds, when it is there,
// writable and not empty: 1; otherwise 0. No terminator is added.
int ReadFileTextToBuf(const char* path, std::span<char> buffer);

// Copies count bytes (0..255) from source to destination; no terminator.
// A count outside 0..255 copies nothing.
void GetCustomStr(const char* source, char* destination, int count);

// Reads on from the stream's position to the first line that, after leading
// blanks and tabs, begins with the tag, and stores the value behind it
// (terminated, cut to the destination's size). 1 when found, 0 at the end of
// the file, for a null argument or an empty tag or destination.
int GetFileTargetContext(std::FILE* fp, const char* tag, std::span<char> destination);

// Replaces the content of an existing file (never creates it) in pieces of at
// most FILE_OPT_WRITE_PIECE bytes. 0 on success; -1 when the file cannot be
// opened, length is 0 or less, or a write failed.
int changeFileContent(const char* path, const void* data, long length);

// The steps of changeFileContent.
int clearFile(const char* path);                                // descriptor or -1
int doChangeFileContent(int fd, const void* data, long length); // 0 or -1
int closeFile(int fd);                                          // 0 or -1

// ---------------------------------------------------------------- durable writes
//
// Every writer of a whole file goes through these. A name is opened without
// following a link in its last component: a link there is replaced (the name
// itself), never written through. A file on a removable medium stays on it:
// its folder must lie below the medium's mount point however links in the
// folder path lead. An existing folder, pipe or device at the name is refused.

// Writes the whole buffer to an open descriptor, going on after short writes
// and interrupted calls. False on any error (errno tells which).
bool File_WriteAll(int fd, std::span<const std::byte> data);
bool File_WriteAll(int fd, std::string_view text);

// True when path may be written: its folder exists and stays on its medium,
// and the name is free, a regular file or a link. False (errno set) otherwise.
bool File_SaveTargetUsable(std::string_view path);

// A fresh file at path holding the data, flushed to its medium. On any
// failure nothing is left at path.
bool File_WriteNew(std::string_view path, std::span<const std::byte> data, int mode = 0644);

// Replaces path whole: the data go to "<path>.tmp" in the same folder, are
// flushed and renamed over path. On any failure the temporary is removed and
// the old file stays as it was. An existing file keeps its mode.
bool File_ReplaceWhole(std::string_view path, std::span<const std::byte> data, int mode = 0644);

// Removes what cut writes leave in the instrument's flash: the temporaries
// of whole-file replacements ("*.tmp" in the root folder and in
// "/param/sav/") and the PC link's fixed temporaries "/tmpp" and "/msg",
// whatever they are (a link or pipe there is removed itself). Run once at
// start, before anything writes them. The count removed.
int File_RemoveLeftovers();

// Copies a regular file of at most maxBytes onto `to` with File_ReplaceWhole.
bool File_CopyWhole(std::string_view from, std::string_view to, std::size_t maxBytes);

// The bytes of any trivially copyable record or buffer, for the writers above.
template <typename T>
std::span<const std::byte> File_Bytes(const T& record)
{
    static_assert(std::is_trivially_copyable_v<T>, "only plain records are written as bytes");
    return std::as_bytes(std::span<const T, 1>(&record, 1));
}
