#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ExchangeFailure.h"
#include "client/ExchangeRecord.h"
#include "messages/HartMessage.h"
#include "platform/Clock.h"
#include "session/SessionEvent.h"

// The lines one client operation leaves for its caller: the request side, the
// response side (each CR LF separated, no line break after the last) and the
// session-initiate status. The client records values (IExchangeRecord, or
// the session's events of them, Take); the report gives each its line here,
// the one place they are worded.
class CExchangeReport : public IExchangeRecord {
public:
    // Stamped lines read the clock (not owned: it must outlive the report).
    explicit CExchangeReport(const IClock& clock = SystemClock()) : m_clock(&clock) {}
    ~CExchangeReport() override = default;

    // The record of the client: each step becomes its line (stamped now;
    // a request's and a response's rendering as MessageRendering.h makes them).
    void Note(ClientNote note, bool requestSide) override;
    void ChannelWords(std::string_view words, bool requestSide) override { AddText(words, requestSide, true); }
    void Request(const CHartMessage& request, int64_t startedAt) override;
    void Response(const CHartMessage& response, int64_t arrival) override;
    void Failure(const ExchangeFailure& failure) override { AddFailure(failure); }
    void SessionStatus(uint8_t status) override { SetSessionStatus(status); }

    // One of the client's steps as the session told it (StepNoted through
    // StatusRead; nothing for another kind), stamped with its instant.
    void Take(const SessionEvent& event);

    // Appends one line; a stamped line is "%02d/%02d/%2d %02d:%02d:%02d:%02d %s."
    // (so a text ending with a period shows two).
    void AddText(std::string_view text, bool requestSide, bool stamped);
    // Appends a message's rendering (CHartMessage::AppendTo) as one line.
    void AddRendering(const CHartMessage& message, bool requestSide);
    // Empties the report for the next operation (texts, failures, status;
    // no observer), keeping the room it has.
    void Clear();

    // Appends the failure's stamped line on its side and keeps the failure
    // as a value (Failures).
    void AddFailure(const ExchangeFailure& failure);
    // The failures added, in order.
    const std::vector<ExchangeFailure>& Failures() const { return m_failures; }

    // Shown each line as AddText appends it, with its side (none: nobody is
    // shown); the texts stay as they are. For a window that shows an
    // exchange while it is under way.
    using LineObserver = std::function<void(std::string_view line, bool requestSide)>;
    void SetLineObserver(LineObserver observer) { m_observer = std::move(observer); }

    const std::string& GetRequestText() const { return m_requestText; }
    const std::string& GetResponseText() const { return m_responseText; }
    uint8_t GetSessionStatus() const { return m_sessionStatus; }
    void SetSessionStatus(uint8_t status)
    {
        m_sessionStatus = status;
        m_bHasSessionStatus = true;
    }
    // Whether a session-initiate reply gave the status (else it is 0x80).
    bool HasSessionStatus() const { return m_bHasSessionStatus; }

private:
    // Where the next line of a side goes (after a line break when the side
    // has a line), and the observer told of what was appended from start on.
    std::string& StartLine(bool requestSide);
    void EndLine(bool requestSide, std::size_t start);
    void AddStampedAt(std::string_view text, bool requestSide, const LocalTime& at);

    const IClock* m_clock;
    std::string m_requestText;
    std::string m_responseText;
    uint8_t m_sessionStatus = 0x80;
    bool m_bHasSessionStatus = false;
    std::vector<ExchangeFailure> m_failures;
    LineObserver m_observer;
};
