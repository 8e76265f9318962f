#pragma once

#include <stdexcept>
#include <string>

// The error that carries a message text. Every operation of the program that
// fails by "raising an error" throws this; callers catch it and report its
// text (cut with CutErrorText where a text is taken from an error).
class CTextError : public std::runtime_error {
public:
    explicit CTextError(const std::string& text) : std::runtime_error(text) {}
    const char* GetText() const noexcept { return what(); }
};

// A message text taken from an error is shown with at most 254 characters.
inline std::string CutErrorText(const std::string& text)
{
    constexpr std::size_t kMaxErrorText = 254;
    return text.size() > kMaxErrorText ? text.substr(0, kMaxErrorText) : text;
}
