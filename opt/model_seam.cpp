#include "opt/model_seam.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board_root.h"

namespace {

constexpr int m_hwItemCount = 12;
constexpr std::size_t m_brandFileMax = 100;
constexpr const char* m_defaultBrand = "pelrox";

std::string m_kvxType = "null";
std::array<std::string, m_hwItemCount> m_hwItems;

void copy_bounded(char* target, std::size_t targetSize, const std::string& text)
{
    if (target == nullptr || targetSize == 0) return;
    const std::size_t n = text.size() < targetSize - 1 ? text.size() : targetSize - 1;
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

}  // namespace

const char* GetKVXTypeStr()
{
    return m_kvxType.c_str();
}

const char* GetHardwareVersionItemNum(int index)
{
    if (index < 0 || index >= m_hwItemCount) return "";
    return m_hwItems[static_cast<std::size_t>(index)].c_str();
}

void GetBrand(char* target, std::size_t targetSize, const char* path)
{
    std::string brand = m_defaultBrand;
    if (std::FILE* fp = path != nullptr ? board::fopen(path, "rb") : nullptr) {
        char buf[m_brandFileMax + 1];
        const std::size_t n = std::fread(buf, 1, sizeof buf, fp);
        std::fclose(fp);
        if (n <= m_brandFileMax) {
            const std::string text(buf, n);
            const std::size_t end = text.find('\n');
            const std::string line = text.substr(0, end);
            brand = line.substr(0, line.find('_'));
        }
    }
    copy_bounded(target, targetSize, brand);
}

int CheckNeedDefaultSetting()
{
    return board::exists("HDVersion.set") ? 1 : 0;
}

void Seam_SetKVXTypeStr(const char* code)
{
    m_kvxType = code != nullptr ? std::string(code).substr(0, 31) : "null";
}

void Seam_SetHardwareVersionItem(int index, const char* text)
{
    if (index < 0 || index >= m_hwItemCount) return;
    m_hwItems[static_cast<std::size_t>(index)] = text != nullptr ? std::string(text).substr(0, 49) : "";
}

void Seam_ClearHardwareVersionItems()
{
    for (auto& item : m_hwItems) item.clear();
}
