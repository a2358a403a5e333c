// The settings-transfer layout shipped with the firmware and the conversion of
// the setup record to and from the PC's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "disp/menu_disp.h"
#include "init/dso.h"
#include "opt/save_recall.h"
#include "opt/transform_module.h"
#include "support/test_support.h"

namespace {

// The repository's layout file, found through the build's cache.
std::string layout_text()
{
    namespace fs = std::filesystem;
    // Starts at the directory of the running test binary and climbs one parent at a time until a
    // CMakeCache.txt names the source tree. The filesystem root itself is not searched, and a run
    // with no cache above it ends in an empty string, which SetUp turns into a failure.
    fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
    for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        std::ifstream cache(dir / "CMakeCache.txt");
        std::string line;
        while (std::getline(cache, line)) {
            const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test.
            if (line.rfind(key, 0) == 0) {
                std::ifstream in(fs::path(line.substr(key.size())) / "data" / "protocol.inf");
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
        }
    }
    return {};
}

// Takes the maximum before the minimum, the order in which DataItem holds them after the value.
void bounds(DataItem& d, int value, int max, int min) { d = DataItem{value, max, min}; }

class Transfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Some tests call SetUp again inside their loops, so it has to rebuild the whole record,
        // not just add to it. Fields given no bounds below stay {0, 0, 0}, and a test that writes
        // such a level must widen its bounds first.
        std::memset(&setup, 0, sizeof setup);
        for (auto& ch : setup.ch) {
            bounds(ch.vb, 3, 10, 0);
            bounds(ch.pos, 0, 250, -250);
        }
        bounds(setup.dispPersist, 2, 8, 0);
        bounds(setup.acqStoreDepth, 5, 5, 0);
        bounds(setup.trigMode, 0, 2, 0);
        bounds(setup.trig.type, 0, 4, 0);
        bounds(setup.contrast, 7, 15, 0);
        bounds(setup.menuId, 4, 63, 0);
        bounds(setup.runState, 1, 6, 0);
        setup.trigHoldTime = DataItem64{100000, 10000000000, 100000};
        std::strcpy(setup.modelText, "kvx9367r-x");
        text = layout_text();
        ASSERT_FALSE(text.empty());
        // The layout's items point straight into this fixture's record, so TearDown drops them
        // before the record goes away.
        ASSERT_EQ(Trans_InitFromText(text, &setup), 1);
    }
    void TearDown() override { Trans_Reset(); }

    // Copies the converted bytes into a vector, so that a test can patch single slots with put()
    // and hand the result back as the PC's buffer.
    std::vector<std::uint8_t> read()
    {
        int size = 0;
        const std::uint8_t* b = Trans_dsoToPCdata(&size);
        return {b, b + size};
    }
    // Puts the slot's bytes together lowest first, reading at most eight of them.
    static std::int64_t value_at(const std::vector<std::uint8_t>& buf, int slot)
    {
        const TransItem* it = Trans_Item(slot);
        std::uint64_t v = 0;
        for (int i = 0; i < it->size && i < 8; ++i) v |= std::uint64_t{buf[static_cast<std::size_t>(it->offset + i)]} << (8 * i);
        // Extends the sign of slots shorter than eight bytes: four bytes of 0xFF give 0xFFFFFFFF,
        // bit 31 is set, the upper half is filled and the result is -1. Eight-byte slots are left
        // out because they need no extension and a shift by 64 would be undefined.
        if (it->size < 8 && (v >> (8 * it->size - 1)) & 1) v |= ~std::uint64_t{0} << (8 * it->size);
        return static_cast<std::int64_t>(v);
    }
    // The inverse of value_at: the low byte goes first and whatever does not fit the slot is cut
    // off. In a four-byte slot -300 becomes D4 FE FF FF.
    static void put(std::vector<std::uint8_t>& buf, int slot, std::int64_t value)
    {
        const TransItem* it = Trans_Item(slot);
        for (int i = 0; i < it->size && i < 8; ++i)
            buf[static_cast<std::size_t>(it->offset + i)] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    }

    DsoSetup setup{};
    std::string text;
};

