// Fuzzes the TDC table file reader: any file is either refused, leaving the
// table as it was, or gives 50 offsets that the writer stores and the reader
// takes back unchanged.
#include <cstdint>
#include <cstdio>
#include <span>

#include "board/board_root.h"
#include "fuzz/fuzz_root.h"
#include "opt/tdc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool rooted = (fuzzroot::make_root("fuzz-tdc-file"), true);
    (void)rooted;
    if (std::FILE* f = board::fopen("/tdc_edge125M", "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    TdcTable table{};
    table.offset.fill(-7);
    const TdcTable before = table;
    const int read = ReadTdcFromFile("/tdc_edge125M", &table);
    const int parsed = ParseTdcText(std::span<const char>(reinterpret_cast<const char*>(data), size), &table);
    if (read != parsed) __builtin_trap();
    if (read == 0) {
        if (table.offset != before.offset) __builtin_trap();
        return 0;
    }
    TdcTable again{};
    if (WriteTdcToFile("/tdc_edge", &table) != 0) return 0;
    if (ReadTdcFromFile("/tdc_edge", &again) != 1 || again.offset != table.offset) __builtin_trap();
    return 0;
}
