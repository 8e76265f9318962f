#include "transcript/Transcript.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "log/Timestamp.h"
#include "messages/HartReplyDecoder.h"
#include "session/FailureExplanation.h"
#include "text/TextError.h"
#include "transcript/MessageRendering.h"
#include "transcript/PublishedTexts.h"

CTranscript::CTranscript(CGatewaySession& session, IMessageSink& sink, bool watchReports)
    : m_session(session), m_sink(sink), m_clock(session.Clock()), m_bWatchReports(watchReports),
      m_report(session.Clock())
{
    m_session.AddObserver(*this);
}

CTranscript::~CTranscript()
{
    m_session.RemoveObserver(*this);
}

void CTranscript::OnSessionEvent(const SessionEvent& event)
{
    if (IsClientStep(event.kind)) {
        if (event.opensOperation) StartOperation(event);
        m_report.Take(event);
        return;
    }
    switch (event.kind) {
    case SessionEventKind::ReplyAwaited:
        NoteCounts(event);
        OnReplyAwaited(event);
        break;
    case SessionEventKind::OperationEnded:
        NoteCounts(event);
        EndOperation(event);
        break;
    case SessionEventKind::ConnectRefused:
        OnConnectRefused(event);
        break;
    case SessionEventKind::GroupBegan:
        m_sink.BeginExchangeTexts();
        break;
    case SessionEventKind::GroupEnded:
        m_sink.EndExchangeTexts();
        break;
    case SessionEventKind::ResponseShown:
        if (event.endsGroup) {
            ShowLastResponse(event);
            break;
        }
        ShowResponse(event);
        break;
    case SessionEventKind::RepeatPause:
        // The reply as it came, and what has come so far, go out before the pause.
        m_sink.WriteHeldTexts();
        break;
    case SessionEventKind::MessagePublished:
        NoteCounts(event);
        OnPublished(event);
        break;
    case SessionEventKind::PublishedRead:
        NoteCounts(event);
        OnPublishedRead();
        break;
    default:
        break;
    }
}

void CTranscript::NoteCounts(const SessionEvent& event)
{
    m_publishedCount = event.publishedCount;
    m_publishedFlawed = event.publishedFlawed;
}

void CTranscript::StartOperation(const SessionEvent& started)
{
    EndInProgress();
    m_report.Clear();
    m_bReportOpen = true;
    // One of several under way at once is told whole at its turn.
    if (started.windowed) return;
    m_bInOperation = true;
    m_bRequestPassedOn = false;
    if (m_bWatchReports) {
        m_report.SetLineObserver([this](std::string_view line, bool requestSide) {
            std::string& side = requestSide ? m_requestLines : m_responseLines;
            if (!side.empty()) side += "\r\n";
            side += line;
        });
    }
}

void CTranscript::EndInProgress()
{
    m_bInOperation = false;
    m_requestLines.clear();
    m_responseLines.clear();
}

void CTranscript::EndOperation(const SessionEvent& ended)
{
    // An operation that recorded nothing (it raised an error first) has no lines.
    if (!std::exchange(m_bReportOpen, false)) m_report.Clear();
    if (ended.windowed) {
        PassOn(true, ended.explaining);
        PassOn(false, ended.explaining);
        return;
    }
    EndInProgress();
    if (ended.abandoned) return;
    if (!m_bRequestPassedOn) PassOn(true, ended.explaining);
    if (ended.operation == SessionOperation::Open) {
        PassOn(false, ended.explaining);
        const uint8_t status = m_report.GetSessionStatus();
        // A session already open gives no status: not 0 either.
        if (ended.connected && status != 0) m_sink.AddMessage("InitSession returned an Error Response Status code.", true);
        if (m_report.HasSessionStatus() && status != 0) m_sink.Explain(ExplainSessionStatus(status));
        return;
    }
    // What was published while the reply was awaited came before it; the
    // count of those shown one by one starts again after the reply.
    if (!m_heldPublished.empty() || m_publishedNotShown > 0) ShowHeldPublished();
    m_shownPublished = 0;
    PassOn(false, ended.explaining);
}

void CTranscript::OnReplyAwaited(const SessionEvent& awaited)
{
    if (!m_bInOperation || m_bRequestPassedOn) return;
    // The request is complete while its reply is awaited; the window's view
    // of it under way becomes the pane's. Should passing it on fail, it is
    // passed on after the reply as always.
    try {
        PassOn(true, awaited.explaining);
        m_bRequestPassedOn = true;
        m_requestLines.clear();
        ShowHeldPublished();
    } catch (...) {
        return;
    }
    m_sink.WriteHeldTexts();
}

