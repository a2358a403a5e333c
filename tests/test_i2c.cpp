// The EEPROM module on the simulated EEPROM, for both kernels: the production
// tasks leave the image and the files as they should, and the items and the
// serial number are read from where each kernel keeps them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "host/sim_eeprom_image.h"
#include "board/sim_i2c.h"
#include "disp/text_info.h"
#include "fakes/pauses.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/i2c.h"
#include "support/file_size_limit.h"
#include "support/test_support.h"

namespace {

using Image = std::vector<std::uint8_t>;

constexpr std::string_view kTitle = "E2PROM Operation";

// The production windows in the order shown, as "title|text": the free text
// window puts each title, a line feed and the text on the console.
std::vector<std::string> windows_on(const std::string& console)
{
    const std::string head = std::string(kTitle) + "\n";
    std::vector<std::string> shown;
    for (std::size_t at = console.find(head); at != std::string::npos;) {
        const std::size_t text = at + head.size();
        const std::size_t next = console.find(head, text);
        shown.push_back(std::string(kTitle) + "|" + console.substr(text, next - text));
        at = next;
    }
    return shown;
}

// Every tag with a value, one per line, as a hardware-version file has them.
std::string version_text(int tags = HW_ITEM_COUNT)
{
    std::string text;
    for (int i = 0; i < tags; ++i) text += std::string(pHWItemIdexString[i]) + std::to_string(i + 1) + "\n";
    return text;
}

void put(Image& image, std::size_t at, std::string_view text)
{
    std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

class I2cTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        root.write_file("/sim/kernel_release", std::string(GetParam()) + "\n");
        init_kernel_release();
        link_dev_event(&e_dev);
        // A fresh setup each time: no window left open by an earlier test.
        static DsoSetup setup{};
        setup = DsoSetup{};
        set_dso_address(&setup);
        fake::g_readingPauseMs = 0;
    }
    void TearDown() override
    {
        close_i2c_device();
        board::sim_i2c_uninstall();
        I2c_ClearHardwareVersionItems();
    }

    bool newer() const { return std::string(GetParam()) == "2.6.30.4"; }

    // Starts the EEPROM with this image.
    void install(const Image& image)
    {
        root.write_file("/sim/eeprom.bin", std::string(image.begin(), image.end()));
        ASSERT_TRUE(board::sim_i2c_install());
        ASSERT_EQ(open_i2c_device(), 0);
        I2c_Init();
    }
    // The production tasks, with the windows they showed kept in `shown`.
    void produce()
    {
        testing::internal::CaptureStdout();
        I2c_InitForProduce();
        shown = windows_on(testing::internal::GetCapturedStdout());
    }
    Image eeprom() const { return board::sim_eeprom_contents(); }
    Image log_file() const
    {
        const std::string text = root.read_file("/i2c.log");
        return {text.begin(), text.end()};
    }

    testsupport::TempRoot root;
    std::vector<std::string> shown;
    Image blank = Image(I2C_EEPROM_SIZE, 0xFF);
};

INSTANTIATE_TEST_SUITE_P(Kernels, I2cTest, ::testing::Values("2.6.13", "2.6.30.4"));

TEST_P(I2cTest, ProductionRecordGoesToTheNextSlotAndTheSlotNumberWraps)
{
    Image image = blank;
    image[I2C_SLOT_ADDR] = 12;
    install(image);
    const std::string record = std::string("[serial number]PX1234567\n") + std::string(275, 'r');
    ASSERT_EQ(record.size(), 300u);
    root.write_file("/i2c.new", record);
    root.write_file("/i2c.log", "old dump");

    produce();

    Image expected = image;
    put(expected, 0x1900, record);
    expected[I2C_SLOT_ADDR] = 13;
    EXPECT_EQ(eeprom(), expected);
    EXPECT_FALSE(root.exists("/i2c.new"));
    // The old dump was dropped and a new one made from the changed EEPROM.
    EXPECT_EQ(log_file(), expected);

    // Slot 13 counts as 0: the next record goes to 0x100.
    root.write_file("/i2c.new", "second");
    produce();
    put(expected, 0x100, "second");
    expected[I2C_SLOT_ADDR] = 1;
    EXPECT_EQ(eeprom(), expected);
}

TEST_P(I2cTest, OverlongProductionFilesAreDeletedWithoutWriting)
{
    install(blank);
    root.write_file("/i2c.new", std::string(513, 'n'));
    root.write_file("/i2c.org", std::string(257, 'o'));
    root.write_file("/i2c.log", std::string(blank.begin(), blank.end()));

    produce();

    EXPECT_EQ(eeprom(), blank);
    EXPECT_FALSE(root.exists("/i2c.new"));
    EXPECT_FALSE(root.exists("/i2c.org"));
    EXPECT_EQ(log_file(), blank);  // remade from the unchanged EEPROM
}

