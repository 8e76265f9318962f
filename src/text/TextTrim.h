#pragma once

#include <string>

// The white space the program trims from both ends of a text: space, tab,
// CR, LF, vertical tab and form feed.
inline std::string TrimWhiteSpace(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}
