#include "facts/FactStream.h"

#include <algorithm>

#include "facts/ReplyFacts.h"

void CFactStream::OnReply(const uint8_t* datagram, std::size_t length, const HartReplyContext& context,
                          int64_t time)
{
    if (!TakesReplies()) return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Apply(m_reader.Read(datagram, length, context, time), time);
}

void CFactStream::OnReply(const CHartResponse& response, const HartReplyContext& context, int64_t time)
{
    if (!TakesReplies()) return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Apply(m_reader.Read(response, context, time), time);
}

void CFactStream::Apply(const ReplyFacts& facts, int64_t time)
{
    const std::optional<std::size_t> position = m_store.Apply(facts, time);
    std::optional<ExchangeFact> untallied = std::move(m_untallied);
    m_untallied.reset();
    if (!position) return;
    if (untallied) m_store.Tally(*position, *untallied);
    const DeviceRecord& device = m_store.Devices()[*position];
    for (IFactObserver* observer : m_observers) observer->OnDeviceUpdated(device, *position);
    for (const ProcessValue& value : facts.values) {
        for (IFactObserver* observer : m_observers) observer->OnProcessValue(value, device);
    }
    if (!m_observers.empty()) m_untold = true;
    if (m_together.load() == 0) TellWhole();
}

void CFactStream::TellWhole()
{
    if (!m_untold) return;
    m_untold = false;
    for (IFactObserver* observer : m_observers) observer->OnFactsTold();
}

void CFactStream::EndTogether() noexcept
{
    if (m_together.fetch_sub(1) != 1) return;
    if (!HasObservers()) return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_together.load() == 0) TellWhole();
}

void CFactStream::OnExchange(const ExchangeFact& exchange, const HartReplyContext& context)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_untallied.reset();
    const std::optional<std::size_t> position = m_store.FindRequested(context);
    if (m_keepTallies) {
        if (position) {
            m_store.Tally(*position, exchange);
        } else if (exchange.responseCode) {
            m_untallied = exchange;
        }
    }
    if (m_observers.empty()) return;
    // The observers are told which device it was, as far as it is known.
    ExchangeFact told = exchange;
    if (position) {
        const DeviceRecord& device = m_store.Devices()[*position];
        told.deviceName = DeviceDisplayName(device);
        told.tag = device.tag;
        told.longTag = device.longTag;
    }
    for (IFactObserver* observer : m_observers) observer->OnExchange(told);
    m_untold = true;
    if (m_together.load() == 0) TellWhole();
}

void CFactStream::NoteWhoWantsExchanges()
{
    m_wantsExchanges.store(m_keepTallies || !m_observers.empty(), std::memory_order_release);
}

void CFactStream::KeepUnobservedReplies(bool keep)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_keepUnobserved.store(keep, std::memory_order_release);
}

void CFactStream::KeepExchangeTallies(bool keep)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_keepTallies = keep;
    if (!keep) m_untallied.reset();
    NoteWhoWantsExchanges();
}

void CFactStream::Subscribe(IFactObserver* observer)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (observer != nullptr && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
    NoteWhoWantsExchanges();
}

void CFactStream::Unsubscribe(IFactObserver* observer)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
    NoteWhoWantsExchanges();
}

std::optional<DeviceRecord> CFactStream::FindRequested(const HartReplyContext& context) const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const std::optional<std::size_t> position = m_store.FindRequested(context);
    if (!position) return std::nullopt;
    return m_store.Devices()[*position];
}

std::optional<std::string> CFactStream::RequestedDeviceName(const HartReplyContext& context) const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const std::optional<std::size_t> position = m_store.FindRequested(context);
    if (!position) return std::nullopt;
    return DeviceDisplayName(m_store.Devices()[*position]);
}

std::vector<DeviceRecord> CFactStream::Devices() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_store.Devices();
}

void CFactStream::Clear()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_store.Clear();
}
