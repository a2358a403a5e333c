// The invert and ground passes (whole buffer and roll span, the TDC word in
// sample 0 kept), the software zoom with and without dither, and the table's
// slots after its link.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "init/dso.h"
#include "opt/mem_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_soft_event.h"
#include "support/frame_pool.h"

namespace {

class SoftPasses : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::frame_pool_up(setup, kLen));
        link_wave_soft_event(&e_wav_soft);
        e_wav_soft.pCh1Invert = &inv[0];
        e_wav_soft.pCh2Invert = &inv[1];
        e_wav_soft.pCh1Coup = &coup[0];
        e_wav_soft.pCh2Coup = &coup[1];
        e_wav_soft.pCh1Pos = &pos[0];
        e_wav_soft.pCh2Pos = &pos[1];
        e_wav_soft.pRing = e_wav_soft.pRing2 = &ring;
        for (std::size_t c = 0; c < 2; ++c) {
            chs.ch[c] = {RequestBuffFromMem(), 32};
            for (int i = 0; i < kLen; ++i) chs.ch[c].samples[i] = static_cast<std::int16_t>(i % 50 - 25 + 100 * static_cast<int>(c));
            chs.ch[c].samples[0] = 17;  // the TDC word
        }
        before = {std::vector<std::int16_t>(chs.ch[0].samples, chs.ch[0].samples + kLen),
                  std::vector<std::int16_t>(chs.ch[1].samples, chs.ch[1].samples + kLen)};
    }
    void TearDown() override { ReturnChannelCNTBuffToMem(&chs); }
    std::int16_t at(int c, int i) const { return chs.ch[static_cast<std::size_t>(c)].samples[i]; }
    std::int16_t was(int c, int i) const { return before[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]; }

    static constexpr int kLen = 4100;
    DsoSetup setup{};
    std::array<std::int32_t, 2> inv{0, 0}, coup{0, 0}, pos{0, 0};
    ScanRingParam ring{};
    ChsWave chs{};
    std::array<std::vector<std::int16_t>, 2> before;
};

TEST_F(SoftPasses, InvertNegatesTheInvertedChannelAndKeepsTheTdcWord)
{
    inv = {0, 1};
    chs.ch[1].samples[5] = -32768;
    e_wav_soft.ReversedPhase(&chs);
    for (int i = 0; i < kLen; ++i) EXPECT_EQ(at(0, i), was(0, i));
    EXPECT_EQ(at(1, 0), 17);
    EXPECT_EQ(at(1, 5), -32768);
    for (int i = 6; i < kLen; ++i) ASSERT_EQ(at(1, i), -was(1, i)) << i;
}

TEST_F(SoftPasses, GroundAddsThePositionOfTheGroundCoupledChannelOnly)
{
    coup = {0, 2};
    pos = {55, -40};
    e_wav_soft.CoupleGnd(&chs);
    for (int i = 0; i < kLen; ++i) EXPECT_EQ(at(0, i), was(0, i));
    EXPECT_EQ(at(1, 0), 17);
    for (int i = 1; i < kLen; ++i) ASSERT_EQ(at(1, i), was(1, i) - 40) << i;
}

TEST_F(SoftPasses, InRollModeOnlyTheLastReadChangesAlsoAcrossTheRingEnd)
{
    setup.acqScan.value = 1;
    ring.ringStart = 100;
    ring.ringLength = 1000;
    ring.prevWriteIndex = 1050;
    ring.writeIndex = 130;  // wrapped: 1050..1099 and 100..129
    inv = {1, 0};
    coup = {0, 2};
    pos = {0, 40};
    e_wav_soft.ReversedPhase(&chs);
    e_wav_soft.CoupleGnd(&chs);
    auto inSpan = [](int i) { return (i >= 1050 && i < 1100) || (i >= 100 && i < 130); };
    for (int i = 1; i < kLen; ++i) {
        ASSERT_EQ(at(0, i), inSpan(i) ? -was(0, i) : was(0, i)) << i;
        ASSERT_EQ(at(1, i), inSpan(i) ? was(1, i) + 40 : was(1, i)) << i;
    }
    ring.prevWriteIndex = 200;
    ring.writeIndex = 260;
    std::vector<std::int16_t> mid(chs.ch[1].samples, chs.ch[1].samples + kLen);
    e_wav_soft.CoupleGnd(&chs);
    for (int i = 1; i < kLen; ++i) ASSERT_EQ(at(1, i), (i >= 200 && i < 260) ? mid[static_cast<std::size_t>(i)] + 40 : mid[static_cast<std::size_t>(i)]) << i;
}

TEST(SoftZoom, FrameZoomTruncatesTheMagnitudeAndSampleZoomDithers)
{
    std::array<std::int16_t, 4> s{-3, 3, 100, -100};
    ZoomWav(s.data(), 4, 1536);
    EXPECT_EQ(s, (std::array<std::int16_t, 4>{-4, 4, 150, -150}));
    std::array<std::int16_t, 2> same{7, -7};
    ZoomWav(same.data(), 2, 1024);
    EXPECT_EQ(same, (std::array<std::int16_t, 2>{7, -7}));

    // Top three bits of the next noise state pick the column: 7 gives 0, 1 gives +1 at row 4.
    struct Case {
        int stateBefore;  // so that noi_gen() returns a state with these top bits
        std::int16_t x, expect;
    };
    // States whose successor has top bits 7 (0xE000..) and 1 (0x2000..).
    auto before_with_top = [](unsigned top) {
        for (unsigned s = 1; s < 65536; ++s) {
            WaveSoft_SetNoiseState(static_cast<int>(s));
            if ((static_cast<unsigned>(noi_gen()) >> 13) == top) return static_cast<int>(s);
        }
        return -1;
    };
    const int s7 = before_with_top(7), s1 = before_with_top(1);
    const Case cases[] = {{s7, 5, 7}, {s1, 5, 8}, {s7, -5, -7}, {s1, -5, -8}};
    for (const Case& c : cases) {
        WaveSoft_SetNoiseState(c.stateBefore);
        EXPECT_EQ(Soft_AcqWavZoom(c.x, 1536), c.expect) << c.x;
    }
    EXPECT_EQ(Soft_AcqWavZoom(-9, 1024), -9);
    WaveSoft_SetNoiseState(5);
}

}  // namespace
