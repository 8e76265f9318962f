#include "text/Latin1Text.h"

#include <algorithm>

std::string Latin1ToUtf8(const std::string& latin1)
{
    // Most texts are ASCII, the same in both.
    if (std::all_of(latin1.begin(), latin1.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return latin1;
    std::string text;
    text.reserve(latin1.size() + latin1.size() / 2);
    for (char c : latin1) AppendLatin1AsUtf8(text, static_cast<unsigned char>(c));
    return text;
}
