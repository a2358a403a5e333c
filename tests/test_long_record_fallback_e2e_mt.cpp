// From outside the running firmware, through the panel only: at the 1M record
// a second channel, or a time/div turn to 200 us/div, takes the record back to
// 512K and the acquisition goes on reading the FIFO.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/panel_firmware.h"

namespace {

class LongRecordFallback : public testsupport::PanelFirmwareTest {
protected:
    // A model with the 1M record.
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) { root.write_file("/kvx4813r", ""); });
    }

    // A 1M record is made and read whole before the FIFO count moves: under
    // ThreadSanitizer beside other full runs one has taken over two minutes.
    static bool seen(const std::function<bool()>& done) { return eventually(done, std::chrono::seconds(300)); }
    long long fifo_words()
    {
        const auto v = values_of(ask("fifo"));
        return v.empty() ? -1 : v.front();
    }
    // The store class of register 0 last written: 1 the long store at
    // 250 MSa/s and less (512K), 2 the one at 500 MSa/s (1M at 100 us/div).
    int store_field()
    {
        const auto w = writes(0);
        return w.empty() ? -1 : (w.back() >> 13) & 3;
    }
    // The acquisition reads on: the FIFO count grows by a 512K record's
    // worth of words (a stalled one does not move at all).
    bool acquisition_goes_on()
    {
        constexpr long long kWords = 512LL * 1024;
        const long long from = fifo_words();
        return from >= 0 && seen([&] { return fifo_words() > from + kWords; });
    }
};

TEST_F(LongRecordFallback, SecondChannelOrTwoHundredMicrosecondsLeaveOneMegaForHalf)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    ASSERT_EQ(ask("signal 2 shape=sine freq=2000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    turn("TIMEBASE", 1);  // 100 us/div: 1M is offered there
    press("ACQ");
    press("F5");  // 4K to 40K
    press("F5");  // to 512K
    ASSERT_TRUE(seen([&] { return store_field() == 1; })) << "512K is not programmed";
    press("F5");  // to 1M
    ASSERT_TRUE(seen([&] { return store_field() == 2; })) << "1M is not programmed";
    ASSERT_TRUE(acquisition_goes_on()) << "no acquisition at 1M";

    press("CH2");  // CH2 on: 1M is not allowed with two channels
    // Counted from once the half length is programmed: a 1M record still being
    // read out would move the count by itself.
    EXPECT_TRUE(seen([&] { return store_field() == 1; })) << "512K is not programmed with CH2 on";
    EXPECT_TRUE(acquisition_goes_on()) << "the acquisition stopped with CH2 on at 1M";

    press("CH2");  // on its page: CH2 off again
    press("ACQ");
    press("F5");  // 512K to 1M, one channel
    ASSERT_TRUE(seen([&] { return store_field() == 2; })) << "1M is not programmed again";
    turn("TIMEBASE", -1);  // 200 us/div: not with 1M
    EXPECT_TRUE(seen([&] { return store_field() == 1; })) << "512K is not programmed at 200 us/div";
    EXPECT_TRUE(acquisition_goes_on()) << "the acquisition stopped at 200 us/div with 1M";
}

}  // namespace
