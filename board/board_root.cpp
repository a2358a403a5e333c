#include "board/board_root.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace board {
namespace {

std::string m_root;
std::mutex m_root_lock;

// Lexically normalise a firmware path to "a/b/c" with no "." or ".." left;
// ".." at the top stays at the top, so nothing resolves outside the root.
std::string normalise(std::string_view p)
{
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        std::string_view part = p.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (auto part : parts) {
        out += '/';
        out += part;
    }
    return out;
}

}  // namespace

void set_root(std::string_view host_dir)
{
    std::error_code ec;
    auto abs = std::filesystem::absolute(std::filesystem::path(host_dir), ec).lexically_normal().string();
    while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
    if (abs == "/") abs.clear();
    std::lock_guard lock(m_root_lock);
    m_root = abs;
}

bool set_root_from_env()
{
    const char* env = std::getenv("DSO_ROOT");
    if (env == nullptr || *env == '\0') return false;
    set_root(env);
    return true;
}

const std::string& root()
{
    return m_root;
}

std::string path(std::string_view firmware_path)
{
    return m_root + normalise(firmware_path);
}

std::string firmware_path(std::string_view host_path)
{
    if (m_root.empty()) return std::string(host_path);
    if (host_path.size() >= m_root.size() && host_path.substr(0, m_root.size()) == m_root &&
        (host_path.size() == m_root.size() || host_path[m_root.size()] == '/')) {
        std::string rest(host_path.substr(m_root.size()));
        return rest.empty() ? std::string("/") : rest;
    }
    return std::string(host_path);
}

std::FILE* fopen(std::string_view fw, const char* mode)
{
    return std::fopen(path(fw).c_str(), mode);
}

int open(std::string_view fw, int flags, int mode)
{
    return ::open(path(fw).c_str(), flags | O_CLOEXEC, mode);
}

bool exists(std::string_view fw)
{
    return ::access(path(fw).c_str(), F_OK) == 0;
}

}  // namespace board
