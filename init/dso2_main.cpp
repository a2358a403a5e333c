// Start-up: builds the whole system in its fixed order, each step needing the
// ones before it, then hands control to the four threads and sleeps.
//
// DSO_ROOT names the board root (the instrument's "/"); the board is up before
// this runs (init/main.cpp). For tests, DSO_EXIT_AFTER_START=1 stops the
// threads and ends the process once start-up is complete, and
// DSO_STARTUP_TRACE=<host file> writes the steps as they ran, one per line.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "board/board_root.h"
#include "board/host.h"
#include "disp/disp_string.h"
#include "disp/icon.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/startup_trace.h"
#include "opt/Pass_Fail.h"
#include "opt/autocheck_param.h"
#include "opt/autoset.h"
#include "opt/average_opt.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/device_event.h"
#include "opt/digital_filter.h"
#include "opt/file_opt.h"
#include "opt/fpga_event.h"
#include "opt/help_opt.h"
#include "opt/horiz_position.h"
#include "opt/i2c.h"
#include "opt/io_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_event.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/key_event.h"
#include "opt/key_horiz_knob.h"
#include "opt/key_mark_opt.h"
#include "opt/key_vertical_knob.h"
#include "opt/kvx_type.h"
#include "opt/language_res.h"
#include "opt/mark.h"
#include "opt/math_fft.h"
#include "opt/measure_wave.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pc_uart.h"
#include "opt/pthread_event.h"
#include "opt/register_run_queue.h"
#include "opt/save_recall.h"
#include "opt/socket.h"
#include "opt/sync_event.h"
#include "opt/sys_info.h"
#include "opt/sys_time.h"
#include "opt/tdc.h"
#include "opt/utility_opt.h"
#include "opt/video_play.h"
#include "opt/wave_acq_event.h"
#include "opt/transform_module.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_soft_event.h"

namespace {

bool env_flag(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

void write_trace()
{
    const char* path = std::getenv("DSO_STARTUP_TRACE");
    if (path == nullptr || path[0] == '\0') return;
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& step : Startup_Trace()) out << step << '\n';
}

// Every step is recorded here, by the name of what it calls, as it starts.
#define STEP(name, ...)          \
    do {                         \
        Startup_Record(name);    \
        __VA_ARGS__;             \
    } while (0)

}  // namespace

