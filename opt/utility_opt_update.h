// Firmware update from an encrypted package on the USB disk: found by its
// name pattern, copied into the work folder, decrypted with gpg (the
// passphrase on a descriptor, never on a command line), unpacked member by
// member (opt/update_archive.h), checked against the instrument's model and version, and installed by the
// package's command lines. The worker runs in its own thread; the key thread
// polls its progress and error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int UPDATE_ERR_NO_USB_DISK = 255;
inline constexpr int UPDATE_ERR_NO_PACKAGE = 254;
inline constexpr int UPDATE_ERR_TWO_PACKAGES = 253;
inline constexpr int UPDATE_ERR_NO_MARKER = 251;
inline constexpr int UPDATE_ERR_NO_UPDATE_FILE = 250;
inline constexpr int UPDATE_ERR_OLDER_VERSION = 249;
inline constexpr int UPDATE_ERR_WRONG_FAMILY = 248;
inline constexpr int UPDATE_ERR_WRONG_PREFIX = 252;
inline constexpr int UPDATE_ERR_NOT_DECRYPTED = 247;

inline constexpr const char* UPDATE_PACKAGE_BASE = "kvx6035_9146.up";
inline constexpr const char* UPDATE_PACKAGE_NAME = "kvx7qm*.up";
inline constexpr const char* UPDATE_GPG = "/usr/gpg149arm/bin/gpg";
// The passphrase setting: "[update passphrase]" in this file; the factory
// value while the file or the entry is missing or not 10 characters long.
inline constexpr const char* UPDATE_SETTINGS_FILE = "/param/update.inf";
inline constexpr const char* UPDATE_PASSPHRASE_TAG = "[update passphrase]";
inline constexpr const char* UPDATE_PASSPHRASE_DEFAULT = "8264quilbo";
inline constexpr std::size_t UPDATE_PASSPHRASE_LEN = 10;
// What a package may hold, as bounds on the firmware's 64 MiB flash
// partition: the package on the disk and what gpg decrypts from it at most
// that size, each archive inside it (the compressed one opened, the plain one)
// and its members together at most twice that, and at most this many
// members. A package past one is refused (247) and its remains removed.
inline constexpr std::uint64_t UPDATE_PACKAGE_LIMIT = std::uint64_t{64} << 20;
inline constexpr std::uint64_t UPDATE_UNPACK_LIMIT = std::uint64_t{128} << 20;
inline constexpr std::size_t UPDATE_MEMBER_LIMIT = 10000;

std::string Utility_GetUpdatePassphrase();

void Update_SoftwaveBySecret(const char* pattern, const char* workDir);
void InitUpdateProgress();
void InitUpdateErrCode();
void IncUpdateProgress(int n);
int Utility_GetSoftUpdateProgress();
int Utility_GetSoftUpdateErrCode();
int UpdateOk();

// The worker thread's body; returns null.
void* Run_SoftUpdate(void*);
// 0 with the package's path, or 255, 254, 253.
int Search_UdiskUpdateXXXFiles(const char* pattern, std::string& found);
// Unpacking: 1 done, else the error code (also stored).
int Tar_UpdatePacket_26304();
int Tar_UpdatePacket();
// Checking and installing: 1 installed, else the error code (also stored).
int UpdateSysFiles();

// 1 when gpg's status lines (--status-file) tell of exactly one encrypted
// packet that decrypted and held the one literal packet, with no failure,
// integrity or packet error; 0 otherwise (data that was only stored, a wrong
// passphrase, a literal packet outside the encrypted one).
int Update_CheckGpgStatus(std::string_view status);

// What a package's "update" file says: the family code after "[KVX type]",
// the version line after it, and the command lines ("[cmd]" lines, at most
// 100 lines read, up to a line holding "[end]").
struct UpdateScript {
    bool hasFamily = false;
    std::string family;
    std::string versionLine;
    std::vector<std::string> commands;
};
UpdateScript UpdateScript_Read(std::FILE* update);

struct UpdateVersion {
    int version = 0;      // "2.06.3" as 2063
    long build = 0;       // "130131.0" as 130131
    std::string prefix;   // the non-digits after "("
};
// Splits a "[soft version]..." line.
UpdateVersion CreateUpdateComStr(const char* line);