TEST_F(Transfer, ShippedLayoutBindsEverySlotInOrderInsideTheBuffer)
{
    // Stops the test on a wrong count, since the loop below dereferences an item for every slot
    // number.
    ASSERT_EQ(Trans_ItemCount(), TRANS_SLOT_CNT);
    int end = 0;
    int unbound = 0;
    for (int slot = 0; slot < TRANS_SLOT_CNT; ++slot) {
        const TransItem* it = Trans_Item(slot);
        // Each slot must begin where the one before ended, so there are neither gaps nor overlaps
        // and the last end equals the buffer size.
        EXPECT_EQ(it->offset, end) << slot;
        end = it->offset + it->size;
        if (it->field == nullptr) ++unbound;
        const auto* base = reinterpret_cast<const std::uint8_t*>(&setup);
        if (it->field != nullptr) {
            EXPECT_GE(static_cast<const std::uint8_t*>(it->field), base);
            EXPECT_LT(static_cast<const std::uint8_t*>(it->field), base + sizeof setup);
        }
    }
    EXPECT_EQ(end, Trans_BufferSize());
    EXPECT_EQ(unbound, 12);  // the alternate-trigger slope slots bind nothing
    EXPECT_EQ(Trans_Item(25)->field, &setup.trigHoldTime);  // HOLDTIME-MIN before HOLDTIME
    EXPECT_EQ(Trans_Item(27)->field, &setup.trigHoldTime);
    EXPECT_EQ(Trans_Item(100)->field, &setup.measureItem[0].src);  // ITEM1-SRC before ITEM1
    EXPECT_EQ(Trans_Item(101)->field, &setup.measureItem[0].item);
    EXPECT_EQ(Trans_Item(18)->writable, 0);
    EXPECT_EQ(Trans_Item(27)->writable, 2);
}

TEST_F(Transfer, ReadConvertsThroughTheValueTables)
{
    setup.acqStoreDepth.value = 5;
    setup.dispPersist.value = 3;
    setup.runState.value = 1;
    setup.trig.type.value = 2;
    setup.swapTrig = 1;
    setup.measureItem[0].item.value = 12;
    const auto buf = read();
    EXPECT_EQ(value_at(buf, 99), -1);  // record length id 5 has no PC code: all 0xFF
    EXPECT_EQ(value_at(buf, 89), 8);
    EXPECT_EQ(value_at(buf, 18), 5);
    EXPECT_EQ(value_at(buf, 19), 5);  // alternate trigger on reads 5 whatever the type
    EXPECT_EQ(value_at(buf, 101), 25);
    EXPECT_EQ(value_at(buf, 116), 6);  // "kvx9367r" is row 6
    // The upper bound SetUp gave trigHoldTime. It needs more than 32 bits, so this also covers the
    // wide slots.
    EXPECT_EQ(value_at(buf, 26), 10000000000);
    EXPECT_EQ(value_at(buf, 92), 15);
}

TEST_F(Transfer, WriteConvertsCodesAndKeepsFieldsForCodesWithoutCounterpart)
{
    struct Case {
        int slot;
        std::int64_t code;
        // A pointer to member lets one table check different fields of the record.
        DataItem DsoSetup::*field;
        int expected;
    };
    // The unchanged rows expect the values SetUp stored: 2 for dispPersist, 5 for acqStoreDepth
    // and 4 for menuId. The code 1 << 20 stands for one far beyond any table.
    const Case cases[] = {
        {89, 10, &DsoSetup::dispPersist, 4},
        {89, 3, &DsoSetup::dispPersist, 2},      // no counterpart: unchanged
        {99, 7, &DsoSetup::acqStoreDepth, 4},
        {99, 1, &DsoSetup::acqStoreDepth, 5},    // -1 entry: unchanged
        {99, 1 << 20, &DsoSetup::acqStoreDepth, 5},
        {91, 99, &DsoSetup::contrast, 15},       // plain value clamped into its bounds
        {117, 70, &DsoSetup::menuId, 4},         // not a page: the page in use stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // Starts each case from the same record; otherwise the 4 left in dispPersist by the first
        // row would fail the second, which expects 2.
        SetUp();
        auto buf = read();
        // The other slots still hold what was just read, so only this one asks for a change.
        put(buf, c.slot, c.code);
        ASSERT_EQ(Trans_PCdataTodso(buf.data(), static_cast<int>(buf.size())), 1);
        EXPECT_EQ((setup.*c.field).value, c.expected);
    }
}

