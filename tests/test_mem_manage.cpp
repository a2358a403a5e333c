// Sample-buffer pool and frame stacks: lending, returning, exhaustion, rebuilds,
// stack capacity, ownership of refused frames and the double-use check.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "fakes/store_depth.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"

namespace {

// Lends sample buffers from one global pool, stores borrowed frames on stacks, and checks after
// each step how many buffers are free. A test starts with eleven free buffers of 4100 samples, so
// an expected count of 9 means two are out. Buffers go from the pool into a ChsWave set, from the
// set onto a MultFrames stack, and back to the pool through one of the return calls. Sets and
// stacks hold plain pointers into the pool, so several copies can name one buffer and only one of
// them may give it back. Changing the depth rebuilds the pool, which ends every loan.
struct DepthProfile {
    // Used only to label a failing row of the table.
    int id;
    // Lent buffers are 100 samples longer than this: 4000 points give a GetSingleMemSize() of
    // 4100.
    int recordPoints;
    int buffers;
    // In the table this equals the smaller of 50 and the buffer count: 550 buffers give 50, 15
    // give 15.
    int frameStackCapacity;
};
// Record points and pool buffers per store depth, and the frame-stack capacity they give.
constexpr DepthProfile kProfiles[] = {
    {0, 4000, 550, 50}, {1, 20000, 200, 50}, {2, 40000, 150, 50},
    {3, 400000, 15, 15}, {4, 800000, 11, 11}, {5, 2000000, 11, 11},
};

class Pool : public ::testing::Test {
protected:
    // The callback lists are reset before use(), because use() rebuilds the pool and a rebuild
    // runs whatever is registered.
    void SetUp() override
    {
        Init_RegisterMem();
        Init_RegisterMemRelease();
        link_memory_manage(&e_mem);
        link_mult_frames_ram_manage(&e_multram);
        use(4000, 11);
    }
    // Registered callbacks write to statics of the test that added them, so they are dropped
    // before another rebuild can run them.
    void TearDown() override
    {
        Init_RegisterMem();
        Init_RegisterMemRelease();
    }
    // Both values must be set before Init_MemoryManage(), which sizes the pool from them; setting
    // them alone changes nothing.
    static void use(int points, int buffers)
    {
        fake::g_storeDepthLib = points;
        fake::g_memDivNum = buffers;
        Init_MemoryManage();
    }
};

TEST_F(Pool, SizesFollowTheDepthProfile)
{
    for (const auto& p : kProfiles) {
        SCOPED_TRACE(p.id);
        // Each row rebuilds the pool in place, so all four figures have to follow the new depth
        // without a leftover from the row before.
        use(p.recordPoints, p.buffers);
        EXPECT_EQ(GetSingleMemSize(), p.recordPoints + 100);
        EXPECT_EQ(GetMemPoolTotalCnt(), p.buffers);
        EXPECT_EQ(GetMemPoolValidCnt(), p.buffers);
        EXPECT_EQ(Mem_GetSingleFrameWaveCnt(), p.frameStackCapacity);
    }
}

// Takes all eleven buffers, then checks that a request on an empty pool yields null rather than
// waiting or reusing a lent buffer.
TEST_F(Pool, ExhaustionReturnsNullAtOnceAndAReturnLetsOneMoreThrough)
{
    std::set<int16_t*> lent;
    for (int i = 0; i < 11; ++i) {
        int16_t* b = e_mem.RequestBuffFromMem();
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(lent.insert(b).second) << "a buffer lent twice";
    }
    EXPECT_EQ(e_mem.RequestBuffFromMem(), nullptr);
    int16_t* back = *lent.begin();
    EXPECT_EQ(e_mem.ReturnBufToMem(back), 0);
    // The other ten are still out, so the buffer just returned is the only one the pool can lend.
    EXPECT_EQ(e_mem.RequestBuffFromMem(), back);
    EXPECT_EQ(e_mem.RequestBuffFromMem(), nullptr);
}

// Fills each buffer with its own index and reads them back only after the last write, so a later
// buffer reaching into an earlier one would leave the wrong index there.
TEST_F(Pool, BuffersDoNotOverlap)
{
    const int depth = GetSingleMemSize();
    std::vector<int16_t*> all;
    while (int16_t* b = RequestBuffFromMem()) all.push_back(b);
    // The loop above ends at the first null, so this size is the number of buffers the pool really
    // lent.
    ASSERT_EQ(all.size(), 11u);
    // Writing the whole of each buffer must not touch any other one.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (int k = 0; k < depth; ++k) all[i][k] = static_cast<int16_t>(i);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i][0], static_cast<int16_t>(i));
        // Together with the first sample this covers both ends, where an overlap with a
        // neighbouring buffer would show.
        EXPECT_EQ(all[i][depth - 1], static_cast<int16_t>(i));
    }
}

