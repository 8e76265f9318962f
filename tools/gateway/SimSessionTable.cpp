#include "gateway/SimSessionTable.h"

#include <algorithm>

namespace {

bool SameEndpoint(const IpEndpoint& a, const IpEndpoint& b)
{
    return a.address == b.address && a.port == b.port;
}

} // namespace

SimSessionTable::Session* SimSessionTable::Find(const IpEndpoint& endpoint)
{
    for (Session& session : m_sessions) {
        if (SameEndpoint(session.endpoint, endpoint)) return &session;
    }
    return nullptr;
}

void SimSessionTable::Expire(int64_t nowMs)
{
    std::erase_if(m_sessions, [nowMs](const Session& session) {
        return nowMs - session.lastActivityMs > static_cast<int64_t>(session.inactivityMs);
    });
}

bool SimSessionTable::CanOpen(const IpEndpoint& endpoint) const
{
    if (m_limit == 0 || m_sessions.size() < m_limit) return true;
    return std::any_of(m_sessions.begin(), m_sessions.end(),
                       [&endpoint](const Session& session) { return SameEndpoint(session.endpoint, endpoint); });
}

void SimSessionTable::Open(const IpEndpoint& endpoint, uint32_t inactivityMs, int64_t nowMs)
{
    if (Session* held = Find(endpoint)) {
        held->inactivityMs = inactivityMs;
        held->lastActivityMs = nowMs;
        return;
    }
    m_sessions.push_back(Session{endpoint, inactivityMs, nowMs});
}

void SimSessionTable::Close(const IpEndpoint& endpoint)
{
    std::erase_if(m_sessions, [&endpoint](const Session& session) { return SameEndpoint(session.endpoint, endpoint); });
}

void SimSessionTable::Touch(const IpEndpoint& endpoint, int64_t nowMs)
{
    if (Session* held = Find(endpoint)) held->lastActivityMs = nowMs;
}

void SimSessionTable::Subscribe(const IpEndpoint& endpoint, uint16_t flags)
{
    if (Session* held = Find(endpoint)) held->subscription = flags;
}

uint16_t SimSessionTable::SubscriptionFlags(const IpEndpoint& endpoint) const
{
    for (const Session& session : m_sessions) {
        if (SameEndpoint(session.endpoint, endpoint)) return session.subscription;
    }
    return 0;
}

std::vector<IpEndpoint> SimSessionTable::Subscribers(bool all) const
{
    std::vector<IpEndpoint> endpoints;
    for (const Session& session : m_sessions) {
        if (all || session.subscription != 0) endpoints.push_back(session.endpoint);
    }
    return endpoints;
}

std::optional<uint32_t> SimSessionTable::InactivityOf(const IpEndpoint& endpoint) const
{
    for (const Session& session : m_sessions) {
        if (session.endpoint.address == endpoint.address && session.endpoint.port == endpoint.port)
            return session.inactivityMs;
    }
    return std::nullopt;
}
