#include "batch/RequestFileGrammar.h"

#include <array>
#include <climits>

#include "batch/StringTokenizer.h"
#include "messages/HexDataReader.h"
#include "text/Format.h"
#include "text/TextTrim.h"

namespace {

char LowerAscii(char character)
{
    return (character >= 'A' && character <= 'Z') ? static_cast<char>(character - 'A' + 'a') : character;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view keyword)
{
    if (text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (LowerAscii(text[i]) != LowerAscii(keyword[i])) return false;
    }
    return true;
}

// White space as isspace reads it in the C locale.
bool IsCSpace(char character)
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

// The text a refused field gives: the line's when its bytes are full
// already, else the field's. Apart, so the reading holds nothing for it.
[[gnu::cold]] [[gnu::noinline]] std::string RefusalText(std::string_view field, std::string_view trimmedLine,
                                                        std::size_t count)
{
    return count >= kMaxRequestLineBytes ? InvalidRequestText(std::string(trimmedLine))
                                         : InvalidRequestFieldText(std::string(field));
}

// Reads the fields of text (cut at every separator, ended by a NUL), their
// digit pairs with spaces removed, onto bytes from count on; false, with the
// refusal's text, when a field or the line is refused: a pair past the
// line's room, a pair that is no hexadecimal byte, or a digit without its
// pair. One scan finds the fields and reads their pairs.
[[gnu::always_inline]] inline bool AppendRequestBytes(std::string_view text, std::string_view trimmedLine,
                                                      uint8_t* bytes, std::size_t& count, std::string& errorText)
{
    constexpr char separator = kFieldSeparator[0];
    static_assert(kFieldSeparator[0] != '\0' && kFieldSeparator[1] == '\0', "the field separator is one character");
    const char* at = text.data();
    const char* const end = at + text.size();
    for (;;) {
        const char* const field = at;
        const char* bad = nullptr;
        const HexDataStop stop = ReadHexData<separator, true>(at, end, bytes, count, kMaxRequestLineBytes, bad);
        if (stop == HexDataStop::End) return true;
        if (stop == HexDataStop::Separator) {
            ++at;
            continue;
        }
        // The field's text ends where the tokenizer would have cut it.
        const char* fieldEnd = at;
        while (fieldEnd != end && *fieldEnd != separator && *fieldEnd != '\0') ++fieldEnd;
        errorText = RefusalText(std::string_view(field, static_cast<std::size_t>(fieldEnd - field)), trimmedLine, count);
        return false;
    }
}

}  // namespace

std::string TextUpToNul(const std::string& fileBytes)
{
    return fileBytes.substr(0, fileBytes.find('\0'));
}

std::vector<std::string> SplitRequestFileLines(const std::string& text)
{
    std::vector<std::string> lines;
    // A UTF-8 byte-order mark at the start is an editor's, not a line's.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const std::size_t begin = std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    if (text.size() == begin) return lines;
    std::size_t start = begin;
    for (;;) {
        const std::size_t end = text.find(kLineEnd, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        const std::size_t cut = (end > start && text[end - 1] == '\r') ? end - 1 : end;
        lines.push_back(text.substr(start, cut - start));
        start = end + 1;
    }
}

LineKind KeywordKind(std::string_view keyword)
{
    if (EqualsIgnoringCase(keyword, "GWIPADDR")) return LineKind::Gateway;
    if (EqualsIgnoringCase(keyword, "LogFileName")) return LineKind::LogFile;
    if (EqualsIgnoringCase(keyword, "Sleep")) return LineKind::Sleep;
    if (EqualsIgnoringCase(keyword, "Loop")) return LineKind::Loop;
    if (EqualsIgnoringCase(keyword, "Wrap77")) return LineKind::Wrap77;
    return LineKind::Request;
}

LineKind TakeKeywordKind(CStringTokenizer& equalsTokenizer)
{
    std::string keyword;
    if (!equalsTokenizer.NextToken(keyword)) return LineKind::Request;
    return KeywordKind(keyword);
}

LineKind ClassifyLine(std::string_view trimmedLine)
{
    if (trimmedLine.empty() || trimmedLine[0] == '#') return LineKind::Skip;
    // Every keyword begins with G, L, S or W: a line that does not (a
    // request line's digits) is no keyword line, and needs no search for its end.
    const char initial = LowerAscii(trimmedLine[0]);
    if (initial != 'g' && initial != 'l' && initial != 's' && initial != 'w') return LineKind::Request;
    // The keyword as the "=" tokenizer gives it, read in place: the text up
    // to a NUL, up to its first separator; no text at all is no keyword.
    const std::string_view text = trimmedLine.substr(0, trimmedLine.find('\0'));
    if (text.empty()) return LineKind::Request;
    static_assert(kKeywordSeparator[0] != '\0' && kKeywordSeparator[1] == '\0', "the keyword separator is one character");
    return KeywordKind(text.substr(0, text.find(kKeywordSeparator[0])));
}

std::optional<std::string> TakeKeywordValue(CStringTokenizer& equalsTokenizer)
{
    std::string value;
    if (!equalsTokenizer.NextToken(value)) return std::nullopt;
    return value;
}

std::optional<std::string> KeywordValue(const std::string& trimmedLine)
{
    CStringTokenizer tokenizer(trimmedLine, kKeywordSeparator);
    std::string keyword;
    if (!tokenizer.NextToken(keyword)) return std::nullopt;
    return TakeKeywordValue(tokenizer);
}

std::optional<GatewayValue> SplitGatewayValue(const std::string& value)
{
    CStringTokenizer tokenizer(value, kFieldSeparator);
    GatewayValue gateway;
    std::string portText;
    if (!tokenizer.NextToken(gateway.address) || !tokenizer.NextToken(portText)) return std::nullopt;
    gateway.portText = TrimWhiteSpace(portText);
    gateway.port = ReadDecimal(gateway.portText);
    return gateway;
}

int ReadDecimal(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated as a magnitude; INT_MAX + 1 is the largest one needed.
    constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit) magnitude = kLimit;
    }
    if (negative) return static_cast<int>(-magnitude);
    return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

