// A single acquisition that ends at a rolling time base switches roll on again
// and with it the fine time base and the Bode assistant off, redrawing the
// horizontal page 2 or the Bode page where it is shown. That end runs on the
// acquisition thread while a PC settings write may rebuild the same page under
// the key and display mutexes: the two must be ordered, and after every single
// the page shows the switch off.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "disp/menu_disp.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/kernel_event.h"
#include "opt/key_area.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_horiz_menu.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_panel_buttons.h"
#include "opt/pthread_event.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new StartedFirmware());

constexpr int kRollTimeBase = 23;  // 80 ms: the first roll time base at 4K
constexpr int kRounds = 12;

// What a key handler holds: the key mutex, the pause session, the display mutex.
void as_key(const std::function<void()>& handler)
{
    ASSERT_EQ(LockKeyOnMutex(), 0);
    {
        PauseSession session;
        ASSERT_EQ(LockAutoDispMutex(), 0);
        handler();
        UnlockAutoDispMutex();
    }
    UnlockKeyOnMutex();
}

struct PageCase {
    const char* name;
    int page;
    int item;                      // the item that shows the switch
    std::function<void()> switchOn;  // as its key, while the single waits
    std::function<int()> switchWord;
};

class SingleRollEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        m_setup = *get_dso_address();
        m_kernel = e_kernel;
        // The board is down: every single takes its frame at once, and the
        // stop-mode redraw of it is left out.
        e_kernel.doAutoAcq = [](int, int) { return 1; };
        e_kernel.doPauseModeWaveDisp = [](int a, int) { return a; };
        DsoSetup& d = *get_dso_address();
        d.dispFormat.value = 0;  // YT
        d.trigMode.value = 0;    // auto
        d.acqStoreDepth.value = 0;
        d.mulWin.value = 0;
        d.dispPersist.value = 0;
        d.horizTb.value = kRollTimeBase;
        d.dispMenu.value = 1;
        d.runState.value = RUN_STATE_STOP;
    }
    void TearDown() override
    {
        e_kernel = m_kernel;
        *get_dso_address() = m_setup;
    }
    DsoSetup m_setup{};
    KernelEvent m_kernel{};
};

TEST_F(SingleRollEnd, PageRebuiltByThePcWhileASingleEndsShowsTheSwitchOff)
{
    DsoSetup& d = *get_dso_address();
    const PageCase cases[] = {
        {"fine time base", MENU_ID_HORIZ_PAGE2, 2, [] { DoKeyOption3InMenuHorizPage2(); },
         [&d] { return d.horizTbFine.value; }},
        // Switched on while valid; CH2 hidden since, so the end switches it off.
        {"Bode assistant", MENU_ID_BODE_ASSIANT, 0,
         [&d] {
             d.bodeAssiantSwi.value = 1;
             d.ch[1].disp.value = 0;
         },
         [&d] { return d.bodeAssiantSwi.value; }},
    };
    pthread_t acquisition = CreatPthread(pth_auto_acq);
    ASSERT_NE(acquisition, pthread_t{0});
    std::atomic<bool> done{false};
    // The PC link's settings write: it holds the key and the display mutex
    // (no session) and its recall rebuilds the page shown.
    std::thread pcLink([&] {
        while (!done.load()) {
            pthread_mutex_lock(Key_OnMutex());
            LockAutoDispMutex();
            ShowCurrMenuList();
            UnlockAutoDispMutex();
            pthread_mutex_unlock(Key_OnMutex());
            std::this_thread::yield();
        }
    });
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        d.ch[1].disp.value = 1;
        as_key([&] { Key_ShowPage(c.page); });
        for (int round = 0; round < kRounds; ++round) {
            // As the keys: the switch turned on, then SINGLE (which leaves roll).
            as_key([&] {
                CancelYTScanDispMode();
                c.switchOn();
                ASSERT_EQ(c.switchWord(), 1);
                DoKeySingle_trig();
            });
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while ((CheckSingleAcq() != 0 || CheckSingleAcqIsStop() == 0) && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(CheckSingleAcq(), 0) << "the single never ended";
            as_key([&] {
                EXPECT_EQ(Dso_LoadWord(d.acqScan.value), 1) << "roll is not on after the single";
                EXPECT_EQ(c.switchWord(), 0);
                const MenuListParam& list = *Get_WholeMenuListParam();
                EXPECT_EQ(list.menuId, c.page);
                const MenuItemParam& item = list.items[static_cast<std::size_t>(c.item)];
                EXPECT_NE(item.options[1].state, OPT_STATE_SELECTED) << "the page still shows the switch on";
            });
        }
    }
    done = true;
    pcLink.join();
    EXPECT_EQ(Pth_StopAndJoin(acquisition, 20000), 0);
}

}  // namespace
