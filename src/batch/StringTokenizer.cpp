#include "batch/StringTokenizer.h"

namespace {

std::string UpToNul(const std::string& text)
{
    return text.substr(0, text.find('\0'));
}

}  // namespace

CStringTokenizer::CStringTokenizer(const std::string& text, const std::string& pattern)
    : m_text(UpToNul(text)), m_pattern(UpToNul(pattern))
{
}

CStringTokenizer::~CStringTokenizer() = default;

bool CStringTokenizer::NextToken(std::string& token)
{
    if (m_done || m_text.empty()) return false;
    std::size_t length;
    std::size_t found = m_pattern.empty() ? std::string::npos : m_text.find(m_pattern, m_pos);
    if (found != std::string::npos) {
        length = found - m_pos;
    } else {
        length = m_text.size() - m_pos;
        m_done = true;
    }
    token = m_text.substr(m_pos, length);
    m_pos += length + m_pattern.size();
    return true;
}
