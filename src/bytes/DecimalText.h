#pragma once

#include <charconv>
#include <string>

// Decimal numbers appended to a text without the printf family: the same
// characters as "%d" and, with a width, "%0<width>d" (zeros before the digits,
// after the sign) or "%<width>d" (spaces before the number).

// "%d".
inline void AppendDecimal(std::string& text, long long value)
{
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, static_cast<std::size_t>(end - digits));
}

// "%0<width>d" with zeroPad, "%<width>d" without.
inline void AppendDecimal(std::string& text, long long value, std::size_t width, bool zeroPad)
{
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const std::size_t length = static_cast<std::size_t>(end - digits);
    if (length >= width) {
        text.append(digits, length);
        return;
    }
    const std::size_t fill = width - length;
    if (!zeroPad) {
        text.append(fill, ' ');
        text.append(digits, length);
        return;
    }
    std::size_t first = 0;
    if (digits[0] == '-') {
        text += '-';
        first = 1;
    }
    text.append(fill, '0');
    text.append(digits + first, length - first);
}
