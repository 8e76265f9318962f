#include "transcript/ExchangeReport.h"

#include "log/Timestamp.h"
#include "transcript/ClientNoteText.h"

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

void CExchangeReport::AddRendering(const CHartMessage& message, bool requestSide, std::string_view prefix)
{
    std::string& side = StartLine(requestSide);
    const std::size_t start = side.size();
    if (prefix.empty()) {
        message.AppendTo(side);
    } else {
        message.AppendTo(side, prefix);
    }
    EndLine(requestSide, start);
}

void CExchangeReport::Note(ClientNote note, bool requestSide)
{
    AddText(ClientNoteText(note), requestSide, true);
}

void CExchangeReport::Request(const CHartMessage& request, int64_t startedAt)
{
    // "<stamp> Request: " and the rendering's own space: two spaces before the header.
    m_prefix.clear();
    AppendTimestamp(m_prefix, m_clock->LocalAt(startedAt), "Request: ");
    AddRendering(request, true, m_prefix);
}

void CExchangeReport::Response(const CHartMessage& response, int64_t arrival)
{
    m_prefix.clear();
    AppendTimestamp(m_prefix, m_clock->LocalAt(arrival), "Response:");
    AddRendering(response, false, m_prefix);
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
