// Start-up and recall wiring, seen in the software FPGA's register log: the
// front end, the DACs and the LEDs follow the setup, the same after a recall;
// a recall from another thread waits for the key thread's mutex; alternate
// trigger is left before and entered again after a recall.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "board/sim_fpga.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/calculation_dac_volt.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "init/dso_pause.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_key.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_recall.h"
#include "opt/pc_uart.h"
#include "opt/transform_module.h"
#include "opt/pthread_event.h"
#include "opt/kernel_wiring.h"
#include "opt/key_event.h"
#include "opt/key_mark_opt.h"
#include "opt/key_swap_trig.h"
#include "opt/kvx_type.h"
#include "opt/save_recall.h"
#include "support/started_firmware.h"
#include "support/test_support.h"

int dso2_main(int argc, char** argv);

// From opt/get_key.h, whose key constants repeat those of opt/key_event.h.
void KeyScan_SetClock(void (*now)(timeval* out));

namespace {

std::vector<std::uint16_t> writes(unsigned reg)
{
    std::vector<std::uint16_t> out;
    for (const auto& e : board::sim_fpga().write_log(reg)) out.push_back(e.value);
    return out;
}

std::uint16_t last(unsigned reg)
{
    const auto w = writes(reg);
    return w.empty() ? 0xFFFF : w.back();
}

// The LED byte writes of register 65 (serial selector 0x100).
std::vector<int> led_bytes()
{
    std::vector<int> out;
    for (std::uint16_t v : writes(FPGA_WR_TRIG_PATH))
        if ((v & IO_SERIAL_MASK) == IO_SERIAL_LED) out.push_back(v & 0xFF);
    return out;
}

std::uint16_t last_trig_path()
{
    std::uint16_t out = 0xFFFF;
    for (std::uint16_t v : writes(FPGA_WR_TRIG_PATH))
        if ((v & IO_SERIAL_MASK) == 0) out = v;
    return out;
}

// The front end and FPGA as the setup says; `what` names the moment.
void expect_wired_for_setup(const char* what, bool leds_written)
{
    SCOPED_TRACE(what);
    const DsoSetup* dso = get_dso_address();
    // Offset and gain DACs carry the conversions' words for this setup.
    EXPECT_EQ(last(FPGA_WR_DAC_CH1_OFFSET), CalculateCh1VerticVoltDACOut() & 0xFFFF);
    EXPECT_EQ(last(FPGA_WR_DAC_CH2_OFFSET), CalculateCh2VerticVoltDACOut() & 0xFFFF);
    EXPECT_EQ(last(FPGA_WR_DAC_TRIG), Calc_TrigVoltDACOut() & 0xFFFF);
    // Channel coupling switches of register 64.
    const std::uint16_t fe = last(FPGA_WR_FRONT_END);
    ASSERT_NE(fe, 0xFFFF) << "the front end was never written";
    const auto coupling_bits = [&](int ch) {
        const std::uint16_t sw1 = ch == 0 ? IO_CH1_COUPLE_SW1 : IO_CH2_COUPLE_SW1;
        const std::uint16_t sw2 = ch == 0 ? IO_CH1_COUPLE_SW2 : IO_CH2_COUPLE_SW2;
        const std::uint16_t sw3 = ch == 0 ? IO_CH1_COUPLE_SW3 : IO_CH2_COUPLE_SW3;
        const int coup = dso->ch[ch].coup.value;
        const std::uint16_t want = static_cast<std::uint16_t>(sw1 | (coup <= 1 ? sw2 : 0) | (coup == 0 ? sw3 : 0));
        return std::pair{static_cast<std::uint16_t>(fe & (sw1 | sw2 | sw3)), want};
    };
    for (int ch = 0; ch < 2; ++ch) {
        const auto [got, want] = coupling_bits(ch);
        EXPECT_EQ(got, want) << "coupling of channel " << ch + 1;
        const std::uint16_t bwOff = ch == 0 ? IO_CH1_BW_OFF : IO_CH2_BW_OFF;
        EXPECT_EQ((fe & bwOff) != 0, dso->ch[ch].bwLimit.value == 0) << "bandwidth limit of channel " << ch + 1;
        const std::uint16_t div25 = ch == 0 ? IO_CH1_DIV25 : IO_CH2_DIV25;
        EXPECT_EQ((fe & div25) != 0, dso->ch[ch].vb.value > IO_DIV25_ABOVE_VB) << "/25 of channel " << ch + 1;
        const std::uint16_t autochk = ch == 0 ? IO_CH1_AUTOCHK : IO_CH2_AUTOCHK;
        EXPECT_EQ(fe & autochk, 0) << "calibration input of channel " << ch + 1;
    }
    // Trigger source of register 65.
    const std::uint16_t trig = last_trig_path();
    ASSERT_NE(trig, 0xFFFF);
    const std::uint16_t src = trig & IO_TRIG_SRC_MASK;
    switch (dso->trigSrc.value) {
    case 0: EXPECT_EQ(src, 0); break;
    case 1: EXPECT_EQ(src, IO_TRIG_SRC_CH2); break;
    default: break;
    }
    // AUTOSET LED lit, run/stop LEDs as the run state says (a recall leaves
    // the LEDs to the key dispatcher).
    if (!leds_written) return;
    const auto leds = led_bytes();
    ASSERT_FALSE(leds.empty());
    EXPECT_NE(leds.back() & 0x02, 0) << "AUTOSET LED";
    const bool stopped = CheckSysStateIsStop() != 0;
    EXPECT_EQ((leds.back() & 0x08) != 0, stopped) << "STOP LED";
    EXPECT_EQ((leds.back() & 0x04) != 0, !stopped) << "RUN LED";
}

// The firmware started once in this process (its threads stopped again); the
// tables stay linked and the devices open for the tests.
using testsupport::StartedFirmware;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new StartedFirmware);

