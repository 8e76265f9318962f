#include "session/PublishedFlaw.h"

#include "text/Format.h"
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

std::string PublishedFlawText(PublishedFlaw flaw, uint64_t count)
{
    const unsigned long long so = count;
    switch (flaw) {
    case PublishedFlaw::None:
        return {};
    case PublishedFlaw::NotAFrame:
        return FormatText("Published message without a HART reply frame (%llu so far): nothing of it is taken.", so);
    case PublishedFlaw::CutShort:
        return FormatText("Published message cut short (%llu so far): fewer bytes came than its frame's byte count "
                          "says; what did not come whole is not taken.",
                          so);
    case PublishedFlaw::WrongCheckByte:
        return FormatText("Published message with a wrong check byte (%llu so far): its values are not taken.", so);
    }
    return {};
}

std::string PublishedNotShownText(uint64_t notShown, uint64_t total)
{
    return FormatText("%llu more published messages came (%llu in all); not shown one by one, their values are "
                      "recorded.",
                      static_cast<unsigned long long>(notShown), static_cast<unsigned long long>(total));
}

std::string PublishedFlawedNotShownText(uint64_t flawed, uint64_t total)
{
    return FormatText("%llu of them were flawed (%llu flawed in all); their values are not taken.",
                      static_cast<unsigned long long>(flawed), static_cast<unsigned long long>(total));
}
