#include "messages/HartReplyFrame.h"

#include <algorithm>

namespace {

// The two status bytes that lead a reply's data.
constexpr std::size_t kStatusBytes = 2;

} // namespace

HartReplyFrame ReadHartFrameAt(const uint8_t* frame, std::size_t length)
{
    HartReplyFrame read;
    if (frame == nullptr || length == 0) return read;
    read.length = length;
    read.at = ReadFrameLayout(frame[0], FrameReading::Explained);
    const HartFrameLayout& at = read.at;
    if (length <= at.byteCount) return read;
    read.whole = true;
    read.frameType = frame[0] & kFrameTypeMask;
    read.isReply = read.frameType == kFrameTypeAck || read.frameType == kFrameTypeBack;
    read.command = frame[at.command];
    read.byteCount = frame[at.byteCount];
    read.dataArrived = std::min(read.byteCount, length - at.data);
    // The first data byte wherever it arrived, whatever the count claims.
    if (length > at.responseCode) read.responseCode = frame[at.responseCode];
    if (read.isReply && read.byteCount >= kStatusBytes && length > at.deviceStatus) {
        read.hasStatus = true;
        read.deviceStatus = frame[at.deviceStatus];
        read.payloadSize = read.dataArrived - kStatusBytes;
    }
    read.checkAt = at.data + read.byteCount;
    if (read.checkAt < length) {
        read.expectedCheckByte = XorCheckByte(frame, read.checkAt);
        read.check = frame[read.checkAt] == read.expectedCheckByte ? FrameCheck::Right : FrameCheck::Wrong;
    }
    return read;
}

HartReplyFrame ReadHartReplyFrame(const uint8_t* bytes, std::size_t count)
{
    const std::size_t start = CountPreambles(bytes, count);
    if (bytes == nullptr || start >= count) {
        HartReplyFrame none;
        none.start = bytes == nullptr ? 0 : start;
        return none;
    }
    HartReplyFrame read = ReadHartFrameAt(bytes + start, count - start);
    read.start = start;
    return read;
}
