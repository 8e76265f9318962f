// The session's window of requests outstanding at once: frames sent side by
// side on the gateway's lanes, each exchange told whole in the frames' order.
#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "messages/BusyReply.h"
#include "session/ExchangeLane.h"
#include "session/GatewaySession.h"
#include "session/HeldSessionEvent.h"
#include "session/SessionScopes.h"

namespace {

// How far past the oldest exchange not told yet a request may be sent, in
// windows: a lane that is slow holds back at most this many behind it.
constexpr std::size_t kWindowLookahead = 8;
constexpr std::size_t kReceiveBufferSize = 512;

} // namespace

struct CGatewaySession::WindowSlot {
    enum class State { Unsent, Outstanding, Over };

    WindowSlot(ISessionEventPublisher& publisher, const IClock& clock) : record(publisher, clock, true) {}

    SessionRequest request;
    ExchangeLane lane;
    State state = State::Unsent;
    COperationRecord record;
    CHartResponse response;
    bool hasResponse = false;
    uint16_t tranId = 0;
    int64_t sentAt = 0;        // ms since the epoch
    int64_t firstSentMono = 0; // monotonic ms
    int64_t deadline = 0;      // monotonic ms
    int64_t arrival = 0;       // ms since the epoch
    // This exchange's failure ended the session.
    bool closedSession = false;
    std::vector<HeldSessionEvent> events;
};

void CGatewaySession::Hold(const SessionEvent& event)
{
    if (!IsClientStep(event.kind)) Tell(event, Told::ToTheRest);
    m_pHeldEvents->emplace_back(event);
}

void CGatewaySession::RunWindow(std::span<const SessionRequest> requests, unsigned parallel, const ExchangeDone& done,
                                bool show)
{
    if (parallel <= 1 || m_pClient->IsTakingAnyTransactionId()) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const ExchangeOutcome outcome = show ? ExchangeAndShow(requests[i].frame, requests[i].length)
                                                 : Exchange(requests[i].frame, requests[i].length);
            if (done && !done(i, outcome)) return;
        }
        return;
    }
    // The loops the gateway told of, read once for the whole window.
    const std::vector<DeviceRecord> devices = m_facts.Devices();
    std::vector<std::unique_ptr<WindowSlot>> slots;
    slots.reserve(requests.size());
    for (const SessionRequest& request : requests) {
        auto slot = std::make_unique<WindowSlot>(static_cast<ISessionEventPublisher&>(*this), m_clock);
        slot->request = request;
        slot->lane = RequestLane(request.frame, request.length, devices);
        slots.push_back(std::move(slot));
    }
    std::vector<WindowSlot*> outstanding;
    outstanding.reserve(parallel);
    const std::size_t lookahead = static_cast<std::size_t>(parallel) * kWindowLookahead;
    std::size_t head = 0;
    bool sending = true;
    while (head < slots.size()) {
        // Every request that may go now: its lane free, no earlier request of its lane waiting.
        for (std::size_t i = head; sending && i < slots.size() && i < head + lookahead && outstanding.size() < parallel;
             ++i) {
            WindowSlot& slot = *slots[i];
            if (slot.state != WindowSlot::State::Unsent) continue;
            const auto sameLane = [&slot](const WindowSlot* other) { return other->lane == slot.lane; };
            if (std::any_of(outstanding.begin(), outstanding.end(), sameLane)) continue;
            bool earlierWaits = false;
            for (std::size_t j = head; j < i && !earlierWaits; ++j)
                earlierWaits = slots[j]->state == WindowSlot::State::Unsent && sameLane(slots[j].get());
            if (earlierWaits) continue;
            SendSlot(slot, outstanding);
        }
        while (head < slots.size() && slots[head]->state == WindowSlot::State::Over) {
            if (!RetireSlot(*slots[head], head, outstanding, done, show)) sending = false;
            ++head;
        }
        if (head >= slots.size()) break;
        if (outstanding.empty()) {
            if (!sending) break;
            continue;
        }
        AwaitOne(outstanding);
    }
    // Stopped: what went out is still told, in its order; the rest never went.
    for (; head < slots.size(); ++head) {
        WindowSlot& slot = *slots[head];
        if (slot.state == WindowSlot::State::Outstanding) {
            while (slot.state != WindowSlot::State::Over) AwaitOne(outstanding);
        }
        if (slot.state == WindowSlot::State::Over) (void)RetireSlot(slot, head, outstanding, done, show);
    }
    m_lastActivityMs = m_clock.CoarseMonotonicMilliseconds();
}

