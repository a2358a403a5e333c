// From outside the running firmware: DEFAULT SETUP and its undo, the probe
// check and the acquire page's record length pressed on the panel stand-in,
// their effect read back as the PC reads the settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/pc_client.h"
#include "support/panel_firmware.h"

namespace {

namespace fs = std::filesystem;

// Offsets of the shipped transfer layout's items.
constexpr int kCh1Vb = 4;
constexpr int kCh1Pos = 32;
constexpr int kWinTb = 360;
constexpr int kStoreDepth = 444;

std::int32_t item32(const std::vector<std::uint8_t>& b, int at)
{
    std::int32_t v = 0;
    if (b.size() >= static_cast<std::size_t>(at + 4)) std::memcpy(&v, b.data() + at, 4);
    return v;
}

class PanelSetupE2e : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        s_root = new testsupport::TempRoot();
        std::ifstream layout(fs::path(testsupport::source_dir()) / "data" / "protocol.inf");
        std::stringstream text;
        text << layout.rdbuf();
        s_root->write_file("/protocol.inf", text.str());
        // A model with the long record lengths.
        s_root->write_file("/kvx4813r", "");
        board::set_root(s_root->dir());
        s_firmware = new testsupport::FirmwareProcess(s_root->dir());
        s_pc = new host::PcClient;
    }
    static void TearDownTestSuite()
    {
        delete s_pc;
        s_pc = nullptr;
        PanelFirmwareTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        PanelFirmwareTest::SetUp();
        ASSERT_TRUE(eventually([] { return s_pc->peer().connected() || s_pc->connect(s_root->dir()); },
                               std::chrono::seconds(15)));
        ASSERT_TRUE(eventually([] { return s_pc->ping(); }, std::chrono::seconds(15)));
    }
    void press(const std::string& key)
    {
        ASSERT_EQ(ask("key " + key + " click"), "ok");
        ASSERT_EQ(ask("wait"), "ok");
    }
    void turn(const std::string& knob, int n)
    {
        ASSERT_EQ(ask("knob " + knob + " " + (n > 0 ? "+" : "") + std::to_string(n)), "ok");
        ASSERT_EQ(ask("wait"), "ok");
    }
    static std::vector<std::uint8_t> settings()
    {
        const auto s = s_pc->read_setup();
        return s ? *s : std::vector<std::uint8_t>{};
    }
    // The PC eventually reads `want` at every one of `items`.
    bool reads(const std::vector<std::uint8_t>& want, std::initializer_list<int> items)
    {
        return eventually([&] {
            const auto now = settings();
            if (now.empty()) return false;
            for (int at : items)
                if (item32(now, at) != item32(want, at)) return false;
            return true;
        });
    }
    static inline host::PcClient* s_pc = nullptr;
};

TEST_F(PanelSetupE2e, DefaultSetupAndItsUndo)
{
    const auto factory = settings();
    ASSERT_FALSE(factory.empty());
    turn("CH1_VOLT", -2);
    turn("TIMEBASE", 3);
    press("ACQ");
    press("F5");
    ASSERT_TRUE(eventually([&] { return item32(settings(), kStoreDepth) != item32(factory, kStoreDepth); }))
        << "F5 on the acquire page gives a longer record";
    const auto user = settings();
    for (int at : {kCh1Vb, kWinTb, kStoreDepth}) ASSERT_NE(item32(user, at), item32(factory, at)) << at;

    press("DEFAULT");
    EXPECT_TRUE(reads(factory, {kCh1Vb, kWinTb, kStoreDepth})) << "the factory setup";
    press("DEFAULT");
    press("F1");
    EXPECT_TRUE(reads(user, {kCh1Vb, kWinTb, kStoreDepth})) << "the undo gives the setup before the first press";
}

TEST_F(PanelSetupE2e, CancelledProbeCheckLeavesTheSetupAsItWas)
{
    turn("CH1_VOLT", 1);
    turn("CH1_POS", 20);
    const auto user = settings();
    press("PROBE_CHECK");
    press("F2");
    ASSERT_TRUE(eventually([&] { return item32(settings(), kCh1Pos) != item32(user, kCh1Pos); }))
        << "the test moves CH1 down";
    press("CH1");  // held off while the test runs
    press("F4");
    EXPECT_TRUE(reads(user, {kCh1Vb, kCh1Pos, kWinTb}));
}

}  // namespace
