// The waveform transfer of the PC link from a frame pushed onto the
// acquisition stack: the length frame, packets of 10000 samples limited to
// -127..127, the end frame, and the held frame left as it was.
#include <gtest/gtest.h>

#include <vector>

#include "host/pc_client.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/key_swap_trig.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pc_uart.h"
#include "support/pc_wave_link.h"
#include "support/test_support.h"

namespace {

std::vector<std::vector<std::uint8_t>> m_answers;

// When set, the first waveform packet on the line meets a key (as the key
// thread's handler would call it).
bool m_keyDuringPacket = false;

int fake_send(const std::uint8_t* data, int len)
{
    m_answers.emplace_back(data, data + len);
    if (m_keyDuringPacket && len > 6 && data[3] == 0x82 && data[4] == 1 && Uart_CheckWaveDataKey() == 1) {
        m_keyDuringPacket = false;
        PcUart_StopComm();
        PcUart_ContinueComm();
    }
    return 0;
}

std::vector<std::uint8_t> payload(const std::vector<std::uint8_t>& f)
{
    const int l = f[1] | (f[2] << 8);
    EXPECT_EQ(static_cast<std::size_t>(l) + 3, f.size()) << "length field and frame size disagree";
    return {f.begin() + 4, f.begin() + 2 + l};
}

class PcWave : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::pc_wave_link_up(26000, fake_send);
        m_answers.clear();
        m_keyDuringPacket = false;
    }
    void TearDown() override { testsupport::pc_wave_link_down(); }

    std::int16_t* push_ch1(int count)
    {
        std::int16_t* b = testsupport::pc_wave_link_ch1_ramp(count);
        if (b == nullptr) return nullptr;
        b[0] = 37;  // the frame's TDC value
        b[1] = -128;
        b[2] = 200;
        ChsWave frame;
        frame.ch[CHS_CH1] = {b, 0};
        if (PushMultFrames(dso_group.cable.acqStack, &frame) != 1) return nullptr;
        WaveWinParam win;
        if (GetWindowWaveParamFromAcq(&win, CHS_CH1) != 1) return nullptr;
        return win.first;
    }

    std::vector<std::vector<std::uint8_t>> exchange(std::vector<std::uint8_t> request)
    {
        m_answers.clear();
        testsupport::pc_link_requests().push_back(std::move(request));
        PcUartDoScan();
        return m_answers;
    }

    testsupport::TempRoot root;
};

TEST_F(PcWave, Ch1GoesOutInPacketsAndTheHeldFrameIsUntouched)
{
    const int count = 25000;
    ASSERT_GE(GetSingleMemSize(), count);
    std::int16_t* held = push_ch1(count);
    ASSERT_NE(held, nullptr);
    const std::vector<std::int16_t> before(held, held + count);

    auto answers = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{0}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0][3], 0x92);
    EXPECT_EQ(dso_group.setup.keyLock.value, 1);

    answers = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, 0}));
    ASSERT_EQ(answers.size(), 5u);  // length, 10000, 10000, 5000, end
    const auto len = payload(answers[0]);
    ASSERT_EQ(len.size(), 5u);
    EXPECT_EQ(len[0], 0);
    EXPECT_EQ(len[1] | (len[2] << 8) | (len[3] << 16) | (len[4] << 24), count);
    std::vector<std::int8_t> got;
    const std::size_t sizes[] = {10000, 10000, 5000};
    for (int p = 0; p < 3; ++p) {
        const auto q = payload(answers[static_cast<std::size_t>(p) + 1]);
        ASSERT_EQ(q.size(), sizes[p] + 2);
        EXPECT_EQ(q[0], 1);
        EXPECT_EQ(q[1], 0);
        for (std::size_t i = 2; i < q.size(); ++i) got.push_back(static_cast<std::int8_t>(q[i]));
    }
    EXPECT_EQ(payload(answers[4]), (std::vector<std::uint8_t>{2, 0}));
    ASSERT_EQ(got.size(), static_cast<std::size_t>(count));
    // The buffer's first sample carries the TDC: the PC gets the sample after it there.
    EXPECT_EQ(got[0], -127);
    EXPECT_EQ(got[1], -127);
    EXPECT_EQ(got[2], 127);
    for (int k = 3; k < count; ++k) ASSERT_EQ(got[static_cast<std::size_t>(k)], before[static_cast<std::size_t>(k)]) << k;
    EXPECT_EQ(std::vector<std::int16_t>(held, held + count), before);  // the held frame keeps its TDC, -128 and 200
    EXPECT_EQ(dso_group.setup.keyLock.value, 0);
    EXPECT_EQ(Uart_CheckWaveDataKey(), 0);
}