RequestLineResult ReadRequestFields(CStringTokenizer& commaTokenizer, const std::string& trimmedLine)
{
    std::array<uint8_t, kMaxRequestLineBytes> bytes;
    std::size_t count = 0;
    RequestLineResult result;
    std::string field;
    while (commaTokenizer.NextToken(field)) {
        if (!AppendRequestBytes(field, trimmedLine, bytes.data(), count, result.errorText)) {
            result.ok = false;
            return result;
        }
    }
    result.bytes.assign(bytes.data(), bytes.data() + count);
    return result;
}

bool ReadRequestLineBytes(std::string_view trimmedLine, uint8_t* bytes, std::size_t& count, std::string& errorText)
{
    // The fields as the "," tokenizer gives them, read in place: the text up
    // to a NUL, cut at every separator, the rest after the last one a field
    // too (empty when the line ends with the separator).
    count = 0;
    return AppendRequestBytes(trimmedLine, trimmedLine, bytes, count, errorText);
}

RequestLineResult ParseRequestLine(const std::string& trimmedLine)
{
    std::array<uint8_t, kMaxRequestLineBytes> bytes;
    RequestLineResult result;
    std::size_t count = 0;
    result.ok = ReadRequestLineBytes(trimmedLine, bytes.data(), count, result.errorText);
    if (result.ok) result.bytes.assign(bytes.data(), bytes.data() + count);
    return result;
}

std::string InvalidRequestText(const std::string& trimmedLine)
{
    return FormatText("Invalid request: %s.", trimmedLine.c_str());
}

std::string InvalidRequestFieldText(const std::string& field)
{
    return FormatText("Invalid request field: %s.", field.c_str());
}

std::string InvalidGatewayCmdText(const std::string& trimmedLine)
{
    return FormatText("Error: Invalid Gateway IPAddress Cmd: '%s'.", trimmedLine.c_str());
}

std::string InvalidLogFileCmdText(const std::string& trimmedLine)
{
    return FormatText("Error: Invalid Log Message to File Cmd: '%s'.", trimmedLine.c_str());
}

std::string InvalidSleepCmdText(const std::string& trimmedLine)
{
    return FormatText("Error: Invalid Sleep Cmd: '%s'.", trimmedLine.c_str());
}

std::string InvalidWrap77CmdText(const std::string& trimmedLine)
{
    return FormatText("Error: Invalid Wrap77 Cmd: '%s'.", trimmedLine.c_str());
}

std::optional<bool> ReadWrap77Value(std::string_view value)
{
    if (EqualsIgnoringCase(value, "ON")) return true;
    if (EqualsIgnoringCase(value, "OFF")) return false;
    return std::nullopt;
}
