/*
 * Checks byte classification and case conversion against plain ASCII rules, then with a pair of
 * high bytes declared by a test, and last the conversions and the reversal done in place. The
 * character tables outlive a test, so the fixture rebuilds them before and after each one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/chars.h"

namespace tovelin
{
namespace
{

class CharsTest : public ::testing::Test
{
  protected:
    void SetUp() override { initCharacterTables(); }
    // Without this a pair declared in one test would still count as letters in whatever runs next
    // in the process.
    void TearDown() override { initCharacterTables(); }
};

TEST_F(CharsTest, OnlyAsciiLettersAtStart)
{
    for (int c = 0; c < 256; ++c) {
        bool lower = c >= 'a' && c <= 'z';
        bool upper = c >= 'A' && c <= 'Z';
        EXPECT_EQ(isLower(c), lower) << c;
        EXPECT_EQ(isUpper(c), upper) << c;
        EXPECT_EQ(isLetter(c), lower || upper) << c;
        EXPECT_EQ(toUpper(c), lower ? c - 32 : c) << c;
        EXPECT_EQ(toLower(c), upper ? c + 32 : c) << c;
    }
    const struct {
        int c, swapped;
    } swaps[] = {{'a', 'A'}, {'A', 'a'}, {'1', '1'}, {'_', '_'}, {0xE4, 0xE4}};
    for (const auto& s : swaps)
        EXPECT_EQ(swapCase(s.c), s.swapped) << s.c;
}

TEST_F(CharsTest, DeclaredPairsAreOneWayUntilBothAreGiven)
{
    // This direction alone makes 0xE4 a lower case letter; 0xC4 becomes upper case only once
    // setUpperPair names it.
    EXPECT_EQ(setLowerPair(0xE4, 0xC4), 0xC4);
    EXPECT_TRUE(isLower(0xE4));
    EXPECT_EQ(toUpper(0xE4), 0xC4);
    EXPECT_FALSE(isUpper(0xC4));
    EXPECT_EQ(toLower(0xC4), 0xC4);
    EXPECT_EQ(setUpperPair(0xC4, 0xE4), 0xE4);
    EXPECT_EQ(toLower(0xC4), 0xE4);
    EXPECT_EQ(swapCase(0xC4), 0xE4);
    // A negative char argument is the same byte.
    EXPECT_EQ(toUpper((int)(signed char)0xE4), 0xC4);
}

TEST_F(CharsTest, InPlaceConversionsReportWhatChanged)
{
    char c = 'q';
    EXPECT_EQ(upperInPlace(&c), 'Q');
    EXPECT_EQ(c, 'Q');
    // Zero means nothing changed, so the result can't be used as the converted character.
    EXPECT_EQ(upperInPlace(&c), 0);
    EXPECT_EQ(c, 'Q');
    EXPECT_EQ(lowerInPlace(&c), 'q');
    char word[] = "Over-9";
    upperString(word);
    EXPECT_STREQ(word, "OVER-9");
    lowerString(word);
    EXPECT_STREQ(word, "over-9");
}

TEST_F(CharsTest, ReverseString)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"abc", "cba"}, {"", ""}, {"x", "x"}, {"abcd", "dcba"}};
    for (const auto& c : cases) {
        char s[16];
        strcpy(s, c.in);
        EXPECT_STREQ(reverseString(s), c.out) << c.in;
    }
}

} // namespace
} // namespace tovelin
