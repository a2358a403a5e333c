/*
 * Builds the kernel module's function table and gathers the pointers to the other modules.
 * link_kernel_event fills the table and records its address, get_kernel_event_address hands that
 * address out, and init_kernel_event collects the tables and setup records of the other modules.
 * Linking therefore has to come before the first get. Slots share a form of two ints in and one
 * int out, so functions with another signature go through small template adapters.
 * ShowHardwareInitInfo stands apart: it checks the FPGA download and reports a failure on screen.
 */
#include "opt/kernel_event.h"

#include <array>
#include <cstdio>

#include "init/dso.h"
#include "init/dso_group.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_key.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/key_event.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pc_uart.h"
#include "opt/pthread_event.h"
#include "opt/save_recall.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_soft_event.h"

// Until it is linked, each function slot holds its nop default, so an early call through the table
// does not jump through a null pointer.
KernelEvent e_kernel;

namespace {

// Null until link_kernel_event runs; get_kernel_event_address checks for that.
KernelEvent* p_kernel = nullptr;

// What init_kernel_event caches: the group record and the other modules' tables.
struct KernelCache {
    // The record owns nothing: the pointers refer to objects held elsewhere and must not be freed
    // through it.
    DsoGroup* group = nullptr;
    DsoSetup* dso = nullptr;
    WaveCable* cable = nullptr;
    ShowPhysicalParam* physical = nullptr;
    AutoCheckParam* autoCheck = nullptr;
    PthRecord* pth = nullptr;
    DevEvent* dev = nullptr;
    ShowUnwaveAreaEvent* show = nullptr;
    DataEvent* data = nullptr;
    FpgaEvent* fpga = nullptr;
    IoEvent* io = nullptr;
    SaveRecallEvent* saveRecall = nullptr;
    KeyEvent* key = nullptr;
    AcqWaveEvent* acq = nullptr;
    WaveSoftEvent* wavSoft = nullptr;
    DispWaveEvent* wavDisp = nullptr;
    MemoryManage* mem = nullptr;
    MultFramesRamManage* multram = nullptr;
    CalculationManage* calculate = nullptr;
    PcUartEvent* pcUart = nullptr;
    SyncEvent* sync = nullptr;
    std::int32_t* menuId = nullptr;
};
KernelCache m_cache;

// Wiring steps without arguments, in their table-slot form: two ignored
// words, the first returned.
template <void (*Step)()>
int table_step(int a, int)
{
    // The step is a template argument, so each one yields its own plain function whose address
    // fits a slot without any stored state.
    Step();
    return a;
}

// An operation with a result, in its table-slot form: two ignored words.
template <int (*Op)()>
int table_op(int, int)
{
    return Op();
}

}  // namespace

int ScanPcUart(int a, int) { return a; }
int ScanPrintDevice(int a, int) { return a; }
int ScanUsbDevice(int a, int) { return a; }
int ShowTrigState(int a, int) { return a; }
int ShowMeasureData(int a, int) { return a; }
int DoShowWavePause(int a, int) { return a; }
int AutoSaveSetup(int a, int) { return a; }
int AutoDisappearMsg(int a, int) { return a; }
int InitLcdWaveareaShow(int a, int) { return a; }

int link_kernel_event(KernelEvent* table)
{
    // The address is kept, not a copy, so the table must outlive its users. The assignment below
    // replaces the whole table, so anything put into a slot earlier is lost. Slot 0 takes
    // DoRunningAutoAcq rather than DoAutoAcq, so a step called through the table reads no frame
    // after a stop.
    p_kernel = table;
    *table = KernelEvent{
        .doAutoAcq = table_op<DoRunningAutoAcq>,
        .doPauseModeWaveDisp = table_step<DoPauseModeWaveDisp>,
        .scanKeyBoard = ScanKeyBoard,
        .scanPcUart = ScanPcUart,
        .scanPrintDevice = ScanPrintDevice,
        .scanUsbDevice = ScanUsbDevice,
        .showTrigState = ShowTrigState,
        .showMeasureData = ShowMeasureData,
        .doShowWavePause = DoShowWavePause,
        .autoSaveSetup = AutoSaveSetup,
        .autoDisappearMsg = AutoDisappearMsg,
        .creatPthread = CreatPthread,
        .lockPthreadMutex = LockPthreadMutex,
        .unlockPthreadMutex = UnlockPthreadMutex,
        .uSleep = USleep,
        .initHardWareIo = InitHardWareIo,
        .initFpgaRunParam = InitFpgaRunParam,
        .initLcdUnwaveareaShow = InitLcdUnwaveareaShow,
        .initLcdWaveareaShow = InitLcdWaveareaShow,
        .openAllDevices = OpenAllDevices,
        .initAcqWaveEvent = table_step<InitAcqWaveEvent>,
        .initDispWaveEvent = table_step<InitDispWaveEvent>,
        .initWaveSoftEvent = table_step<InitWaveSoftEvent>,
        .initCalculationManageParam = Kernel_InitCalculationManageParam,
        .initPcUartEvent = table_step<InitPcUartEvent>,
        .initSyncEvent = table_step<InitSyncEvent>,
        .dataWord = 0,
    };
    return 0;
}

KernelEvent* get_kernel_event_address()
{
    // Holds only once link_kernel_event has stored a table.
    DSO_CHECK(((void*)0) != p_kernel);
    return p_kernel;
}

int init_kernel_event(KernelEvent* table)
{
    (void)table;
    // The group record must exist by now, because addresses of its members are taken from it just
    // below.
    DsoGroup* group = get_dso_group_address();
    // physical, autoCheck, pth and menuId point inside the group record, so later changes there
    // show through them. Running this again rebuilds the whole cache.
    m_cache = KernelCache{
        .group = group,
        .dso = get_dso_address(),
        .cable = get_wave_cable_address(),
        .physical = &group->physical,
        .autoCheck = &group->autoCheck,
        .pth = &group->pth,
        .dev = get_dev_event_address(),
        .show = get_show_unwavearea_lcd_event_address(),
        .data = get_data_event_address(),
        .fpga = get_fpga_event_address(),
        .io = get_io_event_address(),
        .saveRecall = get_save_recall_event_address(),
        .key = get_key_event_address(),
        .acq = get_acq_wave_event_address(),
        .wavSoft = get_wave_soft_event_address(),
        .wavDisp = get_disp_wave_event_address(),
        .mem = get_memory_manage_address(),
        .multram = get_mult_frames_ram_manage_address(),
        .calculate = get_calculation_manage_address(),
        .pcUart = get_pc_uart_event_address(),
        .sync = get_sync_event_address(),
        .menuId = &group->setup.menuId.value,
    };
    Kernel_InitAutoMdfFilter();
    return 0;
}

int ShowHardwareInitInfo()
{
    // A non-zero check result means the download is there and is returned as it is; only 0 goes on
    // to the error box, whose own result is then returned.
    const int loaded = Fpga_CheckSoftDownLoad();
    if (loaded != 0) return loaded;
    static constexpr char kTitle[] = "Hardware Init Error";
    std::array<char, 64> text{};
    // With the code 1 this gives "Hardware Init Error Code : 0x01" and a newline, 32 characters,
    // which fits the 64-byte buffer with its terminator.
    std::snprintf(text.data(), text.size(), "%s0x%.2x\n", "Hardware Init Error Code : ", 1);
    return Show_SelfDefineText(kTitle, text.data());
}
