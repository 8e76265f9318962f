#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/VelnClient.h"
#include "facts/FactStream.h"
#include "messages/HartExchangeContext.h"
#include "platform/FileError.h"
#include "messages/BusyReply.h"
#include "session/BusyRetryTiming.h"
#include "session/ExchangeOutcome.h"
#include "session/FactFeed.h"
#include "session/FailureExplanation.h"
#include "session/OperationRecord.h"
#include "session/PublishedFlaw.h"
#include "session/SessionEvent.h"
#include "session/SessionEventPublisher.h"

struct HeldSessionEvent;

// One frame of CGatewaySession::ExchangeAndShowMany (not owned).
struct SessionRequest {
    const uint8_t* frame = nullptr;
    std::size_t length = 0;
};

// Told each exchange of ExchangeAndShowMany once its events are told: its
// position in the frames given and its outcome (valid for the call only);
// false: nothing more is sent.
using ExchangeDone = std::function<bool(std::size_t index, const ExchangeOutcome& outcome)>;

// The line that says a session ended on purpose: a Disconnect, and the end of
// a request file's run that opened its own session.
inline constexpr const char* kDisconnectedText = "Disconnected the Gateway socket connection.";

// Settings of a session; the program uses the defaults but for the window's
// wait hook.
struct GatewaySessionOptions {
    // The client's settings; its clock is the session's.
    VelnClientOptions client;
    // The clock of every stamp and arrival time (SystemClock() when none); not owned.
    const IClock* clock = nullptr;
    // The pauses and the limit of the repeats of busy and delayed replies
    // (SetRetryBusy).
    BusyRetryTiming busyRetry;
};

// How a subscription to every device's published messages went: the
// response code of the Cmd 533 reply, or none when an exchange failed or
// (identityUnread) the gateway's identity could not be read.
struct SubscriptionOutcome {
    std::optional<uint8_t> responseCode;
    bool identityUnread = false;
};

// The session with one gateway: the one road of every exchange (Connect,
// Send, discovery and request lines all take it). It owns the client, the
// request and sender of the exchange under way and the facts (which the
// outputs hang on, CSessionOutputs), fed by their first observer (CFactFeed)
// from the events. It makes no text: failures come back as values in the outcome, and everything that
// happens, every step the client records included, is told to the observers
// as events (SessionEvent.h); the transcript words them. Used on one thread
// at a time.
class CGatewaySession final : private IDatagramTap, private ISessionEventPublisher {
public:
    explicit CGatewaySession(GatewaySessionOptions options = {});
    // Ends the session (the gateway is told; no observer is told any more).
    ~CGatewaySession() override;
    CGatewaySession(const CGatewaySession&) = delete;
    CGatewaySession& operator=(const CGatewaySession&) = delete;

    // Opens a gateway session, telling what the client recorded between
    // its steps and OperationEnded (connected: the client's answer);
    // true when the session is open and its status was 0. An error the
    // client raises (invalid arguments) is told as ConnectRefused and gives
    // false. Never throws.
    bool Connect(const std::string& address, int port, int inactivityCloseTime);
    // Sends the frame through the client, telling what it recorded between
    // its steps and OperationEnded. Raises the client's error for
    // invalid arguments (OperationEnded abandoned). While busy replies are
    // repeated (SetRetryBusy), a
    // reply that is busy or delayed (IsBusyOrDelayedReply) is shown
    // (ShowResponse) and the same frame sent again, with the next transaction
    // id, after a pause (BusyRetryTiming: 50 ms, doubled up to 1 s), until a
    // reply with another code comes, the exchange fails or the next repeat
    // would start past the limit (30 s from the first send); the last
    // exchange is the outcome, its reply not shown yet. Each reply repeated
    // is shown before its pause. A pause the user cancels (the client's wait
    // hook is asked as in any wait) ends the exchange as a cancelled wait for
    // the answer (CancelledRepeat).
    ExchangeOutcome Exchange(const uint8_t* frame, std::size_t frameLength);
    // Shows a response: ResponseShown (with how a busy or delayed reply is
    // dealt with: not repeated, one of the repeats, or the last of repeats
    // that reached their limit); its facts came with its exchange's end.
    void ShowResponse(const CHartResponse& response);
    // Exchange, then ShowResponse of the response when one came, with all
    // their events between GroupBegan and GroupEnded.
    ExchangeOutcome ExchangeAndShow(const uint8_t* frame, std::size_t frameLength);

