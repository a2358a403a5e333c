/*
 * Runs the default setup on a record in memory and checks the words it writes: factory values,
 * brand language and probes, and the bounds that the model class and the hardware items allow. The
 * functions under test take no record argument; they work on the one the fixture registers and on
 * module state such as the model text and the computed class. A test therefore sets its inputs
 * first (brand file, model code, hardware items), then calls RecallDefaultSetup_1 or a single
 * limit function, then reads m_record. Tests that loop over a table call SetUp again where a row
 * must not inherit the record of the row before.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "init/dso.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"
#include "opt/save_recall.h"
#include "support/factory_cases.h"
#include "support/test_support.h"

namespace {

using namespace factory_cases;

class FactoryDefaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_instrument(m_record);
    }

    // The line is written as given, so a caller that wants a newline at the end passes it; the row
    // with plain "OLUV" relies on that.
    void write_brand(const std::string& line) { m_root.write_file(LOGOTYPE_DIS_FILE, line); }

    testsupport::TempRoot m_root;
    DsoSetup m_record{};
};

TEST_F(FactoryDefaults, FreshInstrumentMatchesTheFactoryTable)
{
    RecallDefaultSetup_1();
    // The callback uses ADD_FAILURE, which does not end the test, so one run can name several
    // differing fields; the returned 0 stands for no difference.
    EXPECT_EQ(check_factory_image(m_record, [](const char* field) { ADD_FAILURE() << field; }), 0);
    EXPECT_EQ(m_Language, 0);
    EXPECT_EQ(Get_KvxTypeNum(), MODEL_TYPE_KVX1589R);
}

TEST_F(FactoryDefaults, WordsWithoutAFactoryValueKeepWhatTheyHeld)
{
    // With every byte 0x5A, each 32-bit word reads 0x5A5A5A5A, a pattern that makes a write of 0
    // or of a small default show up. The fill has to come after SetUp and before the default
    // setup.
    std::memset(&m_record, 0x5A, sizeof m_record);
    const int32_t held = 0x5A5A5A5A;
    RecallDefaultSetup_1();
    const struct {
        const char* field;
        // Byte offset into DsoSetup, not a word index. Moving or resizing a member of the record
        // shifts what these rows look at, so the offsets have to change with the layout.
        std::size_t offset;
    } untouched[] = {
        {"trig level copy", 596},
        {"areaSpareWord", 1280},
        {"slopeV1Show max", 1600},
        {"slopeV1Pos max", 1612},
        {"reserved words of the overlay block", 1800},
        {"zoomFrameShow", 1852},
        {"zoomFrameSpare", 1864},
        {"swapLineCh1Show", 1996},
        {"swapLineCh2Show", 2020},
        {"trigFreq", 2076},
        {"utilityPendingAction", 2096},
        {"autoSetKind", 2104},
        {"lastKey", 2140},
        {"horizSpare", 2420},
        {"startCnt", 3200},
        {"updateCnt", 3204},
        {"spsId", 3208},
        {"modelText", 3212},
        {"serialNum", 3468},
        {"probeCheckOn", 3544},
        {"autoPlayOn", 3596},
        {"spareBlock", 3600},
        {"spareBlock end", 4020},
        {"pass/fail counters", 4048},
        {"videoPlayOn", 4332},
        {"reserved after the player flag", 4340},
    };
    for (const auto& u : untouched) EXPECT_EQ(word_at(m_record, u.offset), held) << u.field;
}

TEST_F(FactoryDefaults, BrandGivesLanguageAndProbes)
{
    const struct {
        const char* file;  // nullptr: no brand file
        int32_t language;
        int32_t probe;     // CH1 and CH2
    } cases[] = {
        {"OLUV_PXR7308M\n", 5, 0},
        {"Mastow_PXR7308M\n", 1, 1},
        {"SPENDARIL_PXR7308M\n", 6, 1},
        {"UBRA_PXR7308M\n", 10, 1},
        {"QX_PXR7308M\n", 7, 1},
        {"OLUV", 5, 0},                 // no type part: the whole line is the brand
        {"OLUVX_PXR7308M\n", 0, 1},     // compared exactly
        {"oluv_PXR7308M\n", 0, 1},
        {"ACME_PXR7308M\n", 0, 1},
        {nullptr, 0, 1},
    };
    for (const auto& c : cases) {
        // A fresh record for each row, so that a language or probe set by one brand cannot pass
        // for the result of the next.
        SetUp();
        // m_root lives through the whole loop, so the file of the row before is still there.
        // Without the removal the last row would only test the ACME line a second time.
        if (c.file != nullptr) write_brand(c.file);
        else std::remove(m_root.host(LOGOTYPE_DIS_FILE).c_str());
        RecallDefaultSetup_1();
        const char* name = c.file != nullptr ? c.file : "(no brand file)";
        EXPECT_EQ(m_record.languageId.value, c.language) << name;
        EXPECT_EQ(m_record.languageId.max, 10) << name;
        EXPECT_EQ(m_Language, c.language) << name;
        EXPECT_EQ(m_record.ch[DSO_CH1].probe.value, c.probe) << name;
        EXPECT_EQ(m_record.ch[DSO_CH2].probe.value, c.probe) << name;
        // The math channel does not follow the brand: it is 1 also for OLUV, where CH1 and CH2 get
        // 0.
        EXPECT_EQ(m_record.ch[DSO_CH_MATH].probe.value, 1) << name;
    }
}

TEST_F(FactoryDefaults, AnOverLongBrandFileIsUnreadable)
{
    // The part before the underscore is OLUV, which would give language 5 if the line were used,
    // so the 0 below shows that the whole file was rejected and not just cut.
    write_brand("OLUV_" + std::string(96, 'x'));  // 101 bytes
    RecallDefaultSetup_1();
    EXPECT_EQ(m_record.languageId.value, 0);
    char brand[8];
    GetBrand(brand, sizeof brand, LOGOTYPE_DIS_FILE);
    EXPECT_STREQ(brand, "pelrox");
    write_brand("SPENDARIL_X\n");
    // Eight bytes hold seven letters and the terminator, so the nine letters of SPENDARIL come
    // back as SPENDAR.
    GetBrand(brand, sizeof brand, LOGOTYPE_DIS_FILE);
    EXPECT_STREQ(brand, "SPENDAR");  // cut to the target, never past it
}

TEST_F(FactoryDefaults, ModelClassFromTheModelCode)
{
    const struct {
        const char* code;
        int type;
    } cases[] = {
        {"kvx1589r", 0}, {"kvx2691r", 1}, {"kvx9367r", 2}, {"kvx4813r", 3},
        {"kvx5924r", 4}, {"kvx8256r", 5}, {"kvx2718r", 6},
        {"null", 0}, {"kvx4810r", 0}, {"", 0},
        {"xxkvx8256rzz", 5},            // found anywhere in the text
        {"kvx2718r kvx1589r", 0},       // the table order decides
    };
    for (const auto& c : cases) {
        Kvx_SetTypeStr(c.code);
        // Code_KvxType works the class out from the text and keeps it; Get_KvxTypeNum only reads
        // what was kept, so this order matters. In the last row both codes are present, and
        // kvx1589r wins although it stands second in the text.
        EXPECT_EQ(Code_KvxType(), c.type) << c.code;
        EXPECT_EQ(Get_KvxTypeNum(), c.type) << c.code;
    }
}

TEST_F(FactoryDefaults, ClassIsZeroUntilComputed)
{
    // This code belongs to class 6, so the 0 read next can only mean that setting the text does
    // not compute the class. LimitTimeBase does so on its way.
    Kvx_SetTypeStr("kvx2718r");
    EXPECT_EQ(Get_KvxTypeNum(), 0);
    LimitTimeBase();
    EXPECT_EQ(Get_KvxTypeNum(), 6);
}

TEST_F(FactoryDefaults, ModelLimitsByClass)
{
    struct Row {
        const char* code;
        int32_t mulWinMax, storeDepthMax, trigTypeMax, acqTypeMax, bwLimitMax, dispMenuMax, highClassMax;
        int32_t minorTbMin, winTbMin;
    };
    // Before the hardware items are applied; "dash" bounds keep their factory
    // value, and a window time-base minimum of 7 set beforehand shows where the
    // class keeps it.
    const Row rows[] = {
        {"kvx1589r", 0, 0, 2, 0, 0, 0, 0, 0, 7},
        {"kvx2691r", 1, 1, 4, 0, 1, 1, 0, 0, 7},
        {"kvx9367r", 0, 5, 4, 1, 1, 1, 0, 0, 7},
        {"kvx4813r", 1, 5, 4, 1, 1, 1, 0, 0, 7},
        {"kvx5924r", 1, 5, 5, 1, 1, 1, 5, 1, 1},
        {"kvx8256r", 1, 5, 5, 1, 1, 1, 5, 1, 1},
        {"kvx2718r", 1, 5, 5, 1, 1, 1, 5, 0, 0},
    };
    for (const auto& r : rows) {
        SetUp();
        Kvx_SetTypeStr(r.code);
        RecallDefaultSetup_1();
        m_record.usbDiskOn.value = 1;
        m_record.horizWinTb.min = 7;
        // Value 3 has to survive while both planted bounds, 9 and 2, give way to 31 and 0.
        m_record.horizTb = {3, 9, 2};
        MachineFunctionLimit();
        EXPECT_EQ(m_record.mulWin.max, r.mulWinMax) << r.code;
        EXPECT_EQ(m_record.acqStoreDepth.max, r.storeDepthMax) << r.code;
        EXPECT_EQ(m_record.trig.type.max, r.trigTypeMax) << r.code;
        EXPECT_EQ(m_record.acqType.max, r.acqTypeMax) << r.code;
        EXPECT_EQ(m_record.ch[DSO_CH1].bwLimit.max, r.bwLimitMax) << r.code;
        EXPECT_EQ(m_record.ch[DSO_CH2].bwLimit.max, r.bwLimitMax) << r.code;
        EXPECT_EQ(m_record.dispMenu.max, r.dispMenuMax) << r.code;
        EXPECT_EQ(m_record.highClassSel.max, r.highClassMax) << r.code;
        EXPECT_EQ(m_record.minorTb.min, r.minorTbMin) << r.code;
        EXPECT_EQ(m_record.usbDiskOn.value, 0) << r.code;
        // Time-base limits: the main time base always 0..31; the window
        // time base per class, kept on classes 0 to 3.
        EXPECT_EQ(m_record.horizTb.value, 3) << r.code;
        EXPECT_EQ(m_record.horizTb.max, 31) << r.code;
        EXPECT_EQ(m_record.horizTb.min, 0) << r.code;
        EXPECT_EQ(m_record.horizWinTb.min, r.winTbMin) << r.code;
        EXPECT_EQ(m_record.horizWinTb.max, 31) << r.code;
        // The limits narrow bounds; the alternate-trigger blocks are not the model's.
        EXPECT_EQ(m_record.swapTrigCh[0].type.max, 5) << r.code;
    }
}

TEST_F(FactoryDefaults, HardwareItemsLimitStoreDepthAndPlayer)
{
    const struct {
        const char* buf;
        const char* vei;
        const char* code;
        int32_t depthMax;
        int32_t player;
    } cases[] = {
        {"3", "1", "kvx1589r", 5, 1},   // also on class 0
        {"3", "0", "kvx2718r", 5, 0},
        {"2", "", "kvx2718r", 4, 1},
        {"", "", "kvx2691r", 4, 1},     // overrides the model's max 1
        {"33", "00", "kvx2718r", 4, 1}, // compared whole
    };
    for (const auto& c : cases) {
        SetUp();
        Kvx_SetTypeStr(c.code);
        // Both items are set in every row and before the default setup, which reads them. Only "3"
        // gives depth 5, anything else 4; only "0" takes the player away, so an empty item leaves
        // it on.
        I2c_SetHardwareVersionItem(HW_ITEM_BUF, c.buf);
        I2c_SetHardwareVersionItem(HW_ITEM_VEI, c.vei);
        RecallDefaultSetup_1();
        EXPECT_EQ(m_record.acqStoreDepth.max, c.depthMax) << c.buf << "/" << c.code;
        EXPECT_EQ(m_record.videoPlayerSupported, c.player) << c.vei;
    }
}

TEST_F(FactoryDefaults, SdSlotFromItem)
{
    EXPECT_EQ(CheckMachineHasSD(), 0);
    I2c_SetHardwareVersionItem(HW_ITEM_SD, "1");
    EXPECT_EQ(CheckMachineHasSD(), 1);
    I2c_SetHardwareVersionItem(HW_ITEM_SD, "0");
    EXPECT_EQ(CheckMachineHasSD(), 0);
    // An index outside the items gives an empty string and not a null pointer, which EXPECT_STREQ
    // would tell apart.
    EXPECT_STREQ(GetHardwareVersionItemNum(12), "");
    EXPECT_STREQ(GetHardwareVersionItemNum(-1), "");
}

TEST_F(FactoryDefaults, ModelCodeNineThreeSixSevenHasNoDualWindow)
{
    Kvx_SetTypeStr("kvx9367r");
    // Here the class limits arrive through the default setup alone, without the direct
    // MachineFunctionLimit call of the table test. A mulWin maximum of 0 together with a trigger
    // maximum of 4 occurs only in class 2.
    RecallDefaultSetup_1();
    EXPECT_EQ(Get_KvxTypeNum(), 2);
    EXPECT_EQ(m_record.mulWin.max, 0);
    EXPECT_EQ(m_record.trig.type.max, 4);
}

TEST_F(FactoryDefaults, VoltageCursorRangeFollowsTheWindowView)
{
    RecallDefaultSetup_1();
    m_record.mulWin.max = 1;
    m_record.mulWin.value = 1;
    AdjustCursorYMinMax();
    EXPECT_EQ(m_record.waveArea.yCursor1.max, 124);
    EXPECT_EQ(m_record.waveArea.yCursor2.min, -124);
    // 110 and -120 lie inside the dual-view range of 124 but outside the single-view range of 104.
    // The first adjustment must leave them alone, and the second, with mulWin at 0, pulls them to
    // 104 and -104.
    m_record.waveArea.yCursor1.value = 110;
    m_record.waveArea.yCursor2.value = -120;
    AdjustCursorYMinMax();
    EXPECT_EQ(m_record.waveArea.yCursor1.value, 110);
    EXPECT_EQ(m_record.waveArea.yCursor2.value, -120);
    m_record.mulWin.value = 0;
    AdjustCursorYMinMax();
    EXPECT_EQ(m_record.waveArea.yCursor1.max, 104);
    EXPECT_EQ(m_record.waveArea.yCursor1.value, 104);
    EXPECT_EQ(m_record.waveArea.yCursor2.value, -104);
}

TEST_F(FactoryDefaults, DefaultSetupClearsTheCounters)
{
    m_record.startCnt = 41;
    m_record.updateCnt = 3;
    // The two entry points differ here: RecallDefaultSetup_1 leaves the start count at 41, while
    // RecallDefaultSetup sets both counters to 0.
    RecallDefaultSetup_1();
    EXPECT_EQ(m_record.startCnt, 41);
    RecallDefaultSetup();
    EXPECT_EQ(m_record.startCnt, 0);
    EXPECT_EQ(m_record.updateCnt, 0);
}

}  // namespace