// Pins the refusal codes: -1 for null, -2 when no buffer is out, -3 for an address that is not the
// start of a lent buffer.
TEST_F(Pool, ReturnResults)
{
    int16_t* b = RequestBuffFromMem();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ReturnBufToMem(nullptr), -1);
    EXPECT_EQ(ReturnBufToMem(b), 0);
    // The pool holds all eleven again: a further return is refused.
    EXPECT_EQ(ReturnBufToMem(b), -2);
    // One buffer has to be out again, otherwise the pool is full and the -2 answer could hide the
    // address check.
    int16_t* c = RequestBuffFromMem();
    ASSERT_NE(c, nullptr);
    int16_t foreign[8] = {};
    EXPECT_EQ(ReturnBufToMem(foreign), -3);
    // An address inside a lent buffer is refused as well; only the pointer the pool handed out
    // counts.
    EXPECT_EQ(ReturnBufToMem(c + 1), -3);
    // The refused returns changed nothing: c is still lent, which leaves 10 of 11 free.
    EXPECT_EQ(GetMemPoolValidCnt(), 10);
}

// While b is out the pool is not full, so the second return of a must be caught by the state of
// the buffer itself and not by the count.
TEST_F(Pool, DoubleReturnNeverMakesTwoOwners)
{
    int16_t* a = RequestBuffFromMem();
    int16_t* b = RequestBuffFromMem();
    ASSERT_EQ(ReturnBufToMem(a), 0);
    EXPECT_EQ(ReturnBufToMem(a), -3);  // already free
    EXPECT_EQ(GetMemPoolValidCnt(), 10);
    // Starting the set with b means the ten remaining loans must all differ from it and from each
    // other, which makes eleven in total.
    std::set<int16_t*> seen{b};
    while (int16_t* x = RequestBuffFromMem()) EXPECT_TRUE(seen.insert(x).second) << "lent twice";
    EXPECT_EQ(seen.size(), 11u);
}

TEST_F(Pool, RebuildAtTheSameDepthFreesEverythingAndRefusesStaleReturns)
{
    int16_t* a = RequestBuffFromMem();
    int16_t* b = RequestBuffFromMem();
    ASSERT_TRUE(a && b);
    // No release callback is registered here, so a and b are still in the test's hands when the
    // rebuild frees them.
    Init_MemoryManage();
    EXPECT_EQ(GetMemPoolValidCnt(), 11);
    EXPECT_EQ(Mem_IsLent(a), 0);
    // A holder that missed the rebuild cannot give the buffer back a second time.
    EXPECT_EQ(ReturnBufToMem(a), -2);
    int16_t* c = RequestBuffFromMem();
    // With c lent the pool is not full, so this return gets past -2. The pointer chosen is one of
    // the stale pair that is not c, hence free, and is refused with -3.
    EXPECT_EQ(ReturnBufToMem(b == c ? a : b), -3);
    EXPECT_EQ(ReturnBufToMem(c), 0);
}

