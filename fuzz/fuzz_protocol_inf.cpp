// Fuzzes the settings-transfer layout parser: any layout text builds items
// that lie inside the transfer buffer, and a settings read and a write of a
// buffer of that size stay inside the buffer and the setup record.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "init/dso.h"
#include "opt/transform_module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static DsoSetup setup;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Trans_InitFromText(text, &setup);
    for (int i = 0; i < Trans_ItemCount(); ++i) {
        const TransItem* it = Trans_Item(i);
        if (it->offset < 0 || it->size < 0 || it->offset + it->size > Trans_BufferSize()) __builtin_trap();
    }
    int n = 0;
    const std::uint8_t* buf = Trans_dsoToPCdata(&n);
    std::vector<std::uint8_t> copy(buf, buf + n);
    for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = static_cast<std::uint8_t>(copy[i] ^ (i * 37));
    Trans_PCdataTodso(copy.data(), n);
    Trans_Reset();
    return 0;
}
