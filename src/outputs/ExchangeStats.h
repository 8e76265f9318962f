#pragma once

#include <cstdint>
#include <string>

#include "outputs/SessionOutput.h"

// The exchanges of a run counted by their outcome: requests sent, replies
// that answered them, replies dropped (to another transaction) and exchanges
// that failed (no reply taken). The console says them at the run's end
// (--stats).
class CExchangeStats : public ISessionOutput {
public:
    void OnSessionEvent(const SessionEvent& event) override
    {
        switch (event.kind) {
        case SessionEventKind::RequestSent:
            if (event.operation == SessionOperation::Exchange) ++m_sent;
            break;
        case SessionEventKind::ReplyDropped:
            if (event.operation == SessionOperation::Exchange) ++m_dropped;
            break;
        case SessionEventKind::ExchangeEnded:
            ++(event.response ? m_answered : m_failed);
            break;
        default:
            break;
        }
    }
    bool IsOpen() const override { return true; }
    // "Exchanges: 3 sent, 2 answered, 0 dropped, 1 failed."
    std::string Summary() const override
    {
        return "Exchanges: " + std::to_string(m_sent) + " sent, " + std::to_string(m_answered) + " answered, " +
               std::to_string(m_dropped) + " dropped, " + std::to_string(m_failed) + " failed.";
    }

private:
    uint64_t m_sent = 0;
    uint64_t m_answered = 0;
    uint64_t m_dropped = 0;
    uint64_t m_failed = 0;
};
