/*
 * Runs request and reply exchanges with a gateway through one CVelnClient and tells observers what
 * happens as SessionEvents. A request goes from Exchange to ExchangeOnce, which wraps the client
 * call in an operation (StartOperation, EndOperation) whose failures gather in the shared
 * m_record. With busy retries on, RepeatWhileBusy sends the same frame again until the reply is no
 * longer busy, the exchange fails, the time limit is reached or the user cancels. The client calls
 * back into the session while it waits and reads, so events can be published in the middle of an
 * operation.
 */
#include "session/GatewaySession.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <utility>

#include "messages/HartReplyDecoder.h"
#include "session/HeldSessionEvent.h"
#include "session/SessionScopes.h"
#include "messages/HartCommands.h"
#include "messages/HartIdentity.h"
#include "messages/HartSubscription.h"
#include "session/PublishedFlaw.h"
#include "text/TextError.h"
#include "text/TextTrim.h"

// The client is built from m_options.client, so its three hooks are wrapped before it is made. The
// wrappers capture this: the session must stay at its address while the client lives.
CGatewaySession::CGatewaySession(GatewaySessionOptions options)
    : m_options(std::move(options)), m_clock(m_options.clock ? *m_options.clock : SystemClock()),
      m_record(*this, m_clock)
{
    // IsInactivityCloseDue subtracts the client's last reply tick from this clock's tick, which
    // means something only when both come from one clock.
    m_options.client.clock = &m_clock;
    // Every wait is watched; the window's hook, if any, is told after.
    ClientWaitHook windowHook = std::move(m_options.client.waitHook);
    m_options.client.waitHook = [this, windowHook](const ClientWait& wait) {
        OnClientWait(wait);
        // A true answer cancels the wait, as PauseBeforeRepeat reads it; with no window hook the
        // answer is false and the wait goes on.
        if (!windowHook) return false;
        if (m_repeat.number == 0) return windowHook(wait);
        // A repeated request: the window tells which repeat, and why.
        ClientWait repeated = wait;
        repeated.repeat = m_repeat;
        return windowHook(repeated);
    };
    // Every reply dropped is an event; the front end's hook, if any, is told after.
    DroppedReplyHook droppedHook = std::move(m_options.client.replyDropped);
    m_options.client.replyDropped = [this, droppedHook](const DroppedReply& dropped) {
        SessionEvent event;
        event.kind = SessionEventKind::ReplyDropped;
        event.dropped = &dropped;
        Publish(event);
        if (droppedHook) droppedHook(dropped);
    };
    PublishedMessageHook callerHook = std::move(m_options.client.messagePublished);
    m_options.client.messagePublished = [this, callerHook](const PublishedMessage& published) {
        OnPublished(published);
        if (callerHook) callerHook(published);
    };
    m_pClient = std::make_unique<CVelnClient>(m_options.client);
    // The facts are the first observer: the outputs that take them are told
    // of an exchange's facts before its end.
    AddObserver(m_factFeed);
}


void CGatewaySession::AddObserver(ISessionObserver& observer)
{
    // One bit per event kind, asked once here: an observer whose Observes answer changes later has
    // to be removed and added again. The mask has room for 64 kinds.
    uint64_t kinds = 0;
    for (int kind = 0; kind < kSessionEventKinds; ++kind)
        if (observer.Observes(static_cast<SessionEventKind>(kind))) kinds |= uint64_t{1} << kind;
    m_observers.push_back(Observer{&observer, kinds, observer.WhatItNeeds().datagrams});
    NoteWhatObserversNeed();
}

void CGatewaySession::RemoveObserver(ISessionObserver& observer)
{
    std::erase_if(m_observers, [&observer](const Observer& told) { return told.observer == &observer; });
    NoteWhatObserversNeed();
}

