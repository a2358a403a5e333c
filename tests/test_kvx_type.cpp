// Model identification from the marker file in the root, and the brand and
// designation file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opt/kvx_type.h"
#include "support/test_support.h"

namespace {

// Checks the model code, rate class and bandwidth class read from marker file names, then the
// split of a brand file into brand and type. The model values outlive a single call, so the
// fixture resets them before and after each test. Tests write files into a temporary root first
// and then call the reader, since the result depends on what the root holds at that moment.
class KvxType : public ::testing::Test {
protected:
    void SetUp() override { Kvx_ResetType(); }
    void TearDown() override { Kvx_ResetType(); }
    testsupport::TempRoot root;
};

TEST_F(KvxType, CodeAndClassesComeFromTheMarkerFiles)
{
    struct Case {
        std::vector<std::string> markers;
        const char* code;
        int sps;
        int bandWidth;
    };
    // The start values are 1 and 2, so kvx412ab and kvx1 still show bandwidth 2. For kvx4 the 2
    // also proves that the 20 of kvx920abc, which would give 6, was not used.
    const Case cases[] = {
        {{"/kvx410ab"}, "kvx410ab", 1, 4},
        {{"/kvx120zz"}, "kvx120zz", 2, 6},
        {{"/kvx210ab"}, "kvx210ab", 1, 4},
        {{"/kvx302ab"}, "kvx302ab", 0, 0},
        {{"/kvx412ab"}, "kvx412ab", 1, 2},  // no such bandwidth: unchanged
        // The code is the first line's; the rate class is searched in the whole listing.
        {{"/kvx120ab", "/kvx315ab"}, "kvx120ab", 0, 6},
        // A short name does not take in the next line.
        {{"/kvx4", "/kvx920abc"}, "kvx4", 1, 2},
        {{"/kvx1"}, "kvx1", 2, 2},
    };
    for (const Case& c : cases) {
        // A new root for each case keeps earlier markers out of the listing.
        testsupport::TempRoot caseRoot;
        for (const std::string& m : c.markers) caseRoot.write_file(m, "");
        // Without this reset kvx412ab would keep the 0 left by kvx302ab instead of the start value
        // 2.
        Kvx_ResetType();
        EXPECT_EQ(Init_KVX_TypeFromFile(), 1) << c.code;
        EXPECT_STREQ(GetKVXTypeStr(), c.code);
        EXPECT_EQ(GetKVXSps(), c.sps) << c.code;
        EXPECT_EQ(GetKVXBandWidth(), c.bandWidth) << c.code;
    }
}

TEST_F(KvxType, NoMarkerKeepsTheStartValues)
{
    EXPECT_EQ(Init_KVX_TypeFromFile(), 0);
    // The start code is the four-letter text, not a null pointer.
    EXPECT_STREQ(GetKVXTypeStr(), "null");
    EXPECT_EQ(GetKVXSps(), 1);
    EXPECT_EQ(GetKVXBandWidth(), 2);
}

TEST_F(KvxType, LogoFileGetsTheCodeWithoutLineEnd)
{
    root.write_file("/kvx4813r", "");
    // Longer than the code, so a write that did not truncate would leave a tail.
    root.write_file("/logotype", "stale content that is longer");
    EXPECT_EQ(Init_KVX_Type(), 0);
    EXPECT_EQ(root.read_file("/logotype"), "kvx4813r");
    EXPECT_EQ(Kvx_Check4813R(), 1);
    EXPECT_EQ(Kvx_Check2718R(), 0);
    EXPECT_TRUE(root.exists("/tmpkvx"));
}

TEST_F(KvxType, BrandAndTypeSplitAtTheFirstUnderscoreOfTheFirstLine)
{
    struct Case {
        std::string file;
        std::string brand;
        std::string type;
    };
    // With no underscore the whole line is the brand and the type is empty. A 50-byte target holds
    // 49 characters and the terminator.
    const Case cases[] = {
        {"OLUV_PXR7308M\n", "OLUV", "PXR7308M"},
        {"OLUV_PXR_7308M\nsecond_line\n", "OLUV", "PXR_7308M"},
        {"NOUNDERSCORE\n", "NOUNDERSCORE", ""},
        {"CRLF_TYPE1\r\n", "CRLF", "TYPE1"},
        {std::string(100, 'b'), std::string(49, 'b'), ""},  // exactly 100 bytes: read
        {std::string(101, 'b'), "pelrox", "PXR7308M"},               // one more: unreadable
    };
    for (const Case& c : cases) {
        root.write_file("/logotype.dis", c.file);
        char brand[50];
        char type[50];
        GetBrand(brand, sizeof brand, "/logotype.dis");
        GetType(type, sizeof type, "/logotype.dis");
        EXPECT_EQ(brand, c.brand) << c.file;
        EXPECT_EQ(type, c.type) << c.file;
    }
}

TEST_F(KvxType, LongBrandIsCutToItsTarget)
{
    // 90 + 1 + 1 + 1 = 93 bytes, within the 100 that can be read, so only the target size cuts the
    // brand.
    const std::string brand(90, 'B');
    root.write_file("/logotype.dis", brand + "_" + "T\n");
    char target[50];
    GetBrand(target, sizeof target, "/logotype.dis");
    EXPECT_EQ(std::string(target), brand.substr(0, 49));

    char small[4];
    char type[4];
    // Cutting still counts as success, and the type is taken from after the underscore, not from
    // where the brand was cut.
    EXPECT_EQ(SepBrandAndType(small, sizeof small, type, sizeof type, "/logotype.dis"), 0);
    EXPECT_STREQ(small, "BBB");
    EXPECT_STREQ(type, "T");
}

TEST_F(KvxType, MissingBrandFileGivesTheDefaults)
{
    char brand[50];
    char type[50];
    GetBrand(brand, sizeof brand, "/logotype.dis");
    GetType(type, sizeof type, "/logotype.dis");
    EXPECT_STREQ(brand, "pelrox");
    EXPECT_STREQ(type, "PXR7308M");
    // Unlike the two getters, which fall back to defaults, this call reports the failure.
    EXPECT_EQ(SepBrandAndType(nullptr, 0, nullptr, 0, "/logotype.dis"), -1);
    EXPECT_EQ(SepBrandAndType(nullptr, 0, nullptr, 0, nullptr), -1);
}

}  // namespace