TEST_F(PcWave, ChannelsWithoutDataSendTheNoDataFrame)
{
    ASSERT_NE(push_ch1(100), nullptr);
    // CH2 has no data: no-data frame and no end frame.
    auto answers = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, 1}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(payload(answers[0]), (std::vector<std::uint8_t>{3, 1}));
    // Math trace without data: no-data frame, then the end frame.
    answers = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, 3}));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(payload(answers[0]), (std::vector<std::uint8_t>{3, 2}));
    EXPECT_EQ(payload(answers[1]), (std::vector<std::uint8_t>{2, 3}));
    // Selector 2 with CH1 data sends CH1 only.
    answers = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, 2}));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(payload(answers[2]), (std::vector<std::uint8_t>{2, 2}));
}

TEST_F(PcWave, AKeyDuringAPacketSendsTheKeyNoticeAndEndsTheTransfer)
{
    ASSERT_GE(GetSingleMemSize(), 25000);
    ASSERT_NE(push_ch1(25000), nullptr);
    dso_group.setup.menuId.value = 9;
    m_keyDuringPacket = true;
    const auto answers = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, 0}));
    ASSERT_EQ(answers.size(), 3u);  // length, first packet, key notice; no more packets, no end frame
    EXPECT_EQ(answers[2][3], 0x82);
    EXPECT_EQ(payload(answers[2]), std::vector<std::uint8_t>{9});
    EXPECT_EQ(Uart_CheckWaveDataKey(), 0);
    // The frame stack is free again and the PC may ask anew.
    ASSERT_EQ(LockMultRamMutex(), 0);
    UnlockMultRamMutex();
    EXPECT_EQ(exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, 0})).size(), 5u);
}

TEST_F(PcWave, AKeyDuringTheLastPacketEndsTheTransferToo)
{
    // One packet per channel, CH1 and CH2 both with data: the key meets CH1's
    // only packet, and neither CH2, the math trace nor the end frame follow.
    ASSERT_NE(push_ch1(5000), nullptr);
    ChsWave frame;
    ASSERT_EQ(PopMultFrames(dso_group.cable.acqStack, &frame), 1);
    std::vector<std::int16_t> ch2(static_cast<std::size_t>(GetSingleMemSize()), 10);
    frame.ch[CHS_CH2] = {ch2.data(), 0};
    ASSERT_EQ(PushMultFrames(dso_group.cable.acqStack, &frame), 1);
    dso_group.setup.menuId.value = 7;
    for (const std::uint8_t selector : {0, 4}) {
        m_keyDuringPacket = true;
        const auto answers = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, selector}));
        ASSERT_EQ(answers.size(), 3u) << "selector " << int{selector};  // length, packet, key notice
        EXPECT_EQ(payload(answers[2]), std::vector<std::uint8_t>{7});
    }
    // CH2's buffer is this test's own: the pool never sees it.
    ASSERT_EQ(PopMultFrames(dso_group.cable.acqStack, &frame), 1);
    frame.ch[CHS_CH2] = {};
    ASSERT_EQ(PushMultFrames(dso_group.cable.acqStack, &frame), 1);
}

TEST_F(PcWave, AnEmptyAcquisitionStackAnswersFromTheFrameOnTheScreen)
{
    // The display pass has taken every frame; the held frame is what the screen shows.
    std::int16_t* b = RequestBuffFromMem();
    ASSERT_NE(b, nullptr);
    for (int k = 0; k < GetSingleMemSize(); ++k) b[k] = static_cast<std::int16_t>(k % 2 == 0 ? 60 : -60);
    b[0] = 5;  // the frame's TDC value, which the PC gets as the sample after it
    RefWaveDispParam disp;
    disp.validHead = 0;
    disp.validLength = 4000;
    RefWave_SetDispParam(disp);
    ASSERT_EQ(CheckMultRamIsEmpty(dso_group.cable.acqStack), 1);
    dso_group.cable.heldChs.ch[CHS_CH1] = {b, 0};
    for (const std::int32_t state : {RUN_STATE_AUTO, RUN_STATE_STOP}) {
        dso_group.setup.runState.value = state;
        const auto answers = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, 0}));
        ASSERT_EQ(answers.size(), 3u) << "run state " << state;  // length, one packet, end
        const auto len = payload(answers[0]);
        EXPECT_EQ(len[1] | (len[2] << 8), 4000);
        const auto q = payload(answers[1]);
        ASSERT_EQ(q.size(), 4002u);
        EXPECT_EQ(static_cast<std::int8_t>(q[2]), -60);
        EXPECT_EQ(static_cast<std::int8_t>(q[3]), -60);
        EXPECT_EQ(static_cast<std::int8_t>(q[4]), 60);
    }
    // CH2 is not on the screen: no data.
    const auto none = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, 1}));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(payload(none[0]), (std::vector<std::uint8_t>{3, 1}));
    dso_group.cable.heldChs.ch[CHS_CH1] = {};
    ReturnBufToMem(b);
}