// Recomputes everything from the whole observer list, so a need that came with a removed observer
// goes with it. It must run after a change to m_observers, and while m_pClient exists, since it
// sets the client's tap.
void CGatewaySession::NoteWhatObserversNeed()
{
    bool datagrams = false;
    m_bStampEvents = false;
    m_observedKinds = 0;
    m_steadyKinds = 0;
    for (const Observer& told : m_observers) {
        const ISessionObserver::Needs needs = told.observer->WhatItNeeds();
        datagrams = datagrams || needs.datagrams;
        m_bStampEvents = m_bStampEvents || needs.instants;
        m_observedKinds |= told.kinds;
        if (needs.alwaysListening) m_steadyKinds |= told.kinds;
    }
    // The lists keep the order in which observers were added, so the fact feed, added by the
    // constructor, stands ahead of later outputs.
    for (std::size_t kind = 0; kind < m_toldOf.size(); ++kind) {
        m_toldOf[kind].clear();
        for (const Observer& told : m_observers)
            if ((told.kinds >> kind) & 1) m_toldOf[kind].push_back(told);
    }
    // Without the tap OnDatagram is not called, and OnPublished then falls back on the source that
    // the message itself carries.
    m_pClient->SetDatagramTap(datagrams ? this : nullptr);
    // The end of a group can ride on ResponseShown when the same observers, in the same order, are
    // told of both kinds. If one of them takes ResponseShown but not GroupEnded, the lists differ
    // and the end has to be told by itself.
    m_bGroupEndFolds = m_toldOf[static_cast<std::size_t>(SessionEventKind::GroupEnded)].size() ==
                           m_toldOf[static_cast<std::size_t>(SessionEventKind::ResponseShown)].size() &&
                       std::equal(m_toldOf[static_cast<std::size_t>(SessionEventKind::GroupEnded)].begin(),
                                  m_toldOf[static_cast<std::size_t>(SessionEventKind::GroupEnded)].end(),
                                  m_toldOf[static_cast<std::size_t>(SessionEventKind::ResponseShown)].begin(),
                                  [](const Observer& ending, const Observer& showing) {
                                      return ending.observer == showing.observer;
                                  });
}

bool CGatewaySession::IsObserved() const
{
    return std::any_of(m_observers.begin(), m_observers.end(),
                       [](const Observer& told) { return told.observer->IsListening(); });
}

void CGatewaySession::Publish(SessionEvent& event)
{
    if (!IsObserved(event.kind)) return;
    // The clock is read only if some observer asked for instants; otherwise instantUs keeps the
    // value the event came with.
    if (m_bStampEvents) event.instantUs = m_clock.EpochMicroseconds();
    Deliver(event);
}

void CGatewaySession::PublishAt(SessionEvent& event, int64_t epochMilliseconds)
{
    if (!IsObserved(event.kind)) return;
    // The caller's time is in milliseconds and the event's in microseconds: 1500 becomes 1500000.
    event.instantUs = epochMilliseconds * 1000;
    Deliver(event);
}

void CGatewaySession::Mark(SessionEvent& event)
{
    if (!IsObserved(event.kind)) return;
    // An instant of 0 stands for no time of its own. It has to be set here because events such as
    // m_ended are used again and again.
    event.instantUs = 0;
    Deliver(event);
}

void CGatewaySession::Mark(SessionEventKind kind)
{
    if (!IsObserved(kind)) return;
    // Kept from moment to moment: a moment carries nothing but its kind.
    m_moment.kind = kind;
    Deliver(m_moment);
}

void CGatewaySession::PublishFailures(const std::vector<ExchangeFailure>& failures)
{
    // The events point into the caller's vector, which must not change until the last one is
    // delivered.
    for (const ExchangeFailure& failure : failures) {
        SessionEvent event;
        event.kind = SessionEventKind::Failed;
        event.failure = &failure;
        Publish(event);
    }
}

void CGatewaySession::PublishIfClosed(bool wasConnected)
{
    // Closed is told on a change from open to closed only, so a caller has to read IsConnected
    // before the work that may end the session.
    if (!wasConnected || m_pClient->IsConnected()) return;
    SessionEvent event;
    event.kind = SessionEventKind::Closed;
    Publish(event);
}

