// Fuzzes the reader of an update package's "update" file and the split of
// its version line: any text gives at most 100 command lines of at most 299
// characters, and the version split never reads past its line. The same text
// goes to the check of gpg's status lines, whose names and texts come from the
// package: it passes only with a decryption reported.
#include <cstdint>
#include <cstdio>
#include <string>

#include "opt/utility_opt_update.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::FILE* f = fmemopen(text.data(), text.size(), "rb");
    if (f == nullptr) return 0;
    const UpdateScript script = UpdateScript_Read(f);
    std::fclose(f);
    if (script.commands.size() > 100) __builtin_trap();
    for (const std::string& c : script.commands)
        if (c.size() > 299) __builtin_trap();
    const UpdateVersion v = CreateUpdateComStr(script.versionLine.c_str());
    if (v.version < 0 || v.build < 0) __builtin_trap();
    const std::string line(text.c_str());  // up to the first zero byte
    CreateUpdateComStr(line.c_str());
    if (Update_CheckGpgStatus(text) == 1 && text.find("[GNUPG:] DECRYPTION_OKAY") == std::string::npos)
        __builtin_trap();
    return 0;
}