// Stopped, the screen shows the held frame (a recalled CSV file is one): it
// answers even while the acquisition has left a frame in its stack; running,
// the newest acquired frame does.
TEST_F(PcWave, StoppedTheFrameOnTheScreenAnswersBeforeAFrameLeftInTheStack)
{
    ASSERT_NE(push_ch1(4000), nullptr);
    std::vector<std::int16_t> shown(static_cast<std::size_t>(GetSingleMemSize()));
    for (std::size_t k = 0; k < shown.size(); ++k) shown[k] = static_cast<std::int16_t>(k % 2 == 0 ? 60 : -60);
    dso_group.cable.heldChs.ch[CHS_CH1] = {shown.data(), 0};
    struct Case {
        std::int32_t state;
        std::int8_t third;  // the third sample sent
    };
    for (const Case c : {Case{RUN_STATE_STOP, 60}, Case{RUN_STATE_SINGLE_DONE, 60}, Case{RUN_STATE_AUTO, 127}}) {
        dso_group.setup.runState.value = c.state;
        const auto answers = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, 0}));
        ASSERT_GE(answers.size(), 2u) << "run state " << c.state;
        const auto q = payload(answers[1]);
        ASSERT_GE(q.size(), 5u);
        EXPECT_EQ(static_cast<std::int8_t>(q[4]), c.third) << "run state " << c.state;
    }
    dso_group.cable.heldChs.ch[CHS_CH1] = {};
}

TEST_F(PcWave, AlternateTriggerAnswersEveryShownChannelFromTheDrawnSet)
{
    // Alternate-trigger frames carry the triggering channel only: the newest
    // frame on the stack has CH2 alone, the set the screen draws both.
    std::vector<std::int16_t> ch1(static_cast<std::size_t>(GetSingleMemSize()), 30);
    std::vector<std::int16_t> ch2(static_cast<std::size_t>(GetSingleMemSize()), -40);
    RefWaveDispParam disp;
    disp.validHead = 0;
    disp.validLength = 4000;
    RefWave_SetDispParam(disp);
    ChsWave raw;
    raw.ch[CHS_CH2] = {ch2.data(), 0};
    ASSERT_EQ(PushMultFrames(dso_group.cable.acqStack, &raw), 1);
    ChsWave* drawn = GetSwapDispCHSAddr();
    ASSERT_NE(drawn, nullptr);
    const ChsWave keep = *drawn;
    drawn->ch[CHS_CH1] = {ch1.data(), 0};
    drawn->ch[CHS_CH2] = {ch2.data(), 0};
    dso_group.setup.swapTrig = 1;
    dso_group.setup.ch[0].disp.value = 1;
    dso_group.setup.ch[1].disp.value = 1;
    for (const std::uint8_t ch : {0, 1}) {
        const auto answers = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, ch}));
        ASSERT_EQ(answers.size(), 3u) << "channel " << int{ch} << ": length, one packet, end";
        const auto q = payload(answers[1]);
        ASSERT_EQ(q.size(), 4002u);
        EXPECT_EQ(static_cast<std::int8_t>(q[2]), ch == 0 ? 30 : -40) << "channel " << int{ch};
    }
    // CH1 switched off keeps its last trace in the drawn set: no data all the same.
    dso_group.setup.ch[0].disp.value = 0;
    const auto off = exchange(host::pc_build_frame('S', 0x02, std::vector<std::uint8_t>{1, 0}));
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(payload(off[0]), (std::vector<std::uint8_t>{3, 0}));
    dso_group.setup.swapTrig = 0;
    *drawn = keep;
    ASSERT_EQ(PopMultFrames(dso_group.cable.acqStack, &raw), 1);
}

}  // namespace