void CGatewaySession::SendSlot(WindowSlot& slot, std::vector<WindowSlot*>& outstanding)
{
    OperationScope exchanging(m_operation, SessionOperation::Exchange);
    const bool wasConnected = m_pClient->IsConnected();
    m_pHeldEvents = !IsObserved() ? nullptr : &slot.events;
    slot.firstSentMono = m_clock.MonotonicMilliseconds();
    std::optional<uint16_t> tranId;
    try {
        tranId = m_pClient->SendOutstanding(slot.request.frame, static_cast<int>(slot.request.length), slot.record,
                                            slot.sentAt);
    } catch (...) {
        m_pHeldEvents = nullptr;
        throw;
    }
    m_pHeldEvents = nullptr;
    if (!tranId) {
        slot.state = WindowSlot::State::Over;
        slot.closedSession = wasConnected && !m_pClient->IsConnected();
        return;
    }
    slot.tranId = *tranId;
    // A reply awaited without a limit (0) has no deadline.
    const uint32_t timeout = m_pClient->GetReceiveTimeout();
    slot.deadline = timeout == 0 ? std::numeric_limits<int64_t>::max() : slot.firstSentMono + timeout;
    slot.state = WindowSlot::State::Outstanding;
    outstanding.push_back(&slot);
}

void CGatewaySession::AwaitOne(std::vector<WindowSlot*>& outstanding)
{
    if (outstanding.empty()) return;
    WindowSlot& earliest = *outstanding.front();
    const int64_t left = earliest.deadline - m_clock.MonotonicMilliseconds();
    if (left <= 0) {
        FailOutstanding(outstanding, EAGAIN);
        return;
    }
    m_windowTranIds.clear();
    for (const WindowSlot* slot : outstanding) m_windowTranIds.push_back(slot->tranId);
    m_windowBuffer.resize(kReceiveBufferSize);
    std::size_t length = 0;
    std::size_t which = 0;
    int64_t arrival = 0;
    int error = 0;
    {
        OperationScope exchanging(m_operation, SessionOperation::Exchange);
        // A drop during the wait is told with the earliest exchange.
        m_pHeldEvents = !IsObserved() ? nullptr : &earliest.events;
        try {
            const auto waitMs = static_cast<uint32_t>(std::min<int64_t>(left, std::numeric_limits<uint32_t>::max()));
            error = m_pClient->ReceiveOutstanding(m_windowTranIds, waitMs, m_windowBuffer.data(),
                                                  length, which, arrival);
        } catch (...) {
            m_pHeldEvents = nullptr;
            throw;
        }
        m_pHeldEvents = nullptr;
    }
    if (error != 0) {
        FailOutstanding(outstanding, error);
        return;
    }
    WindowSlot& slot = *outstanding[which];
    // The reply's own event goes with its exchange.
    if (&slot != &earliest && !earliest.events.empty() &&
        earliest.events.back().event.kind == SessionEventKind::ReplyReceived) {
        slot.events.push_back(std::move(earliest.events.back()));
        earliest.events.pop_back();
    }
    outstanding.erase(outstanding.begin() + static_cast<std::ptrdiff_t>(which));
    if (length == 0) {
        // An empty datagram fails its exchange, and the session, as one reply's would.
        std::vector<WindowSlot*> failing{&slot};
        FailOutstanding(failing, 0);
        FailOutstanding(outstanding, EBADF);
        return;
    }
    slot.arrival = arrival;
    {
        OperationScope exchanging(m_operation, SessionOperation::Exchange);
        m_pHeldEvents = !IsObserved() ? nullptr : &slot.events;
        try {
            slot.hasResponse = m_pClient->DecodeOutstanding(m_windowBuffer.data(), length, slot.response, slot.record);
        } catch (...) {
            m_pHeldEvents = nullptr;
            throw;
        }
        m_pHeldEvents = nullptr;
    }
    slot.state = WindowSlot::State::Over;
}

