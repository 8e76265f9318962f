#include "batch/RequestFileLine.h"

#include <cstdint>
#include <vector>

#include "batch/StringTokenizer.h"
#include "messages/Format.h"
#include "messages/HartFrame.h"
#include "messages/TextTrim.h"

RequestFileLine ParseRequestFileLine(const std::string& trimmedLine)
{
    RequestFileLine line;
    if (trimmedLine.empty() || trimmedLine[0] == '#') return line;
    line.text = trimmedLine;

    CStringTokenizer keywordTokenizer(trimmedLine, kKeywordSeparator);
    line.kind = TakeKeywordKind(keywordTokenizer);
    switch (line.kind) {
    case LineKind::Gateway:
    case LineKind::LogFile:
    case LineKind::Sleep: {
        std::optional<std::string> value = TakeKeywordValue(keywordTokenizer);
        line.hasValue = value.has_value();
        if (value) line.data = line.kind == LineKind::Gateway ? *value : TrimWhiteSpace(*value);
        break;
    }
    case LineKind::Request: {
        RequestLineResult request = ParseRequestLine(trimmedLine);
        line.failed = !request.ok;
        if (!request.ok) {
            line.data = std::move(request.errorText);
        } else if (!request.bytes.empty()) {
            std::vector<uint8_t>& frame = request.bytes;
            frame.push_back(CalcCheckByte(frame.data(), static_cast<uint8_t>(frame.size())));
            line.data.assign(frame.begin(), frame.end());
        }
        break;
    }
    case LineKind::Loop:
    case LineKind::Skip:
        break;
    }
    return line;
}

RequestFileLine LongRequestFileLine(std::string_view head, std::size_t length)
{
    RequestFileLine line;
    if (head.empty() || head[0] == '#') return line;
    line.kind = LineKind::Request;
    line.failed = true;
    line.text = std::string(head.substr(0, kShownLongLineBytes));
    line.data = InvalidRequestText(line.text + FormatText("... (%zu bytes)", length));
    return line;
}

bool FailsWhenPlayed(const RequestFileLine& line)
{
    switch (line.kind) {
    case LineKind::Request:
        return line.failed;
    case LineKind::Gateway:
        return !line.hasValue || !SplitGatewayValue(line.data);
    case LineKind::LogFile:
    case LineKind::Sleep:
        return !line.hasValue;
    case LineKind::Loop:
    case LineKind::Skip:
        break;
    }
    return false;
}