    // ExchangeAndShow of each frame, with up to parallel requests
    // outstanding at once (told apart by their transaction ids) while the
    // gateway's loops may serve them side by side: never two at once on one
    // lane (RequestLane: a loop when the devices' cards and channels are
    // known, else a device), each lane's requests in their order. Each
    // exchange is told whole, in the order of the frames, once it and every
    // one before it are over: its events between GroupBegan and GroupEnded,
    // as ExchangeAndShow tells them (its operation windowed), in their own
    // order (each with the instant it
    // happened; its facts with its end); then done. A reply that is busy or delayed
    // while busy replies are repeated waits, at its turn, for the others
    // under way, then repeats as Exchange does. A failed receive (a deadline
    // passed, a cancelled wait) ends the session as it does for one
    // request: the others under way then fail as on a closed socket, and
    // the frames not sent yet fail to send. Once done gives false nothing
    // more is sent, and what is under way is still told. With parallel 1,
    // or while any transaction id is taken, each frame is ExchangeAndShow
    // in turn. Raises the client's error for invalid arguments.
    void ExchangeAndShowMany(std::span<const SessionRequest> requests, unsigned parallel, const ExchangeDone& done)
    {
        RunWindow(requests, parallel, done, true);
    }
    // The same, as Exchange of each frame: the last response of each is not
    // shown; done may show it (ShowResponse, stamped with its own arrival).
    void ExchangeMany(std::span<const SessionRequest> requests, unsigned parallel, const ExchangeDone& done)
    {
        RunWindow(requests, parallel, done, false);
    }

    bool IsConnected() const { return m_pClient->IsConnected(); }
    // Ends the session, telling the gateway (CVelnClient::CloseSession).
    void CloseSession();
    CVelnClient& Client() { return *m_pClient; }
    const IClock& Clock() const { return m_clock; }
    const CVelnClient& Client() const { return *m_pClient; }

    // Whether busy and delayed replies are repeated (Exchange). On at start,
    // as every HART master asks again for a delayed response.
    void SetRetryBusy(bool retry) { m_bRetryBusy = retry; }
    bool IsRetryingBusy() const { return m_bRetryBusy; }
    // Told of the first busy or delayed reply shown while such replies are
    // not repeated, with its response code (once for the session object);
    // none: nobody is told.
    void SetBusyNotRepeatedHook(std::function<void(uint8_t)> hook) { m_busyNotRepeated = std::move(hook); }
    // The time-outs of a send and of a reply (CVelnClient::SetTimeouts), for
    // the exchanges from now on and their words.
    void SetTimeouts(uint32_t sendTimeoutMs, uint32_t receiveTimeoutMs);
    // Whether an idle session is kept open: KeepAliveIfDue sends a keep-alive
    // once the session has been idle for half the inactivity close time its
    // Connect asked for. Off at start.
    void SetKeepAlive(bool keepAlive) { m_bKeepAlive = keepAlive; }
    bool IsKeepingAlive() const { return m_bKeepAlive; }
    // How long, by the session's clock, until a keep-alive is due (0: now);
    // UINT32_MAX while none will be (the setting off, or no session open).
    uint32_t MsUntilKeepAlive() const;
    // Whether the session has heard nothing from the gateway (by the
    // client's last reply tick) for the inactivity close time the last
    // Connect asked for: the window then closes it.
    bool IsInactivityCloseDue() const;
    // Sends the keep-alive when it is due (CVelnClient::SendKeepAlive: not
    // shown, not logged, seen by the capture); true when one was sent.
    bool KeepAliveIfDue();

