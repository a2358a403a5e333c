// The display pass reads live settings that the key thread changes meanwhile:
// every such word is read whole, so a pass racing with setting changes is clean.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"

namespace {

void store(std::int32_t& word, std::int32_t v) { std::atomic_ref<std::int32_t>(word).store(v, std::memory_order_relaxed); }

TEST(WaveDisplayThreads, PassWhileSettingsChange)
{
    set_dso_address(&dso_group.setup);
    DsoSetup& d = dso_group.setup;
    d.dispMenu.value = 1;
    d.waveArea.areaItem0.value = 1;
    d.waveArea.chColor.value = 12;
    d.horizTb.value = 10;
    std::vector<std::uint8_t> fb(800 * 480);
    link_disp_wave_event(&e_wav_disp);
    InitLcdAreaParam();
    WDisp_InitWaveDispParam();
    WDisp_ResetState();
    e_wav_disp.fbAddr = fb.data();
    g_dispWindows.mainDisp = g_dispWindows.mainData = {0, 4000};
    g_dispWindows.winBDisp = g_dispWindows.winBData = {1000, 1000};
    std::vector<std::int16_t> a(4000, 30), b(4000, -30);
    MultFrames stack{};
    stack.capacity = MULT_FRAMES_MAX;
    stack.used = 1;
    stack.frames[0][0] = ChWave{a.data(), 0};
    stack.frames[1][0] = ChWave{b.data(), 0};
    const DispFrames frames{&stack, nullptr, nullptr};

    std::atomic<bool> done{false};
    std::thread keys([&] {
        for (int i = 0; i < 400 && !done.load(); ++i) {
            store(d.waveArea.gridBright.value, i % 16);
            store(d.waveArea.gridKind.value, i % 3);
            store(d.dispMode.value, i % 2);
            store(d.dispFormat.value, (i / 7) % 3);
            store(d.mulWin.value, (i / 11) % 2);
            store(d.winSel.value, (i / 5) % 2);
        }
    });
    for (int pass = 0; pass < 200; ++pass) WDisp_WaveDisp(&frames);
    done = true;
    keys.join();
    // After the settings settle, one pass draws CH1 at data row 80 of the single window.
    store(d.mulWin.value, 0);
    store(d.dispFormat.value, 0);
    store(d.dispMode.value, 0);
    WDisp_WaveDisp(&frames);
    EXPECT_EQ(fb[static_cast<std::size_t>((28 + 159 - 10) * 800 + 15 + 300)], 35);
}

}  // namespace
