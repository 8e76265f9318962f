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
    return request.known && !request.longAddress && RequestPollingAddress(request) == 0 &&
           request.command == HartCmd::kReadUniqueIdentifier;
}

// Whether two addresses, or two identities, are the same: a word or two
// compared, without a library call, as every identity reply asks.
bool SameAddress(const HartLongAddress& left, const HartLongAddress& right)
{
    uint32_t a = 0;
    uint32_t b = 0;
    std::memcpy(&a, left.data(), 4);
    std::memcpy(&b, right.data(), 4);
    return a == b && left[4] == right[4];
}

static_assert(kHartIdentitySize == 12);
bool SameIdentity(const uint8_t* left, const uint8_t* right)
{
    uint64_t a = 0;
    uint64_t b = 0;
    uint32_t c = 0;
    uint32_t d = 0;
    std::memcpy(&a, left, 8);
    std::memcpy(&b, right, 8);
    std::memcpy(&c, left + 8, 4);
    std::memcpy(&d, right + 8, 4);
    return a == b && c == d;
}

} // namespace

std::pair<HartLongAddress, unsigned>* CHartExchangeContext::FindRevision(const HartLongAddress& address)
{
    for (auto& known : m_revisions) {
        if (SameAddress(known.first, address)) return &known;
    }
    return nullptr;
}

void CHartExchangeContext::NoteRequest(const uint8_t* frame, std::size_t length)
{
    // The frame noted last, again, with nothing learned since: the same context.
    if (frame != nullptr && length != 0 && length == m_lastRequestLength &&
        std::memcmp(m_lastRequest.data(), frame, length) == 0)
        return;
    m_lastRequestLength = 0;
    if (frame != nullptr && length != 0 && length <= m_lastRequest.size()) {
        std::memcpy(m_lastRequest.data(), frame, length);
        m_lastRequestLength = length;
    }
    m_context.request = ReadHartReplyRequest(frame, length);
    const HartReplyRequest& request = m_context.request;
    const bool toPollingAddress0 = request.known && !request.longAddress && RequestPollingAddress(request) == 0;
    bool toGateway = toPollingAddress0;
    if (request.known && request.longAddress && m_gatewayKnown)
        toGateway = SameAddress(RequestLongAddress(request), m_gatewayAddress);
    m_context.fromGateway = toGateway;

    // The device whose revision applies: the one at the long address, or the
    // gateway at polling address 0.
    std::optional<HartLongAddress> target;
    if (request.known && request.longAddress) {
        target = RequestLongAddress(request);
    } else if (toPollingAddress0 && m_gatewayKnown) {
        target = m_gatewayAddress;
    }
    m_context.hartRevision.reset();
    if (target) {
        if (const auto* known = FindRevision(*target)) m_context.hartRevision = known->second;
    }
}

void CHartExchangeContext::NoteReply(const uint8_t* data, std::size_t length)
{
    const HartReplyFrame reply = ReadHartReplyFrame(data, length);
    NoteReply(reply, data == nullptr ? nullptr : data + reply.start);
}

void CHartExchangeContext::NoteReply(const HartReplyFrame& reply, const uint8_t* frame)
{
    const HartReplyRequest& request = m_context.request;
    if (!request.known || !IsIdentityCommand(request.command) || frame == nullptr || !reply.whole) return;
    const HartFrameLayout& at = reply.at;
    const std::size_t length = reply.length;
    if (length < at.payload + kHartIdentitySize || reply.responseCode != 0) return;
    // The revision and the long address come from the identity's first
    // bytes alone (the revision at byte 4 chooses the layout): the same
    // bytes again give what they gave, and the revisions already hold it.
    const uint8_t* bytes = frame + at.payload;
    if (!m_lastIdentity || !SameIdentity(m_lastIdentity->bytes.data(), bytes)) {
        NotedIdentity noted;
        std::memcpy(noted.bytes.data(), bytes, kHartIdentitySize);
        const std::optional<HartIdentity> identity = ReadHartIdentity(bytes, length - at.payload);
        if (identity && identity->longAddress && identity->hartRevision) {
            m_lastRequestLength = 0; // a revision learned
            noted.longAddress = identity->longAddress;
            if (auto* known = FindRevision(*identity->longAddress)) {
                known->second = *identity->hartRevision;
            } else {
                m_revisions.emplace_back(*identity->longAddress, *identity->hartRevision);
            }
        }
        m_lastIdentity = noted;
    }
    if (!m_lastIdentity->longAddress) return;
    if (IsGatewayIdentityRequest(request) &&
        !(m_gatewayKnown && SameAddress(m_gatewayAddress, *m_lastIdentity->longAddress))) {
        m_lastRequestLength = 0; // the gateway learned
        m_gatewayAddress = *m_lastIdentity->longAddress;
        m_gatewayKnown = true;
    }
}