class Wiring : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(StartedFirmware::s_exit, 0); }
};

TEST_F(Wiring, StartUpProgramsFrontEndDacsAndLedsFromTheFactorySetup)
{
    expect_wired_for_setup("after start-up", true);
}

TEST_F(Wiring, RecallReprogramsFromTheNewSetup)
{
    DsoSetup* dso = get_dso_address();
    dso->ch[0].coup.value = 1;  // AC
    dso->ch[1].coup.value = 2;  // ground
    dso->ch[0].bwLimit.value = 1;
    dso->ch[1].vb.value = IO_DIV25_ABOVE_VB + 2;
    dso->trigSrc.value = 1;     // CH2
    dso->ch[0].pos.value += 20;
    board::sim_fpga().clear_write_log();
    Main_RecallInit();
    expect_wired_for_setup("after a recall", false);
    EXPECT_EQ(get_dso_address()->busyReason.value, 0);
}

TEST_F(Wiring, RecallLeavesAlternateTriggerFirstAndEntersItAgain)
{
    // The bare root is the model without alternate triggering: a model with it.
    const std::string model = GetKVXTypeStr();
    Kvx_SetTypeStr("kvx2718r");
    Code_KvxType();
    DsoSetup* dso = get_dso_address();
    Dso_EnableSwapTrig();
    Main_RecallInit();
    EXPECT_EQ(GetSwapTrigFlag(), 1) << "the recalled setup has alternate trigger on";
    EXPECT_NE(GetSwapDispCHSAddr()->ch[0].samples, nullptr) << "entered with its buffers";
    // A recall while on: the record already holds the recalled values, and
    // leaving to enter again must not put the values saved at entry over them.
    dso->trig.edgeSlope.value = 1;
    dso->trigSrc.value = 1;
    Main_RecallInit();
    EXPECT_EQ(GetSwapTrigFlag(), 1);
    ExitSwapTrigMode();
    EXPECT_EQ(dso->trig.edgeSlope.value, 1) << "the recalled edge slope was lost";
    EXPECT_EQ(dso->trigSrc.value, 1) << "the recalled trigger source was lost";
    EXPECT_EQ(GetSwapDispCHSAddr()->ch[0].samples, nullptr) << "leaving gives the buffers back";
    // Off in the recalled setup: nothing is entered.
    Dso_DisableSwapTrig();
    Main_RecallInit();
    EXPECT_EQ(GetSwapTrigFlag(), 0) << "nothing to enter when it is off";
    dso->trig.edgeSlope.value = 0;
    dso->trigSrc.value = 0;
    Main_RecallInit();
    // On the model without it a recalled setup with it on enters nothing.
    Kvx_SetTypeStr(model.c_str());
    Code_KvxType();
    Dso_EnableSwapTrig();
    Main_RecallInit();
    EXPECT_EQ(GetSwapTrigFlag(), 0) << "alternate trigger on a model without it";
    EXPECT_EQ(GetSwapDispCHSAddr()->ch[0].samples, nullptr);
    EXPECT_EQ(Dso_CheckIsSwapTrig(), 0);
}