void CGatewaySession::OnDatagram(DatagramDirection direction, const IpEndpoint& source,
                                 const IpEndpoint& destination, const uint8_t* bytes, std::size_t length)
{
    SessionEvent event;
    // The client shows a published message it set apart as received too,
    // just before it hands it over (OnPublished tells it, with its arrival).
    if (direction == DatagramDirection::Received && length >= kMessageHeaderSize && bytes[1] == kMsgTypePublish) {
        // The length was tested first because the message type sits in the second byte of the
        // header. Just the endpoints are kept here; telling the message as a reply too would
        // report it twice.
        m_publishedEndpoints = {source, destination};
        return;
    }
    event.kind = direction == DatagramDirection::Sent ? SessionEventKind::RequestSent : SessionEventKind::ReplyReceived;
    event.bytes = bytes;
    event.length = length;
    event.source = source;
    event.destination = destination;
    // The client's own requests (a close after a failure) are quiet in any operation.
    if (!m_pClient->IsInQuietRequest()) {
        Publish(event);
        return;
    }
    // Quiet holds while the observers are told, whatever operation this traffic falls into.
    OperationScope quiet(m_operation, SessionOperation::Quiet);
    Publish(event);
}

void CGatewaySession::CloseSession()
{
    const bool wasConnected = m_pClient->IsConnected();
    {
        // The inner block ends the quiet scope before PublishIfClosed, so Closed is told under the
        // operation the caller was in.
        OperationScope quiet(m_operation, SessionOperation::Quiet);
        m_pClient->CloseSession();
    }
    PublishIfClosed(wasConnected);
}

CGatewaySession::~CGatewaySession()
{
    // A session still open ends with the gateway told; the observers may be gone.
    m_observers.clear();
    // With no observers left this also takes the datagram tap off, so the closing traffic is not
    // reported. It needs the client, hence its place before the reset.
    NoteWhatObserversNeed();
    // An exception leaving a destructor would end the program, so a failing close is dropped.
    try {
        m_pClient->CloseSession();
    } catch (...) {
    }
    // The client goes while the other members still exist, because its hooks reach them through
    // this.
    m_pClient.reset();
}

bool CGatewaySession::Connect(const std::string& address, int port, int inactivityCloseTime)
{
    bool result = false;
    m_exchangeContext.Reset();
    const bool wasConnected = m_pClient->IsConnected();
    OperationScope opening(m_operation, SessionOperation::Open);
    COperationRecord& record = StartOperation();
    // Set before the attempt, so that the words for its failures can name the address asked for.
    m_strAddressAsked = TrimWhiteSpace(address);
    try {
        result = m_pClient->Connect(address, port, inactivityCloseTime, &record);
    } catch (const std::exception& error) {
        // The client refuses these arguments before it does anything else.
        m_bInOperation = false;
        // This way out skips EndOperation: a refused connect gives ConnectRefused and no
        // OperationEnded, and leaves the inactivity time and last activity as they were.
        SessionEvent refused;
        refused.kind = SessionEventKind::ConnectRefused;
        refused.text = error.what();
        refused.address = address;
        refused.port = port;
        Publish(refused);
        return false;
    }
    m_inactivityCloseTime = inactivityCloseTime;
    m_lastActivityMs = m_clock.MonotonicMilliseconds();
    // The end is told with the client's own result, before the status is judged. If the client
    // answers true but the status is 15, observers see connected true here, while the caller gets
    // false and no Opened event follows.
    EndOperation(record, OperationEnd{result, false, false});
    // A session already open gives no status: not 0 either.
    if (result && record.GetSessionStatus() != 0) result = false;
    PublishFailures(record.Failures());
    if (result) {
        SessionEvent event;
        event.kind = SessionEventKind::Opened;
        Publish(event);
    } else {
        // The attempt may have cost a session that was open before it.
        PublishIfClosed(wasConnected);
    }
    return result;
}

ExchangeOutcome CGatewaySession::Exchange(const uint8_t* frame, std::size_t frameLength)
{
    // Set again by the first ExchangeOnce and left alone by the repeats, so their ExchangeEnded
    // events still tell when the request first went out.
    m_requestFirstSendTime.reset();
    m_nextRepeat.reset();
    // With m_nextRepeat empty RepeatsAfter answers false, so a busy reply goes back to the caller
    // as it is.
    if (!m_bRetryBusy) return ExchangeOnce(frame, frameLength);
    const int64_t firstSent = m_clock.MonotonicMilliseconds();
    // The first exchange's facts know already whether its reply is repeated.
    m_nextRepeat = NextRepeat{firstSent, m_options.busyRetry.firstPauseMs};
    ExchangeOutcome first = ExchangeOnce(frame, frameLength);
    int64_t arrival = m_pClient->GetLastReplyTime();
    return RepeatWhileBusy(frame, frameLength, std::move(first), firstSent, arrival);
}

