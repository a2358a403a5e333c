// Fuzzes the readers of the instrument's own storage files taken from a USB
// disk or the internal memory: the first byte picks the reader (0 pass/fail
// rule, 1 waveform file, 2 CSV waveform file), the rest is the file. A file
// is taken whole or refused with nothing changed; no read goes past a buffer.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/board_root.h"
#include "fuzz/fuzz_root.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/data_event.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/save_recall.h"
#include "opt/utility_opt.h"
#include "opt/utility_opt_csv.h"
#include "opt/utility_opt_wave.h"

namespace {
DsoSetup m_record{};
DsoSetup m_factory{};
// Its held set has no buffers: a file that passes every check is refused
// where its samples would go, after the whole read.
WaveCable m_cable{};
constexpr const char* kFile = "/mnt/udisk/fuzz.bin";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzroot::make_root("fuzz-storage-files");
    set_dso_address(&m_record);
    link_save_recall_event(&e_save_recall);
    link_data_event(&e_data);
    link_memory_manage(&e_mem);
    link_mult_frames_ram_manage(&e_multram);
    init_wave_cable(&m_cable);
    RecallDefaultSetup();
    m_factory = m_record;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    m_record = m_factory;
    std::FILE* f = board::fopen(kFile, "wb");
    if (f == nullptr) abort();
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    switch (data[0] % 3) {
    case 0:
        if (RecallPassFailReg(kFile) == 1 &&
            (m_record.pfRegVert < RULE_VERT_MIN || m_record.pfRegVert > RULE_VERT_MAX ||
             m_record.pfRegHoriz < RULE_HORIZ_MIN || m_record.pfRegHoriz > RULE_HORIZ_MAX))
            abort();
        break;
    case 1: RecallWaveFromFile(kFile); break;
    default: {
        RecallCSVDataToDispBuf(kFile);
        // The volts-to-sample conversion on any float and volts/div, NaN and
        // infinities included: a sample in the 16-bit range, no undefined cast.
        if (size >= 13) {
            float volts = 0;
            std::int64_t voltbase = 0;
            std::memcpy(&volts, data + 1, sizeof volts);
            std::memcpy(&voltbase, data + 5, sizeof voltbase);
            const int sample = ConvertVoltToData(volts, voltbase);
            if (sample < -32768 || sample > 32767) abort();
        }
        break;
    }
    }
    return 0;
}