TEST_F(Wiring, RecallFromAnotherThreadWaitsForTheKeyMutex)
{
    ASSERT_EQ(LockKeyOnMutex(), 0);  // a key handler is running
    std::atomic<bool> done{false};
    std::thread pcLink([&] {
        Dso_RecallInit();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load()) << "the recall ran beside a key handler";
    ASSERT_EQ(UnlockKeyOnMutex(), 0);
    pcLink.join();
    EXPECT_TRUE(done.load());
    // The key thread itself may recall while it holds the mutex.
    ASSERT_EQ(LockKeyOnMutex(), 0);
    Dso_RecallInit();
    EXPECT_EQ(UnlockKeyOnMutex(), 0) << "the recall must not release what its caller holds";
}

// ---- dispatch -------------------------------------------------------------------

// What a handler saw when it ran.
struct HandlerSeen {
    int calls = 0;
    int paused = -1;
    int dispMutexHeld = -1;
};
HandlerSeen g_seen;
void recording_handler()
{
    ++g_seen.calls;
    g_seen.paused = CheckAcqState();
    // Error-checking mutex: locking it again from its owner reports EDEADLK.
    const int rc = pthread_mutex_lock(Pth_AutoDispMutex());
    g_seen.dispMutexHeld = rc == EDEADLK ? 1 : 0;
    if (rc == 0) pthread_mutex_unlock(Pth_AutoDispMutex());
}

// The key scanner's clock for tests that must not depend on how fast their
// scans follow each other.
long g_scanClockMs = 0;
void held_scan_clock(timeval* out)
{
    out->tv_sec = 1000 + g_scanClockMs / 1000;
    out->tv_usec = (g_scanClockMs % 1000) * 1000;
}

class Dispatch : public Wiring {
protected:
    void SetUp() override
    {
        Wiring::SetUp();
        m_saved = push_key;
        g_seen = {};
        requst_keyboard(0);
        get_dso_address()->keyLock.value = 0;
        get_dso_address()->menuId.value = 0;
        while (Trans_VirtualKeyToDsoKey() != 0) {
        }
    }
    void TearDown() override
    {
        KeyScan_SetClock(nullptr);
        push_key = m_saved;
        requst_keyboard(0);
        get_dso_address()->keyLock.value = 0;
    }
    KeyEvent m_saved;
};

TEST_F(Dispatch, AScopeHandlerRunsPausedWithTheDisplayMutexAndTheKeyIsRecorded)
{
    constexpr int kKey = 9;  // SAVE/RECALL
    push_key.handler[kKey + 643] = recording_handler;
    SetNewKeyOnCnt(-1);
    InitKeyIDQueue();
    ASSERT_EQ(CheckAcqState(), 0);
    Kernel_DoInputKey(kKey);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.paused, 1);
    EXPECT_EQ(g_seen.dispMutexHeld, 1);
    EXPECT_EQ(CheckAcqState(), 0) << "acquisition continues after the handler";
    EXPECT_EQ(get_dso_address()->lastKey, kKey);
    EXPECT_EQ(GetNewKeyOnCnt(), 1);
    int count = 0;
    const auto ring = Key_GetKeyIDQueue(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ring[0], kKey);
    // No key, or one beyond the table: nothing runs.
    Kernel_DoInputKey(0);
    Kernel_DoInputKey(54);
    EXPECT_EQ(g_seen.calls, 1);
}

TEST_F(Dispatch, MenuKeysReachTheSlotOfTheCurrentMenu)
{
    get_dso_address()->menuId.value = 20;
    push_key.handler[151] = recording_handler;
    Kernel_DoInputKey(3);
    EXPECT_EQ(g_seen.calls, 1);
    get_dso_address()->menuId.value = 64;  // not a menu: no slot
    Kernel_DoInputKey(3);
    EXPECT_EQ(g_seen.calls, 1);
}

TEST_F(Dispatch, TheVideoPlayerGetsItsOwnSlotsWithoutPause)
{
    requst_keyboard(2);
    push_key.handler[699] = recording_handler;   // option key 2
    push_key.handler[49 + 643] = recording_handler;
    push_key.handler[1] = recording_handler;      // key 1, menu 0: ignored for the player
    Kernel_DoInputKey(2);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.paused, 0);
    EXPECT_EQ(g_seen.dispMutexHeld, 0);
    Kernel_DoInputKey(49);
    EXPECT_EQ(g_seen.calls, 2);
    Kernel_DoInputKey(1);
    Kernel_DoInputKey(28);
    EXPECT_EQ(g_seen.calls, 2);
}

