#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "log/MessageSink.h"
#include "messages/HartMessage.h"
#include "session/GatewaySession.h"
#include "session/SessionEvent.h"
#include "transcript/ExchangeReport.h"

// The most published messages shown one by one between two replies (or in
// one read of them); the others are counted in one line.
inline constexpr std::size_t kMaxShownPublished = 16;

// The transcript of a gateway session: the lines the console, the log and
// the window's pane show, rendered at the edge from the session's events and
// handed to the sink (the dialog's AddMessage). Per operation: its request
// side, then what was published meanwhile, then its response side, each
// failure followed by its words (the sink's Explain). The request side goes
// out once the reply has been awaited for kHeldTextsMs (and the sink writes
// what it holds then), else with the rest; the events of one exchange as a
// whole go between the sink's BeginExchangeTexts and EndExchangeTexts, so it
// is written at once. Told on the thread of the exchange.
class CTranscript : private ISessionObserver {
public:
    // Observes the session from now until the transcript ends (it must end
    // before the session). watchReports: keeps the lines of the operation
    // under way as the client records them, for a window that shows them
    // while it waits.
    CTranscript(CGatewaySession& session, IMessageSink& sink, bool watchReports = false);
    ~CTranscript() override;
    CTranscript(const CTranscript&) = delete;
    CTranscript& operator=(const CTranscript&) = delete;

    // Whether each response shown is followed by its one-line explanation
    // "Decoded: ...". Off at start. (Each failure's words go to the sink's
    // Explain either way; the sink shows them as "Explained: ..." while
    // responses are decoded.)
    void SetDecodeResponses(bool decode) { m_bDecodeResponses = decode; }
    bool IsDecodingResponses() const { return m_bDecodeResponses; }

    // The lines of the operation under way (watchReports), its request side
    // and its response side, each CR LF separated; empty between operations
    // and once a side has gone out.
    const std::string& RequestLinesInProgress() const { return m_requestLines; }
    const std::string& ResponseLinesInProgress() const { return m_responseLines; }

private:
    void OnSessionEvent(const SessionEvent& event) override;
    // The client's steps, the moments of the exchange (from StepNoted on)
    // and the published messages; no datagram, no instant but those the
    // events give.
    bool Observes(SessionEventKind kind) const override
    {
        return kind == SessionEventKind::MessagePublished ||
               static_cast<int>(kind) >= static_cast<int>(SessionEventKind::StepNoted);
    }
    Needs WhatItNeeds() const override { return Needs{false, false, true}; }

    // The published messages' counts as the session told them last (with
    // the events that may show what is held).
    void NoteCounts(const SessionEvent& event);
    void StartOperation(const SessionEvent& started);
    void EndOperation(const SessionEvent& ended);
    void OnReplyAwaited(const SessionEvent& awaited);
    void OnConnectRefused(const SessionEvent& refused);
    void ShowResponse(const SessionEvent& shown);
    // ShowResponse of the last event of a group, which ends with it.
    void ShowLastResponse(const SessionEvent& shown);
    void OnPublished(const SessionEvent& published);
    void OnPublishedRead();
    void EndInProgress();
    // Passes on one side of the report, then the words for its failures.
    void PassOn(bool requestSide, const ExplanationContext* explaining)
    {
        const std::string& lines = requestSide ? m_report.GetRequestText() : m_report.GetResponseText();
        if (!lines.empty()) PassOnLines(lines, requestSide, explaining);
    }
    void PassOnLines(const std::string& lines, bool requestSide, const ExplanationContext* explaining);
    // Shows what is held: each message's "<stamp> Published:" rendering, its
    // "Decoded:" line while responses are decoded, the words for a flaw, and
    // the count of those not shown.
    void ShowHeldPublished();
    void ShowPublished(const std::vector<uint8_t>& datagram, int64_t arrival);

    CGatewaySession& m_session;
    IMessageSink& m_sink;
    const IClock& m_clock;
    bool m_bWatchReports;
    bool m_bDecodeResponses = false;
    // The operation under way and its report, kept from operation to
    // operation so that an exchange allocates nothing; whether its request
    // side went out while it waited.
    CExchangeReport m_report;
    bool m_bInOperation = false;
    bool m_bReportOpen = false; // a step opened the report of the operation under way
    bool m_bRequestPassedOn = false;
    std::string m_requestLines;
    std::string m_responseLines;
    std::string m_rendering;
    // Published messages to be shown, those beyond them only counted, and
    // the counts the session last told.
    struct HeldPublished {
        std::vector<uint8_t> datagram;
        int64_t arrival = 0;
        PublishedFlaw flaw = PublishedFlaw::None;
        uint64_t flawCount = 0; // the flawed ones so far, this one included
    };
    std::vector<HeldPublished> m_heldPublished;
    uint64_t m_publishedNotShown = 0;
    uint64_t m_flawedNotShown = 0;
    // Shown one by one since the last reply (or read between requests).
    std::size_t m_shownPublished = 0;
    uint64_t m_publishedCount = 0;
    uint64_t m_publishedFlawed = 0;
    CHartResponse m_published;
    std::string m_publishedRendering;
};