void CGatewaySession::FailOutstanding(std::vector<WindowSlot*>& outstanding, int error)
{
    // The first fails as it did; the session then ends, and the others
    // under way with it, as on a closed socket.
    for (WindowSlot* slot : outstanding) {
        const bool wasConnected = m_pClient->IsConnected();
        OperationScope exchanging(m_operation, SessionOperation::Exchange);
        m_pHeldEvents = !IsObserved() ? nullptr : &slot->events;
        m_pClient->FailOutstanding(error, slot->record);
        m_pHeldEvents = nullptr;
        slot->closedSession = wasConnected && !m_pClient->IsConnected();
        slot->state = WindowSlot::State::Over;
        error = EBADF;
    }
    outstanding.clear();
}

bool CGatewaySession::RetireSlot(WindowSlot& slot, std::size_t index, std::vector<WindowSlot*>& outstanding,
                                 const ExchangeDone& done, bool show)
{
    ExchangeOutcome outcome;
    int64_t arrival = slot.arrival;
    {
        EventGroup group(*this);
        OperationScope exchanging(m_operation, SessionOperation::Exchange);
        m_exchangeContext.NoteRequest(slot.request.frame, slot.request.length);
        if (slot.hasResponse) m_exchangeContext.NoteReply(slot.response);
        const COperationRecord& record = slot.record;
        // The steps the client recorded of it, at its turn; its datagrams and
        // drops (to those that take datagrams) after them.
        if (IsObserved()) {
            for (HeldSessionEvent& held : slot.events)
                if (held.IsStep()) Tell(held.View(), Told::ToAll);
            EndOperation(record, OperationEnd{false, false, true});
        }
        outcome.response = slot.hasResponse ? &slot.response : nullptr;
        outcome.failures = record.Failures();
        // A busy or delayed reply about to be repeated is not the request's answer.
        const bool repeated = m_bRetryBusy && outcome.response && IsBusyOrDelayedReply(*outcome.response);
        m_requestFirstSendTime = slot.sentAt;
        if (IsObserved()) {
            for (HeldSessionEvent& held : slot.events)
                if (!held.IsStep()) Tell(held.View(), Told::ToDatagramTakers);
            PublishFailures(outcome.failures);
            SessionEvent ended;
            ended.kind = SessionEventKind::ExchangeEnded;
            ended.response = outcome.response;
            ended.context = &m_exchangeContext.Context();
            ended.sentAtMs = slot.sentAt;
            ended.firstSentAtMs = slot.sentAt;
            ended.arrivalMs = slot.arrival;
            ended.repeated = repeated;
            ended.endedBy = outcome.Failure();
            Publish(ended);
            if (slot.closedSession) {
                SessionEvent closed;
                closed.kind = SessionEventKind::Closed;
                Publish(closed);
            }
        }
        if (m_bRetryBusy && outcome.response && IsBusyOrDelayedReply(*outcome.response)) {
            // The repeats go one by one: the others under way end first.
            while (!outstanding.empty()) AwaitOne(outstanding);
            outcome = RepeatWhileBusy(slot.request.frame, slot.request.length, std::move(outcome), slot.firstSentMono,
                                      arrival);
        }
        if (show && outcome.response) ShowResponseAt(*outcome.response, arrival);
    }
    if (!done) return true;
    if (show) return done(index, outcome);
    // A response done shows is stamped with its own arrival, on every way out.
    struct ArrivalScope {
        std::optional<int64_t>& shown;
        ~ArrivalScope() { shown.reset(); }
    } arrivalScope{m_windowArrival};
    m_windowArrival = arrival;
    return done(index, outcome);
}
