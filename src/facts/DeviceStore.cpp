#include "facts/DeviceStore.h"

#include <algorithm>

#include "messages/BusyReply.h"
#include "messages/HartFrame.h"

std::optional<std::size_t> CDeviceStore::FindByAddress(const HartLongAddress& address) const
{
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].longAddress == address) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> CDeviceStore::FindRequested(const HartReplyContext& context) const
{
    const HartReplyRequest& request = context.request;
    if (!request.known) return std::nullopt;
    if (context.fromGateway) {
        for (std::size_t i = 0; i < m_devices.size(); ++i) {
            if (m_devices[i].isGateway) return i;
        }
        return std::nullopt;
    }
    if (request.longAddress) return FindByAddress(RequestLongAddress(request));
    const uint8_t pollingAddress = RequestPollingAddress(request);
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].pollingAddress == pollingAddress) return i;
    }
    return std::nullopt;
}

void CDeviceStore::Tally(std::size_t position, const ExchangeFact& exchange)
{
    ExchangeTally& tally = m_devices[position].exchanges;
    ++tally.exchanges;
    if (exchange.timedOut) ++tally.timeOuts;
    if (exchange.responseCode && IsBusyOrDelayedCode(*exchange.responseCode)) ++tally.busyOrDelayed;
    if (exchange.requestRoundTripMs) {
        ++tally.answered;
        tally.lastRoundTripMs = *exchange.requestRoundTripMs;
        tally.totalRoundTripMs += *exchange.requestRoundTripMs;
    }
}

std::size_t CDeviceStore::FindOrAdd(const ReplyFacts& facts)
{
    const std::optional<HartLongAddress>& learned = facts.identity.longAddress;
    std::optional<HartLongAddress> address = facts.longFrame ? std::optional(facts.address) : learned;
    std::optional<std::size_t> found;
    if (facts.fromGateway) {
        const auto gateway = std::find_if(m_devices.begin(), m_devices.end(),
                                          [](const DeviceRecord& device) { return device.isGateway; });
        if (gateway != m_devices.end()) found = static_cast<std::size_t>(gateway - m_devices.begin());
    }
    if (!found && address) found = FindByAddress(*address);
    if (!found && !facts.longFrame) {
        for (std::size_t i = 0; i < m_devices.size() && !found; ++i) {
            const DeviceRecord& device = m_devices[i];
            if (device.pollingAddress == facts.pollingAddress && (!address || !device.longAddress)) found = i;
        }
    }
    if (!found) {
        DeviceRecord& added = m_devices.emplace_back();
        added.id = m_nextId++;
        found = m_devices.size() - 1;
    }
    DeviceRecord& device = m_devices[*found];
    if (!device.longAddress && address) device.longAddress = address;
    if (!facts.longFrame) device.pollingAddress = facts.pollingAddress;
    if (facts.fromGateway && !device.isGateway) {
        device.isGateway = true;
        // The gateway leads the list; the others keep their order.
        std::rotate(m_devices.begin(), m_devices.begin() + static_cast<std::ptrdiff_t>(*found),
                    m_devices.begin() + static_cast<std::ptrdiff_t>(*found) + 1);
        found = 0;
    }
    return *found;
}

void CDeviceStore::ApplySubDevice(const SubDeviceFacts& facts)
{
    std::optional<std::size_t> found = FindByAddress(facts.longAddress);
    if (!found) {
        DeviceRecord& added = m_devices.emplace_back();
        added.id = m_nextId++;
        added.longAddress = facts.longAddress;
        found = m_devices.size() - 1;
    }
    DeviceRecord& device = m_devices[*found];
    device.ioCard = facts.ioCard;
    device.ioChannel = facts.ioChannel;
    // What the device says of itself, once it was asked, stays.
    if (device.identityRead != 0) return;
    device.manufacturer = facts.manufacturer;
    device.deviceType = facts.expandedDeviceType;
    device.deviceId = facts.deviceId;
    device.hartRevision = facts.hartRevision;
    if (facts.deviceRevision) device.deviceRevision = facts.deviceRevision;
    if (!device.longTag && !facts.longTag.empty()) device.longTag = facts.longTag;
}

std::optional<std::size_t> CDeviceStore::Apply(const ReplyFacts& facts, int64_t time)
{
    if (!facts.isReply) return std::nullopt;
    if (facts.subDevice) ApplySubDevice(*facts.subDevice);
    const std::size_t position = FindOrAdd(facts);
    DeviceRecord& device = m_devices[position];
    device.lastHeard = time;
    if (facts.checkByteWrong) ++device.wrongCheckBytes;
    if (facts.published) {
        ++device.published;
        device.lastPublished = time;
    }
    if (facts.deviceStatus) device.deviceStatus = facts.deviceStatus;
    if (facts.extendedDeviceStatus) device.extendedDeviceStatus = facts.extendedDeviceStatus;
    if (facts.additionalStatus) device.additionalStatus = *facts.additionalStatus;
    if (facts.ioCard && facts.ioChannel) {
        device.ioCard = facts.ioCard;
        device.ioChannel = facts.ioChannel;
    }
    const DeviceIdentityFacts& identity = facts.identity;
    if (identity.manufacturer) device.manufacturer = identity.manufacturer;
    if (identity.deviceType) device.deviceType = identity.deviceType;
    if (identity.deviceId) device.deviceId = identity.deviceId;
    if (identity.hartRevision) device.hartRevision = identity.hartRevision;
    if (identity.deviceRevision) device.deviceRevision = identity.deviceRevision;
    if (identity.softwareRevision) device.softwareRevision = identity.softwareRevision;
    if (identity.deviceId) device.identityRead = time;
    if (identity.tag) {
        device.tag = identity.tag;
        device.tagRead = time;
    }
    if (identity.descriptor) device.descriptor = identity.descriptor;
    if (identity.date) device.date = identity.date;
    if (identity.longTag) {
        device.longTag = identity.longTag;
        device.longTagRead = time;
    }
    if (identity.finalAssemblyNumber) {
        device.finalAssemblyNumber = identity.finalAssemblyNumber;
        device.finalAssemblyNumberRead = time;
    }
    if (identity.configurationChangeCounter) {
        device.configurationChangeCounter = identity.configurationChangeCounter;
        device.configurationChangeCounterRead = time;
    }
    // A device asked the same thing again holds its values in the reply's
    // order: the value after the last one found is tried first.
    std::size_t next = 0;
    for (const ProcessValue& value : facts.values) {
        const auto isSame = [&](const ProcessValue& held) {
            return held.command == value.command && held.variable == value.variable;
        };
        std::vector<ProcessValue>& latest = device.latest;
        auto same = next < latest.size() && isSame(latest[next])
                        ? latest.begin() + static_cast<std::ptrdiff_t>(next)
                        : std::find_if(latest.begin(), latest.end(), isSame);
        if (same == latest.end()) {
            latest.push_back(value);
            next = latest.size();
        } else {
            *same = value;
            next = static_cast<std::size_t>(same - latest.begin()) + 1;
        }
    }
    return position;
}

void CDeviceStore::Clear()
{
    m_devices.clear();
}
