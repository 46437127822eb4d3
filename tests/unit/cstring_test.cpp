// Tests of CString.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "common/code_page.h"
#include "framework/afxstr.h"

namespace {

struct ReplaceCase {
    const char* text;
    const char* oldText;
    const char* newText;
    const char* expected;
    int count;
};

class ReplaceTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTest, ReplacesLeftToRightWithoutLookingBack)
{
    const ReplaceCase& c = GetParam();
    CString s = c.text;
    EXPECT_EQ(s.Replace(c.oldText, c.newText), c.count);
    EXPECT_STREQ(s, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceTest,
                         // The map-name removals are the list reader's cases; these are the rest.
                         testing::Values(ReplaceCase{"aaaa", "aa", "b", "bb", 2},
                                         ReplaceCase{"aaa", "aa", "", "a", 1},
                                         ReplaceCase{"abc", "", "x", "abc", 0},
                                         ReplaceCase{"x%1y%1", "%1", "0", "x0y0", 2}));

// The replacement as it was first written: a walk from character to character,
// comparing at each and copying one character at a time.
int ReplaceOneCharacterAtATime(std::string& text, const char* oldText, const char* newText, bool (*isLeadByte)(unsigned char))
{
    const size_t oldLength = std::strlen(oldText);
    if (oldLength == 0)
        return 0;
    std::string out;
    int count = 0;
    for (size_t p = 0; p < text.size();) {
        if (text.compare(p, oldLength, oldText) == 0) {
            out += newText;
            p += oldLength;
            ++count;
        } else {
            const auto c = static_cast<unsigned char>(text[p]);
            const size_t n = (c >= 0x80 && isLeadByte != nullptr && isLeadByte(c) && p + 1 < text.size()) ? 2 : 1;
            out.append(text, p, n);
            p += n;
        }
    }
    text.swap(out);
    return count;
}

// Lead bytes as in the Japanese code page: a trail byte can look like any ASCII letter.
bool JapaneseLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

TEST(CStringTest, ReplaceGivesWhatTheCharacterWalkGives)
{
    // Texts of the removals' own bytes with lead bytes among them, so that matches
    // fall inside double-byte characters, overlap, touch and sit at either end.
    static const char kAlphabet[] = {'m', 'a', 'p', 's', '/', '.', 'b', 'M', 'A', 'P', 'S', 'x', '\x81', '\xE0', '\xFC', '\xC4'};
    static const char* const kOld[] = {"maps/", "MAPS/", ".bsp", "\x81m", "aa", "m", "\xE0"};
    static const char* const kNew[] = {"", "_", "\x81", "longer text"};
    std::mt19937 random(3);
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 24, ' ');
        for (char& c : text)
            c = kAlphabet[random() % sizeof kAlphabet];
        const char* oldText = kOld[random() % std::size(kOld)];
        const char* newText = kNew[random() % std::size(kNew)];
        for (bool (*lead)(unsigned char) : {JapaneseLeadByte, static_cast<bool (*)(unsigned char)>(nullptr)}) {
            std::string expected = text;
            const int expectedCount = ReplaceOneCharacterAtATime(expected, oldText, newText, lead);
            std::string actual = text;
            ASSERT_EQ(ReplaceByCharacters(actual, oldText, newText, lead), expectedCount) << text << " " << oldText;
            ASSERT_EQ(actual, expected) << text << " " << oldText << " " << newText << (lead ? " double-byte" : "");
        }
        // Removal over the text's own bytes, in Linux's code page without lead bytes.
        std::string removed = text;
        ReplaceOneCharacterAtATime(removed, oldText, "", nullptr);
        std::string bytes = text;
        bytes.resize(RemoveInCodePage(bytes.data(), bytes.size(), oldText));
        ASSERT_EQ(bytes, removed) << text << " " << oldText;
    }
}

TEST(CStringTest, DeleteClampsToTheText)
{
    struct {
        const char* text;
        int index;
        int count;
        const char* expected;
    } cases[] = {
        {"maplist.bat", 7, 11, "maplist"}, {"abc", 0, 1, "bc"}, {"abc", -2, 1, "bc"},
        {"abc", 3, 1, "abc"},              {"abc", 1, 0, "abc"}, {"abc", 1, -1, "abc"},
    };
    for (const auto& c : cases) {
        CString s = c.text;
        EXPECT_EQ(s.Delete(c.index, c.count), static_cast<int>(std::strlen(c.expected))) << c.text;
        EXPECT_STREQ(s, c.expected) << c.text << " " << c.index << " " << c.count;
    }
}

TEST(CStringTest, BufferIsCutAtItsFirstZeroByte)
{
    CString s;
    char* buffer = s.GetBufferSetLength(5);
    std::memcpy(buffer, "ab\0cd", 5);
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_THROW(s.GetBufferSetLength(-1), CInvalidArgException);
}

}  // namespace
