#include "client/ExchangeReport.h"

#include "log/Timestamp.h"

void CExchangeReport::AddText(const std::string& text, bool requestSide, bool stamped)
{
    // The stamped form always ends with its own period.
    std::string line = stamped ? FormatTimestamp(m_clock->LocalNow(), text) + "." : text;
    std::string& side = requestSide ? m_requestText : m_responseText;
    if (!side.empty()) side += "\r\n";
    side += line;
    if (m_observer) m_observer(line, requestSide);
}

void CExchangeReport::AddFailure(const ExchangeFailure& failure)
{
    m_failures.push_back(failure);
    AddText(ExchangeFailureText(failure), failure.IsRequestSide(), true);
}
