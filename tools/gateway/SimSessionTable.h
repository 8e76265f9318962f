#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/IpEndpoint.h"

// The sessions a simulated gateway holds: one per client endpoint (address
// and port), each with the inactivity close time its session initiate asked
// for. A session ends with a session close from its endpoint, or when its
// endpoint has sent nothing for longer than that time. Times are milliseconds
// of the simulator's clock.
class SimSessionTable {
public:
    // limit: the most sessions held at once (0: no limit).
    explicit SimSessionTable(unsigned limit) : m_limit(limit) {}

    // Forgets every session idle for longer than its inactivity close time.
    void Expire(int64_t nowMs);
    // Whether the endpoint holds a session, or a slot is free for it.
    bool CanOpen(const IpEndpoint& endpoint) const;
    // Opens the endpoint's session, or renews the one it holds.
    void Open(const IpEndpoint& endpoint, uint32_t inactivityMs, int64_t nowMs);
    // Ends the endpoint's session; harmless when it holds none.
    void Close(const IpEndpoint& endpoint);
    // Counts a datagram from the endpoint as activity of its session.
    void Touch(const IpEndpoint& endpoint, int64_t nowMs);
    std::size_t Count() const { return m_sessions.size(); }
    // Sets the subscription flags of the endpoint's session (Cmd 533);
    // harmless when it holds none.
    void Subscribe(const IpEndpoint& endpoint, uint16_t flags);
    // The endpoint's subscription flags (0: none, or no session).
    uint16_t SubscriptionFlags(const IpEndpoint& endpoint) const;
    // Where published messages go: every session that subscribed to
    // anything, or with all every session.
    std::vector<IpEndpoint> Subscribers(bool all) const;
    // The inactivity close time of the endpoint's session; none when it holds none.
    std::optional<uint32_t> InactivityOf(const IpEndpoint& endpoint) const;

private:
    struct Session {
        IpEndpoint endpoint;
        uint32_t inactivityMs;
        int64_t lastActivityMs;
        uint16_t subscription = 0;
    };
    Session* Find(const IpEndpoint& endpoint);

    unsigned m_limit;
    std::vector<Session> m_sessions;
};
