#include "session/FactFeed.h"

#include <utility>

#include "client/ExchangeFailure.h"
#include "messages/HartCodeTable.h"
#include "platform/SystemErrorName.h"

CFactFeed::CFactFeed(CFactStream& facts, std::function<ExplanationContext()> explaining)
    : m_facts(facts), m_explaining(std::move(explaining))
{
}

void CFactFeed::OnSessionEvent(const SessionEvent& event)
{
    switch (event.kind) {
    case SessionEventKind::ExchangeEnded: {
        // The exchange and its response's facts reach the outputs as one.
        CFactStream::Together together(m_facts);
        // A repeat cancelled in its pause never went out: there is no exchange to tell.
        if (event.sentAtMs != 0 && m_facts.HasObservers()) TellExchange(event);
        // The facts are timed as the response's rendering is stamped: by its arrival.
        if (event.response && event.context && m_facts.TakesReplies())
            m_facts.OnReply(*event.response, *event.context, event.arrivalMs);
        break;
    }
    case SessionEventKind::MessagePublished:
        // A published message answers no request, and its sender's name is not asked for.
        if (event.bytes != nullptr && m_facts.TakesReplies())
            m_facts.OnReply(event.bytes, event.length, HartReplyContext(), event.arrivalMs);
        break;
    default:
        break;
    }
}

void CFactFeed::TellExchange(const SessionEvent& ended)
{
    ExchangeFact fact;
    fact.number = ++m_exchangeCount;
    fact.time = ended.sentAtMs;
    static const HartReplyContext kNoContext;
    const HartReplyContext& context = ended.context ? *ended.context : kNoContext;
    const HartReplyRequest& request = context.request;
    if (request.known) {
        fact.command = request.hasExtendedCommand ? request.extendedCommand : request.command;
        if (request.longAddress) {
            fact.longAddress = RequestLongAddress(request);
        } else {
            fact.pollingAddress = RequestPollingAddress(request);
        }
    }
    const int64_t sentAt = ended.sentAtMs;
    const int64_t arrival = ended.arrivalMs;
    if (ended.response && ended.response->GetDataLength() > 0) {
        const uint8_t code = ended.response->GetResponseCode();
        fact.responseCode = code;
        if ((code & 0x80) != 0) {
            fact.responseText = "communication error";
        } else if (const char* name = FindHartCodeName(kHartResponseCodes, code)) {
            fact.responseText = name;
        }
        fact.roundTripMs = arrival > sentAt ? arrival - sentAt : 0;
        // The request's answer: from its first send, its repeats included.
        const int64_t firstSent = ended.firstSentAtMs != 0 ? ended.firstSentAtMs : sentAt;
        if (!ended.repeated) fact.requestRoundTripMs = arrival > firstSent ? arrival - firstSent : 0;
    }
    if (const ExchangeFailure* failure = ended.endedBy) {
        fact.failure = ExchangeFailureText(*failure);
        fact.timedOut = failure->IsTimedOut();
        ExchangeFact::Failure data;
        data.stage = ExchangeStageName(failure->stage);
        data.errorNumber = failure->error;
        data.errorName = SystemErrorName(failure->error);
        data.words = ExplainExchangeFailure(*failure, m_explaining ? m_explaining() : ExplanationContext());
        // A cancelled wait's line is in words already.
        if (data.words.empty()) data.words = fact.failure;
        fact.failureData = std::move(data);
    }
    m_facts.OnExchange(fact, context);
}
