// Tests of CString.
#include <gtest/gtest.h>

#include <cstring>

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