// A value outside its item's bounds: an id (a format, a mode, a type past the
// model's last) keeps the one in use, as its nearer bound would mean another
// choice; a level or position is held at the nearer bound.
TEST_F(Transfer, AnIdOutsideItsBoundsKeepsItsValueAndALevelIsHeldAtItsBound)
{
    using Field = DataItem& (*)(DsoSetup&);
    struct Case {
        int slot;
        std::int64_t code;
        // A function is used here because a pointer to member of DsoSetup cannot reach nested
        // fields such as ch[0].pos or trig.type.
        Field field;
        // Carries the bounds as well as the starting value, since SetUp leaves some of these
        // fields, dispFormat among them, with bounds of zero.
        DataItem before;
        int expected;
    };
    const Case cases[] = {
        {90, 7, [](DsoSetup& s) -> DataItem& { return s.dispFormat; }, {1, 2, 0}, 1},
        {90, 2, [](DsoSetup& s) -> DataItem& { return s.dispFormat; }, {1, 2, 0}, 2},
        {21, 9, [](DsoSetup& s) -> DataItem& { return s.trigMode; }, {1, 2, 0}, 1},
        {19, 4, [](DsoSetup& s) -> DataItem& { return s.trig.type; }, {1, 2, 0}, 1},  // no over-time on the model
        {19, 2, [](DsoSetup& s) -> DataItem& { return s.trig.type; }, {1, 2, 0}, 2},
        {8, 400, [](DsoSetup& s) -> DataItem& { return s.ch[0].pos; }, {10, 250, -250}, 250},
        {23, -300, [](DsoSetup& s) -> DataItem& { return s.waveArea.trigLevelPos; }, {0, 100, -100}, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " code " << c.code);
        SetUp();
        // Must come before read(), so that the buffer holds this starting value in any other slot
        // bound to the same field.
        c.field(setup) = c.before;
        auto buf = read();
        put(buf, c.slot, c.code);
        ASSERT_EQ(Trans_PCdataTodso(buf.data(), static_cast<int>(buf.size())), 1);
        EXPECT_EQ(c.field(setup).value, c.expected);
    }
}

TEST_F(Transfer, SixteenBitSlotsAreSignedAndSlopeLevelsKeepTheirMarkers)
{
    auto buf = read();
    const TransItem* pos = Trans_Item(8);
    // The low bytes 9C FF form 0xFF9C, which is 65436 unsigned and 65436 - 65536 = -100 as a
    // signed 16-bit number.
    buf[static_cast<std::size_t>(pos->offset)] = 0x9C;
    buf[static_cast<std::size_t>(pos->offset + 1)] = 0xFF;
    buf[static_cast<std::size_t>(pos->offset + 2)] = 0x12;  // beyond 16 bits: ignored
    // Without these bounds the 77 written below would be held at 0. Slot 39 sets both the slope
    // level and its marker, so both need the room.
    setup.waveArea.slopeTrigPos1 = DataItem{0, 200, -200};
    setup.waveArea.slopeV1Pos = DataItem{0, 200, -200};
    put(buf, 39, 77);
    ASSERT_EQ(Trans_PCdataTodso(buf.data(), static_cast<int>(buf.size())), 1);
    EXPECT_EQ(setup.ch[0].pos.value, -100);
    EXPECT_EQ(setup.waveArea.slopeTrigPos1.value, 77);
    EXPECT_EQ(setup.waveArea.slopeV1Pos.value, 77);
}

