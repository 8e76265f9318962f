#include "messages/HartExchangeContext.h"

#include <algorithm>

#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "messages/HartIdentity.h"

namespace {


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
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::Explained);
    if (length < at.payload + kHartIdentitySize || frame[at.responseCode] != 0) return;
    const std::optional<HartIdentity> identity = ReadHartIdentity(frame + at.payload, length - at.payload);
    if (!identity || !identity->longAddress) return;
    m_gatewayAddress = *identity->longAddress;
    m_gatewayKnown = true;
}