TEST_P(I2cTest, FactoryAndVersionBlocksAreImportedAndTheItemsLoaded)
{
    install(blank);
    const std::string org = std::string(256, 'f');
    const std::string version = version_text();
    root.write_file("/i2c.org", org);
    root.write_file("/HDVersion.set", version);
    root.write_file("/param/sav/run7qm_100302", "run setup");
    EXPECT_EQ(CheckNeedDefaultSetting(), 1);

    produce();

    Image expected = blank;
    put(expected, I2C_ORG_ADDR, org);
    put(expected, I2C_HWVER_ADDR, version);
    EXPECT_EQ(eeprom(), expected);
    EXPECT_EQ(log_file(), expected);
    EXPECT_FALSE(root.exists("/i2c.org"));
    EXPECT_FALSE(root.exists("/HDVersion.set"));
    EXPECT_FALSE(root.exists("/param/sav/run7qm_100302"));
    EXPECT_EQ(CheckNeedDefaultSetting(), 0);
    for (int i = 0; i < HW_ITEM_COUNT; ++i) EXPECT_EQ(GetHardwareVersionItemNum(i), std::to_string(i + 1)) << i;
    EXPECT_STREQ(GetHardwareVersionItemNum(HW_ITEM_COUNT), "");
    EXPECT_STREQ(GetHardwareVersionItemNum(-1), "");
    // The backup window was shown and closed.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "E2PROM Operation|Ok!!!^_^");
    EXPECT_EQ(CheckIsTextWindowOn(), 0) << "the backup window stayed open";
}

TEST_P(I2cTest, FormatClearsTheWholeEepromAndMakesANewDump)
{
    Image image = blank;
    put(image, 0x100, "[serial number]PX1\n");
    install(image);
    root.write_file("/i2c.format", "");
    root.write_file("/i2c.log", "old dump");

    produce();

    const Image zeros(I2C_EEPROM_SIZE, 0);
    EXPECT_EQ(eeprom(), zeros);
    EXPECT_FALSE(root.exists("/i2c.format"));
    EXPECT_EQ(log_file(), zeros);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "E2PROM Operation|E2PROM is formating, please wait...");
    EXPECT_EQ(shown[1], "E2PROM Operation|E2PROM format is done.");
    // No items in a cleared EEPROM.
    EXPECT_STREQ(GetHardwareVersionItemNum(1), "");
}

// The production windows are the free text window over the wave area: the
// backup's last one is what it holds, and it is closed again. The backup gives
// a reader 3 s to see it is under way and 2 s to see it done.
TEST_P(I2cTest, TheWindowsAreTheFreeTextWindow)
{
    install(blank);

    produce();

    const SelfDefineText box = TextInfo_LastSelfDefineText();
    EXPECT_EQ(box.title, "E2PROM Operation");
    EXPECT_EQ(box.text, "Ok!!!^_^");
    EXPECT_EQ(CheckIsTextWindowOn(), 0) << "the backup window stayed open";
    EXPECT_EQ(shown, (std::vector<std::string>{"E2PROM Operation|E2PROM is backing, please wait...",
                                               "E2PROM Operation|Ok!!!^_^"}));
    EXPECT_EQ(fake::g_readingPauseMs, 5000u);
}

TEST_P(I2cTest, WithADumpAndNoMarkerNothingIsWrittenAndNoWindowShown)
{
    Image image = blank;
    put(image, I2C_HWVER_ADDR, version_text());
    install(image);
    root.write_file("/i2c.log", std::string(image.begin(), image.end()));

    produce();

    EXPECT_EQ(eeprom(), image);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(CheckIsTextWindowOn(), 0);
    EXPECT_EQ(fake::g_readingPauseMs, 0u);
    EXPECT_STREQ(GetHardwareVersionItemNum(7), "8");
}

// Too few tags leave every item empty; the threshold is the kernel's.
TEST_P(I2cTest, TooFewItemsLeaveEveryItemEmpty)
{
    struct Case {
        int tags;
        bool kept;
    };
    const int needed = newer() ? HW_ITEM_COUNT : 6;
    for (const Case c : {Case{needed - 1, false}, Case{needed, true}}) {
        Image image = blank;
        put(image, I2C_HWVER_ADDR, version_text(c.tags));
        install(image);
        root.write_file("/i2c.log", std::string(image.begin(), image.end()));
        CreateHardwareVersionNum();
        EXPECT_STREQ(GetHardwareVersionItemNum(0), c.kept ? "1" : "") << c.tags << " tags";
        close_i2c_device();
        board::sim_i2c_uninstall();
    }
}

TEST_P(I2cTest, ItemValueEndsWithItsLineAndKeeps49Characters)
{
    std::string version = version_text();
    const std::string longValue(60, 'v');
    version.replace(version.find("[usb]4"), 6, "[usb]" + longValue);
    version.replace(version.find("[lcd]2\n"), 7, "[lcd]1\r\n");
    Image image = blank;
    put(image, I2C_HWVER_ADDR, version);
    install(image);
    root.write_file("/i2c.log", std::string(image.begin(), image.end()));

    CreateHardwareVersionNum();

    EXPECT_STREQ(GetHardwareVersionItemNum(HW_ITEM_LCD), "1");
    EXPECT_EQ(GetHardwareVersionItemNum(3), longValue.substr(0, 49));
    EXPECT_STREQ(GetHardwareVersionItemNum(HW_ITEM_FRONT), "3");
}

