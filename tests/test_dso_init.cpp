// Start-up of the setup record: the run setup is recalled, then the run-time
// words a stored image must not carry into a new session are cleared.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/save_recall.h"
#include "support/test_support.h"

namespace {

// A stored run setup as a previous session left it: a wave-area message, a
// locked panel and the given menu page and text-window flag.
std::string session_image(int32_t menu, int32_t textWinOn)
{
    static DsoSetup img;
    std::memset(&img, 0, sizeof img);
    img.ch[0].vb = {7, 10, 0};
    img.horizTb = {18, 31, 0};
    img.horizWinTb = {18, 31, 0};
    img.menuId = {menu, 0, 0};
    img.textWinOn = textWinOn;
    img.busyReason = {BUSY_HELP, 7, 0};
    img.msgId = {9, 0, 0};
    img.keyLock = {1, 1, 0};
    img.runSpare2 = {4, 0, 0};
    img.languageId = {3, 10, 0};
    img.spareBlock[17] = 0x5A5A5A5A;  // reserved words travel with the record
    return {reinterpret_cast<const char*>(&img), sizeof img};
}

class DsoInit : public testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&m_rec, 0, sizeof m_rec);
        set_dso_address(&m_rec);
        link_data_event(&e_data);
        link_save_recall_event(&e_save_recall);
    }
    void TearDown() override { set_dso_address(&dso_group.setup); }

    testsupport::TempRoot m_root;
    static inline DsoSetup m_rec{};
};

TEST_F(DsoInit, RecalledSessionStartsWithoutItsRunTimeWords)
{
    struct Case {
        int32_t menu, textWinOn;
        int32_t menuAfter, busyAfter;
    };
    const Case cases[] = {
        {34, 0, MENU_ID_CH1, BUSY_NONE},  // saved inside help: back to the CH1 menu
        {35, 0, MENU_ID_CH1, BUSY_NONE},
        {20, 1, MENU_ID_CH1, BUSY_NONE},  // a text window was open
        {20, 0, 20, BUSY_HELP},           // an ordinary page is kept
    };
    for (const auto& c : cases) {
        m_root.write_file(SAVE_RUN_SETUP_FILE, session_image(c.menu, c.textWinOn));
        ASSERT_EQ(init_dso_data(&m_rec), 0);
        EXPECT_EQ(get_dso_address(), &m_rec);
        EXPECT_EQ(m_rec.menuId.value, c.menuAfter) << "menu " << c.menu << " text window " << c.textWinOn;
        EXPECT_EQ(m_rec.busyReason.value, c.busyAfter) << "menu " << c.menu;
        EXPECT_EQ(m_rec.msgId.value, 0);
        EXPECT_EQ(m_rec.keyLock.value, 0);
        EXPECT_EQ(m_rec.runSpare2.value, 0);
        // the rest of the stored image is the session's own
        EXPECT_EQ(m_rec.ch[0].vb.value, 7);
        EXPECT_EQ(m_rec.horizTb.value, 18);
        EXPECT_EQ(m_rec.languageId.value, 3);
        EXPECT_EQ(m_rec.spareBlock[17], 0x5A5A5A5A);
    }
}

TEST_F(DsoInit, WithoutARunSetupTheFactoryRecordStartsOnTheChannelMenu)
{
    m_rec.menuId.value = 35;
    m_rec.keyLock.value = 1;
    ASSERT_EQ(init_dso_data(&m_rec), 0);
    EXPECT_EQ(m_rec.menuId.value, MENU_ID_CH1);
    EXPECT_EQ(m_rec.keyLock.value, 0);
    EXPECT_EQ(m_rec.horizTb.value, 15);
    EXPECT_EQ(m_rec.ch[0].vb.value, 5);
    EXPECT_GT(GetTimeBaseVal(GetMainTimeBaseID(), Dso_GetFineTbId()), 0);
}

}  // namespace
