#include "platform/StreamFraming.h"

#include "bytes/ByteOrder.h"

StreamFrame CutStreamFrame(const uint8_t* bytes, std::size_t available, std::size_t maxLength)
{
    if (available < kStreamHeaderSize) return {StreamFrameState::NeedMore, kStreamHeaderSize};
    const std::size_t count = GetBigEndian16(bytes + kStreamByteCountOffset);
    if (count < kStreamHeaderSize) return {StreamFrameState::TooShort, count};
    if (count > maxLength) return {StreamFrameState::TooLong, count};
    if (available < count) return {StreamFrameState::NeedMore, count};
    return {StreamFrameState::Whole, count};
}
