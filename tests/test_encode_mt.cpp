// Text encodings from several threads at once: the key, display, acquisition
// and PC threads all convert texts, each through its own conversions.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "opt/encode.h"

namespace {

const std::string kTexts[] = {
    "Freq=1.000kHz",
    "\xE9\xA2\x91\xE7\x8E\x87=1.000kHz",
    "\xD0\xA7\xD0\xB0\xD1\x81\xD1\x82\xD0\xBE\xD1\x82\xD0\xB0",
    "\xE5\x91\xA8\xE6\xB3\xA2\xE6\x95\xB0 \xE3\x83\x98\xE3\x83\xAB\xE3\x83\x84",
};

std::string to_gb(const std::string& text)
{
    std::array<char, 64> out{};
    if (u82g(text.data(), text.size(), out.data(), 40) != 0) return "(failed)";
    return std::string(out.data());
}

TEST(CodeConvertThreads, EveryThreadConvertsAsTheFirstOneDid)
{
    std::vector<std::string> expected;
    for (const std::string& t : kTexts) expected.push_back(to_gb(t));

    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::array<int, kThreads> wrong{};
    {
        std::vector<std::jthread> threads;
        for (int k = 0; k < kThreads; ++k)
            threads.emplace_back([&, k] {
                for (int r = 0; r < kRounds; ++r) {
                    for (std::size_t i = 0; i < expected.size(); ++i) {
                        // Offset per thread so the threads convert different texts at once.
                        const std::size_t at = (i + static_cast<std::size_t>(k)) % expected.size();
                        if (to_gb(kTexts[at]) != expected[at]) ++wrong[static_cast<std::size_t>(k)];
                        std::array<char, 8> cut{};
                        u82g("a\xE4\xB8", 3, cut.data(), 8);  // leaves a character part-way
                    }
                }
            });
    }
    for (int k = 0; k < kThreads; ++k) EXPECT_EQ(wrong[static_cast<std::size_t>(k)], 0) << "thread " << k;
}

}  // namespace