TEST_F(Transfer, ReadOnlySlotsAndWrongLengthsChangeNothing)
{
    auto buf = read();
    const DsoSetup before = setup;
    // These values differ from what the slots read, such as 5 in slot 18 and 6 in slot 116. The
    // write still returns 1: read-only slots are passed over, not treated as an error.
    put(buf, 18, 0);
    put(buf, 24, 123);
    put(buf, 26, 5);
    put(buf, 92, 1);
    put(buf, 116, 0);
    ASSERT_EQ(Trans_PCdataTodso(buf.data(), static_cast<int>(buf.size())), 1);
    EXPECT_EQ(std::memcmp(&before, &setup, sizeof setup), 0);

    put(buf, 1, 9);
    // A buffer one byte short is refused as a whole with 0, and none of its slots is applied.
    EXPECT_EQ(Trans_PCdataTodso(buf.data(), static_cast<int>(buf.size()) - 1), 0);
    EXPECT_EQ(std::memcmp(&before, &setup, sizeof setup), 0);
}

TEST_F(Transfer, AFieldBoundTwiceKeepsTheSlotThatChangedIt)
{
    // Trigger mode is bound by three slots: changing the first alone must hold.
    auto buf = read();
    // The other two slots still carry the old mode 0. Storing every slot in turn would let one of
    // them undo the 2.
    put(buf, 21, 2);
    ASSERT_EQ(Trans_PCdataTodso(buf.data(), static_cast<int>(buf.size())), 1);
    EXPECT_EQ(setup.trigMode.value, 2);
    // Reads again so that all three slots carry 2 and slot 60 is the only one that differs.
    buf = read();
    put(buf, 60, 1);
    ASSERT_EQ(Trans_PCdataTodso(buf.data(), static_cast<int>(buf.size())), 1);
    EXPECT_EQ(setup.trigMode.value, 1);
}

TEST_F(Transfer, TriggerTypeFiveTurnsAlternateTriggerOn)
{
    auto buf = read();
    // Code 5 sets only swapTrig and must leave this type alone, whereas an ordinary code such as 3
    // clears swapTrig and stores the type.
    setup.trig.type.value = 1;
    put(buf, 19, 5);
    ASSERT_EQ(Trans_PCdataTodso(buf.data(), static_cast<int>(buf.size())), 1);
    EXPECT_EQ(setup.swapTrig, 1);
    EXPECT_EQ(setup.trig.type.value, 1);
    put(buf, 19, 3);
    ASSERT_EQ(Trans_PCdataTodso(buf.data(), static_cast<int>(buf.size())), 1);
    EXPECT_EQ(setup.swapTrig, 0);
    EXPECT_EQ(setup.trig.type.value, 3);
}

TEST_F(Transfer, WritingBackWhatWasReadChangesNoSetting)
{
    // The factory record: the menu id's bounds are stored as {0, 0} and never
    // used, the menu shown.
    testsupport::TempRoot root;
    DsoSetup* const shared = get_dso_address();
    // The recall works on the shared record, so that is pointed at the fixture's own for the call
    // and put back at once; otherwise it would outlive the fixture as a dangling pointer.
    set_dso_address(&setup);
    RecallDefaultSetup_1();
    set_dso_address(shared);
    setup.menuId.value = MENU_ID_TRIG_SWAP;
    setup.dispMenu.value = 1;
    std::strcpy(setup.modelText, "kvx9367r-x");
    DsoSetup before;
    // A byte copy takes any padding along too, which the memcmp below also compares.
    std::memcpy(&before, &setup, sizeof before);
    const auto buf = read();
    ASSERT_EQ(Trans_PCdataTodso(buf.data(), static_cast<int>(buf.size())), 1);
    EXPECT_EQ(setup.menuId.value, MENU_ID_TRIG_SWAP);
    EXPECT_EQ(setup.dispMenu.value, 1);
    EXPECT_EQ(std::memcmp(&before, &setup, sizeof before), 0) << "an unchanged buffer changed the record";
    // A menu id outside the pages keeps the one in use.
    auto bad = buf;
    // One past 63, the highest menu id SetUp allows.
    put(bad, 117, 64);
    ASSERT_EQ(Trans_PCdataTodso(bad.data(), static_cast<int>(bad.size())), 1);
    EXPECT_EQ(setup.menuId.value, MENU_ID_TRIG_SWAP);
}

