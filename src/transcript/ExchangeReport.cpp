#include "transcript/ExchangeReport.h"

#include "log/Timestamp.h"
#include "session/FailureExplanation.h"
#include "transcript/ClientNoteText.h"
#include "transcript/MessageRendering.h"

std::string& CExchangeReport::StartLine(bool requestSide)
{
    std::string& side = requestSide ? m_requestText : m_responseText;
    if (!side.empty()) side += "\r\n";
    return side;
}

void CExchangeReport::EndLine(bool requestSide, std::size_t start)
{
    if (!m_observer) return;
    const std::string& side = requestSide ? m_requestText : m_responseText;
    m_observer(std::string_view(side).substr(start), requestSide);
}

void CExchangeReport::AddText(std::string_view text, bool requestSide, bool stamped)
{
    if (stamped) {
        AddStampedAt(text, requestSide, m_clock->LocalNow());
        return;
    }
    std::string& side = StartLine(requestSide);
    const std::size_t start = side.size();
    side += text;
    EndLine(requestSide, start);
}

void CExchangeReport::AddStampedAt(std::string_view text, bool requestSide, const LocalTime& at)
{
    std::string& side = StartLine(requestSide);
    const std::size_t start = side.size();
    // The stamped form always ends with its own period.
    AppendTimestamp(side, at, text);
    side += '.';
    EndLine(requestSide, start);
}

void CExchangeReport::Take(const SessionEvent& event)
{
    const int64_t at = event.instantUs / 1000;
    switch (event.kind) {
    case SessionEventKind::StepNoted:
        AddStampedAt(ClientNoteText(event.note), event.requestSide, m_clock->LocalAt(at));
        break;
    case SessionEventKind::ChannelWords:
        AddStampedAt(event.text, event.requestSide, m_clock->LocalAt(at));
        break;
    case SessionEventKind::RequestMade:
        if (event.message) Request(*event.message, at);
        break;
    case SessionEventKind::ResponseTaken:
        if (event.message) Response(*event.message, at);
        break;
    case SessionEventKind::FailureNoted:
        if (event.failure) {
            m_failures.push_back(*event.failure);
            AddStampedAt(ExchangeFailureText(*event.failure), event.failure->IsRequestSide(), m_clock->LocalAt(at));
        }
        break;
    case SessionEventKind::StatusRead:
        SetSessionStatus(event.status);
        break;
    default:
        break;
    }
}

void CExchangeReport::AddRendering(const CHartMessage& message, bool requestSide)
{
    std::string& side = StartLine(requestSide);
    const std::size_t start = side.size();
    message.AppendTo(side);
    EndLine(requestSide, start);
}

void CExchangeReport::Note(ClientNote note, bool requestSide)
{
    AddText(ClientNoteText(note), requestSide, true);
}

void CExchangeReport::Request(const CHartMessage& request, int64_t startedAt)
{
    std::string& side = StartLine(true);
    const std::size_t start = side.size();
    AppendRequestRendering(side, request, m_clock->LocalAt(startedAt));
    EndLine(true, start);
}

void CExchangeReport::Response(const CHartMessage& response, int64_t arrival)
{
    std::string& side = StartLine(false);
    const std::size_t start = side.size();
    AppendResponseRendering(side, response, m_clock->LocalAt(arrival));
    EndLine(false, start);
}

void CExchangeReport::Clear()
{
    m_requestText.clear();
    m_responseText.clear();
    m_sessionStatus = 0x80;
    m_bHasSessionStatus = false;
    m_failures.clear();
    if (m_observer) m_observer = nullptr;
}

void CExchangeReport::AddFailure(const ExchangeFailure& failure)
{
    m_failures.push_back(failure);
    AddText(ExchangeFailureText(failure), failure.IsRequestSide(), true);
}
