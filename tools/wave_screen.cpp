// Draws synthetic frames through the display pass into an 800x480 frame-buffer
// image (palette indices), for a look at the wave area without acquisition;
// --over starts from a captured frame buffer (the running screen):
//   wave_screen [--dual] [--dots] [--over FB] OUT.raw   then   fb2png --fb OUT.raw OUT.png
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/mult_frames_manage.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"

int main(int argc, char** argv)
{
    bool dual = false, dots = false;
    std::string out, over;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dual") dual = true;
        else if (a == "--dots") dots = true;
        else if (a == "--over" && i + 1 < argc) over = argv[++i];
        else if (!a.empty() && a[0] != '-' && out.empty()) out = a;
        else {
            std::fprintf(stderr, "usage: wave_screen [--dual] [--dots] [--over FB] OUT.raw\n");
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: wave_screen [--dual] [--dots] [--over FB] OUT.raw\n");
        return 2;
    }
    set_dso_address(&dso_group.setup);
    DsoSetup& d = dso_group.setup;
    d.dispMenu.value = 1;
    d.waveArea.gridKind.value = 0;
    d.waveArea.gridBright.value = 5;
    d.waveArea.areaItem0.value = 1;
    d.waveArea.chColor.value = 12;
    d.dispMode.value = dots ? 1 : 0;
    d.mulWin.value = dual ? 1 : 0;
    d.horizTb.value = 10;

    std::vector<std::uint8_t> fb(800 * 480, 0);
    if (!over.empty()) {
        std::FILE* in = std::fopen(over.c_str(), "rb");
        const bool ok = in && std::fread(fb.data(), 1, fb.size(), in) == fb.size();
        if (in) std::fclose(in);
        if (!ok) {
            std::fprintf(stderr, "wave_screen: cannot read %s\n", over.c_str());
            return 1;
        }
    }
    link_disp_wave_event(&e_wav_disp);
    InitLcdAreaParam();
    WDisp_InitWaveDispParam();
    e_wav_disp.fbAddr = fb.data();
    constexpr int n = 4000;
    g_dispWindows.mainDisp = g_dispWindows.mainData = {0, n};
    g_dispWindows.winBDisp = g_dispWindows.winBData = {1000, n / 4};

    // CH1: two periods of a sine of two divisions; CH2: a square wave below it.
    std::vector<std::int16_t> ch1(n), ch2(n);
    for (int i = 0; i < n; ++i) {
        ch1[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(50.0 * std::sin(2 * M_PI * 2.0 * i / n)) + 40);
        ch2[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(((i / (n / 6)) % 2 ? 25 : -25) - 55);
    }
    MultFrames stack{};
    stack.capacity = MULT_FRAMES_MAX;
    stack.used = 1;
    stack.frames[0][0] = ChWave{ch1.data(), 0};
    stack.frames[1][0] = ChWave{ch2.data(), 0};
    const DispFrames frames{&stack, nullptr, nullptr};
    WDisp_WaveDisp(&frames);

    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f || std::fwrite(fb.data(), 1, fb.size(), f) != fb.size()) {
        std::fprintf(stderr, "wave_screen: cannot write %s\n", out.c_str());
        if (f) std::fclose(f);
        return 1;
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
