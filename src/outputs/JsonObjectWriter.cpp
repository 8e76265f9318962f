#include "outputs/JsonObjectWriter.h"

#include <charconv>
#include <cstring>
#include <cmath>

#include <nlohmann/json.hpp>

namespace {

// The length of the well-formed UTF-8 sequence at text[i] that starts with
// a byte of 0x80 or more (RFC 3629: no overlong form, no surrogate, nothing
// past U+10FFFF); 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

// What is between the quotes of the library's own dump of a text that is
// not valid UTF-8.
void AppendReplacedTextBody(std::string& out, std::string_view text)
{
    const std::string dumped =
        nlohmann::ordered_json(std::string(text)).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out.append(dumped, 1, dumped.size() - 2);
}

} // namespace

void AppendJsonText(std::string& out, std::string_view text)
{
    out += '"';
    AppendJsonTextBody(out, text);
    out += '"';
}

void AppendJsonTextBody(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t start = out.size();
    std::size_t run = 0; // the first byte not yet appended
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                out.resize(start);
                AppendReplacedTextBody(out, text);
                return;
            }
            i += length;
            continue;
        }
        out.append(text.data() + run, i - run);
        out += '\\';
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 0x08: out += 'b'; break;
        case 0x09: out += 't'; break;
        case 0x0A: out += 'n'; break;
        case 0x0C: out += 'f'; break;
        case 0x0D: out += 'r'; break;
        default:
            out += "u00";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
            break;
        }
        run = ++i;
    }
    out.append(text.data() + run, text.size() - run);
}

void AppendJsonUnsigned(std::string& out, uint64_t value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void AppendJsonSigned(std::string& out, int64_t value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void AppendJsonNumber(std::string& out, double finite)
{
    // The library's own number text (its serializer's buffer is as long).
    char text[64];
    char* end = nlohmann::detail::to_chars(text, text + sizeof text, finite);
    out.append(text, end);
}

CJsonObjectWriter::CJsonObjectWriter(std::string& out) : m_out(out)
{
    m_out += '{';
}

void CJsonObjectWriter::End()
{
    m_out += '}';
}

void CJsonObjectWriter::Key(std::string_view key)
{
    if (m_first) {
        m_out += '"';
    } else {
        m_out.append(",\"", 2);
    }
    m_first = false;
    m_out.append(key);
    m_out.append("\":", 2);
}

void CJsonObjectWriter::Null(std::string_view key)
{
    Key(key);
    m_out.append("null", 4);
}

void CJsonObjectWriter::Bool(std::string_view key, bool value)
{
    Key(key);
    if (value) {
        m_out.append("true", 4);
    } else {
        m_out.append("false", 5);
    }
}

void CJsonObjectWriter::Unsigned(std::string_view key, uint64_t value)
{
    Key(key);
    AppendJsonUnsigned(m_out, value);
}

void CJsonObjectWriter::Signed(std::string_view key, int64_t value)
{
    Key(key);
    AppendJsonSigned(m_out, value);
}

void CJsonObjectWriter::Number(std::string_view key, double value)
{
    Key(key);
    if (!std::isfinite(value)) {
        m_out.append("null", 4);
        return;
    }
    AppendJsonNumber(m_out, value);
}

void CJsonObjectWriter::Text(std::string_view key, std::string_view utf8)
{
    Key(key);
    AppendJsonText(m_out, utf8);
}

void CJsonObjectWriter::TextList(std::string_view key, const std::vector<std::string>& utf8)
{
    Key(key);
    m_out += '[';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (i > 0) m_out += ',';
        AppendJsonText(m_out, utf8[i]);
    }
    m_out += ']';
}
