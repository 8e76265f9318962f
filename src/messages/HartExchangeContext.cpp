#include "messages/HartExchangeContext.h"

#include <algorithm>

#include "messages/HartCommands.h"
#include "messages/HartFrame.h"

namespace {

constexpr uint8_t kAddressMask = 0x3F; // without the master and burst-mode bits
constexpr std::size_t kIdentitySize = 12;

bool IsGatewayIdentityRequest(const HartReplyRequest& request)
{
    return request.known && !request.longAddress && (request.address[0] & kAddressMask) == 0 &&
           request.command == HartCmd::kReadUniqueIdentifier;
}

} // namespace

void CHartExchangeContext::NoteRequest(const uint8_t* frame, std::size_t length)
{
    m_context.request = ReadHartReplyRequest(frame, length);
    const HartReplyRequest& request = m_context.request;
    bool toGateway = request.known && !request.longAddress && (request.address[0] & kAddressMask) == 0;
    if (request.known && request.longAddress && m_gatewayKnown) {
        toGateway = (request.address[0] & kAddressMask) == m_gatewayAddress[0] &&
                    std::equal(request.address.begin() + 1, request.address.end(), m_gatewayAddress.begin() + 1);
    }
    m_context.fromGateway = toGateway;
}

void CHartExchangeContext::NoteReply(const uint8_t* frame, std::size_t length)
{
    if (!IsGatewayIdentityRequest(m_context.request) || frame == nullptr) return;
    if (length == 0) return;
    // The payload starts after the two status bytes.
    const std::size_t payload = ReadHartFrameLayout(frame[0]).data + 2;
    if (length < payload + kIdentitySize || frame[payload - 2] != 0 || frame[payload] != kExpansionCode) return;
    m_gatewayAddress = {static_cast<uint8_t>(frame[payload + 1] & kAddressMask), frame[payload + 2],
                        frame[payload + 9], frame[payload + 10], frame[payload + 11]};
    m_gatewayKnown = true;
}
