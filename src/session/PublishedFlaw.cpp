#include "session/PublishedFlaw.h"

#include "messages/HartFrame.h"
#include "messages/HartMessage.h"

PublishedFlaw FindPublishedFlaw(const uint8_t* datagram, std::size_t length)
{
    if (datagram == nullptr || length < kMessageHeaderSize) return PublishedFlaw::NotAFrame;
    const std::size_t used = MessageDataInUse(datagram, length);
    const uint8_t* data = datagram + kMessageHeaderSize;
    const std::size_t start = CountPreambles(data, used);
    const uint8_t* frame = data + start;
    const std::size_t frameLength = used - start;
    if (frameLength == 0) return PublishedFlaw::NotAFrame;
    const uint8_t frameType = frame[0] & kFrameTypeMask;
    if (frameType != kFrameTypeAck && frameType != kFrameTypeBack) return PublishedFlaw::NotAFrame;
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::Explained);
    if (frameLength <= at.byteCount) return PublishedFlaw::CutShort;
    const std::size_t checkPosition = at.data + frame[at.byteCount];
    // The header may say the message is whole where its frame is not.
    if (frameLength <= checkPosition || HeaderByteCount(datagram) > length) return PublishedFlaw::CutShort;
    if (frame[at.byteCount] < 2) return PublishedFlaw::NotAFrame;
    if (frame[checkPosition] != XorCheckByte(frame, checkPosition)) return PublishedFlaw::WrongCheckByte;
    return PublishedFlaw::None;
}