// Sends the frame again while the reply is busy or delayed and the time limit allows another
// pause. The pause doubles up to the longest one: with a first pause of 1000 ms and a longest of
// 3000 ms they run 1000, 2000, 3000, 3000. On a normal return arrival holds the time of the last
// reply; a reply that is not repeated is left for the caller to show.
ExchangeOutcome CGatewaySession::RepeatWhileBusy(const uint8_t* frame, std::size_t frameLength,
                                                 ExchangeOutcome outcome, int64_t firstSent, int64_t& arrival)
{
    const BusyRetryTiming& timing = m_options.busyRetry;
    uint32_t pause = timing.firstPauseMs;
    m_nextRepeat = NextRepeat{firstSent, pause};
    // The waits of the repeats say which one they are, on every way out.
    struct RepeatScope {
        WaitRepeat& repeat;
        std::optional<NextRepeat>& next;
        ~RepeatScope()
        {
            // Without this the waits of the next request would still be announced as repeats of
            // this one.
            repeat = WaitRepeat();
            next.reset();
        }
    } repeatScope{m_repeat, m_nextRepeat};
    while (RepeatsAfter(outcome)) {
        // The first send time and the device stay the same for the whole series, so they are noted
        // once, before the first repeat.
        if (m_repeat.number == 0) {
            m_repeat.firstSentMs = firstSent;
            m_repeat.device = RequestedDeviceName();
        }
        ++m_repeat.number;
        // The response is there: RepeatsAfter is false without one.
        m_repeat.responseCode = outcome.response->GetResponseCode();
        // The reply as it came, and what has come so far, go out before the pause.
        m_bShowingRepeated = true;
        // m_bShowingRepeated makes ShowResponseAt report this reply as Repeated; left set, it
        // would mark the final reply so too.
        ShowResponseAt(*outcome.response, arrival);
        m_bShowingRepeated = false;
        Mark(SessionEventKind::RepeatPause);
        if (!PauseBeforeRepeat(pause)) return CancelledRepeat();
        pause = std::min(pause * 2, timing.longestPauseMs);
        // The new pause must be in place before the exchange, because ExchangeOnce asks
        // RepeatsAfter for the repeated flag of its ExchangeEnded event.
        m_nextRepeat->pauseMs = pause;
        outcome = ExchangeOnce(frame, frameLength);
        arrival = m_pClient->GetLastReplyTime();
    }
    return outcome;
}

// Tells whether another repeat fits, counting the coming pause but not the exchange after it. With
// a limit of 60000 ms and a pause of 3000 ms, a reply judged at 57000 ms is repeated and one at
// 57001 ms is not.
bool CGatewaySession::RepeatsAfter(const ExchangeOutcome& outcome) const
{
    if (!m_nextRepeat || !outcome.response || !IsBusyOrDelayedReply(*outcome.response)) return false;
    const int64_t elapsed = m_clock.MonotonicMilliseconds() - m_nextRepeat->firstSentMs;
    return elapsed + m_nextRepeat->pauseMs <= static_cast<int64_t>(m_options.busyRetry.limitMs);
}

// Gives a cancelled pause the shape of a cancelled exchange: an operation with an ECANCELED
// failure at the receive stage, then Failed and ExchangeEnded. Nothing is sent, and the outcome
// has no response, although the busy reply was already shown.
ExchangeOutcome CGatewaySession::CancelledRepeat()
{
    OperationScope exchanging(m_operation, SessionOperation::Exchange);
    COperationRecord& record = StartOperation();
    record.Failure(ExchangeFailure::At(ExchangeStage::Receive, ECANCELED));
    EndOperation(record, OperationEnd{});
    ExchangeOutcome outcome;
    outcome.failures = record.Failures();
    PublishFailures(outcome.failures);
    SessionEvent ended;
    ended.kind = SessionEventKind::ExchangeEnded;
    ended.context = &m_exchangeContext.Context();
    Publish(ended);
    return outcome;
}

