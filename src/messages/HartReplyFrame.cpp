#include "messages/HartReplyFrame.h"

#include <algorithm>

namespace {

// The two status bytes that lead a reply's data.
constexpr std::size_t kStatusBytes = 2;

// The frame from its delimiter into read, whose start is set already.
void ReadFrom(const uint8_t* frame, std::size_t length, HartReplyFrame& read)
{
    // Every field written, without clearing the value first: it is read
    // for every reply.
    read.whole = false;
    read.frameType = 0;
    read.isReply = false;
    read.command = 0;
    read.byteCount = 0;
    read.dataArrived = 0;
    read.responseCode = 0;
    read.hasStatus = false;
    read.deviceStatus = 0;
    read.payloadSize = 0;
    read.check = FrameCheck::Missing;
    read.checkAt = 0;
    read.expectedCheckByte = 0;
    if (frame == nullptr || length == 0) {
        read.length = 0;
        read.at = HartFrameLayout{};
        return;
    }
    read.length = length;
    read.at = ReadFrameLayout(frame[0], FrameReading::Explained);
    const HartFrameLayout& at = read.at;
    if (length <= at.byteCount) return;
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
}

} // namespace

HartReplyFrame ReadHartFrameAt(const uint8_t* frame, std::size_t length)
{
    HartReplyFrame read;
    read.start = 0;
    ReadFrom(frame, length, read);
    return read;
}

void ReadHartReplyFrame(const uint8_t* bytes, std::size_t count, HartReplyFrame& read)
{
    std::size_t start = 0;
    while (bytes != nullptr && start < count && bytes[start] == kPreambleByte) ++start;
    read.start = start;
    ReadFrom(bytes == nullptr ? nullptr : bytes + start, count - start, read);
}

HartReplyFrame ReadHartReplyFrame(const uint8_t* bytes, std::size_t count)
{
    HartReplyFrame read;
    ReadHartReplyFrame(bytes, count, read);
    return read;
}
