#include "transcript/ExchangeReport.h"

#include "log/Timestamp.h"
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
    std::string& side = StartLine(requestSide);
    const std::size_t start = side.size();
    if (stamped) {
        // The stamped form always ends with its own period.
        AppendTimestamp(side, m_clock->LocalNow(), text);
        side += '.';
    } else {
        side += text;
    }
    EndLine(requestSide, start);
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
    AppendRequestRendering(side, m_prefix, request, m_clock->LocalAt(startedAt));
    EndLine(true, start);
}

void CExchangeReport::Response(const CHartMessage& response, int64_t arrival)
{
    std::string& side = StartLine(false);
    const std::size_t start = side.size();
    AppendResponseRendering(side, m_prefix, response, m_clock->LocalAt(arrival));
    EndLine(false, start);
}

void CExchangeReport::Clear()
{
    m_requestText.clear();
    m_responseText.clear();
    m_sessionStatus = 0x80;
    m_bHasSessionStatus = false;
    m_failures.clear();
    m_observer = nullptr;
}

void CExchangeReport::AddFailure(const ExchangeFailure& failure)
{
    m_failures.push_back(failure);
    AddText(ExchangeFailureText(failure), failure.IsRequestSide(), true);
}
