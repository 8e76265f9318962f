#pragma once

#include "session/SessionEvent.h"
#include "session/SessionSink.h"

// The guards of the session's steps, shared by its files.

// Passes the sink's exchange texts on as one, on every way out.
class ExchangeTexts {
public:
    explicit ExchangeTexts(ISessionSink& sink) : m_sink(sink) { m_sink.BeginExchangeTexts(); }
    ~ExchangeTexts() { m_sink.EndExchangeTexts(); }
    ExchangeTexts(const ExchangeTexts&) = delete;
    ExchangeTexts& operator=(const ExchangeTexts&) = delete;

private:
    ISessionSink& m_sink;
};

// The operation under way, for the events of its datagrams, on every way out.
class OperationScope {
public:
    OperationScope(SessionOperation& operation, SessionOperation now) : m_operation(operation), m_before(operation)
    {
        m_operation = now;
    }
    ~OperationScope() { m_operation = m_before; }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    SessionOperation& m_operation;
    SessionOperation m_before;
};
