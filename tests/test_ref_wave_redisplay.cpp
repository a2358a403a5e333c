// Shown references survive every rebuild of the wave cable: after a recall,
// a settings write from the PC, a record-length change and the start-up
// drawing of the wave area, the references the setup says are shown are drawn
// again with their labels, and the others are gone.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "disp/menu_disp.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/i2c.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_key.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_wiring.h"
#include "opt/key_event.h"
#include "opt/wave_icon_ctrl.h"
#include "support/key_page_fixture.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
// A model with the longer record lengths, so the acquire page changes the depth.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new StartedFirmware([](const testsupport::TempRoot& root) { root.write_file("/kvx4813r", ""); }));

DsoSetup& d() { return *get_dso_address(); }
DsoGroup& group() { return *get_dso_group_address(); }
WaveCable& cable() { return *get_wave_cable_address(); }

class RefRedisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        m_setup = d();
        for (auto& rec : group().refWave) {
            rec.samples.assign(4200, 100);
            rec.head.start = 0;
        }
        testsupport::plain_screen(d());
        d().acqMode.value = 0;
        d().acqType.value = 0;
        d().acqStoreDepth.value = 0;
        d().recordMode.value = 0;
        d().pfEnable.value = 0;
        d().filterType.value = 0;
        d().swapTrig = 0;
        d().horizTb.value = 12;
        d().horizWinTb.value = 12;
        d().ch[0].disp.value = 1;
        d().ch[1].disp.value = 0;
        d().ch[2].disp.value = 0;
    }
    void TearDown() override
    {
        d() = m_setup;
        for (auto& rec : group().refWave) rec.samples.clear();
        Main_RecallInit();
    }
    static void shown(int a, int b)
    {
        d().refWave[REF_A].show.value = a;
        d().refWave[REF_B].show.value = b;
    }
    // What the display draws and labels, against what the setup says.
    static void expect_follows_setup(const char* when, int a, int b)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(cable().shownRefA, a != 0 ? &group().refWave[REF_A] : nullptr) << "reference A drawn";
        EXPECT_EQ(cable().shownRefB, b != 0 ? &group().refWave[REF_B] : nullptr) << "reference B drawn";
        EXPECT_EQ(GetWaveAreaIconItem(WAVE_ICON_REFA_TEXT), a) << "label of A";
        EXPECT_EQ(GetWaveAreaIconItem(WAVE_ICON_REFB_TEXT), b) << "label of B";
    }
    DsoSetup m_setup{};
};

struct Rebuild {
    const char* name;
    void (*run)();
};

const Rebuild kRebuilds[] = {
    {"a recall", [] { Main_RecallInit(); }},
    {"a settings write from the PC", [] { Dso_RecallInit(); }},
    {"the record length stepped on the acquire page",
     [] {
         const int before = d().acqStoreDepth.value;
         d().menuId.value = MENU_ID_ACQ;
         Kernel_DoInputKey(KEY_F5);
         EXPECT_NE(d().acqStoreDepth.value, before) << "the record length did not change";
     }},
    {"start-up: the cable built, then the wave area drawn",
     [] {
         Acq_InitAcqParam();
         InitLcdWaveAreaShow();
     }},
};

TEST_F(RefRedisplay, ShownReferencesAreDrawnAgainAfterEveryRebuildOfTheCable)
{
    const struct {
        int a, b;
    } kShown[] = {{1, 0}, {0, 1}, {1, 1}, {0, 0}};
    for (const Rebuild& rebuild : kRebuilds) {
        for (const auto& s : kShown) {
            SCOPED_TRACE(::testing::Message() << "A " << s.a << ", B " << s.b);
            d().acqStoreDepth.value = 0;
            shown(s.a, s.b);
            // The opposite of the setup before, so each pointer and label must be set.
            cable().shownRefA = s.a != 0 ? nullptr : &group().refWave[REF_A];
            cable().shownRefB = s.b != 0 ? nullptr : &group().refWave[REF_B];
            CtrlWaveAreaIconItem(WAVE_ICON_REFA_TEXT, s.a != 0 ? 0 : 1);
            CtrlWaveAreaIconItem(WAVE_ICON_REFB_TEXT, s.b != 0 ? 0 : 1);
            rebuild.run();
            expect_follows_setup(rebuild.name, s.a, s.b);
        }
    }
}

TEST_F(RefRedisplay, InXYFormatNoReferenceIsDrawn)
{
    shown(1, 1);
    Main_RecallInit();
    ASSERT_NE(cable().shownRefA, nullptr);
    d().dispFormat.value = 1;  // XY
    Main_RecallInit();
    EXPECT_EQ(cable().shownRefA, nullptr);
    EXPECT_EQ(cable().shownRefB, nullptr);
    d().dispFormat.value = 0;
    Main_RecallInit();
    expect_follows_setup("back in YT", 1, 1);
}

}  // namespace