TEST_F(Dispatch, APanelLockedByThePcDropsDeviceKeysButTakesVirtualKeys)
{
    constexpr int kKey = 9;
    push_key.handler[kKey + 643] = recording_handler;
    get_dso_address()->keyLock.value = 1;
    // The close is read at once; its press comes once the debounce has passed,
    // here still under the lock (one whose debounce ends after the unlock is
    // the next test's).
    g_scanClockMs = 0;
    KeyScan_SetClock(held_scan_clock);
    ASSERT_TRUE(board::sim_fpga().push_key_word(static_cast<std::uint16_t>(8 << 1)));  // SAVE/RECALL closed
    ScanKeyBoard(0, 0);
    EXPECT_EQ(board::sim_fpga().key_words_waiting(), 0U) << "a locked panel is read and its keys dropped";
    EXPECT_EQ(g_seen.calls, 0);
    g_scanClockMs = 100;
    ASSERT_EQ(Trans_PutVirtualKey(kKey), 1);
    ScanKeyBoard(0, 0);
    EXPECT_EQ(g_seen.calls, 1);
    // After the unlock the key pressed while locked does not act.
    get_dso_address()->keyLock.value = 0;
    ScanKeyBoard(0, 0);
    EXPECT_EQ(g_seen.calls, 1);
}

TEST_F(Dispatch, AKeyClosedUnderTheLockDoesNotActAfterTheUnlock)
{
    constexpr int kKey = 9;
    constexpr auto kClosed = static_cast<std::uint16_t>(8 << 1), kOpen = static_cast<std::uint16_t>(8 << 1 | 1);
    push_key.handler[kKey + 643] = recording_handler;
    g_scanClockMs = 0;
    KeyScan_SetClock(held_scan_clock);
    get_dso_address()->keyLock.value = 1;
    // Closed 5 ms before the unlock: its debounce ends after it.
    ASSERT_TRUE(board::sim_fpga().push_key_word(kClosed));
    ScanKeyBoard(0, 0);
    g_scanClockMs = 5;
    get_dso_address()->keyLock.value = 0;
    ScanKeyBoard(0, 0);
    g_scanClockMs = 100;
    ScanKeyBoard(0, 0);
    EXPECT_EQ(g_seen.calls, 0) << "pressed while the PC held the panel";
    // Released and pressed again after the unlock: that press acts.
    ASSERT_TRUE(board::sim_fpga().push_key_word(kOpen));
    ScanKeyBoard(0, 0);
    g_scanClockMs = 200;
    ScanKeyBoard(0, 0);
    ASSERT_TRUE(board::sim_fpga().push_key_word(kClosed));
    ScanKeyBoard(0, 0);
    g_scanClockMs = 300;
    ScanKeyBoard(0, 0);
    EXPECT_EQ(g_seen.calls, 1);
}

TEST_F(Dispatch, Ch1VoltsPerDivStepsWithinItsLimits)
{
    DataItem& vb = get_dso_address()->ch[0].vb;
    const int saved = vb.value;
    vb.value = vb.min + 1;
    Kernel_DoInputKey(48);  // right: one step down
    EXPECT_EQ(vb.value, vb.min);
    board::sim_fpga().clear_write_log();
    Kernel_DoInputKey(48);
    EXPECT_EQ(vb.value, vb.min) << "limited, not wrapped";
    EXPECT_TRUE(board::sim_fpga().write_log(FPGA_WR_DAC_CH1_OFFSET).empty()) << "nothing changed, nothing written";
    Kernel_DoInputKey(49);
    EXPECT_EQ(vb.value, vb.min + 1);
    EXPECT_EQ(last(FPGA_WR_DAC_CH1_OFFSET), CalculateCh1VerticVoltDACOut() & 0xFFFF);
    vb.value = saved;
}

// ---- run-state icon ------------------------------------------------------------