TEST_F(Transfer, MeasurementKindsRoundTrip)
{
    for (int kind = 0; kind <= 32; ++kind) {
        setup.measureItem[3].item = DataItem{kind, 32, 0};
        auto buf = read();
        // Overwritten after the read, so the kind can only come back from the buffer. Two kinds
        // sharing one code would fail here, as one of them would return as the other.
        setup.measureItem[3].item.value = -5;
        ASSERT_EQ(Trans_PCdataTodso(buf.data(), static_cast<int>(buf.size())), 1);
        EXPECT_EQ(setup.measureItem[3].item.value, kind);
    }
}

TEST(TransferLayout, MalformedLayoutsStayInsideTheirBuffer)
{
    DsoSetup setup{};
    struct Case {
        const char* text;
        int result;
        int items;
        int total;
    };
    // A result of 1 needs a total, a start and an end. In the 6-byte row the second 4-byte item
    // has only 2 bytes left, yet must end inside the buffer. The oversized total is cut to 10235,
    // and a negative size must come out as at least 0.
    const Case cases[] = {
        {"", 0, 0, 0},
        {"[START]\n[VERT-CH1-DISP] 4\n[END]\n", 0, 0, 0},              // no total
        {"[TOTAL] 8\n[VERT-CH1-DISP] 4\n", 0, 0, 8},                    // no start
        {"[TOTAL] 8\n[START]\n[VERT-CH1-DISP] 4\n", 0, 1, 8},           // no end: items kept
        {"[TOTAL] 6\n[START]\n[VERT-CH1-DISP] 4\n[VERT-CH1-VB] 4\n[END]\n", 1, 2, 6},
        {"[TOTAL] 99999999\n[START]\n[VERT-CH1-DISP] 99999\n[END]\n", 1, 1, 10235},
        {"  [TOTAL] 8\n\t[START]\n# c\n\nnohyphen 4\n[BOGUS-X] 4\n[VERT-CH1-DISP] -4\n[END]\n", 1, 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Trans_InitFromText(c.text, &setup), c.result);
        EXPECT_EQ(Trans_ItemCount(), c.items);
        EXPECT_EQ(Trans_BufferSize(), c.total);
        for (int i = 0; i < Trans_ItemCount(); ++i) {
            const TransItem* it = Trans_Item(i);
            EXPECT_GE(it->size, 0);
            EXPECT_LE(it->offset + it->size, Trans_BufferSize());
        }
        // Starts at -1 to show that the size is written even for an empty layout, where it is 0.
        int size = -1;
        Trans_dsoToPCdata(&size);
        EXPECT_EQ(size, c.total);
        // Clears the items before the next case and before the local record they point into goes
        // out of scope.
        Trans_Reset();
    }
}

TEST(VirtualKeys, IndexToKeyId)
{
    EXPECT_EQ(Trans_VirtualKeyIndexToKeyId(VKEY_RUN_STOP), 21);
    // Index 0 is a real key with id 1, which leaves a result of 0 free to mean no key, as for 60
    // and 255.
    EXPECT_EQ(Trans_VirtualKeyIndexToKeyId(0), 1);
    EXPECT_EQ(Trans_VirtualKeyIndexToKeyId(49), 37);
    EXPECT_EQ(Trans_VirtualKeyIndexToKeyId(60), 0);
    EXPECT_EQ(Trans_VirtualKeyIndexToKeyId(255), 0);
}

}  // namespace
