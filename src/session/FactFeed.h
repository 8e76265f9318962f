#pragma once

#include <cstdint>
#include <functional>

#include "facts/FactStream.h"
#include "session/FailureExplanation.h"
#include "session/SessionEvent.h"

// The facts of a session's exchanges: an observer of its events that feeds
// the fact stream (the device store and the outputs and views subscribed to
// it). Each ExchangeEnded gives the exchange (its number, times, command,
// response code, failure) and then the facts of its response, read from the
// value its decoding made; each MessagePublished gives the facts of the
// message. Nothing is made while nobody takes it (CFactStream::HasObservers,
// KeepUnobservedReplies).
class CFactFeed : public ISessionObserver {
public:
    // explaining gives where the session is, for the words of a failure;
    // it is asked only when an exchange that failed is told.
    CFactFeed(CFactStream& facts, std::function<ExplanationContext()> explaining);

    void OnSessionEvent(const SessionEvent& event) override;
    bool Observes(SessionEventKind kind) const override
    {
        return kind == SessionEventKind::ExchangeEnded || kind == SessionEventKind::MessagePublished;
    }
    // The facts come from the exchanges' ends, timed by the times they carry.
    Needs WhatItNeeds() const override { return Needs{false, false}; }
    // While nobody takes the facts (no subscriber, no tallies, unobserved
    // replies not kept), there is nothing to feed.
    bool IsListening() const override { return m_facts.TakesReplies(); }

private:
    void TellExchange(const SessionEvent& ended);

    CFactStream& m_facts;
    std::function<ExplanationContext()> m_explaining;
    // The exchanges told so far.
    uint64_t m_exchangeCount = 0;
};
