// Splits arbitrary bytes with a separator taken from the input: the first
// byte gives the separator's length (0 to 7), the next bytes the separator,
// the rest the text. The tokens joined with the separator must give the text
// back (up to its first NUL), and the tokenizer must end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "batch/StringTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t patternLength = std::min<std::size_t>(data[0] % 8, size - 1);
    const std::string pattern(reinterpret_cast<const char*>(data + 1), patternLength);
    const std::string text(reinterpret_cast<const char*>(data + 1 + patternLength), size - 1 - patternLength);

    CStringTokenizer tokenizer(text, pattern);
    const std::string textPart = text.substr(0, text.find('\0'));
    const std::string patternPart = pattern.substr(0, pattern.find('\0'));

    constexpr std::size_t kMaxTokens = 100000;
    std::string joined;
    std::string token;
    std::size_t count = 0;
    while (tokenizer.NextToken(token)) {
        if (++count > kMaxTokens) std::abort();
        if (count > 1) joined += patternPart;
        joined += token;
    }
    if (joined != textPart) std::abort();
    if (textPart.empty() && count != 0) std::abort();
    return 0;
}
