#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf8.h"
#include "core/width.h"

namespace tovelin
{
namespace
{

const unsigned char* bytes(const std::string& s)
{
    return (const unsigned char*)s.data();
}

class Utf8Test : public ::testing::Test
{
  protected:
    void SetUp() override { utf8 = 1; }
    void TearDown() override { utf8 = 0; }
};

TEST_F(Utf8Test, SequencesDecodeOnlyWhenWellFormed)
{
    const struct {
        const char* text;
        int32_t code; // -1: the first byte stands alone
        int32_t length;
    } cases[] = {
        {"A", 'A', 1},
        {"\xc3\xa9", 0xE9, 2},
        {"\xe6\x97\xa5", 0x65E5, 3},
        {"\xf0\x9f\x98\x80", 0x1F600, 4},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
        {"\xc0\x80", -1, 1},         // overlong NUL
        {"\xc1\xbf", -1, 1},         // overlong
        {"\xe0\x80\xaf", -1, 1},     // overlong "/"
        {"\xf0\x80\x80\xaf", -1, 1}, // overlong "/"
        {"\xed\xa0\x80", -1, 1},     // a surrogate
        {"\xf4\x90\x80\x80", -1, 1}, // past U+10FFFF
        {"\xf5\x80\x80\x80", -1, 1}, // no such lead byte
        {"\x80", -1, 1},             // a stray continuation
        {"\xe6\x97", -1, 1},         // truncated at the end of the line
        {"\xe6\x97x", -1, 1},        // cut short by another character
        {"\xff", -1, 1},
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        Decoded d = decodeUtf8(bytes(s), (int32_t)s.size());
        EXPECT_EQ(d.code, c.code) << s;
        EXPECT_EQ(d.length, c.length) << s;
        if (d.code >= 0) {
            char out[4];
            EXPECT_EQ(std::string(out, (size_t)encodeUtf8(d.code, out)), s);
        }
    }
}

TEST_F(Utf8Test, CharactersTakeTheColumnsATerminalGivesThem)
{
    const struct {
        const char* text;
        int32_t column;
        int32_t width;
        int32_t length;
    } cases[] = {
        {"a", 0, 1, 1},
        {"\t", 3, 5, 1},
        {"\x01", 0, 2, 1},                             // ^A
        {"\xc3\xa9", 0, 1, 2},                         // é
        {"e\xcc\x81", 0, 1, 3},                        // e and a combining acute: one cluster
        {"\xcc\x81", 0, 1, 2},                         // a mark alone shows on a blank
        {"\xe6\x97\xa5", 0, 2, 3},                     // 日
        {"\xf0\x9f\x98\x80", 0, 2, 4},                 // 😀
        {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", 0, 4, 8}, // thumbs up with a skin tone: one cluster
        {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", 0, 4, 11}, // two emoji joined by ZWJ
        {"\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\xf0\x9f\x87\xa9", 0, 2,
         8},                                // a flag; the third stands alone
        {"\xc2\x85", 0, 4, 2},              // a C1 control: "^!^E"
        {"\xff", 0, RAW_BYTE_WIDTH, 1},     // "<FF>"
        {"\xe6\x97", 0, RAW_BYTE_WIDTH, 1}, // a truncated sequence: its bytes one by one
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        int32_t length = 0;
        EXPECT_EQ(characterWidth(bytes(s), (int32_t)s.size(), 0, c.column, false, &length), c.width)
            << s;
        EXPECT_EQ(length, c.length) << s;
    }
}

// Every way through a line meets the same character boundaries.
TEST_F(Utf8Test, ForwardAndBackwardStepsMeetTheSameBoundaries)
{
    std::string s = "ca\xc3\xa9 e\xcc\x81\xcc\x88x\t\xff\x80\xe6\x97\xa5\xe6\x97 "
                    "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9!\x01\xcc\x81"
                    "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\xf0\x9f\x87\xa9";
    std::vector<int32_t> forward = {0};
    for (int32_t i = 0; i < (int32_t)s.size();)
        forward.push_back(i = nextCharacter(bytes(s), (int32_t)s.size(), i));
    std::vector<int32_t> backward = {(int32_t)s.size()};
    for (int32_t i = (int32_t)s.size(); i > 0;)
        backward.insert(backward.begin(), i = previousCharacter(bytes(s), i));
    EXPECT_EQ(forward, backward);
    // c a é ' ' e+marks x tab FF 80 日 E6 97 ' ' 👨‍👩 ! ^A mark 🇫🇷 and a lone 🇩
    EXPECT_EQ(forward.size(), 19u + 1);
    EXPECT_EQ(characterCount(bytes(s), (int32_t)s.size()), 19);
    EXPECT_EQ(forward[forward.size() - 2], (int32_t)s.size() - 4)
        << "the flag ends where the lone one starts";
    // Counted eight ASCII bytes at a time, except where a mark joins the eighth.
    std::string ascii = "abcdefge\xcc\x81xyz0123456789";
    EXPECT_EQ(characterCount(bytes(ascii), (int32_t)ascii.size()), 21);

    utf8 = 0; // 8-bit text: every byte
    EXPECT_EQ(nextCharacter(bytes(s), (int32_t)s.size(), 2), 3);
    EXPECT_EQ(previousCharacter(bytes(s), 4), 3);
    EXPECT_EQ(characterCount(bytes(s), (int32_t)s.size()), (int32_t)s.size());
}

TEST_F(Utf8Test, CaseAndLettersOfAnyScript)
{
    EXPECT_EQ(upperCode(0xE9), 0xC9);     // é É
    EXPECT_EQ(lowerCode(0x130), 0x69);    // İ i: a case change that shortens the text
    EXPECT_EQ(upperCode(0x65E5), 0x65E5); // 日 has no case
    EXPECT_TRUE(isAlphanumericCode(0x65E5));
    EXPECT_TRUE(isAlphanumericCode(0x0661)); // Arabic-Indic digit one
    EXPECT_FALSE(isAlphanumericCode(0x1F600));
}

} // namespace
} // namespace tovelin
