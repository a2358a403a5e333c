// A calibration file read at start moves the DAC words the conversions give;
// a wrongly sized one gives the words of the factory record.
#include <gtest/gtest.h>

#include <string>

#include "init/dso.h"
#include "opt/autocheck_param.h"
#include "opt/calculation_dac_volt.h"
#include "support/test_support.h"

namespace {

class CalibratedDac : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup = DsoSetup{};
        set_dso_address(&setup);
        ASSERT_EQ(link_calculation_manage(&e_calculate), 0);
        ASSERT_EQ(InitCalculationManageParam(&setup, &cal), 0);
        setup.ch[0].vb.value = 5;
        setup.ch[0].pos.value = 10;
        setup.ch[1].vb.value = 0;
        setup.ch[1].pos.value = 10;
    }
    void write_file(const AutoCheckParam& p, std::size_t size)
    {
        std::string image(reinterpret_cast<const char*>(&p), sizeof p);
        image.resize(size, '\0');
        root.write_file(AutoChk_GetFilePath(), image);
    }

    testsupport::TempRoot root;
    DsoSetup setup{};
    AutoCheckParam cal{};
};

TEST_F(CalibratedDac, ValidFileMovesTheOffsetWords)
{
    AutoCheckParam measured;
    RecallDefaultAutoCheckParam(&measured);
    measured.vertDac[0][5] = {30100, 1.5f};
    measured.vertDac[1][0] = {29000, 2.0f};
    measured.vgaGain[0][5] = 14;
    write_file(measured, sizeof measured);

    ASSERT_EQ(RecallAutoCheckParam(&cal), AUTOCHECK_LOADED);
    // zero word + move step x gain x position: range 5 steps 40, range 0 steps 1.
    EXPECT_EQ(CalculateCh1VerticVoltDACOut(), 30100 + 40 * 15);
    EXPECT_EQ(CalculateCh2VerticVoltDACOut(), 29000 + 20);
    EXPECT_EQ(CalculateCh1ZoomVoltDACOut(), 14);
}

TEST_F(CalibratedDac, WronglySizedFileGivesTheFactoryWords)
{
    AutoCheckParam measured;
    RecallDefaultAutoCheckParam(&measured);
    measured.vertDac[0][5] = {30100, 1.5f};
    write_file(measured, sizeof measured - 1);

    ASSERT_EQ(RecallAutoCheckParam(&cal), AUTOCHECK_WRONG_SIZE);
    EXPECT_EQ(CalculateCh1VerticVoltDACOut(), 29520 + 40 * 10);
    EXPECT_EQ(CalculateCh2VerticVoltDACOut(), 29520 + 8);  // range 0 gain 0.8
    EXPECT_EQ(CalculateCh1ZoomVoltDACOut(), 12);
}

}  // namespace
