// The calibration record: its defaults, its file image, the recall of a
// missing, wrongly sized or valid file, and a save that replaces the file only
// when every byte was written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "init/dso_group.h"
#include "opt/autocheck_param.h"
#include "opt/autocheck_run.h"
#include "opt/wave_acq_event.h"
#include "support/file_size_limit.h"
#include "support/test_support.h"

namespace {

// Moves calibration records between memory and files as raw bytes and checks what the recall, the
// save and the readers make of them. Most tests place an image under a temporary root, recall it
// into the module's own record, then compare fields, reader results or the whole image. Two pieces
// of state are shared with the module: that record and the correction type, which each fixture
// test starts at -1. The death tests run without the fixture.
const std::string kFile = "/param/sav/chk7qm_091023";

// Copies the object's bytes, so comparing two images compares the whole record, including fields
// that no test names.
std::string image_of(const AutoCheckParam& p)
{
    return std::string(reinterpret_cast<const char*>(&p), sizeof p);
}

// Starts from the defaults and changes a few entries per block, so tests can check a changed entry
// beside an untouched one. Each call builds the same bytes, which lets a test compare a file with
// a second call's result.
AutoCheckParam measured_record()
{
    AutoCheckParam p;
    RecallDefaultAutoCheckParam(&p);
    p.laneOffset[0] = {-3, 4, -5, 6, -7, 8, -9, 10};
    p.adcLinear[1][200][3] = -12;
    p.vertDac[0][5] = {30111, 1.25f};
    p.vertDac[1][9] = {28000, 0.5f};
    p.vgaGain[1][2] = 130;
    p.zoomFactor[0][7] = 1000;
    p.trigDac[CHK_TRIG_CH2_AC] = {19000, 1.1f};
    p.invertVgaDac = 20500;
    return p;
}

class AutoCheckParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Linking comes first: asking for the address of an unlinked table stops the program.
        link_autocheck_event(&e_autochk);
        init_autocheck_event(&e_autochk);
        // A recall in these tests sets 0 or 1, so -1 shows when the choice was left alone.
        Acq_SetAdMfyType(-1);
    }
    testsupport::TempRoot root;
    // Points at the module's record, not a copy. The readers take no record argument, so they see
    // only what was recalled here.
    AutoCheckParam* record = get_autocheck_param_address();
};

void expect_defaults(const AutoCheckParam& p)
{
    // One default gain per range, the same for both channels.
    const int vga[CHK_RANGES] = {213, 162, 121, 60, 24, 12, 6, 65, 33, 16, 7};
    for (int c = 0; c < CHK_CHANNELS; ++c)
        for (int r = 0; r < CHK_RANGES; ++r) {
            EXPECT_EQ(p.vertDac[c][r].zeroDac, 29520);
            EXPECT_EQ(p.vertDac[c][r].posGain, r == 0 ? 0.8f : 1.0f) << c << "," << r;
            EXPECT_EQ(p.vgaGain[c][r], vga[r]);
            EXPECT_EQ(p.zoomFactor[c][r], 1024);
        }
    for (const TrigDacCal& t : p.trigDac) {
        EXPECT_EQ(t.centre, 19200);
        EXPECT_EQ(t.scale, 1.0f);
    }
    for (const auto& row : p.laneOffset)
        for (std::int8_t v : row) EXPECT_EQ(v, 0);
    // The ASSERT in this loop leaves the helper at the first wrong value, where an EXPECT could
    // report up to 8192 failures. The caller still continues.
    for (const auto& table : p.adcLinear)
        for (const auto& row : table)
            for (std::int8_t v : row) ASSERT_EQ(v, 0);
    EXPECT_EQ(p.invertVgaDac, 20000);
    EXPECT_EQ(p.runBaseDac, 0);
    EXPECT_EQ(p.spareFactor, 1.0f);
    EXPECT_EQ(p.tail0, 24000);
    EXPECT_EQ(p.tail1, 1.0f);
    EXPECT_EQ(p.tail2, 1);
}

TEST_F(AutoCheckParamTest, MissingFileGivesTheDefaultsAndOffsetOnlyCorrection)
{
    // Fills the record with a non-default pattern, so a default that the recall failed to write
    // cannot pass on old contents.
    std::memset(record, 0x5A, sizeof *record);
    EXPECT_EQ(init_autocheck_param(record), AUTOCHECK_MISSING);
    expect_defaults(*record);
    EXPECT_EQ(Acq_CheckAdMfyType(), 0);
}

TEST_F(AutoCheckParamTest, WronglySizedFileIsDeletedAndTheDefaultsUsed)
{
    const std::string good = image_of(measured_record());
    // One byte short of the 8632-byte record, one byte too long, and empty.
    for (const std::string& bad : {good.substr(0, 8631), good + "x", std::string()}) {
        root.write_file(kFile, bad);
        std::memset(record, 0x5A, sizeof *record);
        EXPECT_EQ(RecallAutoCheckParam(record), AUTOCHECK_WRONG_SIZE) << bad.size();
        EXPECT_FALSE(root.exists(kFile)) << bad.size();
        expect_defaults(*record);
        EXPECT_EQ(Acq_CheckAdMfyType(), -1);  // the correction choice is left as it was
    }
}

