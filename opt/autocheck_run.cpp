#include "opt/autocheck_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "init/dso.h"
#include "opt/autocheck_param.h"
#include "opt/fpga_event.h"
#include "opt/pthread_event.h"

// ---- forced reads ---------------------------------------------------------------------------

int ReadFpgaFifoByForce(std::uint8_t* buffer, int samplesPerChannel)
{
    FpgaEvent* fpga = get_fpga_event_address();
    fpga->Fpga_ClrFifo();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FORCE_READ_LIMIT_MS);
    int stored = 0;
    for (;;) {
        fpga->SetFpgaTrigTpyeToForce();
        fpga->ReadFpgaStoreSign(&stored);
        if (stored) break;
        if (Pth_StopRequested()) return FORCE_READ_STOPPED;
        if (std::chrono::steady_clock::now() >= deadline) {
            fpga->Fpga_ClrFifo();
            return FORCE_READ_TIMEOUT;
        }
        USleep(200);
    }
    if (buffer != nullptr && samplesPerChannel > 0) fpga->Fpga_ReadFifo(buffer, samplesPerChannel / 4);
    fpga->Fpga_ClrFifo();
    return FORCE_READ_OK;
}

int AutoChk_GetZoomWav(int x, int z)
{
    const long long m = (static_cast<long long>(std::llabs(x)) * z + 512) >> 10;
    return static_cast<int>(x < 0 ? -m : m);
}

void SeparateChDataFromFifoData(std::int32_t* dst, const std::uint8_t* bytes, int n, int channel)
{
    if (channel != 0 && channel != 1) return;
    if (dst == nullptr || bytes == nullptr || n <= 0) return;
    const int offset = GetChAdModifyValue(channel);
    const int zoom = SysChk_GetZoomFactor(channel, Dso_CheckedVoltBaseId(Dso_GetChVB(channel)));
    // CH1 in bytes 2, 4, 6, 0 of each group, CH2 in 3, 5, 7, 1.
    static constexpr int kOrder[2][4] = {{2, 4, 6, 0}, {3, 5, 7, 1}};
    const int groups = n / 4;
    for (int g = 0; g < groups; ++g) {
        const std::uint8_t* group = bytes + static_cast<std::ptrdiff_t>(g) * 8;
        for (int i = 0; i < 4; ++i)
            dst[g * 4 + i] = AutoChk_GetZoomWav(group[kOrder[channel][i]] + offset - 128, zoom);
    }
}

void SeparateADDataFromFifoData(std::int32_t* dst, const std::uint8_t* bytes, int n, int lane)
{
    if (lane < 0 || lane > 7 || dst == nullptr || bytes == nullptr) return;
    for (int g = 0; g < n; ++g) dst[g] = bytes[static_cast<std::ptrdiff_t>(g) * 8 + lane] - 128;
}

int GetPkPkValue(const std::int32_t* samples, int n)
{
    if (samples == nullptr || n <= 0) return 0;
    std::int32_t lo = samples[0], hi = samples[0];
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, samples[i]);
        hi = std::max(hi, samples[i]);
    }
    return hi - lo;
}

int GetAverageValue2(const std::int32_t* samples, int n)
{
    if (samples == nullptr || n <= 0) return 0;
    long long sum = 0;
    for (int i = 0; i < n; ++i) sum += samples[i];
    const long long bias = 8LL * n / 10;
    return static_cast<int>(sum > 0 ? (sum + bias) / n : (sum - bias) / n);
}

int GetAvgMultFactor(const std::int32_t* samples, int n, int k)
{
    if (samples == nullptr || n <= 0) return 0;
    long long sum = 0;
    for (int i = 0; i < n; ++i) sum += samples[i];
    const long long scaled = sum * k;
    return static_cast<int>(scaled >= 0 ? (scaled + n / 2) / n : (scaled - n / 2) / n);
}

int SetDacValue(int* word, int delta)
{
    if (word == nullptr) return 0;
    const long long v = static_cast<long long>(*word) + delta;
    if (v < 0) {
        *word = 0;
        return -1;
    }
    if (v > 65536) {
        *word = 65536;
        return -2;
    }
    *word = static_cast<int>(v);
    return 0;
}
