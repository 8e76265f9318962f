#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "facts/DeviceStore.h"
#include "facts/FactObserver.h"
#include "facts/ReplyFacts.h"
#include "messages/HartMessage.h"
#include "messages/HartReplyDecoder.h"

// The one stream of facts: every HART reply the dialog receives goes in, the
// device store is updated, and each subscriber is told of the device and its
// values. Thread-safe: replies, subscriptions and reads may come from any
// thread.
class CFactStream {
public:
    // A received message (header and frame, as it arrived) in the context of
    // its request, arrived at time (milliseconds since the epoch). Never fails;
    // a message that is no HART reply changes nothing.
    void OnReply(const uint8_t* datagram, std::size_t length, const HartReplyContext& context, int64_t time);
    // The same of a response, from the frame its decoding read.
    void OnReply(const CHartResponse& response, const HartReplyContext& context, int64_t time);

    // An exchange ended, its request and sender in context: each subscriber
    // is told, and while tallies are kept, the device it was with counts it
    // (one known already; else the one its reply, the next OnReply, comes
    // from). Never fails.
    void OnExchange(const ExchangeFact& exchange, const HartReplyContext& context);
    // True while anyone is subscribed or tallies are kept (so a caller can
    // skip making a fact nobody takes).
    bool HasObservers() const { return m_wantsExchanges.load(std::memory_order_acquire); }
    // Whether a reply given now would be read (OnReply): someone takes its
    // facts, or unobserved replies are kept.
    bool TakesReplies() const { return m_keepUnobserved.load(std::memory_order_acquire) || HasObservers(); }
    // Whether replies go into the device store while nobody takes them (no
    // subscriber, no tallies kept). On at start, for the readers of the store
    // (Devices, FindRequested: the window, an inventory); off, a reply that
    // nobody takes is not read at all, and the store holds only what came
    // while someone did.
    void KeepUnobservedReplies(bool keep);
    // Keeps every device's tally of exchanges (DeviceRecord::exchanges)
    // from now on, or stops. Off at start: only a view of the devices reads it.
    void KeepExchangeTallies(bool keep);

    // The facts told while one lives (on any thread) are one whole for the
    // observers: each is told OnFactsTold once at its end (the outermost
    // one's, when they nest), not after every exchange and reply. Without
    // one, OnFactsTold follows each exchange and each reply told.
    class Together {
    public:
        explicit Together(CFactStream& stream) : m_stream(stream) { m_stream.m_together.fetch_add(1); }
        ~Together() { m_stream.EndTogether(); }
        Together(const Together&) = delete;
        Together& operator=(const Together&) = delete;

    private:
        CFactStream& m_stream;
    };

    // Observers are not owned; one subscribed twice is told once. Unsubscribe
    // returns after any callback to it has ended, so the observer may then go.
    void Subscribe(IFactObserver* observer);
    void Unsubscribe(IFactObserver* observer);

    // A copy of the device a request went to (CDeviceStore::FindRequested);
    // none while it is not known.
    std::optional<DeviceRecord> FindRequested(const HartReplyContext& context) const;
    // The name of the device a request went to (DeviceDisplayName: its tag,
    // else its address); none while it is not known.
    std::optional<std::string> RequestedDeviceName(const HartReplyContext& context) const;
    // A copy of the devices known, in the store's order.
    std::vector<DeviceRecord> Devices() const;
    // Forgets every device (the subscribers are kept).
    void Clear();

private:
    // The store and the subscribers told of the facts read.
    void Apply(const ReplyFacts& facts, int64_t time);

    mutable std::recursive_mutex m_lock;
    CReplyFactsReader m_reader; // the last reply's facts, kept for the next
    CDeviceStore m_store;
    std::vector<IFactObserver*> m_observers;
    bool m_keepTallies = false;
    // Whether anyone takes exchanges (m_keepTallies or an observer), read
    // without the lock on every exchange; written under it.
    std::atomic<bool> m_wantsExchanges{false};
    // KeepUnobservedReplies, read like m_wantsExchanges.
    std::atomic<bool> m_keepUnobserved{true};
    void NoteWhoWantsExchanges();
    // OnFactsTold to every observer when anything was told since the last
    // time; under the lock.
    void TellWhole();
    void EndTogether() noexcept;
    // The Together objects alive; while any is, the observers are told at
    // the end of the last.
    std::atomic<int> m_together{0};
    bool m_untold = false; // under the lock
    // An exchange to a device not known yet, to be counted for the sender
    // of the reply that follows it.
    std::optional<ExchangeFact> m_untallied;
};