// Waits in the guise of a wait for a reply, so the window can show and cancel it like one. Returns
// false if the hook cancelled.
bool CGatewaySession::PauseBeforeRepeat(uint32_t milliseconds)
{
    const ClientWaitHook& hook = m_options.client.waitHook;
    ClientWait wait;
    wait.kind = ClientWait::Kind::Reply;
    wait.address = m_pClient->GetAddressForPort();
    wait.port = m_pClient->GetPort();
    wait.timeoutMs = milliseconds;
    bool cancelled = false;
    const int64_t deadline = m_clock.MonotonicMilliseconds() + milliseconds;
    for (;;) {
        // The hook is asked before the deadline is looked at, so even a pause of 0 ms can be
        // cancelled.
        if (hook && hook(wait)) {
            cancelled = true;
            break;
        }
        const int64_t left = deadline - m_clock.MonotonicMilliseconds();
        if (left <= 0) break;
        // Sleeping in slices lets a cancel be noticed within about one slice instead of after the
        // whole pause.
        m_clock.Sleep(static_cast<uint32_t>(std::min<int64_t>(left, kClientWaitSliceMs)));
    }
    if (hook) {
        // The hook hears of the end after a cancel as well as after a full pause; its answer no
        // longer matters.
        wait.kind = ClientWait::Kind::Ended;
        (void)hook(wait);
    }
    return !cancelled;
}

std::string CGatewaySession::RequestedDeviceName() const
{
    const HartReplyContext& context = m_exchangeContext.Context();
    // The name known from the facts comes first, then the address in the request. The result is
    // empty when the request is not known or concerns the gateway itself.
    if (std::optional<std::string> name = m_facts.RequestedDeviceName(context)) return std::move(*name);
    // Not heard from yet (a discovery's first question to it): its address.
    const HartReplyRequest& request = context.request;
    if (!request.known || context.fromGateway) return std::string();
    if (!request.longAddress) return "polling address " + std::to_string(RequestPollingAddress(request));
    return LongAddressText(RequestLongAddress(request));
}

void CGatewaySession::SetTimeouts(uint32_t sendTimeoutMs, uint32_t receiveTimeoutMs)
{
    // Kept in the options as well as in the client, so the two do not drift apart.
    m_options.client.sendTimeoutMs = sendTimeoutMs;
    m_options.client.receiveTimeoutMs = receiveTimeoutMs;
    m_pClient->SetTimeouts(sendTimeoutMs, receiveTimeoutMs);
}

