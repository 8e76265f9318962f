#include "messages/HartExchangeContext.h"

#include <cstring>
#include <optional>

#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "messages/HartIdentity.h"

namespace {

bool IsIdentityCommand(unsigned command)
{
    return command == HartCmd::kReadUniqueIdentifier || command == HartCmd::kReadUniqueIdentifierByTag ||
           command == HartCmd::kReadUniqueIdentifierByLongTag;
}

bool IsGatewayIdentityRequest(const HartReplyRequest& request)
{
    return request.known && !request.longAddress && (request.address[0] & kAddressMask) == 0 &&
           request.command == HartCmd::kReadUniqueIdentifier;
}

// The long address a request went to, without the master and burst-mode bits.
HartLongAddress RequestAddress(const HartReplyRequest& request)
{
    HartLongAddress address = request.address;
    address[0] &= kAddressMask;
    return address;
}

} // namespace

void CHartExchangeContext::NoteRequest(const uint8_t* frame, std::size_t length)
{
    m_context.request = ReadHartReplyRequest(frame, length);
    const HartReplyRequest& request = m_context.request;
    const bool toPollingAddress0 = request.known && !request.longAddress && (request.address[0] & kAddressMask) == 0;
    bool toGateway = toPollingAddress0;
    if (request.known && request.longAddress && m_gatewayKnown) toGateway = RequestAddress(request) == m_gatewayAddress;
    m_context.fromGateway = toGateway;

    // The device whose revision applies: the one at the long address, or the
    // gateway at polling address 0.
    std::optional<HartLongAddress> target;
    if (request.known && request.longAddress) {
        target = RequestAddress(request);
    } else if (toPollingAddress0 && m_gatewayKnown) {
        target = m_gatewayAddress;
    }
    m_context.hartRevision.reset();
    if (target) {
        const auto known = m_revisions.find(*target);
        if (known != m_revisions.end()) m_context.hartRevision = known->second;
    }
}

void CHartExchangeContext::NoteReply(const uint8_t* frame, std::size_t length)
{
    const HartReplyRequest& request = m_context.request;
    if (!request.known || !IsIdentityCommand(request.command) || frame == nullptr || length == 0) return;
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::Explained);
    if (length < at.payload + kHartIdentitySize || frame[at.responseCode] != 0) return;
    // The revision and the long address come from the identity's first
    // bytes alone (the revision at byte 4 chooses the layout): the same
    // bytes again give what they gave, and the revisions already hold it.
    const uint8_t* bytes = frame + at.payload;
    if (!m_lastIdentity || std::memcmp(m_lastIdentity->bytes.data(), bytes, kHartIdentitySize) != 0) {
        NotedIdentity noted;
        std::memcpy(noted.bytes.data(), bytes, kHartIdentitySize);
        const std::optional<HartIdentity> identity = ReadHartIdentity(bytes, length - at.payload);
        if (identity && identity->longAddress && identity->hartRevision) {
            noted.longAddress = identity->longAddress;
            m_revisions[*identity->longAddress] = *identity->hartRevision;
        }
        m_lastIdentity = noted;
    }
    if (!m_lastIdentity->longAddress) return;
    if (IsGatewayIdentityRequest(request)) {
        m_gatewayAddress = *m_lastIdentity->longAddress;
        m_gatewayKnown = true;
    }
}