TEST_F(AutoCheckParamTest, ValidFileIsLoadedAndItsWordsReachTheReaders)
{
    const AutoCheckParam measured = measured_record();
    root.write_file(kFile, image_of(measured));

    EXPECT_EQ(RecallAutoCheckParam(record), AUTOCHECK_LOADED);
    EXPECT_EQ(image_of(*record), image_of(measured));
    EXPECT_EQ(Acq_CheckAdMfyType(), 1);

    EXPECT_EQ(AutoChk_GetZeroDac(0, 5), 30111);
    EXPECT_EQ(AutoChk_GetPosGain(0, 5), 1.25f);
    EXPECT_EQ(AutoChk_GetZeroDac(1, 9), 28000);
    // Range 4 was not changed in the measured record, so its default must come through beside the
    // loaded range 5.
    EXPECT_EQ(AutoChk_GetZeroDac(0, 4), 29520);
    EXPECT_EQ(AutoChk_GetVgaGain(1, 2), 130);
    // The default gain stays 121 although the loaded gain for the same channel and range is 130.
    EXPECT_EQ(AutoChk_GetDefaultVgaGain(1, 2), 121);
    EXPECT_EQ(AutoChk_GetTrigDac(CHK_TRIG_CH2_AC).centre, 19000);
    EXPECT_EQ(AutoChk_GetInvertVgaDac(), 20500);
    EXPECT_EQ(SysChk_GetZoomFactor(0, 7), 1000);
    EXPECT_EQ(GetChAdModifyValue(0), -3);
    EXPECT_EQ(GetChAdModifyValue(1), 4);
    EXPECT_EQ(GetChAdModifyValue(2), 0);
    EXPECT_EQ(AutoChk_GetLaneOffsetRow(0)[7], 10);
    // Works out the differences between loaded and default gain, so it runs after the recall and
    // before they are read: 130 - 121 gives 9, and an unchanged range gives 0.
    SysChk_InitZoomVoltDValue();
    EXPECT_EQ(SysChk_GetZoomVoltDValue(1, 2), 130 - 121);
    EXPECT_EQ(SysChk_GetZoomVoltDValue(0, 2), 0);

    // The file is empty, so its presence alone turns the correction type from 1 to 0; the
    // calibration itself still loads.
    root.write_file("/linear_adc", "");
    EXPECT_EQ(RecallAutoCheckParam(record), AUTOCHECK_LOADED);
    EXPECT_EQ(Acq_CheckAdMfyType(), 0);
}

// The stored image is little-endian with the fields at fixed offsets.
TEST_F(AutoCheckParamTest, FileOffsetsAreTheRecordsFields)
{
    // The size must match exactly or the recall rejects the image. Bytes not set below stay zero.
    std::string image(AUTOCHECK_PARAM_SIZE, '\0');
    // Stores the lowest byte first whatever the host's byte order: 20001, or 0x4E21, becomes 21 4E
    // 00 00.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) image[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    image[1] = static_cast<char>(-2);                      // laneOffset[0][1]
    // The 32 bytes of lane offsets come first, then tables of 256 rows of 8 bytes, so this entry
    // is at 32 + 2048 + 40 + 6 = 2126.
    image[32 + 256 * 8 + 5 * 8 + 6] = 7;                   // adcLinear[1][5][6]
    put32(8224, 20001);                                    // invertVgaDac
    // Each entry is 8 bytes, the zero word and then the gain, with 11 ranges per channel: 8236 +
    // 14 * 8 = 8348.
    put32(8236 + (11 + 3) * 8, 31000);                     // vertDac[1][3].zeroDac
    put32(8236 + (11 + 3) * 8 + 4, 0x3F000000);            // vertDac[1][3].posGain = 0.5
    // The 22 entries before this block take 176 bytes, and 8236 + 176 = 8412. The gains are 4
    // bytes each, so the zoom factors follow 88 bytes later at 8500.
    put32(8412 + 4 * 10, 99);                              // vgaGain[0][10]
    put32(8500 + 4 * (11 + 1), 900);                       // zoomFactor[1][1]
    put32(8588 + 8 * 2, 18000);                            // trigDac[2].centre
    // The last four bytes of the record, 8628 to 8631; a field added or resized before them would
    // move this offset.
    put32(8628, 5);                                        // tail2
    root.write_file(kFile, image);

    ASSERT_EQ(RecallAutoCheckParam(record), AUTOCHECK_LOADED);
    EXPECT_EQ(record->laneOffset[0][1], -2);
    EXPECT_EQ(record->adcLinear[1][5][6], 7);
    EXPECT_EQ(record->invertVgaDac, 20001);
    EXPECT_EQ(AutoChk_GetZeroDac(1, 3), 31000);
    EXPECT_EQ(AutoChk_GetPosGain(1, 3), 0.5f);
    EXPECT_EQ(AutoChk_GetVgaGain(0, 10), 99);
    EXPECT_EQ(SysChk_GetZoomFactor(1, 1), 900);
    EXPECT_EQ(AutoChk_GetTrigDac(2).centre, 18000);
    EXPECT_EQ(record->tail2, 5);
}

