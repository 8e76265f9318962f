#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "client/ExchangeFailure.h"
#include "client/ExchangeRecord.h"
#include "platform/Clock.h"
#include "session/SessionEvent.h"
#include "session/SessionEventPublisher.h"

// The client's record of one operation as the session keeps it: its
// failures and the session-initiate status as values, and every step told
// on at once as an event (StepNoted, ChannelWords, RequestMade,
// ResponseTaken, FailureNoted, StatusRead; the first opens the operation).
// No text is made here.
class COperationRecord : public IExchangeRecord {
public:
    // Stamps its steps by the clock (not owned); windowed: the record of
    // one of several exchanges under way at once.
    COperationRecord(ISessionEventPublisher& publisher, const IClock& clock, bool windowed = false)
        : m_publisher(&publisher), m_clock(&clock), m_bWindowed(windowed)
    {
    }
    ~COperationRecord() override = default;

    void Note(ClientNote note, bool requestSide) override
    {
        SessionEvent event;
        event.kind = SessionEventKind::StepNoted;
        event.note = note;
        event.requestSide = requestSide;
        Tell(event);
    }
    void ChannelWords(std::string_view words, bool requestSide) override
    {
        SessionEvent event;
        event.kind = SessionEventKind::ChannelWords;
        event.text = words;
        event.requestSide = requestSide;
        Tell(event);
    }
    void Request(const CHartMessage& request, int64_t startedAt) override
    {
        TellMessage(SessionEventKind::RequestMade, request, startedAt);
    }
    void Response(const CHartMessage& response, int64_t arrival) override
    {
        TellMessage(SessionEventKind::ResponseTaken, response, arrival);
    }
    void Failure(const ExchangeFailure& failure) override
    {
        m_failures.push_back(failure);
        SessionEvent event;
        event.kind = SessionEventKind::FailureNoted;
        event.failure = &m_failures.back();
        event.requestSide = failure.IsRequestSide();
        Tell(event);
    }
    void SessionStatus(uint8_t status) override
    {
        m_sessionStatus = status;
        m_bHasSessionStatus = true;
        SessionEvent event;
        event.kind = SessionEventKind::StatusRead;
        event.status = status;
        Tell(event);
    }

    // Empties the record for the next operation, keeping its room.
    void Clear()
    {
        m_bOpened = false;
        m_failures.clear();
        m_sessionStatus = 0x80;
        m_bHasSessionStatus = false;
    }
    const std::vector<ExchangeFailure>& Failures() const { return m_failures; }
    // The session-initiate reply's status (0x80 until one gave it).
    uint8_t GetSessionStatus() const { return m_sessionStatus; }
    bool HasSessionStatus() const { return m_bHasSessionStatus; }

private:
    // A message recorded, its instant given (ms since the epoch); its event
    // kept from message to message.
    void TellMessage(SessionEventKind kind, const CHartMessage& message, int64_t at)
    {
        SessionEvent& event = m_message;
        event.kind = kind;
        event.message = &message;
        event.requestSide = kind == SessionEventKind::RequestMade;
        Open(event);
        m_publisher->PublishAt(event, at);
    }
    // A step told with the instant it happened, now.
    void Tell(SessionEvent& event)
    {
        Open(event);
        m_publisher->PublishAt(event, m_clock->EpochMilliseconds());
    }
    void Open(SessionEvent& event)
    {
        event.opensOperation = !m_bOpened;
        event.windowed = m_bWindowed;
        m_bOpened = true;
    }

    ISessionEventPublisher* m_publisher;
    const IClock* m_clock;
    SessionEvent m_message;
    bool m_bWindowed;
    bool m_bOpened = false;
    std::vector<ExchangeFailure> m_failures;
    uint8_t m_sessionStatus = 0x80;
    bool m_bHasSessionStatus = false;
};