// Milliseconds until half the inactivity time has passed since the last activity; 0 means due now,
// and the largest value means no keep-alive is wanted. With a close time of 600000 and the last
// activity at 1000000, it is due at 1300000, so at 1200000 the answer is 100000.
uint32_t CGatewaySession::MsUntilKeepAlive() const
{
    if (!m_bKeepAlive || !m_pClient->IsConnected() || m_inactivityCloseTime <= 0)
        return std::numeric_limits<uint32_t>::max();
    const int64_t due = m_lastActivityMs + m_inactivityCloseTime / 2;
    const int64_t left = due - m_clock.MonotonicMilliseconds();
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

bool CGatewaySession::IsInactivityCloseDue() const
{
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 512. The time runs from the last reply, not from m_lastActivityMs, which
    // moves without a reply too.
    const uint32_t elapsed = m_clock.Tick() - m_pClient->GetLastReplyTick();
    return elapsed >= static_cast<uint32_t>(m_inactivityCloseTime);
}

bool CGatewaySession::KeepAliveIfDue()
{
    if (MsUntilKeepAlive() != 0) return false;
    OperationScope quiet(m_operation, SessionOperation::Quiet);
    (void)m_pClient->SendKeepAlive();
    // Moved on even if the keep-alive failed, so the next try comes half an inactivity time later
    // and not at once.
    m_lastActivityMs = m_clock.MonotonicMilliseconds();
    return true;
}

// One send and its reply, without repeats. Observers are told in a fixed order: OperationEnded,
// the failures, ExchangeEnded, then Closed if the session was lost.
ExchangeOutcome CGatewaySession::ExchangeOnce(const uint8_t* frame, std::size_t frameLength)
{
    m_exchangeContext.NoteRequest(frame, frameLength);
    ExchangeOutcome outcome;
    const bool wasConnected = m_pClient->IsConnected();
    OperationScope exchanging(m_operation, SessionOperation::Exchange);
    COperationRecord& record = StartOperation();
    try {
        outcome.response = m_pClient->Exchange(frame, static_cast<int>(frameLength), &record);
    } catch (...) {
        // The operation must end on this way out too, or later waits would be counted to it; it is
        // marked abandoned and the exception goes on to the caller.
        EndOperation(record, OperationEnd{false, true, false});
        throw;
    }
    // An idle time, counted in minutes: the cheap reading does.
    m_lastActivityMs = m_clock.CoarseMonotonicMilliseconds();
    if (outcome.response) m_exchangeContext.NoteReply(*outcome.response);
    EndOperation(record, OperationEnd{});
    // Copied, because the next StartOperation clears the record.
    if (!record.Failures().empty()) outcome.failures = record.Failures();
    const int64_t sentAt = m_pClient->GetLastSendTime();
    if (!m_requestFirstSendTime) m_requestFirstSendTime = sentAt;
    if (!outcome.failures.empty()) PublishFailures(outcome.failures);
    if (IsObserved(SessionEventKind::ExchangeEnded)) {
        SessionEvent ended;
        ended.kind = SessionEventKind::ExchangeEnded;
        ended.response = outcome.response;
        ended.context = &m_exchangeContext.Context();
        ended.sentAtMs = sentAt;
        ended.firstSentAtMs = *m_requestFirstSendTime;
        ended.arrivalMs = m_pClient->GetLastReplyTime();
        // Judged by the same rule as the loop in RepeatWhileBusy, so observers know whether to
        // expect another reply to this request.
        ended.repeated = RepeatsAfter(outcome);
        ended.endedBy = outcome.Failure();
        Publish(ended);
    }
    if (IsObserved(SessionEventKind::Closed)) PublishIfClosed(wasConnected);
    return outcome;
}

// Shows the last reply; busy ones that were repeated have been shown by RepeatWhileBusy. When
// ResponseShown already carried the end of the group, EndTold keeps the group from telling it
// again.
ExchangeOutcome CGatewaySession::ExchangeAndShow(const uint8_t* frame, std::size_t frameLength)
{
    EventGroup group(*this);
    ExchangeOutcome outcome = Exchange(frame, frameLength);
    if (outcome.response &&
        ShowResponseAt(*outcome.response, m_windowArrival.value_or(m_pClient->GetLastReplyTime()), true))
        group.EndTold();
    return outcome;
}

void CGatewaySession::ShowResponse(const CHartResponse& response)
{
    ShowResponseAt(response, m_windowArrival.value_or(m_pClient->GetLastReplyTime()));
}

// Publishes ResponseShown at the reply's arrival time and returns whether the event also ended the
// group. The event object is reused, so a field added to it must be set on each call.
bool CGatewaySession::ShowResponseAt(const CHartResponse& response, int64_t arrival, bool endingGroup)
{
    // Told with the reply's arrival; kept from response to response.
    SessionEvent& shown = m_shown;
    shown.kind = SessionEventKind::ResponseShown;
    shown.response = &response;
    shown.context = &m_exchangeContext.Context();
    const bool busy = IsBusyOrDelayedReply(response);
    // Chosen for replies that are not busy as well: with retries on, an ordinary reply carries
    // RepeatsEnded. The value means something only when busyReply is true.
    const BusyReplyHandling handling = !m_bRetryBusy        ? BusyReplyHandling::NotRepeated
                                       : m_bShowingRepeated ? BusyReplyHandling::Repeated
                                                            : BusyReplyHandling::RepeatsEnded;
    shown.busyReply = busy;
    shown.busyHandling = handling;
    shown.repeatLimitMs = m_options.busyRetry.limitMs;
    const bool tellBusyNotRepeated = busy && handling == BusyReplyHandling::NotRepeated && !m_bBusyNotRepeatedTold;
    // The group's end told with the response when nothing else comes
    // between them (the hook's words come before the end).
    shown.endsGroup = endingGroup && m_bGroupEndFolds && m_pHeldEvents == nullptr &&
                      !(tellBusyNotRepeated && m_busyNotRepeated);
    PublishAt(shown, arrival);
    if (tellBusyNotRepeated) {
        // Set before the hook is called and even without one, so the words are due once per
        // session object.
        m_bBusyNotRepeatedTold = true;
        if (m_busyNotRepeated) m_busyNotRepeated(response.GetResponseCode());
    }
    return shown.endsGroup;
}

ExplanationContext CGatewaySession::Explaining() const
{
    ExplanationContext context;
    if (!m_pClient->GetAddress().empty())
        context.gateway = m_pClient->GetAddressForPort() + ":" + std::to_string(m_pClient->GetPort() & 0xFFFF);
    context.addressAsked = m_strAddressAsked;
    context.sendTimeoutMs = m_pClient->GetSendTimeout();
    context.receiveTimeoutMs = m_pClient->GetReceiveTimeout();
    return context;
}

// There is one record for the whole session: starting an operation wipes the failures of the one
// before, so whoever needs them longer must copy them. A wait start of -1 means no wait for a
// reply has been seen yet.
COperationRecord& CGatewaySession::StartOperation()
{
    m_record.Clear();
    m_bInOperation = true;
    m_bReplyAwaitedTold = false;
    m_replyWaitStart = -1;
    return m_record;
}

void CGatewaySession::EndOperation(const COperationRecord& record, OperationEnd end)
{
    // Cleared before the early return, so OnClientWait ignores later waits even when nobody
    // observes the end.
    m_bInOperation = false;
    if (!IsObserved(SessionEventKind::OperationEnded)) return;
    // Kept from operation to operation.
    SessionEvent& ended = m_ended;
    ended.kind = SessionEventKind::OperationEnded;
    ended.connected = end.connected;
    ended.abandoned = end.abandoned;
    ended.windowed = end.windowed;
    // The event is reused, so the pointer from an earlier operation with failures has to be
    // cleared.
    ended.explaining = nullptr;
    if (record.Failures().empty()) {
        Mark(ended);
        return;
    }
    // The words for failures may name the gateway and the time-outs.
    const ExplanationContext explaining = Explaining();
    // Points at a local: it is good only until Mark returns.
    ended.explaining = &explaining;
    Mark(ended);
}

// Tells ReplyAwaited once per operation, after the wait for a reply has lasted kHeldTextsMs. The
// first reply wait only notes the time, and a wait of another kind starts the count afresh.
void CGatewaySession::OnClientWait(const ClientWait& wait)
{
    if (!m_bInOperation || m_bReplyAwaitedTold) return;
    if (wait.kind != ClientWait::Kind::Reply) {
        m_replyWaitStart = -1;
        return;
    }
    // Within a few milliseconds is near enough for when held texts go out.
    const int64_t now = m_clock.CoarseMonotonicMilliseconds();
    if (m_replyWaitStart < 0) {
        m_replyWaitStart = now;
        return;
    }
    if (now - m_replyWaitStart < kHeldTextsMs) return;
    TellReplyAwaited();
}

void CGatewaySession::TellReplyAwaited() noexcept
{
    // The request is complete while its reply is awaited. Nothing may leave
    // the wait.
    m_bReplyAwaitedTold = true;
    // The flag is already set, so an observer that throws is not told again at the next slice.
    try {
        SessionEvent awaited;
        awaited.kind = SessionEventKind::ReplyAwaited;
        // Declared outside the condition so that the explanation outlives the Publish call that
        // points at it.
        std::optional<ExplanationContext> explaining;
        if (!m_record.Failures().empty()) explaining = Explaining();
        awaited.explaining = explaining ? &*explaining : nullptr;
        Publish(awaited);
    } catch (...) {
    }
}

// Works in two exchanges: command 0 gives the gateway's identity, from which the long address of
// the subscription request is built. No first reply returns the outcome as it started; a reply
// that cannot be read sets identityUnread.
SubscriptionOutcome CGatewaySession::SubscribeToPublished()
{
    SubscriptionOutcome outcome;
    const ExchangeOutcome identity = ExchangeAndShow(kShortCmd0Frame.data(), kShortCmd0Frame.size());
    if (!identity.response) return outcome;
    // The gateway's long address from its identity (a short frame: payload at 6).
    const HartFrameLayout at = ReadFrameLayout(identity.response->Data()[0], FrameReading::Payload);
    const std::size_t length = identity.response->GetDataLength();
    // The byte count includes two status bytes ahead of the payload, hence the test for 2 and the
    // subtraction. A short frame of 29 bytes with a byte count of 24 gives min(23, 22) = 22 bytes,
    // leaving out the check byte at the end.
    const std::optional<HartIdentity> gateway =
        length > at.payload && identity.response->Data()[at.byteCount] >= 2
            ? ReadHartIdentity(identity.response->Data().data() + at.payload,
                               std::min<std::size_t>(length - at.payload, identity.response->Data()[at.byteCount] - 2))
            : std::nullopt;
    if (!gateway || !gateway->expandedDeviceType || !gateway->deviceId) {
        outcome.identityUnread = true;
        return outcome;
    }
    const std::vector<uint8_t> data = SubscribeAllDevicesData(kSubscribeAll);
    const std::vector<uint8_t> frame = BuildRequestFrame(*gateway->expandedDeviceType, *gateway->deviceId,
                                                         HartCmd::kWriteClientSubscriptionFlags, data.data(),
                                                         data.size());
    const ExchangeOutcome subscribed = ExchangeAndShow(frame.data(), frame.size());
    if (subscribed.response && subscribed.response->GetDataLength() > 0)
        outcome.responseCode = subscribed.response->GetResponseCode();
    return outcome;
}

uint64_t CGatewaySession::ReadPublished(uint32_t waitMs)
{
    if (!m_pClient->IsConnected()) return 0;
    const uint64_t taken = m_pClient->ReadPublished(waitMs);
    // Told after each read on an open session, even if no message came; without a session the
    // return above skips it.
    Mark(SessionEventKind::PublishedRead);
    return taken;
}

void CGatewaySession::OnPublished(const PublishedMessage& published)
{
    const PublishedFlaw flaw = FindPublishedFlaw(published.bytes, published.length);
    // Counted whether or not anyone observes, so flawCount is the total for the session so far.
    if (flaw != PublishedFlaw::None) ++m_publishedFlawed;
    // Told with its arrival, by which its facts are timed as a reply's are.
    SessionEvent event;
    event.kind = SessionEventKind::MessagePublished;
    event.bytes = published.bytes;
    event.length = published.length;
    event.source = m_publishedEndpoints ? m_publishedEndpoints->first : published.source;
    if (m_publishedEndpoints) event.destination = m_publishedEndpoints->second;
    event.arrivalMs = published.arrival;
    event.flaw = flaw;
    event.flawCount = m_publishedFlawed;
    // Used up here, so the endpoints cannot be taken for those of a later message.
    m_publishedEndpoints.reset();
    // The client's own requests are quiet in any operation; so is what it reads meanwhile.
    OperationScope quiet(m_operation, m_pClient->IsInQuietRequest() ? SessionOperation::Quiet : m_operation);
    Publish(event);
}

// Finds the publisher's name by treating the message as the answer to a made-up request to the
// same long address, which the facts can look up. The context stays empty if no name is wanted,
// the message is too short or the address is a short one.
HartReplyContext CGatewaySession::PublishedContext(const uint8_t* datagram, std::size_t length, bool withName) const
{
    HartReplyContext context;
    // Bytes 0 to 6 of the frame are read below, so at least seven must follow the message header.
    if (!withName || length <= kMessageHeaderSize + 6) return context;
    const uint8_t* frame = datagram + kMessageHeaderSize;
    if ((frame[0] & kLongAddressFlag) == 0) return context;
    HartReplyContext asked;
    asked.request.known = true;
    asked.request.longAddress = true;
    asked.request.command = frame[6];
    std::copy(frame + 1, frame + 6, asked.request.address.begin());
    if (std::optional<std::string> name = m_facts.RequestedDeviceName(asked)) context.publisher = std::move(*name);
    return context;
}

