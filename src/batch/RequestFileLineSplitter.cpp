#include "batch/RequestFileLineSplitter.h"

namespace {

// The white space that trimming takes from both ends of a line.
bool IsBlank(char character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

}  // namespace

void CRequestFileLineSplitter::Add(std::string_view bytes)
{
    if (bytes.empty()) return;
    m_bAnyByte = true;
    for (char character : bytes) {
        if (IsBlank(character)) {
            if (m_nLength == 0) continue;
        } else {
            m_nTrimmedLength = m_nLength + 1;
        }
        if (m_line.size() < kMaxCommandLineBytes) m_line.push_back(character);
        ++m_nLength;
    }
}
