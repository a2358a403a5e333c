// Runs a step on a folder that is a file system of its own, as a USB disk is:
// in a child with its own user and mount namespaces, a tmpfs is mounted on
// the folder (mount options such as "size=64k" make a small one). The
// result is the step's exit status, kNoOwnFileSystem when nothing can be
// mounted here, or -1 when the child did not end normally.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

inline constexpr int kNoOwnFileSystem = 77;

inline int on_own_file_system(const std::string& hostDir, const char* options, const std::function<int()>& step)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        auto put = [](const char* file, const std::string& text) {
            std::FILE* f = std::fopen(file, "w");
            if (f == nullptr) return false;
            const bool ok = std::fputs(text.c_str(), f) >= 0;
            return std::fclose(f) == 0 && ok;
        };
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
            ::mount("none", hostDir.c_str(), "tmpfs", 0, options) != 0)
            ::_exit(kNoOwnFileSystem);
        ::_exit(step());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace testsupport
