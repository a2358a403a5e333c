// Small file operations used all over the firmware, and the reader of the
// tagged-text format ("[tag]value" lines) that configuration files use.
// Every path is a firmware path resolved inside the board root; nothing here
// goes through a shell, so a file name is always one literal path.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>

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
