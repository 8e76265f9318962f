#pragma once

#include <charconv>
#include <string>

// Decimal numbers appended to a text without the printf family: the same
// characters as "%d" and, with a width, "%0<width>d" (zeros before the digits,
// after the sign) or "%<width>d" (spaces before the number).

// The most characters "%d" of a long long takes.
inline constexpr std::size_t kLargestDecimalLength = 20;

// Writes "%d" of value at out (room for kLargestDecimalLength characters)
// and gives where it ends. Most numbers the program writes have one to
// four digits: those are written without a conversion call.
inline char* WriteDecimal(char* out, long long value)
{
    if (value >= 0 && value < 10) {
        *out++ = static_cast<char>('0' + value);
        return out;
    }
    if (value >= 10 && value < 100) {
        *out++ = static_cast<char>('0' + value / 10);
        *out++ = static_cast<char>('0' + value % 10);
        return out;
    }
    if (value >= 100 && value < 10000) {
        const unsigned number = static_cast<unsigned>(value);
        if (number >= 1000) *out++ = static_cast<char>('0' + number / 1000);
        *out++ = static_cast<char>('0' + number / 100 % 10);
        *out++ = static_cast<char>('0' + number / 10 % 10);
        *out++ = static_cast<char>('0' + number % 10);
        return out;
    }
    return std::to_chars(out, out + kLargestDecimalLength, value).ptr;
}

// "%d".
inline void AppendDecimal(std::string& text, long long value)
{
    char digits[kLargestDecimalLength];
    const char* end = WriteDecimal(digits, value);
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
