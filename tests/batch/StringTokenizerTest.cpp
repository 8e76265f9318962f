#include "batch/StringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// All tokens, bounded so that a tokenizer that never ends fails the test
// instead of hanging it.
std::vector<std::string> AllTokens(const std::string& text, const std::string& pattern)
{
    CStringTokenizer tokenizer(text, pattern);
    std::vector<std::string> tokens;
    std::string token;
    while (tokens.size() < 1000 && tokenizer.NextToken(token)) tokens.push_back(token);
    return tokens;
}

struct TokenCase {
    std::string text;
    std::string pattern;
    std::vector<std::string> tokens;
};

class TokenizerCases : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerCases, YieldsTheTokensInOrder)
{
    EXPECT_EQ(AllTokens(GetParam().text, GetParam().pattern), GetParam().tokens);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Consequences, TokenizerCases,
    ::testing::Values(
        // An empty text yields no token at all.
        TokenCase{"", ",", {}},
        // A text without the pattern yields itself.
        TokenCase{"abc", ",", {"abc"}},
        // n patterns give n + 1 tokens, empty where two patterns meet.
        TokenCase{"a,,b", ",", {"a", "", "b"}},
        TokenCase{"a,b,c", ",", {"a", "b", "c"}},
        // A text ending with the pattern yields a last, empty token.
        TokenCase{"a,", ",", {"a", ""}},
        TokenCase{",", ",", {"", ""}},
        TokenCase{",a", ",", {"", "a"}},
        // A pattern of two bytes: only the pair separates.
        TokenCase{"x\r\ny\r\n", "\r\n", {"x", "y", ""}},
        TokenCase{"x\ny\rz", "\r\n", {"x\ny\rz"}},
        TokenCase{"a\r\r\nb\n\r\n", "\r\n", {"a\r", "b\n", ""}},
        TokenCase{"\r\n\r\n", "\r\n", {"", "", ""}},
        // The first occurrence counts; the search is case-sensitive.
        TokenCase{"a==b", "==", {"a", "b"}},
        TokenCase{"a===b", "==", {"a", "=b"}},
        TokenCase{"aXbxc", "x", {"aXb", "c"}},
        // A pattern longer than the text never matches.
        TokenCase{"ab", "abc", {"ab"}},
        // The texts end at their first NUL byte.
        TokenCase{"a,b\0,c"s, ",", {"a", "b"}},
        TokenCase{"\0a,b"s, ",", {}},
        // An empty pattern (or one that begins with NUL) never matches.
        TokenCase{"a,b", "", {"a,b"}},
        TokenCase{"a,b", "\0,"s, {"a,b"}}));

TEST(StringTokenizer, LeavesTheTokenAloneOnceNoneIsLeft)
{
    CStringTokenizer tokenizer("a,", ",");
    std::string token;
    ASSERT_TRUE(tokenizer.NextToken(token));
    ASSERT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ(token, "");
    token = "kept";
    EXPECT_FALSE(tokenizer.NextToken(token));
    EXPECT_FALSE(tokenizer.NextToken(token));
    EXPECT_EQ(token, "kept");

    CStringTokenizer empty("", ",");
    EXPECT_FALSE(empty.NextToken(token));
    EXPECT_EQ(token, "kept");
}

TEST(StringTokenizer, KeepsItsOwnCopyOfTheTexts)
{
    std::string text = "a=b";
    std::string pattern = "=";
    CStringTokenizer tokenizer(text, pattern);
    text = "changed";
    pattern = "x";
    std::string token;
    ASSERT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ(token, "a");
    ASSERT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ(token, "b");
}

}  // namespace
