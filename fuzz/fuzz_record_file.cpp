// Fuzzes the reader of recorded-frame files (".rec") from a USB disk: the
// input is the file. A file is taken whole or refused with the held frames
// and their header as they were; no read goes past a buffer.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "board/board_root.h"
#include "fuzz/fuzz_root.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/data_event.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_record.h"

namespace {
DsoSetup m_record{};
constexpr const char* kFile = "/mnt/udisk/fuzz.rec";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzroot::make_root("fuzz-record-file");
    set_dso_address(&m_record);
    link_data_event(&e_data);
    RecallDefaultSetup();
    Store_Init();
    Rec_InitRecord();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = board::fopen(kFile, "wb");
    if (f == nullptr) abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const RecordFileHeader before = Rec_GetHeader();
    const std::vector<std::int16_t> firstBefore = Rec_GetFrame(1);
    if (doRecordLoad(kFile) == 1) {
        const RecordFileHeader h = Rec_GetHeader();
        if (h.frameCount < 1 || h.frameCount > REC_FRAMES_MAX || h.frameBytes != 2 * (Store_GetStoreDepthLib() + 100) ||
            h.startIndex < 0 || h.startIndex > REC_START_INDEX_MAX)
            abort();
        for (int n = 1; n <= h.frameCount; ++n)
            if (Rec_GetFrame(n).size() * 2 != static_cast<std::size_t>(h.frameBytes)) abort();
    } else {
        const RecordFileHeader after = Rec_GetHeader();
        if (after.frameCount != before.frameCount || after.frameBytes != before.frameBytes ||
            Rec_GetFrame(1) != firstBefore)
            abort();
    }
    return 0;
}