    // Reads what the gateway published while no reply was awaited (between
    // requests, during a Sleep), waiting at most waitMs for the first
    // datagram: each is told as MessagePublished, then PublishedRead. Gives
    // how many came. Never fails.
    uint64_t ReadPublished(uint32_t waitMs = 0);
    // Asks the gateway for every device's published messages: the gateway's
    // identity (the short-address Cmd 0), then Cmd 533 with the broadcast
    // unique ID and every subscription flag (HartSubscription.h), both shown
    // as every exchange is. Gives the response code of the Cmd 533 reply
    // (0, or 8 for the flags the gateway took), or none when an exchange
    // failed or the gateway's identity could not be read.
    SubscriptionOutcome SubscribeToPublished();
    // The published messages the client has taken aside so far, and those
    // of them that were flawed (PublishedFlaw.h).
    uint64_t PublishedCount() const { return m_pClient->GetPublishedCount(); }
    uint64_t FlawedPublishedCount() const { return m_publishedFlawed; }

    // The context of a published message's frame (the whole message): no
    // request; its sender's name as the facts know it.
    HartReplyContext PublisherContext(const uint8_t* datagram, std::size_t length) const
    {
        return PublishedContext(datagram, length, true);
    }

    // Tells the observer every event from now on, after the observers added
    // before it, until it is removed; it must be removed before it ends, and
    // neither call is made from an observer's own OnSessionEvent.
    void AddObserver(ISessionObserver& observer);
    void RemoveObserver(ISessionObserver& observer);

    // The facts of every response received (decoded or not) and of every
    // published message: the device store and the values the views and the
    // CSV recording subscribe to. Observers are called on the thread of the
    // exchange.
    CFactStream& Facts() { return m_facts; }

private:
    // An exchange under way beside others (ExchangeAndShowMany).
    struct WindowSlot;
    // The events of one exchange as a whole, between GroupBegan and
    // GroupEnded, on every way out.
    class EventGroup {
    public:
        explicit EventGroup(CGatewaySession& session) : m_session(session)
        {
            m_session.Mark(SessionEventKind::GroupBegan);
        }
        ~EventGroup()
        {
            if (!m_bEndTold) m_session.Mark(SessionEventKind::GroupEnded);
        }
        // Its last event told its end as well (SessionEvent::endsGroup).
        void EndTold() { m_bEndTold = true; }
        EventGroup(const EventGroup&) = delete;
        EventGroup& operator=(const EventGroup&) = delete;