// The callbacks below capture nothing, so what they share with the tests has to have static
// storage.
std::vector<int16_t*> g_held;
int g_released = 0;
int g_replayed = 0;

// A depth change runs the release callbacks while the old loans are still valid, then builds the
// pool, then runs the RegisterMem callbacks from the newest to the oldest.
TEST_F(Pool, HoldersHandBuffersBackBeforeARebuildAndCallbacksReplayNewestFirst)
{
    static std::vector<int> order;
    order.clear();
    g_held = {RequestBuffFromMem(), RequestBuffFromMem()};
    g_released = 0;
    ASSERT_EQ(RegisterMemRelease([](int) {
        // Adds 1 for each accepted return. If the rebuild came first, these old loans would no
        // longer be accepted and the sum would stay below 2.
        for (int16_t* b : g_held) g_released += ReturnBufToMem(b) == 0;
        g_held.clear();
        return 0;
    }), 1);
    RegisterMem([](int arg) { order.push_back(1 * arg); return 0; });
    RegisterMem([](int arg) { order.push_back(2 * arg); return 0; });
    use(20000, 200);
    EXPECT_EQ(g_released, 2);
    EXPECT_EQ(GetMemPoolValidCnt(), 200);
    // The values show two things at once: the second callback ran first, and each received 1 as
    // its argument.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// Twenty registrations succeed with 1 and the next one gets 0. The refused callback is dropped,
// and the next rebuild runs the twenty accepted ones.
TEST_F(Pool, CallbackListHoldsTwenty)
{
    for (int i = 0; i < 20; ++i) EXPECT_EQ(RegisterMem([](int) { ++g_replayed; return 0; }), 1);
    EXPECT_EQ(RegisterMem([](int) { return 0; }), 0);
    g_replayed = 0;
    Init_MemoryManage();
    EXPECT_EQ(g_replayed, 20);
}

// Copies a borrowed frame into storage of its own, changes the pool depth, and restores the copy
// into newly borrowed buffers.
TEST_F(Pool, AKeptFrameSurvivesARebuildInItsOwnStorage)
{
    use(4000, 11);
    ChsWave held{};
    RequestChannelCNTBufFromMem(&held, 2);
    const int depth = GetSingleMemSize();
    // Gives each position a predictable value: the last sample, index 4099, holds 4099 % 977 = 191
    // and must still do so after the restore.
    for (int k = 0; k < depth; ++k) held.ch[CHS_CH2].samples[k] = static_cast<int16_t>(k % 977);
    held.ch[CHS_CH2].start = 40;
    OwnedChsWave keep;
    EXPECT_EQ(Mem_KeepChsCopy(&keep, &held), 2);
    ReturnChannelCNTBuffToMem(&held);  // handed back before the rebuild
    use(20000, 200);
    ChsWave restored{};
    EXPECT_EQ(Mem_RestoreChsCopy(&restored, &keep), 2);
    EXPECT_EQ(restored.ch[CHS_MATH].samples, nullptr);
    // The restored samples lie in a buffer of the new pool, so the restored set must be returned
    // like any other loan.
    EXPECT_EQ(Mem_IsLent(restored.ch[CHS_CH2].samples), 1);
    EXPECT_EQ(restored.ch[CHS_CH2].start, 40);
    EXPECT_EQ(restored.ch[CHS_CH2].samples[depth - 1], static_cast<int16_t>((depth - 1) % 977));
    EXPECT_EQ(restored.ch[CHS_CH2].samples[depth], 0);  // the longer buffer is zero-filled
    ReturnChannelCNTBuffToMem(&restored);
    // Back to a shorter buffer: the copy is cut and a start beyond it is reset.
    keep.start[CHS_CH2] = 10000;
    use(4000, 11);
    EXPECT_EQ(Mem_RestoreChsCopy(&restored, &keep), 2);
    // The kept start of 10000 lies outside the 4100 samples of the shorter buffer, so it becomes 0
    // instead of pointing past the end.
    EXPECT_EQ(restored.ch[CHS_CH2].start, 0);
    ReturnChannelCNTBuffToMem(&restored);
    EXPECT_EQ(GetMemPoolValidCnt(), 11);
}

struct FdatCase {
    // Formats 0 to 10 follow the remainder by 3: 0 borrows CH1 only, 1 borrows CH2 only and 2
    // borrows both, so 7 gives CH2.
    int fdat;
    bool ch1;
    bool ch2;
};

TEST_F(Pool, ChannelBuffersByDataFormat)
{
    const FdatCase cases[] = {
        {0, true, false}, {3, true, false}, {6, true, false}, {9, true, false},
        {1, false, true}, {4, false, true}, {7, false, true}, {10, false, true},
        {2, true, true},  {5, true, true},  {8, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fdat);
        ChsWave set{};
        int16_t dummy = 0;
        set.ch[CHS_MATH].samples = &dummy;  // the math pointer always ends null
        // Borrowing replaces the sample pointers but must leave the start offset as it was, which
        // is checked below.
        set.ch[CHS_CH1].start = 7;
        RequestChannelCNTBufFromMem(&set, c.fdat);
        EXPECT_EQ(set.ch[CHS_CH1].samples != nullptr, c.ch1);
        EXPECT_EQ(set.ch[CHS_CH2].samples != nullptr, c.ch2);
        EXPECT_EQ(set.ch[CHS_MATH].samples, nullptr);
        EXPECT_EQ(set.ch[CHS_CH1].start, 7);
        ReturnChannelCNTBuffToMem(&set);
        EXPECT_EQ(CheckChsIsEmpty(&set), 1);
        EXPECT_EQ(GetMemPoolValidCnt(), 11);
    }
    // These lie just outside 0 to 10. The set is left as it is, even a pointer already in it, and
    // nothing is borrowed.
    for (int fdat : {11, -1}) {
        ChsWave set{};
        int16_t dummy = 0;
        set.ch[CHS_CH1].samples = &dummy;
        RequestChannelCNTBufFromMem(&set, fdat);
        EXPECT_EQ(set.ch[CHS_CH1].samples, &dummy);
        EXPECT_EQ(GetMemPoolValidCnt(), 11);
    }
}

TEST_F(Pool, ASetIsBorrowedWholeOrNotAtAll)
{
    std::vector<int16_t*> held;
    // Ten of the eleven buffers are taken, so a two-channel request gets its first buffer and
    // fails on the second.
    for (int i = 0; i < 10; ++i) held.push_back(e_mem.RequestBuffFromMem());
    ChsWave set{};
    EXPECT_FALSE(Mem_BorrowChsBufs(&set, 2)) << "two channels from one free buffer";
    EXPECT_EQ(CheckChsIsEmpty(&set), 1);
    EXPECT_EQ(GetMemPoolValidCnt(), 1) << "the one buffer it got is back";
    EXPECT_TRUE(Mem_BorrowChsBufs(&set, 0)) << "CH1 alone fits";
    EXPECT_NE(set.ch[CHS_CH1].samples, nullptr);
    ReturnChannelCNTBuffToMem(&set);
    // Returning this one makes two buffers free, just enough for both channels.
    e_mem.ReturnBufToMem(held.back());
    EXPECT_TRUE(Mem_BorrowChsBufs(&set, 2));
    EXPECT_NE(set.ch[CHS_CH1].samples, nullptr);
    EXPECT_NE(set.ch[CHS_CH2].samples, nullptr);
    EXPECT_EQ(GetMemPoolValidCnt(), 0);
    ReturnChannelCNTBuffToMem(&set);
    // That pointer was already given back above, so it must leave the list before the loop returns
    // the rest.
    held.pop_back();
    for (int16_t* b : held) e_mem.ReturnBufToMem(b);
}

TEST_F(Pool, CopiesBetweenSets)
{
    ChsWave a{}, b{};
    RequestChannelCNTBufFromMem(&a, 2);
    RequestChannelCNTBufFromMem(&b, 0);  // CH1 only
    const int depth = GetSingleMemSize();
    for (int k = 0; k < depth; ++k) {
        a.ch[CHS_CH1].samples[k] = static_cast<int16_t>(k);
        // Opposite signs tell the channels apart, so a copy taken from the wrong channel would
        // show.
        a.ch[CHS_CH2].samples[k] = static_cast<int16_t>(-k);
    }
    a.ch[CHS_CH1].start = 12;
    a.ch[CHS_CH2].start = 34;
    // Only channels that have a buffer in the destination are copied; b has none for CH2, so its
    // pointer stays null.
    WaveChsMemCpy(&b, &a);
    EXPECT_EQ(b.ch[CHS_CH1].samples[depth - 1], static_cast<int16_t>(depth - 1));
    EXPECT_EQ(b.ch[CHS_CH1].start, 12);
    EXPECT_EQ(b.ch[CHS_CH2].samples, nullptr);

    ChsWave joined{};
    RequestChannelCNTBufFromMem(&joined, 2);
    // Builds one frame from two sources: CH1 comes from b and CH2 from the single channel passed
    // last, with their start offsets.
    Mem_UnitCpyCHSFromWavDat(&joined, &b, &a.ch[CHS_CH2]);
    EXPECT_EQ(joined.ch[CHS_CH1].start, 12);
    EXPECT_EQ(joined.ch[CHS_CH2].start, 34);
    EXPECT_EQ(joined.ch[CHS_CH2].samples[5], -5);
    ReturnChannelCNTBuffToMem(&a);
    ReturnChannelCNTBuffToMem(&b);
    ReturnChannelCNTBuffToMem(&joined);
    EXPECT_EQ(GetMemPoolValidCnt(), 11);
}

// ---- frame stacks ----

class Stacks : public Pool {
protected:
    // Hands a borrowed set to the caller, who must return its buffers or push it onto a stack that
    // will. The default format costs two buffers.
    ChsWave frame(int fdat = 2)
    {
        ChsWave set{};
        RequestChannelCNTBufFromMem(&set, fdat);
        return set;
    }
};

TEST_F(Stacks, InitEmptiesAndPopOfAnEmptyStackEmptiesTheSet)
{
    static MultFrames stack;
    e_multram.InitMultFramesManage(&stack, 50);
    EXPECT_EQ(stack.capacity, 50);
    EXPECT_EQ(CheckMultRamIsEmpty(&stack), 1);
    int16_t dummy = 0;
    ChsWave set{};
    // A stale pointer and offset are put in first, so the checks below prove that popping an empty
    // stack clears both.
    set.ch[CHS_CH2] = {&dummy, 9};
    EXPECT_EQ(e_multram.PopMultFrames(&stack, &set), 0);
    EXPECT_EQ(CheckChsIsEmpty(&set), 1);
    EXPECT_EQ(set.ch[CHS_CH2].start, 0);
}

TEST_F(Stacks, LastInFirstOut)
{
    static MultFrames stack;
    InitMultFramesManage(&stack, 3);
    ChsWave f1 = frame(0), f2 = frame(1);
    f1.ch[CHS_CH1].start = 1;
    f2.ch[CHS_CH2].start = 2;
    EXPECT_EQ(PushMultFrames(&stack, &f1), 1);
    EXPECT_EQ(PushMultFrames(&stack, &f2), 1);
    EXPECT_EQ(MultRam_GetUsed(&stack), 2);
    ChsWave out{};
    PopMultFrames(&stack, &out);
    EXPECT_EQ(out.ch[CHS_CH2].samples, f2.ch[CHS_CH2].samples);
    EXPECT_EQ(out.ch[CHS_CH2].start, 2);
    PopMultFrames(&stack, &out);
    EXPECT_EQ(out.ch[CHS_CH1].samples, f1.ch[CHS_CH1].samples);
    EXPECT_EQ(out.ch[CHS_CH1].start, 1);
    // Push and pop copied only pointers, so f1, f2 and the popped copies name the same buffers;
    // they are returned through one of them.
    ReturnChannelCNTBuffToMem(&f1);
    ReturnChannelCNTBuffToMem(&f2);
    EXPECT_EQ(GetMemPoolValidCnt(), 11);
}

TEST_F(Stacks, AFramePushedOntoAFullStackStaysWithItsCaller)
{
    // Fifty two-channel frames need 100 buffers and the extra frame 2 more, so 200 leave the 98
    // expected below.
    use(4000, 200);
    static MultFrames stack;
    InitMultFramesManage(&stack, 50);
    for (int i = 0; i < 50; ++i) {
        ChsWave f = frame();
        ASSERT_EQ(PushMultFrames(&stack, &f), 1);
    }
    const auto before = stack.frames;
    ChsWave extra = frame();
    const ChsWave kept = extra;
    EXPECT_EQ(GetMemPoolValidCnt(), 98);
    EXPECT_EQ(PushMultFrames(&stack, &extra), 0);
    EXPECT_EQ(MultRam_GetUsed(&stack), 50);
    EXPECT_EQ(stack.frames, before);
    // Refused, the frame is still the caller's: its buffers are neither
    // stored nor back in the pool.
    for (std::size_t c = 0; c < CHS_COUNT; ++c) EXPECT_EQ(extra.ch[c].samples, kept.ch[c].samples);
    EXPECT_EQ(GetMemPoolValidCnt(), 98);

    // A producer with no other use for it gives it back in the same step.
    EXPECT_EQ(MultRam_PushOrGiveBack(&stack, &extra), 0);
    EXPECT_EQ(CheckChsIsEmpty(&extra), 1);
    EXPECT_EQ(GetMemPoolValidCnt(), 100);
    PopAndReturnAllBuf(&stack);
    EXPECT_EQ(GetMemPoolValidCnt(), 200);

    ChsWave stored = frame();
    // The caller's set ends up empty whether the frame is stored (1) or given back (0), so the
    // caller must not use or return its buffers afterwards.
    EXPECT_EQ(MultRam_PushOrGiveBack(&stack, &stored), 1);
    EXPECT_EQ(CheckChsIsEmpty(&stored), 1);
    EXPECT_EQ(MultRam_GetUsed(&stack), 1);
    EXPECT_EQ(GetMemPoolValidCnt(), 198);
    PopAndReturnAllBuf(&stack);
}

TEST_F(Stacks, ReturnAllGivesBackEveryBufferAndClearsThePointers)
{
    static MultFrames stack;
    InitMultFramesManage(&stack, 10);
    for (int i = 0; i < 3; ++i) {
        ChsWave f = frame();
        PushMultFrames(&stack, &f);
    }
    EXPECT_EQ(GetMemPoolValidCnt(), 5);
    // Three frames of two buffers bring the free count from 5 back to 11.
    e_multram.PopAndReturnAllBuf(&stack);
    EXPECT_EQ(GetMemPoolValidCnt(), 11);
    EXPECT_EQ(stack.used, 0);
    for (const auto& ch : stack.frames)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(ch[static_cast<std::size_t>(k)].samples, nullptr);
}

TEST_F(Stacks, KeepOnlyTheNewest)
{
    static MultFrames stack;
    InitMultFramesManage(&stack, 10);
    ChsWave newest{};
    for (int i = 0; i < 3; ++i) {
        newest = frame(0);
        PushMultFrames(&stack, &newest);
    }
    // Returns the older frames' buffers and moves the newest frame to slot 0. The result is 1 when
    // something was dropped and 0 when one frame was left already.
    EXPECT_EQ(PopAndReturnBufMultFramesByReserveRencentlyFrame(&stack), 1);
    EXPECT_EQ(MultRam_GetUsed(&stack), 1);
    EXPECT_EQ(stack.frames[CHS_CH1][0].samples, newest.ch[CHS_CH1].samples);
    EXPECT_EQ(GetMemPoolValidCnt(), 10);
    EXPECT_EQ(PopAndReturnBufMultFramesByReserveRencentlyFrame(&stack), 0);
    EXPECT_EQ(PopMultFrameAndReturnBuf(&stack), 1);
    EXPECT_EQ(GetMemPoolValidCnt(), 11);
}

TEST_F(Stacks, ResetDropsFramesWithoutReturningAndReturnChsBufReturnsOne)
{
    static MultFrames stack;
    InitMultFramesManage(&stack, 10);
    ChsWave f = frame();
    PushMultFrames(&stack, &f);
    // Only empties the stack; nothing goes back to the pool, so f remains the one place from which
    // the buffers can be returned.
    ResetMultFrames(&stack);
    EXPECT_EQ(stack.used, 0);
    EXPECT_EQ(GetMemPoolValidCnt(), 9);  // the buffers belong to whoever owns f
    EXPECT_EQ(ReturnCHSBuf(&f, CHS_CH2), 0);
    EXPECT_EQ(f.ch[CHS_CH2].samples, nullptr);
    EXPECT_EQ(ReturnCHSBuf(&f, 3), -1);
    EXPECT_EQ(ReturnCHSBuf(&f, -1), -1);
    // CH2 was returned above and its pointer cleared, so this gives back CH1 only and the count
    // reaches 11.
    ReturnChannelCNTBuffToMem(&f);
    EXPECT_EQ(GetMemPoolValidCnt(), 11);
}

// The stack's counters are treated as untrusted: a count that is too large is cut to the array
// size, and a negative one reads as empty.
TEST_F(Stacks, CorruptWordsAreReadSafely)
{
    static MultFrames stack;
    InitMultFramesManage(&stack, 10);
    stack.used = 100000;
    stack.capacity = 100000;
    ChsWave out{};
    EXPECT_EQ(PopMultFrames(&stack, &out), 1);  // frame 127, within the arrays
    EXPECT_EQ(MultRam_FindDoubleUse(1, 1, &stack), 0);
    stack.used = -5;
    EXPECT_EQ(PopMultFrames(&stack, &out), 0);
    EXPECT_EQ(PopAndReturnAllBuf(&stack), 0);
}

TEST_F(Stacks, DoubleUseCheck)
{
    static MultFrames stack;
    InitMultFramesManage(&stack, 10);
    // The check compares addresses only, so plain arrays serve here; they never belong to the pool
    // and must not be returned to it.
    int16_t a[4], b[4], c[4];
    auto put = [&](int16_t* ch1, int16_t* ch2) {
        ChsWave f{};
        f.ch[CHS_CH1].samples = ch1;
        f.ch[CHS_CH2].samples = ch2;
        PushMultFrames(&stack, &f);
    };
    put(a, b);
    put(c, nullptr);
    put(nullptr, a);  // frame 2's CH2 buffer is frame 0's CH1 buffer
    // The two flags choose whether CH1 and CH2 take part. Buffer a is in CH1 of one frame and CH2
    // of another, so it shows only when both are searched.
    EXPECT_EQ(MultRam_FindDoubleUse(1, 1, &stack), 1);
    EXPECT_EQ(MultRam_FindDoubleUse(1, 0, &stack), 0);
    EXPECT_EQ(MultRam_FindDoubleUse(0, 1, &stack), 0);
    // Runs in a child process, because the call ends its process with code 1 when it finds a
    // shared buffer.
    EXPECT_EXIT(CheckMultRamAddr(1, 1, &stack), ::testing::ExitedWithCode(1), "used twice");
    CheckMultRamAddr(1, 0, &stack);  // survives
    ResetMultFrames(&stack);
    put(nullptr, c);
    put(nullptr, c);
    EXPECT_EQ(MultRam_FindDoubleUse(0, 1, &stack), 1);
}

}  // namespace
