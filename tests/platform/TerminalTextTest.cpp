// What a terminal is kept from: control characters of a text, shown as \xNN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TerminalText.h"

namespace {

struct TerminalCase {
    std::string text;
    std::string shown;
};

TEST(TerminalTextTest, ControlCharactersButTabAndLineEndsAreShownAsHex)
{
    const std::vector<TerminalCase> cases = {
        {"plain text, 100%\r\n\r\n", "plain text, 100%\r\n\r\n"},
        {"tab\tstays", "tab\tstays"},
        {"LF\nstays", "LF\nstays"},
        {"\x1B[2J", "\\x1B[2J"},
        {"bell\x07", "bell\\x07"},
        {"a lone CR\rb", "a lone CR\\x0Db"},
        {"CR at the end\r", "CR at the end\\x0D"},
        {std::string("NUL\0", 4), "NUL\\x00"},
        {"DEL\x7F", "DEL\\x7F"},
        // Bytes from 0x80 up are the character set's (UTF-8 here).
        {"caf\xC3\xA9 \xC4\x80", "caf\xC3\xA9 \xC4\x80"},
        {"", ""},
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(HoldsTerminalControls(c.text), c.text != c.shown);
        EXPECT_EQ(EscapeTerminalControls(c.text), c.shown);
    }
}

// Every place of a text longer than a word is looked at: a control there
// is found, a line end or a byte from 0x80 up is not one.
TEST(TerminalTextTest, AControlIsFoundAtEveryPlace)
{
    const std::string plain = "Data: 06 80 00 18 00 \xC3\xA9 FE 26 FF";
    EXPECT_FALSE(HoldsTerminalControls(plain));
    for (std::size_t at = 0; at < plain.size(); ++at) {
        SCOPED_TRACE(at);
        for (const char control : {'\x1B', '\x7F', '\x00', '\r'}) {
            std::string text = plain;
            text[at] = control;
            EXPECT_TRUE(HoldsTerminalControls(text));
        }
        std::string lineEnd = plain;
        lineEnd.insert(at, "\r\n");
        EXPECT_FALSE(HoldsTerminalControls(lineEnd));
    }
}

} // namespace
