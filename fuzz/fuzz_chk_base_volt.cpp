// Fuzzes the reader of the calibration-signal levels ("/chk_base_volt"): the
// input is the file, read once on a 1007 board and once on another. Every
// level stays within what the base DAC takes (entries 2 and 4 are written
// sixteen times over), and the unused entries keep their values.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>

#include "board/board_root.h"
#include "fuzz/fuzz_root.h"
#include "opt/autocheck_param.h"
#include "opt/autocheck_run.h"
#include "opt/i2c.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzroot::make_root("fuzz-chk-base-volt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = board::fopen("/chk_base_volt", "wb");
    if (f == nullptr) abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (const char* pcb : {"1007", "1005"}) {
        I2c_SetHardwareVersionItem(0, pcb);
        InitChkBaseVolt();
        const auto& v = AutoChk_BaseVolt();
        for (int i : {0, 1})
            if (v[i] < 0 || v[i] > 65535) abort();
        for (int i : {2, 4})
            if (v[i] < 0 || 16 * v[i] > 65535) abort();
        if (v[3] != 800 || v[5] != 4000) abort();
    }
    return 0;
}
