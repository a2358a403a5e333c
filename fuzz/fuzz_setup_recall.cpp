// Fuzzes the setup-image recall: any setup file (the run setup, a numbered
// slot, a file on the USB disk) is either taken with every item bounded to its
// range or replaced by the factory defaults, and every accessor and scale lookup then
// reads the recalled ids through their checks, never past a table. The image
// is then applied as start-up and a recall apply it (the firmware started
// once on the simulated board before the first input), so every value the
// re-initialisation takes from it is checked where it is used.
// Inputs shorter than an image are padded with zero bytes so most of them
// reach the index checks; the first byte being 0xFF writes the rest as is
// (any size), for the wrong-size road.
#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "board/sim_board.h"
#include "fuzz/fuzz_root.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/i2c.h"
#include "opt/kernel_recall.h"
#include "opt/kvx_type.h"
#include "opt/save_recall.h"

int dso2_main(int argc, char** argv);

namespace {
DsoSetup m_record{};
bool m_started = false;

// Volatile sink so the reads are not optimised away; unsigned so the mix never overflows.
volatile std::uint64_t m_sink = 0;
std::uint64_t m_acc = 0;

void mix(std::initializer_list<std::int64_t> values)
{
    for (std::int64_t v : values) m_acc = m_acc * 31u + static_cast<std::uint64_t>(v);
}

void read_everything()
{
    m_acc = 0;
    for (int ch = 0; ch < 3; ++ch) {
        mix({Dso_GetChVB(ch), Dso_GetChFineVB(ch), Dso_CheckIsDbFine(ch), Dso_ChkIsReversedPhase(ch)});
        mix({CheckChWaveShow(ch), Dso_GetChVerPos(ch)});
        mix({cal_volt_base(Dso_GetChFineVB(ch), ch)});
        std::int64_t vb = 0;
        mix({Dso_GetChVbVal(ch, &vb), vb});
        mix({GetVoltBasePhyValue(Dso_GetChVB(ch), Dso_GetChFineVB(ch))});
        mix({CalVoltBaseForRef(Dso_GetChVB(ch), Dso_GetChFineVB(ch))});
        mix({CalVoltBaseForFFT(Dso_GetChVB(ch))});
    }
    for (int i = 0; i < 2; ++i) mix({CheckRefWaveShow(i)});
    mix({CheckChsIsReversedPhase(), CheckChsIsCoupleGnd()});
    mix({Dso_GetTrigType(), GetTrigSrc(), CheckTrigModeIsAuto(), Dso_ChkEdgeTrigIsRisP()});
    mix({Dso_ChkPulseTrigIsPositive(), Dso_CheckIsSwapTrig(), GetWaveDispMode()});
    mix({CheckIsModeYT(), CheckIsModeXY(), CheckIsModeFFT(), Dso_GetAcqMode(), Dso_CheckAvgAcq()});
    mix({Dso_GetFFTSrc(), CheckIsScanAcq(), Dso_CheckAcqIsEqual(), Dso_GetStoreDepthID()});
    mix({CheckSysStateIsStop(), CheckSingleAcqIsStop(), Dso_CheckMeasureCondition()});
    mix({GetAutoSetKind(), GetMainTimeBaseID(), Dso_GetMajorTB(), Dso_GetWindowTBID()});
    mix({Dso_GetMinWinTB(), Dso_GetMinorTB(), Dso_GetMajorMinorTbDelta(), Dso_GetMainWinDispWinTbDelta()});
    mix({Dso_Check1MStoreTbLimit(), Dso_GetFineTbId(), Dso_CheckIsTbFine(), Dso_CheckHorzTimeIsFine()});
    mix({Dso_GetHorizTrigtime(), GetSysSPS(), Dso_GetShowTrigFreq()});
    mix({Dso_CheckIsMenuOn(), Dso_GetDispMenuID(), CheckIsShowMeasure(), CheckIsShowAutoset()});
    mix({Dso_GetPersistType(), Dso_CheckIsAutoPersist(), Dso_CheckIsInfinityPersist(), Dso_CheckIsLimitPersist()});
    mix({Dso_GetScreenFreshID(), Dso_GetChColor(), Dso_GetFFTHorizPos(), Dso_GetFFTXn()});
    mix({Dso_CheckFFTBaseIsDb(), Dso_GetFFTVoltBaseId(), Dso_GetMathType(), Dso_GetTrigVertDispPos()});
    mix({Dso_GetTrigHorizDispPos(), Dso_GetSlopeTrigPos1(), Dso_GetSlopeTrigPos2()});
    mix({Dso_CheckIsDoubleWin(), Dso_CheckIsDoubleWinYTMode(), Dso_CheckIsDoubleWinXYMode()});
    mix({Dso_CheckIsDoubleWinFFTMode(), Dso_GetWhichWindowSel(), Dso_CheckIsSelMajorWindow()});
    mix({Dso_CheckDoubleWinSelMajorWin(), Dso_CheckDoubleWinSelMinorWin()});
    float pos[4] = {};
    Dso_GetMinorWinPos(pos);
    mix({std::bit_cast<std::int32_t>(pos[0]), std::bit_cast<std::int32_t>(pos[1])});
    mix({Dso_GetLanguageID(), Dso_GetDsoStartId(), Dso_CheckCSVFileListOn(), Dso_CheckUSBIsCon()});
    mix({Dso_CheckPassFailEnable(), Dso_CheckPassFailIsStart(), Dso_CheckPassFailMsgDisEnable()});
    mix({Dso_GetMeasureCurOptionCurVal(), Dso_CheckFilterEnable(), Dso_GetVideoPlayVoice()});
    mix({Dso_CheckVideoPlayIsOn(), CheckIsTbFineAdjustCondition(), CheckTbFor2m()});
    mix({Dso_CheckEnterScanCondition(), Dso_CheckExitScanCondition()});
    // Scale lookups fed with the recalled ids.
    const int tb = GetMainTimeBaseID();
    mix({GetTimeBase248(tb), GetTimeBase125(tb), Dso_GetTimeBaseIs248()});
    mix({cal_time_base_val(tb, Dso_GetFineTbId()), GetTimeBaseVal(tb, Dso_GetFineTbId())});
    mix({GetTimeBase125(Dso_GetWindowTBID()), GetTimeBase248(Dso_GetMinorTB())});
    mix({Dso_GetFrameLen(Dso_GetStoreDepthID()), Dso_GetAvgTimes(), Dso_GetAvgTimeId()});
    mix({Dso_CheckAvgsScale(Dso_GetAvgTimes())});
    mix({Dso_CheckedVoltBaseId(Dso_GetChVB(0)), Dso_CheckedTimeBaseId(tb), Dso_CheckedProbeId(tb)});
    mix({Dso_CheckedAvgId(Dso_GetAvgTimeId()), Dso_CheckedStoreDepthId(Dso_GetStoreDepthID())});
    mix({Dso_CheckedLanguageId(Dso_GetLanguageID()), Dso_CheckedMenuId(Dso_GetDispMenuID())});
    m_sink = m_acc;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzroot::make_root("fuzz-setup-recall");
    // Start-up once, as the executable runs it (threads stopped again at its
    // end): the tables are linked and the board's devices open for the recalls.
    setenv("DSO_ROOT", board::root().c_str(), 1);
    setenv("DSO_EXIT_AFTER_START", "1", 1);
    std::string error;
    if (!board::sim_board_start(&error, false)) std::fprintf(stderr, "board: %s\n", error.c_str());
    std::string arg0 = "dso";
    char* argv[] = {arg0.data(), nullptr};
    m_started = dso2_main(1, argv) == 0;
    if (!m_started) std::fprintf(stderr, "fuzz_setup_recall: start-up failed; recall only\n");
    set_dso_address(&m_record);
    Kvx_SetTypeStr(nullptr);
    I2c_ClearHardwareVersionItems();
    link_save_recall_event(&e_save_recall);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> image;
    if (size > 0 && data[0] == 0xFF) {
        image.assign(data + 1, data + size);
    } else {
        image.assign(data, data + std::min<std::size_t>(size, DSO_SETUP_SIZE));
        image.resize(DSO_SETUP_SIZE, 0);
    }
    // Each input is recalled the way one of the three setup files is: the
    // run setup at start-up, a numbered slot, a file on the USB disk.
    const int road = static_cast<int>(size % 3);
    const std::string path = road == 0   ? std::string(SAVE_RUN_SETUP_FILE)
                             : road == 1 ? std::string(SAVE_SYS_SETUP_PREFIX) + "3"
                                         : std::string("/mnt/udisk/SetUp00.set");
    if (std::FILE* f = board::fopen(path, "wb")) {
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    } else {
        abort();
    }
    auto recall = [&](DsoSetup* record) {
        SaveRecall_ResetModelClass();
        if (road == 0) {
            init_dso_data(record);
        } else {
            set_dso_address(record);
            if (road == 1)
                RecallSysSetup(3);
            else
                ReadFileToDso(path.c_str());
            LimitTimeBase();
        }
    };
    recall(&m_record);
    read_everything();
    if (m_started) {
        // The live record takes the same file, then everything is set up from it.
        set_dso_address(&dso_group.setup);
        recall(&dso_group.setup);
        Main_RecallInit();
        read_everything();
        set_dso_address(&m_record);
    }
    return 0;
}
