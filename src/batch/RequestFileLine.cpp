#include "batch/RequestFileLine.h"

#include <array>
#include <cstdint>

#include "messages/HartFrame.h"
#include "text/Format.h"
#include "text/TextTrim.h"

RequestFileLine ParseRequestFileLine(std::string_view trimmedLine)
{
    // The room ends with this call, so the views into it are copied into the line's own strings
    // before returning.
    RequestFileLineRoom room;
    const RequestFileLineView view = ReadRequestFileLine(trimmedLine, room);
    RequestFileLine line;
    line.kind = view.kind;
    line.hasValue = view.hasValue;
    line.failed = view.failed;
    line.text = view.text;
    line.data = view.data;
    return line;
}

RequestFileLineView ReadRequestFileLine(std::string_view trimmedLine, RequestFileLineRoom& room)
{
    RequestFileLineView line;
    // A line that begins with a digit (most of a file's lines) is a request
    // line: no keyword begins with one.
    const bool startsWithDigit = !trimmedLine.empty() && trimmedLine[0] >= '0' && trimmedLine[0] <= '9';
    line.kind = startsWithDigit ? LineKind::Request : ClassifyLine(trimmedLine);
    if (line.kind == LineKind::Skip) return line;
    line.text = trimmedLine;

    switch (line.kind) {
    case LineKind::Gateway:
    case LineKind::LogFile:
    case LineKind::Sleep:
    case LineKind::Wrap77: {
        std::optional<std::string> value = KeywordValue(std::string(trimmedLine));
        line.hasValue = value.has_value();
        if (value) room.text = line.kind == LineKind::Gateway ? *value : TrimWhiteSpace(*value);
        if (value) line.data = room.text;
        break;
    }
    case LineKind::Request: {
        // The line's bytes, and the check byte after them, into the room's frame.
        std::size_t count = 0;
        line.failed = !ReadRequestLineBytes(trimmedLine, room.frame.data(), count, room.text);
        if (line.failed) {
            line.data = room.text;
        } else if (count > 0) {
            room.frame[count] = CalcCheckByte(room.frame.data(), static_cast<uint8_t>(count));
            line.data = std::string_view(reinterpret_cast<const char*>(room.frame.data()), count + 1);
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
    // The default kind is Skip, so a comment of any length is passed over.
    if (head.empty() || head[0] == '#') return line;
    line.kind = LineKind::Request;
    line.failed = true;
    line.text = std::string(head.substr(0, kShownLongLineBytes));
    line.data = InvalidRequestText(line.text + FormatText("... (%zu bytes)", length));
    return line;
}

bool FailsWhenPlayed(const RequestFileLineView& line)
{
    switch (line.kind) {
    case LineKind::Request:
        return line.failed;
    case LineKind::Gateway:
        return !line.hasValue || !SplitGatewayValue(std::string(line.data));
    case LineKind::LogFile:
    case LineKind::Sleep:
        return !line.hasValue;
    case LineKind::Wrap77:
        return !line.hasValue || !ReadWrap77Value(line.data);
    case LineKind::Loop:
    case LineKind::Skip:
        break;
    }
    return false;
}
