#include "text/Latin1Text.h"

#include <gtest/gtest.h>

#include <string>

TEST(Latin1TextTest, EveryByteIsOneCharacter)
{
    struct Case {
        std::string latin1;
        std::string utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"PT-101", "PT-101"},
        {std::string("\0A", 2), std::string("\0A", 2)},
        {"\x7F", "\x7F"},
        {"\x80", "\xC2\x80"},
        {"\xD6lk\xFChler", "\xC3\x96lk\xC3\xBChler"},
        {"\xFF", "\xC3\xBF"},
    };
    for (const Case& c : cases) EXPECT_EQ(Latin1ToUtf8(c.latin1), c.utf8) << c.latin1;
    std::string appended;
    AppendLatin1AsUtf8(appended, 0xE9);
    EXPECT_EQ(appended, "\xC3\xA9");
}
