#pragma once

#include <string>

// The one converter of the texts devices send (Latin-1, ISO 8859-1: every
// byte is one character) to the program's text as it is written to the
// console, the log, the pane, the CSV and JSON files, the broker's payloads
// and the inventory (UTF-8).

// Appends the character of one Latin-1 byte to text as UTF-8.
inline void AppendLatin1AsUtf8(std::string& text, unsigned char byte)
{
    if (byte < 0x80) {
        text += static_cast<char>(byte);
    } else {
        text += static_cast<char>(0xC0 | (byte >> 6));
        text += static_cast<char>(0x80 | (byte & 0x3F));
    }
}

// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(const std::string& latin1);
