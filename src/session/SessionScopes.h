#pragma once

#include "session/SessionEvent.h"

// The guards of the session's steps, shared by its files.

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