TEST_F(AutoCheckParamTest, SaveReplacesTheFileWithTheWholeRecord)
{
    // The old content has another length, so the comparison below also fails if the save appends
    // or leaves old bytes behind.
    root.write_file(kFile, "older calibration");
    *record = measured_record();
    EXPECT_EQ(SaveAutoCheckParam(record), 0);
    EXPECT_EQ(root.read_file(kFile), image_of(*record));
    EXPECT_FALSE(root.exists("/autochk.tmp"));

    // Recalls into a separate record, so the match must come from the file and not from what is
    // already in memory.
    AutoCheckParam back;
    EXPECT_EQ(RecallAutoCheckParam(&back), AUTOCHECK_LOADED);
    EXPECT_EQ(image_of(back), image_of(*record));
}

// A write that stops short (here the file-size limit) leaves the good file.
TEST_F(AutoCheckParamTest, ShortWriteLeavesThePreviousFileByteIdentical)
{
    // The file holds defaults and the record measured values, so even a partly replaced file would
    // differ from the previous image.
    AutoCheckParam previous;
    RecallDefaultAutoCheckParam(&previous);
    root.write_file(kFile, image_of(previous));
    *record = measured_record();

    // Starts as the success value, so the -1 below must come from the save itself.
    int result = 0;
    // 4096 bytes is less than the 8632 needed, so the write stops partway. The assertion ends the
    // test if the helper reports failure.
    ASSERT_TRUE(testsupport::with_file_size_limit(4096, [&] { result = SaveAutoCheckParam(record); }));

    EXPECT_EQ(result, -1);
    EXPECT_EQ(root.read_file(kFile), image_of(previous));
    EXPECT_FALSE(root.exists("/autochk.tmp"));
}

TEST_F(AutoCheckParamTest, UnwritableTemporaryFileLeavesThePreviousFile)
{
    root.write_file(kFile, image_of(measured_record()));
    // A directory at the temporary file's path cannot be opened for writing, so the save fails
    // before it has any data to move into place.
    std::filesystem::create_directories(root.host("/autochk.tmp"));
    AutoCheckParam other;
    RecallDefaultAutoCheckParam(&other);
    EXPECT_EQ(SaveAutoCheckParam(&other), -1);
    EXPECT_EQ(root.read_file(kFile), image_of(measured_record()));
}

TEST_F(AutoCheckParamTest, TableSlotsAreFilledInOrder)
{
    EXPECT_EQ(get_autocheck_event_address(), &e_autochk);
    // Comparing addresses catches a slot filled with another function of the same type, which the
    // compiler would accept.
    EXPECT_EQ(e_autochk.init_autocheck_param, &init_autocheck_param);
    EXPECT_EQ(e_autochk.SaveAutoCheckParam, &SaveAutoCheckParam);
    EXPECT_EQ(e_autochk.RecallAutoCheckParam, &RecallAutoCheckParam);
    EXPECT_EQ(e_autochk.GetChannelDiffVolt, &GetChannelDiffVolt);
    EXPECT_EQ(e_autochk.AutoChkAdcModifyValue, &AutoChkAdcModifyValue);
    EXPECT_EQ(e_autochk.AutoChkVerticVoltZero, &AutoChkVerticVoltZero);
    EXPECT_EQ(e_autochk.AutoChkVerticVoltFactor, &AutoChkVerticVoltFactor);
    EXPECT_EQ(e_autochk.AutoChkChannelZoomVolt, &AutoChkChannelZoomVolt);
    EXPECT_EQ(e_autochk.AutoChkTrigVoltParam, &AutoChkTrigVoltParam);
    EXPECT_EQ(e_autochk.empty6(), 0);
    EXPECT_EQ(e_autochk.empty11(), 0);
    EXPECT_EQ(e_autochk.empty12(), 0);
    EXPECT_STREQ(AutoChk_GetFilePath(), kFile.c_str());
}

TEST(AutoCheckParamDeath, OutOfRangeIndexStopsTheProgram)
{
    // Each index is one past its end: channels run 0 to 1, ranges 0 to 10 and trigger entries 0 to
    // 3. The text must match what the dying process prints to standard error.
    EXPECT_DEATH(AutoChk_GetZeroDac(2, 0), "channel");
    EXPECT_DEATH(SysChk_GetZoomFactor(0, 11), "range");
    EXPECT_DEATH(AutoChk_GetTrigDac(4), "entry");
}

TEST(AutoCheckEventDeath, AddressOfAnUnlinkedTableStops)
{
    // This style starts the test binary again for the child. The fast style only forks, and the
    // child would inherit a table linked by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // A fresh process that never linked the table.
            get_autocheck_event_address();
        },
        "opt/autocheck_param");
}

}  // namespace
