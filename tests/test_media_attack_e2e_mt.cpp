// From outside the running firmware: a USB disk that holds links named like
// the setup files the next save will write (the names are predictable) onto
// the instrument's own files. The save from the panel writes a regular file
// on the disk and leaves the calibration record, the EEPROM backup and the
// screen file as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "init/dso.h"
#include "support/panel_firmware.h"

namespace {

namespace fs = std::filesystem;

class MediaAttack : public testsupport::PanelFirmwareTest {};

TEST_F(MediaAttack, SetupSaveOntoPlantedLinksLeavesTheInstrumentsFilesWhole)
{
    const std::string cal = "/param/sav/chk7qm_091023";
    const std::string calText(300, 'C');
    const std::string backupText(256, 'E');
    s_root->write_file(cal, calText);
    s_root->write_file("/i2c.log", backupText);
    const auto lcdSize = fs::file_size(s_root->host("/dev/dso-lcd"));

    // The next save is named SetUp<start count><0>.set: links for every start
    // count a young instrument may have, each onto one of its own files, and
    // for the temporary name beside it.
    const std::string disk = s_root->host("/sim/udisk");
    fs::create_directories(disk);
    const char* targets[] = {"/param/sav/chk7qm_091023", "/i2c.log", "/dev/dso-lcd"};
    std::vector<std::string> planted;
    for (int start = 0; start < 30; ++start) {
        const std::string name = "SetUp" + std::to_string(start) + "0.set";
        fs::create_symlink(targets[start % 3], disk + "/" + name);
        fs::create_symlink(targets[(start + 1) % 3], disk + "/" + name + ".tmp");
        planted.push_back(name);
    }
    ASSERT_EQ(ask("media usb in").rfind("ok usb=in", 0), 0U);

    press("SAVE_RECALL");
    press("F2");  // setups
    press("F1");  // on the USB disk
    press("F4");  // save
    std::string saved;
    const std::string mount = s_root->host("/mnt/udisk");
    ASSERT_TRUE(eventually([&] {
        for (const auto& name : planted)
            if (fs::is_regular_file(fs::symlink_status(mount + "/" + name))) saved = name;
        return !saved.empty();
    })) << "no setup file was written on the disk";
    EXPECT_EQ(fs::file_size(mount + "/" + saved), DSO_SETUP_SIZE);
    EXPECT_FALSE(fs::exists(fs::symlink_status(mount + "/" + saved + ".tmp")) &&
                 fs::is_regular_file(fs::symlink_status(mount + "/" + saved + ".tmp")))
        << "the temporary file was left";
    EXPECT_EQ(s_root->read_file(cal), calText) << "the calibration record was written";
    EXPECT_EQ(s_root->read_file("/i2c.log"), backupText) << "the EEPROM backup was written";
    EXPECT_EQ(fs::file_size(s_root->host("/dev/dso-lcd")), lcdSize) << "the screen file was written";
    EXPECT_TRUE(s_firmware->running()) << "the firmware ended";
}

// The same for a CSV export: links named like the next export's file onto the
// calibration record, the EEPROM backup and the control socket's file.
TEST_F(MediaAttack, CsvExportOntoPlantedLinksLeavesTheInstrumentsFilesWhole)
{
    const std::string cal = "/param/sav/chk7qm_091023";
    const std::string calText(300, 'K');
    const std::string backupText(256, 'B');
    s_root->write_file(cal, calText);
    s_root->write_file("/i2c.log", backupText);
    const bool controlWasSocket = fs::is_socket(fs::symlink_status(s_root->host("/sim/control")));
    ASSERT_EQ(ask("media usb in").rfind("ok usb=in", 0), 0U);
    const std::string mount = s_root->host("/mnt/udisk");
    ASSERT_TRUE(eventually([&] { return fs::is_directory(mount); }));
    const char* targets[] = {"/param/sav/chk7qm_091023", "/i2c.log", "/sim/control"};
    std::vector<std::string> planted;
    for (int start = 0; start < 30; ++start) {
        const std::string name = "WaveData" + std::to_string(start) + "0.csv";
        fs::remove(mount + "/" + name);
        fs::create_symlink(targets[start % 3], mount + "/" + name);
        planted.push_back(name);
    }

    press("SAVE_RECALL");
    press("F3");  // CSV: the list opens
    press("F2");  // save
    std::string saved;
    ASSERT_TRUE(eventually([&] {
        for (const auto& name : planted)
            if (fs::is_regular_file(fs::symlink_status(mount + "/" + name))) saved = name;
        return !saved.empty();
    })) << "no CSV file was written on the disk";
    EXPECT_EQ(s_root->read_file(mount.substr(s_root->dir().size()) + "/" + saved).rfind("#timebase=", 0), 0U);
    EXPECT_EQ(s_root->read_file(cal), calText) << "the calibration record was written";
    EXPECT_EQ(s_root->read_file("/i2c.log"), backupText) << "the EEPROM backup was written";
    EXPECT_EQ(fs::is_socket(fs::symlink_status(s_root->host("/sim/control"))), controlWasSocket)
        << "the control socket's file was replaced";
    press("F6");  // the list closed
    EXPECT_TRUE(s_firmware->running()) << "the firmware ended";
}

}  // namespace
