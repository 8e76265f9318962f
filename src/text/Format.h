#pragma once

#include <cstdio>
#include <string>

// printf-style formatting into a std::string. The program's texts are fixed
// formats with a few numbers and strings; the format is always a literal.
// A format without arguments is not a format: pass such texts as they stand.
template <typename First, typename... Args>
std::string FormatText(const char* format, First first, Args... args)
{
    int size = std::snprintf(nullptr, 0, format, first, args...);
    if (size <= 0) return std::string();
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, first, args...);
    text.resize(static_cast<std::size_t>(size));
    return text;
}