void CTranscript::PassOnLines(const std::string& lines, bool requestSide, const ExplanationContext* explaining)
{
    m_sink.AddText(lines);
    if (m_report.Failures().empty()) return;
    const std::string explanation =
        ExplainExchangeFailures(m_report.Failures(), requestSide, explaining ? *explaining : ExplanationContext());
    if (!explanation.empty()) m_sink.Explain(explanation);
}

void CTranscript::OnConnectRefused(const SessionEvent& refused)
{
    EndInProgress();
    m_sink.AddMessage(CutErrorText(std::string(refused.text)), true);
    const std::string words = ExplainConnectArguments(std::string(refused.address), refused.port);
    if (!words.empty()) m_sink.Explain(words);
}

void CTranscript::ShowResponse(const SessionEvent& shown)
{
    if (shown.response == nullptr) return;
    const CHartResponse& response = *shown.response;
    // Stamped with the reply's arrival.
    m_rendering.clear();
    AppendResponseRendering(m_rendering, response, m_clock.LocalAt(shown.instantUs / 1000));
    m_sink.AddText(m_rendering);
    if (m_bDecodeResponses && shown.context) m_sink.AddText(DecodeHartResponse(response, *shown.context));
    // A busy or delayed reply: the words for its code always when it ends
    // the exchange, as a failure's words; while it is one of the repeats,
    // only while responses are decoded.
    if (shown.busyReply && (shown.busyHandling != BusyReplyHandling::Repeated || m_bDecodeResponses))
        m_sink.Explain(ExplainBusyReply(response.GetResponseCode(), shown.busyHandling, shown.repeatLimitMs));
}

void CTranscript::ShowLastResponse(const SessionEvent& shown)
{
    struct TextsEnd {
        IMessageSink& sink;
        ~TextsEnd() { sink.EndExchangeTexts(); }
    } textsEnd{m_sink};
    ShowResponse(shown);
}

void CTranscript::OnPublished(const SessionEvent& taken)
{
    if (m_heldPublished.size() + m_shownPublished >= kMaxShownPublished) {
        ++m_publishedNotShown;
        if (taken.flaw != PublishedFlaw::None) ++m_flawedNotShown;
        return;
    }
    HeldPublished held;
    if (taken.bytes != nullptr) held.datagram.assign(taken.bytes, taken.bytes + taken.length);
    held.arrival = taken.arrivalMs;
    held.flaw = taken.flaw;
    held.flawCount = taken.flawCount;
    m_heldPublished.push_back(std::move(held));
    // While a request's lines are still held, so are these; else they go now.
    if (m_bInOperation && m_bRequestPassedOn) ShowHeldPublished();
}

void CTranscript::OnPublishedRead()
{
    if (m_heldPublished.empty() && m_publishedNotShown == 0) return;
    m_sink.BeginExchangeTexts();
    struct TextsEnd {
        IMessageSink& sink;
        ~TextsEnd() { sink.EndExchangeTexts(); }
    } textsEnd{m_sink};
    ShowHeldPublished();
    m_shownPublished = 0;
}

void CTranscript::ShowHeldPublished()
{
    m_shownPublished += m_heldPublished.size();
    for (const HeldPublished& held : m_heldPublished) {
        ShowPublished(held.datagram, held.arrival);
        if (held.flaw != PublishedFlaw::None) m_sink.AddMessage(PublishedFlawText(held.flaw, held.flawCount), true);
    }
    m_heldPublished.clear();
    if (m_publishedNotShown > 0) {
        m_sink.AddMessage(PublishedNotShownText(m_publishedNotShown, m_publishedCount), true);
        if (m_flawedNotShown > 0) {
            m_sink.AddMessage(PublishedFlawedNotShownText(m_flawedNotShown, m_publishedFlawed), true);
        }
        m_publishedNotShown = 0;
        m_flawedNotShown = 0;
    }
}

void CTranscript::ShowPublished(const std::vector<uint8_t>& datagram, int64_t arrival)
{
    m_publishedRendering.clear();
    AppendTimestamp(m_publishedRendering, m_clock.LocalAt(arrival), "Published:");
    try {
        m_published.Decode(datagram.data(), static_cast<int>(datagram.size()), m_publishedRendering);
        m_publishedRendering.clear();
        m_published.AppendTo(m_publishedRendering);
        m_sink.AddText(m_publishedRendering);
    } catch (const CResponseRefused& refused) {
        m_sink.AddMessage("Published message refused: " + std::string(refused.GetText()), true);
    }
    if (m_bDecodeResponses) {
        m_sink.AddText(DecodeHartMessage(datagram.data(), datagram.size(),
                                         m_session.PublisherContext(datagram.data(), datagram.size())));
    }
}