int dso2_main(int argc, char** argv)
{
    if (!board::set_root_from_env()) {
        std::fprintf(stderr, "DSO_ROOT is not set: give the board root directory\n");
        return 2;
    }
    Startup_ClearTrace();
    board::register_probe("pool", Mem_PoolReport);
    board::register_probe("display", Kernel_DispPassReport);

    // The guard link, the model, the test options and the setup record.
    STEP("platform_init", platform_init(argc, argv));
    // What a cut write left (a temporary, or a link or pipe planted at one).
    STEP("File_RemoveLeftovers", File_RemoveLeftovers());
    STEP("Init_KVX_Type", Init_KVX_Type());
    STEP("Init_Tst", Init_Tst());
    STEP("set_dso_address", set_dso_address(&dso_group.setup));

    // The 17 module tables, in this fixed order; nothing is initialised
    // before every table is linked.
    STEP("link_autocheck_event", link_autocheck_event(&e_autochk));
    STEP("link_memory_manage", link_memory_manage(&e_mem));
    STEP("link_data_event", link_data_event(&e_data));
    STEP("link_save_recall_event", link_save_recall_event(&e_save_recall));
    STEP("link_dev_event", link_dev_event(&e_dev));
    STEP("link_fpga_event", link_fpga_event(&e_fpga));
    STEP("link_io_event", link_io_event(&e_io));
    STEP("link_show_unwavearea_lcd_event", link_show_unwavearea_lcd_event(&e_show));
    STEP("link_acq_wave_event", link_acq_wave_event(&e_acq));
    STEP("link_wave_soft_event", link_wave_soft_event(&e_wav_soft));
    STEP("link_disp_wave_event", link_disp_wave_event(&e_wav_disp));
    STEP("link_mult_frames_ram_manage", link_mult_frames_ram_manage(&e_multram));
    STEP("link_calculation_manage", link_calculation_manage(&e_calculate));
    STEP("link_pc_uart_event", link_pc_uart_event(&e_pc_uart));
    STEP("link_sync_event", link_sync_event(&e_sync));
    STEP("link_key_event", link_key_event(&push_key));
    STEP("link_kernel_event", link_kernel_event(&e_kernel));

    // The devices, the group record and the setup.
    STEP("openAllDevices", get_kernel_event_address()->openAllDevices(0, 0));
    STEP("Search_SdCard", Search_SdCard());
    STEP("init_dso_group", init_dso_group(&dso_group));
    STEP("Init_DsoData", Init_DsoData());
    STEP("init_acq_type", init_acq_type());
    STEP("init_pass_fail_and_record", init_pass_fail_and_record());
    STEP("init_digital_filter_event", init_digital_filter_event());
    STEP("Init_Icon", Init_Icon());
    STEP("MachineFunctionLimit", MachineFunctionLimit());
    STEP("Init_ShowPhysicalParam", Init_ShowPhysicalParam());
    STEP("Init_AutoCheckParam", Init_AutoCheckParam());
    STEP("Init_WaveCable", Init_WaveCable());

    // Module inits, queues, the buffer pool, references, parameter words.
    STEP("init_kernel_event", init_kernel_event(&e_kernel));
    STEP("init_key_event", init_key_event(&push_key));
    STEP("init_autocheck_event", init_autocheck_event(&e_autochk));
    STEP("Init_AutoSet", Init_AutoSet());
    STEP("Mark_Init", Mark_Init());
    STEP("Init_ScanSwapModeQueue", Init_ScanSwapModeQueue());
    STEP("Init_AutoSetQueue", Init_AutoSetQueue());
    STEP("Init_AvgLoginQueue", Init_AvgLoginQueue());
    STEP("Acq_InitAcqParam", Acq_InitAcqParam());
    STEP("Init_RefWave", Init_RefWave());
    STEP("init_fft_volt_base_param", init_fft_volt_base_param());
    STEP("InitLcdAreaParam", InitLcdAreaParam());
    STEP("Init_MeasureWave", Init_MeasureWave());
    STEP("Init_MathFFT", Init_MathFFT());
    STEP("Init_KeyMarkOpt", Init_KeyMarkOpt());
    STEP("InitPcUartTransInf", InitPcUartTransInf());
    {
        KernelEvent* kernel = get_kernel_event_address();
        STEP("initCalculationManageParam", kernel->initCalculationManageParam(0, 0));
        STEP("initAcqWaveEvent", kernel->initAcqWaveEvent(0, 0));
        STEP("initDispWaveEvent", kernel->initDispWaveEvent(0, 0));
        STEP("initWaveSoftEvent", kernel->initWaveSoftEvent(0, 0));
        STEP("initPcUartEvent", kernel->initPcUartEvent(0, 0));
        STEP("initSyncEvent", kernel->initSyncEvent(0, 0));
        STEP("InitHorizPositionEvent", InitHorizPositionEvent());
    }

    // The EEPROM, fonts and screen; the FPGA download check.
    STEP("I2c_Init", I2c_Init());
    STEP("Init_Fonts", Init_Fonts());
    STEP("init_lcd_param", init_lcd_param());
    STEP("ShowHardwareInitInfo", ShowHardwareInitInfo());
    STEP("I2c_InitForProduce", I2c_InitForProduce());
    STEP("MachineFunctionLimitByBrandType", MachineFunctionLimitByBrandType());
    STEP("init_language_res", init_language_res());
    STEP("Init_Utility", Init_Utility());
    STEP("initLcdUnwaveareaShow", get_kernel_event_address()->initLcdUnwaveareaShow(0, 0));
    STEP("InitLcdWaveAreaShow", InitLcdWaveAreaShow());

    // The hardware from the setup, tables, clock, limits, counters.
    STEP("initHardWareIo", get_kernel_event_address()->initHardWareIo(0, 0));
    STEP("initFpgaRunParam", get_kernel_event_address()->initFpgaRunParam(0, 0));
    STEP("InitDsoOtherStat", InitDsoOtherStat());
    STEP("Init_SwapTrig", Init_SwapTrig());
    STEP("InitKeyBoardLed", InitKeyBoardLed());
    STEP("Init_Tdc", Init_Tdc());
    STEP("InitChkBaseVolt", InitChkBaseVolt());
    STEP("init_digital_filter_param", init_digital_filter_param());
    STEP("Init_HelpSys", Init_HelpSys());
    STEP("InitRtcTime", InitRtcTime());
    STEP("Limites_Init", Limites_Init());
    STEP("InitSysInfo", InitSysInfo());
    STEP("Acq_SyncEqualAcq", Acq_SyncEqualAcq());
    STEP("InitVideoCtlPic", InitVideoCtlPic());
    STEP("SetFpgaTrigFreqCntTimer(0)", SetFpgaTrigFreqCntTimer(0));
    STEP("Fpga_SetTrigHoldTime", Fpga_SetTrigHoldTime());
    STEP("UpdateSysRunParam", UpdateSysRunParam());
    STEP("Pthread_Init", Pthread_Init());
    // The page beside the simulated board shows whether the PC holds the panel.
    board::register_probe("panel-lock", [] { return std::to_string(Dso_LoadWord(get_dso_address()->keyLock.value)); });
    STEP("Sync_FlushAvgOpt", Sync_FlushAvgOpt());

    // The four threads.
    PthRecord& pth = dso_group.pth;
    STEP("CreatPthread(pth_scan_keyboard)", Pth_StoreHandle(pth.keyThread, CreatPthread(pth_scan_keyboard)));
    STEP("CreatPthread(pth_do_disp)", Pth_StoreHandle(pth.dispThread, CreatPthread(pth_do_disp)));
    STEP("CreatPthread(pth_auto_acq)", Pth_StoreHandle(pth.acqThread, CreatPthread(pth_auto_acq)));
    STEP("CreatPthread(pth_pc_uart)", Pth_StoreHandle(pth.pcThread, CreatPthread(pth_pc_uart)));
    STEP("started");
    write_trace();

    if (env_flag("DSO_EXIT_AFTER_START")) {
        // Leave in order: threads stopped at their loop points and joined.
        for (pthread_t* t : {&pth.pcThread, &pth.acqThread, &pth.dispThread, &pth.keyThread}) {
            Pth_CancelPth(Pth_LoadHandle(*t));
            Pth_StoreHandle(*t, 0);
        }
        Socket_StopGuardLink();
        return 0;
    }
    // The threads run the instrument. Start-up only hands the memory they
    // freed back to the system once a minute: the allocator keeps freed pages
    // of the threads' arenas, so the resident set would creep up for hours.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        malloc_trim(0);
    }
}