TEST_F(Wiring, RunStateIconRule)
{
    struct IconCase {
        const char* name;
        int runState;
        int trigMode;  // 0 auto, 1 normal
        int scan;
        int horizTb;
        bool triggered;
        std::uint16_t status;  // FPGA read register 13
        int want;
    };
    constexpr std::uint16_t armed = FPGA_STAT_ARMED, ready = FPGA_STAT_READY, trigd = FPGA_STAT_TRIGD;
    const std::vector<IconCase> cases = {
        {"stopped stays stopped", RUN_STATE_STOP, 0, 0, 10, true, ready, RUN_STATE_STOP},
        {"single done stays", RUN_STATE_SINGLE_DONE, 0, 0, 10, true, ready, RUN_STATE_SINGLE_DONE},
        {"roll", RUN_STATE_AUTO, 0, 1, 30, true, 0, RUN_STATE_SCAN},
        {"auto, untriggered, whatever the flags", RUN_STATE_TRIGGERED, 0, 0, 30, false, armed | ready, RUN_STATE_AUTO},
        {"auto, triggered, fast time base", RUN_STATE_AUTO, 0, 0, 20, true, armed, RUN_STATE_TRIGGERED},
        {"auto, triggered, slow, armed", RUN_STATE_AUTO, 0, 0, 21, true, armed | ready, RUN_STATE_ARMED},
        {"auto, triggered, slow, ready", RUN_STATE_AUTO, 0, 0, 21, true, ready | trigd, RUN_STATE_READY},
        {"auto, triggered, slow, trigd", RUN_STATE_AUTO, 0, 0, 21, true, trigd, RUN_STATE_TRIGGERED},
        {"auto, triggered, slow, no flag: unchanged", RUN_STATE_ARMED, 0, 0, 21, true, 0, RUN_STATE_ARMED},
        {"normal, ready first", RUN_STATE_AUTO, 1, 0, 10, false, ready | armed, RUN_STATE_READY},
        {"normal, fast", RUN_STATE_AUTO, 1, 0, 20, false, 0, RUN_STATE_TRIGGERED},
        {"normal, slow, armed", RUN_STATE_AUTO, 1, 0, 25, false, armed | trigd, RUN_STATE_ARMED},
        {"normal, slow, trigd", RUN_STATE_AUTO, 1, 0, 25, false, trigd, RUN_STATE_TRIGGERED},
        {"normal, slow, nothing: unchanged", RUN_STATE_READY, 1, 0, 25, false, 0, RUN_STATE_READY},
    };
    DsoSetup* dso = get_dso_address();
    const DsoSetup saved = *dso;
    // The status flags come from this table, not from the trigger model.
    board::FpgaModel* model = board::sim_fpga().model();
    board::sim_fpga().set_model(nullptr);
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.name);
        dso->runState.value = c.runState;
        dso->trigMode.value = c.trigMode;
        dso->acqScan.value = c.scan;
        dso->horizTb.value = c.horizTb;
        c.triggered ? SetCurrAcqTrigFlag() : ClrCurrAcqTrigFlag();
        board::sim_fpga().set_read_register(FPGA_RD_STATUS, c.status);
        EXPECT_EQ(Kernel_SyncSysStatueDisp(), c.want);
        EXPECT_EQ(dso->runState.value, c.want);
    }
    board::sim_fpga().set_read_register(FPGA_RD_STATUS, 0);
    board::sim_fpga().set_model(model);
    *dso = saved;
}

TEST_F(Wiring, TriggerFrequencyWaitsForThrownAwayFrames)
{
    DsoSetup* dso = get_dso_address();
    dso->trigFreq = 1234;
    KeyEvent_SetDelayThrowWaveCnt(2);
    Kernel_CalcTrigFreqShowData();
    Kernel_CalcTrigFreqShowData();
    const std::int64_t shown = dso->trigFreq;  // packed field: read by value
    EXPECT_EQ(shown, 1234) << "frames after a setting change are not counted";
    EXPECT_EQ(KeyEvent_GetDelayThrowWaveCnt(), 0);
}

// ---- key masks -------------------------------------------------------------------

int g_shownMsg = -1;
int g_shownMode = -1;
void record_message(int msgId, int mode)
{
    g_shownMsg = msgId;
    g_shownMode = mode;
}

