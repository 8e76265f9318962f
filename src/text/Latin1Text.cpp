#include "text/Latin1Text.h"

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string text;
    text.reserve(latin1.size());
    for (char c : latin1) AppendLatin1AsUtf8(text, static_cast<unsigned char>(c));
    return text;
}
