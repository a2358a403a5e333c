// The user digital filter: corner ids per type, the band corners that never
// cross, corner frequencies from the sample period, the processing that only
// records the start index; and the lane timing parameters.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/digital_filter.h"
#include "opt/lagrange.h"
#include "opt/mem_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"

namespace {

class DigitalFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        link_data_event(&e_data);
        set_dso_address(&setup);
        RecallDefaultSetup_1();
        init_digital_filter_event();
    }
    DsoSetup setup{};
    DigitalFilterEvent& t = *get_digital_filter_event_address();
};

TEST_F(DigitalFilter, CornerIdsByTypeAndTheirFrequencies)
{
    EXPECT_EQ(t.filter, &setup.filterType.value);
    struct Case {
        int type, up, down;
    };
    const Case cases[] = {{0, 0, 0}, {1, 98, -1}, {2, -1, 98}, {3, 98, 96}, {4, 98, 96}};
    for (const Case& c : cases) {
        setup.filterType.value = c.type;
        EXPECT_EQ(t._get_cur_filter_type(), c.type);
        EXPECT_EQ(_get_filter_up_freq_id(), c.up) << c.type;
        EXPECT_EQ(_get_filter_down_freq_id(), c.down) << c.type;
        if (c.up < 0) {
            EXPECT_EQ(t._get_filter_up_freq(), -1.0);
        }
        if (c.down < 0) {
            EXPECT_EQ(t._get_filter_down_freq(), -1.0);
        }
    }
    // At 1 GSa/s id 0 is 5 MHz and id 98 495 MHz; the default band pass is 48.5 % .. 49.5 %.
    EXPECT_DOUBLE_EQ(DFilter_CornerHz(0, 1000), 5e6);
    EXPECT_DOUBLE_EQ(DFilter_CornerHz(98, 1000), 495e6);
    EXPECT_DOUBLE_EQ(DFilter_CornerHz(96, 1000), 485e6);
    EXPECT_DOUBLE_EQ(DFilter_CornerHz(19, 10000), 10e6);
}

TEST_F(DigitalFilter, BandCornersNeverCross)
{
    setup.filterType.value = 3;
    setup.filter3DownFreqId.value = 50;
    setup.filter3UpFreqId.value = 50;
    EXPECT_EQ(t._change_filter_down_freq_id(0), 50);  // up, blocked by the upper corner
    EXPECT_EQ(t._change_filter_up_freq_id(1), 50);    // down, blocked by the lower corner
    EXPECT_EQ(t._change_filter_up_freq_id(0), 51);
    EXPECT_EQ(t._change_filter_down_freq_id(0), 51);
    EXPECT_EQ(t._change_filter_down_freq_id(0), 51);
    setup.filterType.value = 1;
    setup.filter1UpFreqId.value = 98;
    EXPECT_EQ(t._change_filter_up_freq_id(0), 98);  // its own maximum
    EXPECT_EQ(t._change_filter_up_freq_id(1), 97);
    EXPECT_EQ(t._change_filter_down_freq_id(0), 1);  // no lower corner: the type
    EXPECT_EQ(t._change_filter_up_freq_id(7), 97);   // any other direction changes nothing
}

TEST_F(DigitalFilter, ProcessingOnlyRecordsTheStartIndex)
{
    Store_Init();
    ASSERT_EQ(InitMem(200), 0);
    ChsWave chs{};
    chs.ch[CHS_CH1] = {RequestBuffFromMem(), 11};
    chs.ch[CHS_CH2] = {RequestBuffFromMem(), 29};
    for (int i = 0; i < 200; ++i) chs.ch[CHS_CH2].samples[i] = static_cast<std::int16_t>(i * 3);
    const std::vector<std::int16_t> before(chs.ch[CHS_CH2].samples, chs.ch[CHS_CH2].samples + 200);
    for (int type = 1; type <= 4; ++type) {
        setup.filterType.value = type;
        setup.filterCh.value = 1;
        EXPECT_EQ(t._proc_digital_filter(&chs), 0);
        EXPECT_EQ(DFilter_GetWaveHead(), 29);
        EXPECT_EQ(std::vector<std::int16_t>(chs.ch[CHS_CH2].samples, chs.ch[CHS_CH2].samples + 200), before);
    }
    ReturnChannelCNTBuffToMem(&chs);
}

TEST(LaneTiming, InitAndSetParam)
{
    Lagr_Init();
    EXPECT_EQ(Lagr_GetSpacing(), 1000);
    for (std::int32_t m : Lagr_GetMargins()) EXPECT_EQ(m, 1000);
    const std::array<std::int16_t, 8> margins{990, 1010, 1005, -3, 7, 8, 9, 10};
    Lagr_SetParam(1250, margins.data(), 3);
    EXPECT_EQ(Lagr_GetSpacing(), 1250);
    const std::array<std::int32_t, 9> want{0, 990, 1010, 1005, 1000, 1000, 1000, 1000, 1000};
    EXPECT_EQ(Lagr_GetMargins(), want);
    Lagr_Init();
}

}  // namespace
