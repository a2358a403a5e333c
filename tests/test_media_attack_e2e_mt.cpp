// From outside the running firmware: a USB disk that holds links named like
// the files the next save will write (the names are predictable) onto the
// instrument's own files. A setup save or CSV export from the panel writes a
// regular file on the disk and leaves the calibration record, the EEPROM
// backup, the screen file and the control socket as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "init/dso.h"
#include "support/panel_firmware.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCal = "/param/sav/chk7qm_091023";

class MediaAttack : public testsupport::PanelFirmwareTest {
protected:
    // The instrument's own files get contents of their own to compare with.
    void SetUp() override
    {
        PanelFirmwareTest::SetUp();
        s_root->write_file(kCal, m_calText);
        s_root->write_file("/i2c.log", m_backupText);
        m_lcdSize = fs::file_size(s_root->host("/dev/dso-lcd"));
        m_controlWasSocket = fs::is_socket(fs::symlink_status(s_root->host("/sim/control")));
    }
    // Links `<stem><start count>0<ext>` for every start count a young
    // instrument may have, each onto one of the targets in turn (and, when
    // asked, the temporary name beside it onto the next one).
    std::vector<std::string> plant(const std::string& hostDir, const std::string& stem, const std::string& ext,
                                   const std::vector<std::string>& targets, bool temporaryToo)
    {
        std::vector<std::string> names;
        for (std::size_t start = 0; start < 30; ++start) {
            const std::string name = stem + std::to_string(start) + "0" + ext;
            fs::remove(hostDir + "/" + name);
            fs::create_symlink(targets[start % targets.size()], hostDir + "/" + name);
            if (temporaryToo) fs::create_symlink(targets[(start + 1) % targets.size()], hostDir + "/" + name + ".tmp");
            names.push_back(name);
        }
        return names;
    }
    // The planted name that became a regular file on the disk, or "".
    std::string written_one(const std::vector<std::string>& planted)
    {
        const std::string mount = s_root->host("/mnt/udisk");
        std::string saved;
        eventually([&] {
            for (const auto& name : planted)
                if (fs::is_regular_file(fs::symlink_status(mount + "/" + name))) saved = name;
            return !saved.empty();
        });
        return saved;
    }
    void expect_own_files_whole()
    {
        EXPECT_EQ(s_root->read_file(kCal), m_calText) << "the calibration record was written";
        EXPECT_EQ(s_root->read_file("/i2c.log"), m_backupText) << "the EEPROM backup was written";
        EXPECT_EQ(fs::file_size(s_root->host("/dev/dso-lcd")), m_lcdSize) << "the screen file was written";
        EXPECT_EQ(fs::is_socket(fs::symlink_status(s_root->host("/sim/control"))), m_controlWasSocket)
            << "the control socket's file was replaced";
        EXPECT_TRUE(s_firmware->running()) << "the firmware ended";
    }

    const std::string m_calText = std::string(300, 'C');
    const std::string m_backupText = std::string(256, 'E');
    std::uintmax_t m_lcdSize = 0;
    bool m_controlWasSocket = false;
};

TEST_F(MediaAttack, SetupSaveOntoPlantedLinksLeavesTheInstrumentsFilesWhole)
{
    // Planted while the disk is out, as on a stick prepared elsewhere.
    ASSERT_EQ(ask("media usb out").rfind("ok", 0), 0U);
    const std::string store = s_root->host("/sim/udisk");
    fs::create_directories(store);
    const auto planted = plant(store, "SetUp", ".set", {kCal, "/i2c.log", "/dev/dso-lcd"}, true);
    ASSERT_EQ(ask("media usb in").rfind("ok usb=in", 0), 0U);

    press("SAVE_RECALL");
    press("F2");  // setups
    press("F1");  // on the USB disk
    press("F4");  // save
    const std::string saved = written_one(planted);
    ASSERT_FALSE(saved.empty()) << "no setup file was written on the disk";
    const std::string onDisk = s_root->host("/mnt/udisk/" + saved);
    EXPECT_EQ(fs::file_size(onDisk), DSO_SETUP_SIZE);
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(onDisk + ".tmp"))) << "the temporary file was left";
    expect_own_files_whole();
}

TEST_F(MediaAttack, CsvExportOntoPlantedLinksLeavesTheInstrumentsFilesWhole)
{
    ASSERT_EQ(ask("media usb in").rfind("ok usb=in", 0), 0U);
    const std::string mount = s_root->host("/mnt/udisk");
    ASSERT_TRUE(eventually([&] { return fs::is_directory(mount); }));
    const auto planted = plant(mount, "WaveData", ".csv", {kCal, "/i2c.log", "/sim/control"}, false);

    press("SAVE_RECALL");
    press("F3");  // CSV: the list opens
    press("F2");  // save
    const std::string saved = written_one(planted);
    ASSERT_FALSE(saved.empty()) << "no CSV file was written on the disk";
    EXPECT_EQ(s_root->read_file("/mnt/udisk/" + saved).rfind("#timebase=", 0), 0U);
    press("F6");  // the list closed
    expect_own_files_whole();
}

}  // namespace
