#include "batch/RequestFileGrammar.h"

#include <array>
#include <climits>

#include "batch/StringTokenizer.h"
#include "messages/Format.h"
#include "messages/HartFrame.h"
#include "messages/TextTrim.h"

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

// The bytes of a request line as they are read, into room for
// kMaxRequestLineBytes of them; the error text when the line is refused.
struct RequestBytesReading {
    explicit RequestBytesReading(uint8_t* room) : bytes(room) {}
    uint8_t* bytes;
    std::size_t count = 0;
    std::string errorText;
};

// Refuses a field: the line's text when its bytes are full already, else
// the field's. Apart, so the reading of a field holds nothing for it.
[[gnu::cold]] [[gnu::noinline]] bool RefuseRequestField(std::string_view field, std::string_view trimmedLine,
                                                        RequestBytesReading& reading)
{
    reading.errorText = reading.count >= kMaxRequestLineBytes ? InvalidRequestText(std::string(trimmedLine))
                                                              : InvalidRequestFieldText(std::string(field));
    return false;
}

// Reads one field's digit pairs (spaces removed) onto the bytes; false, with
// the failure's text, when the field or the line is refused: a pair past
// the line's room, a pair that is no hexadecimal byte, or a digit without
// its pair.
bool ReadRequestField(std::string_view field, std::string_view trimmedLine, RequestBytesReading& reading)
{
    const char* at = field.data();
    const char* const end = at + field.size();
    for (;;) {
        while (at != end && *at == ' ') ++at;
        if (at == end) return true;
        const char first = *at++;
        while (at != end && *at == ' ') ++at;
        if (at == end || reading.count >= kMaxRequestLineBytes) return RefuseRequestField(field, trimmedLine, reading);
        uint8_t byte = 0;
        std::size_t bad = 0;
        if (!ReadHexDigitPair(first, *at++, byte, bad)) return RefuseRequestField(field, trimmedLine, reading);
        reading.bytes[reading.count++] = byte;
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
    if (text.empty()) return lines;
    std::size_t start = 0;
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
    RequestBytesReading reading(bytes.data());
    RequestLineResult result;
    std::string field;
    while (commaTokenizer.NextToken(field)) {
        if (!ReadRequestField(field, trimmedLine, reading)) {
            result.ok = false;
            result.errorText = std::move(reading.errorText);
            return result;
        }
    }
    result.bytes.assign(bytes.data(), bytes.data() + reading.count);
    return result;
}

bool ReadRequestLineBytes(std::string_view trimmedLine, uint8_t* bytes, std::size_t& count, std::string& errorText)
{
    // The fields as the "," tokenizer gives them, read in place: the text up
    // to a NUL, cut at every separator, the rest after the last one a field
    // too (empty when the line ends with the separator). One scan reads the
    // fields' digit pairs as ReadRequestField does, spaces removed, and
    // refuses as it does.
    const char separator = kFieldSeparator[0];
    static_assert(kFieldSeparator[0] != '\0' && kFieldSeparator[1] == '\0', "the field separator is one character");
    const char* at = trimmedLine.data();
    const char* const end = at + trimmedLine.size();
    const char* field = at;
    char first = 0;
    bool pending = false; // a field's digit waits for its pair
    count = 0;
    auto refuse = [&](const char* fieldEnd) {
        RequestBytesReading reading(bytes);
        reading.count = count;
        RefuseRequestField(std::string_view(field, static_cast<std::size_t>(fieldEnd - field)), trimmedLine, reading);
        errorText = std::move(reading.errorText);
        return false;
    };
    for (;; ++at) {
        const bool lineEnds = at == end || *at == '\0';
        if (lineEnds || *at == separator) {
            if (pending) return refuse(at);
            if (lineEnds) return true;
            field = at + 1;
            continue;
        }
        if (*at == ' ') continue;
        if (!pending) {
            first = *at;
            pending = true;
            continue;
        }
        pending = false;
        uint8_t byte = 0;
        std::size_t bad = 0;
        if (count >= kMaxRequestLineBytes || !ReadHexDigitPair(first, *at, byte, bad)) {
            // The field's text ends where the tokenizer would have cut it.
            const char* fieldEnd = at;
            while (fieldEnd != end && *fieldEnd != separator && *fieldEnd != '\0') ++fieldEnd;
            return refuse(fieldEnd);
        }
        bytes[count++] = byte;
    }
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
