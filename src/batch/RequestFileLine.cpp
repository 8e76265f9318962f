#include "batch/RequestFileLine.h"

#include <array>
#include <cstdint>

#include "messages/Format.h"
#include "messages/HartFrame.h"
#include "messages/TextTrim.h"

RequestFileLine ParseRequestFileLine(std::string_view trimmedLine)
{
    RequestFileLine line;
    line.kind = ClassifyLine(trimmedLine);
    if (line.kind == LineKind::Skip) return line;
    line.text = trimmedLine;

    switch (line.kind) {
    case LineKind::Gateway:
    case LineKind::LogFile:
    case LineKind::Sleep: {
        std::optional<std::string> value = KeywordValue(line.text);
        line.hasValue = value.has_value();
        if (value) line.data = line.kind == LineKind::Gateway ? *value : TrimWhiteSpace(*value);
        break;
    }
    case LineKind::Request: {
        // Room for the line's bytes and the check byte after them.
        std::array<uint8_t, kRequestFrameBufferSize> frame;
        std::size_t count = 0;
        line.failed = !ReadRequestLineBytes(trimmedLine, frame.data(), count, line.data);
        if (!line.failed && count > 0) {
            frame[count] = CalcCheckByte(frame.data(), static_cast<uint8_t>(count));
            line.data.assign(reinterpret_cast<const char*>(frame.data()), count + 1);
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