    private:
        CGatewaySession& m_session;
        bool m_bEndTold = false;
    };
    // ExchangeAndShowMany (show) or ExchangeMany.
    void RunWindow(std::span<const SessionRequest> requests, unsigned parallel, const ExchangeDone& done, bool show);
    // Tells the observers the event, its instant (read now while one reads
    // instants, or the one given) and operation filled in; while events are
    // held (m_pHeldEvents), keeps it there for those that take datagrams (a
    // client's step for all).
    void Publish(SessionEvent& event) override;
    void PublishAt(SessionEvent& event, int64_t epochMilliseconds) override;
    void Mark(SessionEvent& event) override;
    void Mark(SessionEventKind kind) override;
    void Deliver(SessionEvent& event)
    {
        event.operation = m_operation;
        event.publishedCount = m_pClient->GetPublishedCount();
        event.publishedFlawed = m_publishedFlawed;
        if (m_pHeldEvents) {
            Hold(event);
            return;
        }
        Tell(event, Told::ToAll);
    }
    // Keeps the event with the exchange under way beside others
    // (m_pHeldEvents): a client's step is its exchange's own, told to all at
    // its turn; the rest is kept for the observers of the datagrams' order,
    // and the others (the facts, the transcript) take it at once, as they
    // would without exchanges beside it.
    void Hold(const SessionEvent& event);
    // Whether an observer takes events now (ISessionObserver::IsListening),
    // and events of the kind.
    bool IsObserved() const;
    bool IsObserved(SessionEventKind kind) const
    {
        const uint64_t bit = uint64_t{1} << static_cast<int>(kind);
        if ((m_observedKinds & bit) == 0) return false;
        if ((m_steadyKinds & bit) != 0) return true;
        for (const Observer& told : m_toldOf[static_cast<std::size_t>(kind)])
            if (told.observer->IsListening()) return true;
        return false;
    }
    // The observed kinds again; the client is tapped while an observer takes
    // datagrams, and events are stamped while one reads their instants.
    void NoteWhatObserversNeed();
    // Tells the observers an event as it is: all of them, those that take
    // datagrams (a held event, told at its exchange's turn), or the rest.
    enum class Told { ToAll, ToDatagramTakers, ToTheRest };
    void Tell(const SessionEvent& event, Told told)
    {
        for (const Observer& observer : m_toldOf[static_cast<std::size_t>(event.kind)]) {
            if (told != Told::ToAll && observer.datagrams != (told == Told::ToDatagramTakers)) [[unlikely]]
                continue;
            try {
                observer.observer->OnSessionEvent(event);
            } catch (...) {
            }
        }
    }
    // The steps of ExchangeAndShowMany: sends a slot's request; waits for
    // one reply of those outstanding (or fails them at the earliest
    // deadline); tells a slot that is over and gives done's answer.
    void SendSlot(WindowSlot& slot, std::vector<WindowSlot*>& outstanding);
    void AwaitOne(std::vector<WindowSlot*>& outstanding);
    void FailOutstanding(std::vector<WindowSlot*>& outstanding, int error);
    bool RetireSlot(WindowSlot& slot, std::size_t index, std::vector<WindowSlot*>& outstanding,
                    const ExchangeDone& done, bool show);
    // The repeats of Exchange after its first outcome (the first request
    // sent at firstSent, monotonic ms; its reply arrived at arrival, ms
    // since the epoch, which then becomes the last reply's).
    ExchangeOutcome RepeatWhileBusy(const uint8_t* frame, std::size_t frameLength, ExchangeOutcome outcome,
                                    int64_t firstSent, int64_t& arrival);
    // ShowResponse, its facts timed by arrival (ms since the epoch). Last of
    // its group (endingGroup), the event may tell the group's end as well:
    // true when it did (GroupEnded is then not to be told).
    bool ShowResponseAt(const CHartResponse& response, int64_t arrival, bool endingGroup = false);
    void PublishFailures(const std::vector<ExchangeFailure>& failures);
    // Every datagram the client sends and takes, while anyone observes.
    void OnDatagram(DatagramDirection direction, const IpEndpoint& source, const IpEndpoint& destination,
                    const uint8_t* bytes, std::size_t length) override;
    // Tells Closed when the session was open and is no longer.
    void PublishIfClosed(bool wasConnected);

    // The record of the next operation, emptied.
    COperationRecord& StartOperation();
    // OperationEnded told, with how the operation ended and what the words
    // for the record's failures may name.
    struct OperationEnd {
        bool connected = false;
        bool abandoned = false;
        bool windowed = false;
    };
    void EndOperation(const COperationRecord& record, OperationEnd end);
    // Every wait of the client: once the reply has been awaited for
    // kHeldTextsMs, ReplyAwaited is told (once an operation).
    void OnClientWait(const ClientWait& wait);
    void TellReplyAwaited() noexcept;
    // A published message the client took aside: told at once
    // (MessagePublished, which its facts and its texts come from).
    void OnPublished(const PublishedMessage& published);
    // The context of a published message's frame: no request; its sender's
    // name as the facts know it.
    HartReplyContext PublishedContext(const uint8_t* datagram, std::size_t length, bool withName) const;
    ExplanationContext Explaining() const;
    // Whether the exchange of outcome is repeated (Exchange): its reply is
    // busy or delayed, repeats are under way, and the next one starts
    // within their limit.
    bool RepeatsAfter(const ExchangeOutcome& outcome) const;
    // One exchange of the frame (Exchange without its repeats).
    ExchangeOutcome ExchangeOnce(const uint8_t* frame, std::size_t frameLength);
    // The pause before a repeat, in slices, the client's wait hook asked
    // between them; false when the user cancelled it.
    bool PauseBeforeRepeat(uint32_t milliseconds);
    // The outcome of a repeat the user cancelled in its pause: a wait for
    // the answer cancelled ("Get HART Response cancelled by the user."); the
    // session stays open, as no request is under way.
    ExchangeOutcome CancelledRepeat();
    // The name of the device the exchange under way is with, as the facts
    // know it (DeviceDisplayName: its tag, else its address), else its
    // address in the request; empty for the gateway while it has no name.
    std::string RequestedDeviceName() const;