TEST_P(I2cTest, SerialNumberComesFromTheDumpAndFitsItsTarget)
{
    char target[16];
    std::fill(std::begin(target), std::end(target), 'x');
    GetSerialNum(target, sizeof target);  // no dump: cleared
    EXPECT_STREQ(target, "");

    Image image(I2C_EEPROM_SIZE, 0);
    put(image, 0x100, "[serial number]PX20261219-000042-LONG\n[date]x\n");
    root.write_file("/i2c.log", std::string(image.begin(), image.end()));
    GetSerialNum(target, sizeof target);
    EXPECT_STREQ(target, "PX20261219-0000");

    char wide[64];
    GetSerialNum(wide, sizeof wide);
    EXPECT_STREQ(wide, "PX20261219-000042-LONG");
}

// The usual production start: format, then the version block, in one start.
// The dump then holds the items behind the cleared bytes.
TEST_P(I2cTest, FormatThenVersionBlockInOneStartLoadsTheItems)
{
    Image image = blank;
    put(image, I2C_HWVER_ADDR, "[lcd]0\n");
    install(image);
    root.write_file("/i2c.format", "");
    root.write_file("/HDVersion.set", version_text());

    produce();

    Image expected(I2C_EEPROM_SIZE, 0);
    put(expected, I2C_HWVER_ADDR, version_text());
    EXPECT_EQ(eeprom(), expected);
    EXPECT_EQ(log_file(), expected);
    for (int i = 0; i < HW_ITEM_COUNT; ++i) EXPECT_EQ(GetHardwareVersionItemNum(i), std::to_string(i + 1)) << i;
}

// A dump that cannot be written whole is not left behind as a cut copy.
TEST_P(I2cTest, CutBackupIsRemoved)
{
    install(blank);
    ASSERT_TRUE(testsupport::with_file_size_limit(4096, [] { I2c_InitForProduce(); }));

    EXPECT_FALSE(root.exists("/i2c.log"));
    EXPECT_EQ(eeprom(), blank);
}

// A backup cut short by a power cut (empty or partial), or something that is
// not a file where it belongs (a pipe, a link to an endless device), is made
// again from the EEPROM: the start neither trusts it nor waits on it.
TEST_P(I2cTest, CutOrStrangeBackupIsRebuiltFromTheEeprom)
{
    Image image = blank;
    put(image, I2C_HWVER_ADDR, version_text());
    put(image, 0x100, "[serial number]PX1\n");
    install(image);
    const std::string host = root.dir() + "/i2c.log";
    const std::function<void()> cases[] = {
        [&] { root.write_file("/i2c.log", ""); },
        [&] { root.write_file("/i2c.log", std::string(100, '\xff')); },
        [&] { ASSERT_EQ(::mkfifo(host.c_str(), 0644), 0); },
        [&] { ASSERT_EQ(::symlink("/dev/zero", host.c_str()), 0); },
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        std::filesystem::remove(host);
        cases[k]();
        produce();
        EXPECT_EQ(log_file(), image) << "case " << k;
        EXPECT_FALSE(root.exists("/i2c.log.tmp")) << "case " << k;
        EXPECT_STREQ(GetHardwareVersionItemNum(1), "2") << "case " << k;
    }
}

// A new simulated instrument: the first start makes the dump, and the items
// and the serial number come out of the production image.
TEST_P(I2cTest, FirstStartOfTheSimulatedInstrumentLoadsItsIdentity)
{
    host::SimEepromIdentity id;
    id.serial = "QB0815";
    ASSERT_TRUE(host::sim_eeprom_set_item(id, "lcd", "1"));
    ASSERT_TRUE(host::sim_eeprom_set_item(id, "buf", "3"));
    EXPECT_FALSE(host::sim_eeprom_set_item(id, "nosuch", "1"));
    const Image image = host::sim_eeprom_image(id);
    install(image);

    produce();

    EXPECT_EQ(log_file(), image);
    EXPECT_EQ(eeprom(), image);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "E2PROM Operation|E2PROM is backing, please wait...");
    EXPECT_STREQ(GetHardwareVersionItemNum(HW_ITEM_PCB), "1006");
    EXPECT_STREQ(GetHardwareVersionItemNum(HW_ITEM_LCD), "1");
    EXPECT_STREQ(GetHardwareVersionItemNum(7), "3");
    EXPECT_STREQ(GetHardwareVersionItemNum(8), "1");
    char serial[64];
    GetSerialNum(serial, sizeof serial);
    EXPECT_STREQ(serial, "QB0815");
}

TEST(I2cItems, SetterBoundsIndexAndLength)
{
    I2c_SetHardwareVersionItem(12, "x");
    I2c_SetHardwareVersionItem(1, std::string(80, 'a').c_str());
    EXPECT_EQ(std::string(GetHardwareVersionItemNum(1)).size(), 49u);
    I2c_ClearHardwareVersionItems();
    EXPECT_STREQ(GetHardwareVersionItemNum(1), "");
}

}  // namespace
