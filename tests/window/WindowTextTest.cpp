// The window's text codec: file names and messages decode as the system's
// file name decoding does, byte for byte, whatever the bytes.
#include <gtest/gtest.h>

#include <QFile>

#include <string>

#include "app/window/WindowText.h"

TEST(WindowTextTest, FileNamesAndMessagesDecodeAsTheSystemDecodesFileNames)
{
    using namespace std::string_literals;
    const std::string cases[] = {
        ""s,
        "plant.csv"s,
        "Request:  HartMessage Header: Ver: 1\r\n\r\n"s,
        "m\xC3\xA4\xC3\xA4ritys.txt"s,      // UTF-8
        "caf\xE9 \xFF\xFE.log"s,            // not UTF-8
        "before\0after"s,                   // a NUL inside
        "\xE2\x82"s,                        // cut in the middle of a character
    };
    for (const std::string& text : cases) {
        const QString expected = QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        EXPECT_EQ(FromFileName(text), expected) << text;
        EXPECT_EQ(FromMessageText(text), expected) << text;
    }
}