    GatewaySessionOptions m_options;
    const IClock& m_clock;
    std::unique_ptr<CVelnClient> m_pClient;
    bool m_bRetryBusy = true;
    bool m_bKeepAlive = false;
    std::function<void(uint8_t)> m_busyNotRepeated;
    bool m_bBusyNotRepeatedTold = false;
    // ShowResponse shows a reply that is to be sent again.
    bool m_bShowingRepeated = false;
    // The repeat under way of a busy or delayed reply (number 0: none).
    WaitRepeat m_repeat;
    // While Exchange repeats: when its first send went (the clock's
    // monotonic ms) and the pause before the next repeat.
    struct NextRepeat {
        int64_t firstSentMs = 0;
        uint32_t pauseMs = 0;
    };
    std::optional<NextRepeat> m_nextRepeat;
    // When the request under way was first sent (ms since the epoch).
    std::optional<int64_t> m_requestFirstSendTime;
    // The inactivity close time the last Connect asked for, and when (by the
    // clock's monotonic milliseconds) the session last heard from us.
    int m_inactivityCloseTime = 0;
    int64_t m_lastActivityMs = 0;
    // The address the last Connect was asked for, trimmed (for its words).
    std::string m_strAddressAsked;
    // The request and sender of each reply, for the decoded rendering and the facts.
    CHartExchangeContext m_exchangeContext;
    // Kept from operation to operation, so that an exchange allocates
    // nothing: its record.
    COperationRecord m_record;
    // The operation under way (Connect or Exchange), the start of its reply
    // wait, and whether ReplyAwaited was told.
    bool m_bInOperation = false;
    int64_t m_replyWaitStart = -1;
    bool m_bReplyAwaitedTold = false;
    CFactStream m_facts;
    // Feeds m_facts from the events; the first observer.
    CFactFeed m_factFeed{m_facts, [this] { return Explaining(); }};
    // Told of every event, in the order they were added.
    struct Observer {
        ISessionObserver* observer = nullptr;
        uint64_t kinds = 0;     // bit n: it observes the kind numbered n
        bool datagrams = false; // it takes datagrams (ISessionObserver::Needs)
    };
    std::vector<Observer> m_observers;
    // Of each kind, those that observe it, in the same order.
    std::array<std::vector<Observer>, kSessionEventKinds> m_toldOf;
    // The event of every moment told by its kind alone (instant 0), and of
    // every response shown.
    SessionEvent m_moment;
    SessionEvent m_shown;
    SessionEvent m_ended;
    // The kinds anyone observes (only those are told), and whether events
    // are stamped.
    uint64_t m_observedKinds = 0;
    // Those observed by one that always listens.
    uint64_t m_steadyKinds = 0;
    bool m_bStampEvents = false;
    // Whether GroupEnded and ResponseShown are taken by the same observers,
    // so that a response shown last in its group may tell the group's end.
    bool m_bGroupEndFolds = false;
    // The endpoints of the published message the client showed last, until
    // it hands it over (OnPublished).
    std::optional<std::pair<IpEndpoint, IpEndpoint>> m_publishedEndpoints;
    // The operation under way, for the events of its datagrams.
    SessionOperation m_operation = SessionOperation::Quiet;
    // The flawed published messages so far.
    uint64_t m_publishedFlawed = 0;
    // Where the events go while an exchange under way beside others keeps
    // them (none: they are told at once).
    std::vector<HeldSessionEvent>* m_pHeldEvents = nullptr;
    // While ExchangeMany's done is told: the arrival of its exchange's
    // response, which ShowResponse stamps it with.
    std::optional<int64_t> m_windowArrival;
    // Kept from window to window: the transaction ids awaited, and the
    // datagram received.
    std::vector<uint16_t> m_windowTranIds;
    std::vector<uint8_t> m_windowBuffer;
};