TEST_F(Dispatch, ARefusedKeyShowsItsMessageAndNothingElse)
{
    // The XY format refuses this key with its message.
    constexpr int kKey = 20;
    push_key.handler[kKey + 643] = recording_handler;
    auto* const savedMsg = e_show.msg.createMsgShowArea;
    e_show.msg.createMsgShowArea = record_message;
    const int savedFormat = get_dso_address()->dispFormat.value;
    SetModeToXY();
    get_dso_address()->lastKey = 0;
    SetNewKeyOnCnt(-1);
    Kernel_DoInputKey(kKey);
    get_dso_address()->dispFormat.value = savedFormat;
    e_show.msg.createMsgShowArea = savedMsg;
    EXPECT_EQ(g_seen.calls, 0);
    EXPECT_EQ(g_shownMsg, MSG_NOT_IN_XY);
    EXPECT_EQ(g_shownMode, 1) << "hidden after 5 s";
    EXPECT_EQ(get_dso_address()->lastKey, 0);
    EXPECT_EQ(GetNewKeyOnCnt(), -1) << "a refused key does not restart the auto-save countdown";
}

// ---- menu items ---------------------------------------------------------------------

std::vector<std::string> g_drawn;
void drew_page() { g_drawn.push_back("page"); }
void drew_item2() { g_drawn.push_back("item2"); }

TEST_F(Wiring, MenuItemsAreRedrawnOnlyOnTheCurrentShownPage)
{
    DsoSetup* dso = get_dso_address();
    const DsoSetup saved = *dso;
    const MenuShowEntry savedEntry = e_show.menu.entry[20];
    e_show.menu.entry[20].build = drew_page;
    e_show.menu.entry[20].item[2] = drew_item2;
    dso->menuId.value = 20;
    dso->dispMenu.value = 1;
    g_drawn.clear();
    Sync_UpdateMenuItem(20, 2);
    Sync_UpdateMenuItem(20, 6);
    Sync_UpdateMenuItem(21, 2);  // not the current page
    Sync_UpdateMenuItem(20, 7);  // no such item
    Sync_UpdateMenuItem(64, 6);  // no such page
    Sync_UpdateMenuItem(-1, 2);
    dso->dispMenu.value = 0;     // menu strip hidden
    Sync_UpdateMenuItem(20, 2);
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"item2", "page"}));
    e_show.menu.entry[20] = savedEntry;
    *dso = saved;
}

// ---- busy states ---------------------------------------------------------------------

TEST_F(Wiring, ARecalledOpenTextWindowIsClosedAndTheBusyReasonCleared)
{
    DsoSetup* dso = get_dso_address();
    dso->textWinOn = 1;
    dso->probeCheckOn = 1;
    dso->busyReason.value = 3;
    Main_RecallInit();
    EXPECT_EQ(dso->textWinOn, 0);
    EXPECT_EQ(dso->probeCheckOn, 0);
    EXPECT_EQ(dso->busyReason.value, 0);
}

TEST_F(Wiring, SelfCalibrationKeepsItsSwitchesAndTheAutomaticTriggerOff)
{
    DsoSetup* dso = get_dso_address();
    const DsoSetup saved = *dso;
    dso->trigMode.value = 0;  // auto sweep
    OpenIoCh1AutoCheckSwitch();
    OpenIoCh2AutoCheckSwitch();
    get_fpga_event_address()->OpenFpgaAutoChkSignSwitch();
    const std::uint16_t miscBefore = last(FPGA_WR_MISC);
    dso->busyReason.value = 2;
    board::sim_fpga().clear_write_log();
    InitHardWareIo(0, 0);
    InitFpgaRunParam(0, 0);
    const std::uint16_t fe = last(FPGA_WR_FRONT_END);
    EXPECT_NE(fe & IO_CH1_AUTOCHK, 0) << "CH1 calibration input left as it was";
    EXPECT_NE(fe & IO_CH2_AUTOCHK, 0) << "CH2 calibration input left as it was";
    const auto misc = writes(FPGA_WR_MISC);
    EXPECT_TRUE(misc.empty() || misc.back() == miscBefore) << "calibration signal left as it was";
    ASSERT_FALSE(writes(FPGA_WR_AUTO_TRIG).empty());
    const std::uint16_t autoTrigOff = last(FPGA_WR_AUTO_TRIG);
    // Out of self-calibration the same sweep switches the automatic trigger on.
    dso->busyReason.value = 0;
    InitFpgaRunParam(0, 0);
    EXPECT_NE(last(FPGA_WR_AUTO_TRIG), autoTrigOff);
    InitHardWareIo(0, 0);
    EXPECT_EQ(last(FPGA_WR_FRONT_END) & (IO_CH1_AUTOCHK | IO_CH2_AUTOCHK), 0);
    *dso = saved;
}

}  // namespace
