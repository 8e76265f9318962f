#pragma once

#include <cstddef>
#include <string>

// Splits a text at every occurrence of a separator string: n separators give
// n + 1 tokens (empty ones where two separators meet or the text ends with
// one); an empty text gives none. Text and separator end at their first NUL
// byte, as every text of the program does.
class CStringTokenizer {
public:
    // Copies both texts; the first NextToken gives the first token.
    CStringTokenizer(const std::string& text, const std::string& pattern);
    virtual ~CStringTokenizer();

    // Gives true and the next token, or false when no token is left (token is
    // then untouched). An empty pattern never matches: the rest of the text
    // is one token.
    bool NextToken(std::string& token);

private:
    std::string m_text;
    std::string m_pattern;
    std::size_t m_pos = 0;  // where the next token starts
    bool m_done = false;    // the last token has been handed out
};
