// From outside the running firmware: a firmware update from the utility page
// with a package made here with gpg and tar. A wrong package shows its error
// code in the outcome window and the firmware runs on; a good one installs,
// raises the update counter and ends the process with status 0.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "disp/disp_string.h"
#include "opt/utility_opt_update.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"
#include "support/update_package.h"

namespace {

namespace fs = std::filesystem;

const auto q = testsupport::shell_quoted;

class UpdateFromPanel : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) { root.write_file("/newfile", "old firmware file\n"); });
        Init_Fonts();  // our renderer draws the texts looked for
    }
    void SetUp() override
    {
        PanelFirmwareTest::SetUp();
        s_root->write_file("/proc/partitions", "major minor  #blocks  name\n   8        1    7816704 sda1\n");
        for (const auto& e : fs::directory_iterator(s_root->host("/mnt/udisk"))) fs::remove_all(e.path());
    }

    static int counter(const std::string& tag) { return testsupport::sys_inf_counter(*s_root, tag); }

    void make_package(const std::string& family)
    {
        const std::string stage = m_work + "/stage";
        fs::create_directories(stage + "/morbynup_client");
        std::ofstream(stage + "/upend") << "";
        std::ofstream(stage + "/morbynup_client/newfile") << "new firmware file\n";
        {
            std::ofstream update(stage + "/morbynup_client/update");
            update << "[KVX type]" << family << "\n[soft version]2.06.3(130132.0)\n";
            update << "[cmd]cp /tmp/morbynup_client/newfile /newfile\n[end]\n";
        }
        ASSERT_EQ(std::system(("tar cf " + q(m_work + "/inner.tar") + " -C " + q(stage) + " upend morbynup_client").c_str()), 0);
        ASSERT_EQ(std::system(("tar czf " + q(m_work + "/p.tar.gz") + " -C " + q(m_work) + " inner.tar").c_str()), 0);
        ASSERT_EQ(std::system(("gpg --homedir " + q(m_work + "/gnupg") +
                               " --batch --yes --pinentry-mode loopback --passphrase " + q(UPDATE_PASSPHRASE_DEFAULT) +
                               " --symmetric -o " + q(s_root->host("/mnt/udisk/kvx7qm_e2e.up")) + " " +
                               q(m_work + "/p.tar.gz") + " 2>/dev/null")
                                  .c_str()),
                  0);
    }

    // UTILITY until the first utility page, then the update prompt and start.
    void start_update()
    {
        ASSERT_EQ(ask("key UTILITY"), "ok");
        ASSERT_EQ(ask("wait"), "ok");
        ASSERT_EQ(ask("key F2"), "ok");
        ASSERT_EQ(ask("wait"), "ok");
        ASSERT_EQ(ask("key F5"), "ok");
    }

    static bool screen_shows(const std::string& text)
    {
        const testsupport::Glyphs g = testsupport::render_text(text, AreaFont{2, 6});
        const std::vector<std::uint8_t> pixels = screen();
        return !pixels.empty() && testsupport::text_in_region(pixels, kScreenWidth, g, {0, 28, 800, 449});
    }

    // The update error codes the outcome window shows, for a failure message.
    static std::string codes_on_screen()
    {
        std::string found;
        char code[8];
        for (int c = 0xf0; c <= 0xff; ++c) {
            std::snprintf(code, sizeof code, "0x%.2x", c);
            if (screen_shows(code)) found += std::string(" ") + code;
        }
        return found.empty() ? " none" : found;
    }

    testsupport::PackageWorkDir m_dir;
    const std::string& m_work = m_dir.path();
};

TEST_F(UpdateFromPanel, WrongModelShowsItsCodeThenGoodPackageInstallsAndExits)
{
    make_package("kvx9999r");
    start_update();
    // The outcome window shows the wrong model's code.
    EXPECT_TRUE(eventually([] { return screen_shows("0xf8"); }, std::chrono::seconds(60)))
        << "the outcome window does not show the wrong model's code 0xf8";
    EXPECT_TRUE(s_firmware->running());
    EXPECT_EQ(s_root->read_file("/newfile"), "old firmware file\n");
    // Option 2 leaves the outcome window and gives the keyboard back; the
    // next keys wait for that, as a user sees the window go first.
    ASSERT_EQ(ask("key F2"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(eventually([] { return !screen_shows("0xf8"); })) << "option 2 did not close the outcome window";

    fs::remove(s_root->host("/mnt/udisk/kvx7qm_e2e.up"));
    const int updates = counter("[update time]");
    make_package("kvx6035r");
    ASSERT_EQ(ask("key F2"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_EQ(ask("key F5"), "ok");
    EXPECT_EQ(s_firmware->wait_exit(std::chrono::seconds(90)), 0)
        << "the firmware did not end after the update; outcome codes on screen:" << codes_on_screen();
    EXPECT_EQ(s_root->read_file("/newfile"), "new firmware file\n");
    EXPECT_EQ(counter("[update time]"), updates + 1);
}

}  // namespace
