#include "discovery/DeviceDiscovery.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "bytes/ByteOrder.h"
#include "discovery/DiscoveryHost.h"
#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "messages/HartPayloadReaders.h"
#include "session/GatewaySession.h"
#include "text/Format.h"
#include "text/TextError.h"

namespace {

// Devices of HART revision 7 and later are asked for their long tag.
constexpr uint8_t kLongTagRevision = 7;
// Replies shorter than this are refused where the step checks the length.
constexpr uint16_t kMinDataLength = 10;
constexpr uint16_t kMaxDeviceIndex = 0xFFFF;

const char* const kInvalidSendCmd0 = "SendCmd0 Invalid arguments.";
// The device count request of a gateway that is a HART 7 I/O system.
constexpr uint8_t kCommandNotImplemented = 64;
const char* const kSwitchToIoSystem =
    "GetVELNParams: the Gateway does not implement Cmd 128; listing its sub-devices by Cmd 74 and Cmd 84.";
// Cmd 84: response code 2 (invalid selection) for an index past the list.
constexpr uint8_t kInvalidSelection = 2;
// Cmd 74 payload: the count of devices detected (the I/O system included)
// in bytes 3-4 after the cards, channels per card and sub-devices per channel.
constexpr std::size_t kCapabilitiesCards = 0;
constexpr std::size_t kCapabilitiesChannels = 1;
constexpr std::size_t kCapabilitiesPerChannel = 2;
constexpr std::size_t kCapabilitiesDevices = 3;
// Cmd 84 payload: index (2), card, channel, manufacturer (2), expanded
// device type (2), device ID (3), HART revision, long tag (32), device
// revision, profile, private label distributor (2).
constexpr std::size_t kSubDeviceIndex = 0;
constexpr std::size_t kSubDeviceCard = 2;
constexpr std::size_t kSubDeviceChannel = 3;
constexpr std::size_t kSubDeviceType = 6;
constexpr std::size_t kSubDeviceId = 8;
constexpr std::size_t kSubDevicePayload = 48;
// Where a reply's payload starts in its frame (after the response code and
// device status).
std::size_t PayloadAt(const std::array<uint8_t, kFrameBufferSize>& frame)
{
    return ReadFrameLayout(frame[0], FrameReading::Explained).payload;
}
const char* const kDiscoveryCancelled = "Get Device List cancelled by the user.";

// The response's data as the readers take it: 512 bytes, zeros past the data.
std::array<uint8_t, kFrameBufferSize> FrameBuffer(const CHartResponse& response)
{
    std::array<uint8_t, kFrameBufferSize> buffer{};
    response.GetData(buffer.data());
    return buffer;
}

// The response of an exchange as the steps keep it: a copy of their own.
std::unique_ptr<CHartResponse> Owned(const ExchangeOutcome& outcome)
{
    return outcome.response ? std::make_unique<CHartResponse>(*outcome.response) : nullptr;
}

} // namespace

int CDeviceDiscovery::GetDeviceList()
{
    std::unique_ptr<CHartResponse> response;
    try {
        response = SendCmd0(0, 0, false);
    } catch (const std::exception& error) {
        m_host.AddMessage(CutErrorText(error.what()), true);
        return 0;
    }
    response = CheckResponse(std::move(response), true, "GetDeviceList failed sending Cmd 0 to Gateway.",
                                      "GetDeviceList Cmd 0 received an invalid response msg type from Gateway.",
                                      "GetDeviceList Cmd 0 Response has an invalid response byte count from Gateway.",
                                      "GetDeviceList Cmd 0 Gateway returned an Error Response Status code.");
    if (!response) return 0;

    std::unique_ptr<CHartDevice> gateway;
    try {
        gateway = CreateHartDevice(FrameBuffer(*response).data(), nullptr);
    } catch (const std::exception& error) {
        m_host.AddMessage(CutErrorText(error.what()), true);
        return 0;
    }
    response.reset();
    CHartDevice* pGateway = gateway.get();
    m_deviceList.push_back(std::move(gateway));

    // The gateway is asked for its long tag whatever its HART revision.
    std::string tag = GetDeviceTag(pGateway->GetExpandedDeviceType(), pGateway->GetDeviceId(), HartCmd::kReadLongTag);
    if (tag.empty()) return 0;
    pGateway->SetTag(tag);
    m_host.AddDeviceTag(tag);
    m_host.SelectDeviceTag(0);

    if (m_way == DiscoveryWay::IoSystem) return GetSubDevices(pGateway) ? 1 : 0;
    if (!GetVELNParams(pGateway)) {
        if (m_way != DiscoveryWay::Auto || m_bCancelled || !LastResponseCodeWas(kCommandNotImplemented)) return 0;
        m_host.AddMessage(kSwitchToIoSystem, true);
        return GetSubDevices(pGateway) ? 1 : 0;
    }
    return GetConnectedDevices(pGateway) ? 1 : 0;
}

std::unique_ptr<CHartResponse> CDeviceDiscovery::SendCmd0(uint16_t expandedDeviceType, uint32_t deviceId,
                                                         bool longAddress)
{
    if (!longAddress) return ExchangeOwned(kShortCmd0Frame.data(), kShortCmd0Frame.size());
    if (expandedDeviceType == 0 || deviceId == 0) throw CTextError(kInvalidSendCmd0);
    std::vector<uint8_t> frame =
        BuildRequestFrame(expandedDeviceType, deviceId, HartCmd::kReadUniqueIdentifier, nullptr, 0);
    return ExchangeOwned(frame.data(), frame.size());
}

std::string CDeviceDiscovery::GetDeviceTag(uint16_t expandedDeviceType, uint32_t deviceId, int command)
{
    std::vector<uint8_t> frame =
        BuildRequestFrame(expandedDeviceType, deviceId, static_cast<uint16_t>(command), nullptr, 0);
    std::unique_ptr<CHartResponse> response =
        ExchangeChecked(frame, false, FormatText("GetDeviceTag failed sending Cmd: %d.", command),
                        FormatText("GetDeviceTag Cmd: %d received an invalid response msg type.", command),
                        std::string(),
                        FormatText("GetDeviceTag Cmd %d returned an Error Response Status code.", command));
    if (!response) return std::string();
    try {
        return GetHARTDeviceTag(FrameBuffer(*response).data());
    } catch (const std::exception& error) {
        m_host.AddMessage(CutErrorText(error.what()), true);
        return std::string();
    }
}

bool CDeviceDiscovery::GetVELNParams(CHartDevice* pGateway)
{
    if (!pGateway) {
        m_host.AddMessage("GetVELNParams has invalid argument. pGateway is null.", true);
        return false;
    }
    std::vector<uint8_t> frame = BuildRequestFrame(pGateway->GetExpandedDeviceType(), pGateway->GetDeviceId(),
                                                   HartCmd::kGatewayParameters, nullptr, 0);
    std::unique_ptr<CHartResponse> response =
        ExchangeChecked(frame, true, "GetVELNParams failed sending Cmd 128 to Gateway.",
                        "GetVELNParams Cmd 128 received an invalid response msg type from Gateway.",
                        "GetVELNParams Cmd 128 Response has invalid byte count from Gateway.",
                        "GetVELNParams Cmd 128 returned an Error Response Status code.");
    if (!response) return false;
    uint16_t count = 0;
    try {
        count = GetGatewayNumOfDevices(FrameBuffer(*response).data());
    } catch (const std::exception& error) {
        m_host.AddMessage(CutErrorText(error.what()), true);
        return false;
    }
    pGateway->SetNumOfDevices(count);
    return true;
}

bool CDeviceDiscovery::GetConnectedDevices(CHartDevice* pGateway)
{
    if (!pGateway) {
        m_host.AddMessage("GetConnectedDevices has invalid argument. pGateway is null.", true);
        return false;
    }
    // Each batch either takes at least one entry, raising m_deviceIndex, or
    // ends the run; the index never wraps, so there are at most 65535 batches.
    for (;;) {
        // The list's first byte, then the index of the first entry wanted.
        uint8_t data[3] = {0x00, 0x00, 0x00};
        PutBigEndian16(data + 1, m_deviceIndex);
        std::vector<uint8_t> frame = BuildRequestFrame(pGateway->GetExpandedDeviceType(), pGateway->GetDeviceId(),
                                                       HartCmd::kGatewayDeviceList, data, sizeof data);
        std::unique_ptr<CHartResponse> response =
            ExchangeChecked(frame, false, "GetConnectedDevices failed sending Cmd 170.",
                            "GetConnectedDevices Cmd 170 received an invalid response msg type.", std::string(),
                            "GetConnectedDevices Cmd 170 returned an Error Response Status code.");
        if (!response) return false;

        std::vector<ConnectedDeviceEntry> entries;
        try {
            entries = ReadConnectedDeviceList(FrameBuffer(*response).data());
        } catch (const CTextError& error) {
            m_host.AddMessage(CutErrorText(error.GetText()), true);
            m_session.ShowResponse(*response);
            return false;
        }
        response.reset();

        // Whole entries only; a shorter rest is ignored.
        if (entries.empty()) return true;
        if (m_parallel > 1) {
            std::vector<ListedDevice> listed;
            for (const ConnectedDeviceEntry& entry : entries) {
                // The 16-bit index would wrap and start the list over: the list ends there.
                if (m_deviceIndex + listed.size() >= kMaxDeviceIndex) break;
                listed.push_back(ListedDevice{entry.expandedDeviceType, entry.deviceId, std::nullopt});
            }
            // A device that fails is passed over: one at a time, the next
            // batch would list the devices after it again.
            const std::size_t asked = AddConnectedDevices(pGateway, listed);
            m_deviceIndex = static_cast<uint16_t>(m_deviceIndex + asked);
            if (m_bCancelled) return false;
            if (listed.size() < entries.size()) return true;
            if (pGateway->GetNumOfDevices() <= m_deviceIndex) return true;
            continue;
        }
        for (const ConnectedDeviceEntry& entry : entries) {
            // The 16-bit index would wrap and start the list over, endlessly
            // for a gateway that reports 65535 devices: the list ends here.
            if (m_deviceIndex == kMaxDeviceIndex) return true;
            ++m_deviceIndex;
            if (!AddConnectedDevice(pGateway, entry.expandedDeviceType, entry.deviceId)) break;
        }
        // A cancel ends the whole discovery, not only its device.
        if (m_bCancelled) return false;
        if (pGateway->GetNumOfDevices() <= m_deviceIndex) return true;
    }
}

std::unique_ptr<CHartResponse> CDeviceDiscovery::ExchangeChecked(const std::vector<uint8_t>& frame,
                                                                bool checkDataLength,
                                                                const std::string& noResponseText,
                                                                const std::string& wrongTypeText,
                                                                const std::string& shortDataText,
                                                                const std::string& errorStatusText)
{
    return CheckResponse(ExchangeOwned(frame.data(), frame.size()), checkDataLength, noResponseText, wrongTypeText,
                         shortDataText, errorStatusText);
}

bool CDeviceDiscovery::GetSubDevices(CHartDevice* pGateway)
{
    if (!pGateway) {
        m_host.AddMessage("GetSubDevices has invalid argument. pGateway is null.", true);
        return false;
    }
    const uint16_t type = pGateway->GetExpandedDeviceType();
    const uint32_t id = pGateway->GetDeviceId();
    std::unique_ptr<CHartResponse> response =
        ExchangeChecked(BuildRequestFrame(type, id, HartCmd::kReadIoSystemCapabilities, nullptr, 0), true,
                        "GetIoSystemCapabilities failed sending Cmd 74 to Gateway.",
                        "GetIoSystemCapabilities Cmd 74 received an invalid response msg type from Gateway.",
                        "GetIoSystemCapabilities Cmd 74 Response has an invalid response byte count from Gateway.",
                        "GetIoSystemCapabilities Cmd 74 returned an Error Response Status code.");
    if (!response) return false;
    const std::array<uint8_t, kFrameBufferSize> capabilities = FrameBuffer(*response);
    response.reset();
    const uint8_t* payload = capabilities.data() + PayloadAt(capabilities);
    const unsigned cards = payload[kCapabilitiesCards];
    const unsigned channels = payload[kCapabilitiesChannels];
    const unsigned perChannel = payload[kCapabilitiesPerChannel];
    const unsigned detected = GetBigEndian16(payload + kCapabilitiesDevices);
    // The count holds the I/O system itself, index 0.
    unsigned last = detected > 0 ? detected - 1 : 0;
    const unsigned room = cards * channels * perChannel;
    if (room > 0 && last > room) {
        m_host.AddMessage(FormatText("GetIoSystemCapabilities Cmd 74 reports %u sub-devices, more than its %u I/O "
                                     "cards of %u channels of %u sub-devices hold; asking for %u.",
                                     last, cards, channels, perChannel, room),
                          true);
        last = room;
    }
    pGateway->SetNumOfDevices(static_cast<uint16_t>(last));

    unsigned outOfRange = 0;
    std::vector<ListedDevice> listed;
    for (unsigned index = 1; index <= last; ++index) {
        uint8_t data[2];
        PutBigEndian16(data, static_cast<uint16_t>(index));
        const std::vector<uint8_t> frame =
            BuildRequestFrame(type, id, HartCmd::kReadSubDeviceIdentity, data, sizeof data);
        std::unique_ptr<CHartResponse> reply = ExchangeOwned(frame.data(), frame.size());
        if (reply && reply->IsResponseType() && reply->GetStatus() == 0 &&
            reply->GetResponseCode() == kInvalidSelection) {
            // The list ends before the count said: the indexes after it are past it too.
            ++outOfRange;
            m_host.AddMessage(FormatText("GetSubDevices Cmd 84 sub-device index %u is out of range.", index), true);
            m_session.ShowResponse(*reply);
            break;
        }
        reply = CheckResponse(std::move(reply), false,
                              FormatText("GetSubDevices failed sending Cmd 84 for sub-device index %u.", index),
                              "GetSubDevices Cmd 84 received an invalid response msg type.", std::string(),
                              "GetSubDevices Cmd 84 returned an Error Response Status code.");
        if (m_bCancelled) return false;
        if (!reply) continue;
        const std::array<uint8_t, kFrameBufferSize> identity = FrameBuffer(*reply);
        if (reply->GetDataLength() < PayloadAt(identity) + kSubDevicePayload) {
            m_host.AddMessage("GetSubDevices Cmd 84 Response has an invalid response byte count.", true);
            continue;
        }
        reply.reset();
        const uint8_t* entry = identity.data() + PayloadAt(identity);
        const unsigned answered = GetBigEndian16(entry + kSubDeviceIndex);
        const HartIoChannel where{entry[kSubDeviceCard], entry[kSubDeviceChannel]};
        if (answered != index) {
            ++outOfRange;
            m_host.AddMessage(FormatText("GetSubDevices Cmd 84 answered for sub-device index %u, asked for %u.",
                                         answered, index),
                              true);
            continue;
        }
        if ((cards > 0 && where.card >= cards) || (channels > 0 && where.channel >= channels)) {
            ++outOfRange;
            m_host.AddMessage(FormatText("GetSubDevices Cmd 84 puts sub-device index %u on I/O card %u channel %u, "
                                         "beyond the %u I/O cards of %u channels Cmd 74 reports.",
                                         index, static_cast<unsigned>(where.card),
                                         static_cast<unsigned>(where.channel), cards, channels),
                              true);
        }
        if (m_parallel > 1) {
            // Asked once every index is.
            listed.push_back(ListedDevice{static_cast<uint16_t>(GetBigEndian16(entry + kSubDeviceType)),
                                          GetBigEndian24(entry + kSubDeviceId), where});
            continue;
        }
        AddConnectedDevice(pGateway, GetBigEndian16(entry + kSubDeviceType), GetBigEndian24(entry + kSubDeviceId),
                           where);
        if (m_bCancelled) return false;
    }
    // A sub-device that fails is passed over, as one at a time.
    if (!listed.empty()) {
        (void)AddConnectedDevices(pGateway, listed);
        if (m_bCancelled) return false;
    }
    if (outOfRange > 0) {
        m_host.AddMessage(FormatText("GetSubDevices: %u Cmd 84 %s out of range.", outOfRange,
                                     outOfRange == 1 ? "reply was" : "replies were"),
                          true);
    }
    return true;
}

std::unique_ptr<CHartResponse> CDeviceDiscovery::ExchangeOwned(const uint8_t* frame, std::size_t length)
{
    const ExchangeOutcome outcome = m_session.Exchange(frame, length);
    NoteOutcome(outcome);
    return Owned(outcome);
}

void CDeviceDiscovery::NoteOutcome(const ExchangeOutcome& outcome)
{
    m_lastResponseCode.reset();
    if (outcome.response && outcome.response->IsResponseType()) {
        m_lastResponseCode = outcome.response->GetResponseCode();
    }
    m_bCancelled = false;
    for (const ExchangeFailure& failure : outcome.failures)
        if (failure.IsCancelled()) m_bCancelled = true;
}

std::unique_ptr<CHartResponse> CDeviceDiscovery::CheckResponse(std::unique_ptr<CHartResponse> response,
                                                              bool checkDataLength,
                                                              const std::string& noResponseText,
                                                              const std::string& wrongTypeText,
                                                              const std::string& shortDataText,
                                                              const std::string& errorStatusText)
{
    static const std::string cancelledText = kDiscoveryCancelled;
    const std::string* failure = nullptr;
    if (!response) {
        failure = m_bCancelled ? &cancelledText : &noResponseText;
    } else if (!response->IsResponseType()) {
        failure = &wrongTypeText;
    } else if (checkDataLength && response->GetDataLength() < kMinDataLength) {
        failure = &shortDataText;
    } else if (response->GetStatus() != 0 || response->GetResponseCode() != 0) {
        failure = &errorStatusText;
    }
    if (failure) {
        m_host.AddMessage(*failure, true);
        if (response) m_session.ShowResponse(*response);
        return nullptr;
    }
    m_session.ShowResponse(*response);
    return response;
}

bool CDeviceDiscovery::AddConnectedDevice(CHartDevice* pGateway, uint16_t expandedDeviceType, uint32_t deviceId,
                                          std::optional<HartIoChannel> where)
{
    std::unique_ptr<CHartResponse> response;
    try {
        response = SendCmd0(expandedDeviceType, deviceId, true);
    } catch (const std::exception& error) {
        m_host.AddMessage(CutErrorText(error.what()), true);
        return false;
    }
    response = CheckResponse(std::move(response), true, "GetConnectedDevices failed sending Cmd 0 to device.",
                                      "GetConnectedDevices Cmd 0 received an invalid response msg type.",
                                      "GetConnectedDevices Cmd 0 Response has an invalid response byte count.",
                                      "GetConnectedDevices Cmd 0 sub device returned an Error Response Status code.");
    if (!response) return false;

    std::unique_ptr<CHartDevice> device;
    try {
        device = CreateHartDevice(FrameBuffer(*response).data(), pGateway);
    } catch (const std::exception& error) {
        m_host.AddMessage(CutErrorText(error.what()), true);
        return false;
    }
    response.reset();
    CHartDevice* pDevice = device.get();
    if (where) pDevice->SetIoChannel(*where);
    m_deviceList.push_back(std::move(device));

    const int command =
        pDevice->GetHartRevision() < kLongTagRevision ? HartCmd::kReadTagDescriptorDate : HartCmd::kReadLongTag;
    std::string tag = GetDeviceTag(pDevice->GetExpandedDeviceType(), pDevice->GetDeviceId(), command);
    if (tag.empty()) return false;
    pDevice->SetTag(tag);
    m_host.AddDeviceTag(tag);
    return true;
}

const CHartDevice* CDeviceDiscovery::FindByTag(const std::string& tag) const
{
    for (const auto& record : m_deviceList)
        if (record->GetTag() == tag) return record.get();
    return nullptr;
}

std::size_t CDeviceDiscovery::AddConnectedDevices(CHartDevice* pGateway, const std::vector<ListedDevice>& listed)
{
    const bool anyUnaddressable = std::any_of(listed.begin(), listed.end(), [](const ListedDevice& device) {
        return device.expandedDeviceType == 0 || device.deviceId == 0;
    });
    if (m_parallel <= 1 || listed.size() < 2 || anyUnaddressable) {
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const ListedDevice& device = listed[i];
            (void)AddConnectedDevice(pGateway, device.expandedDeviceType, device.deviceId, device.where);
            if (m_bCancelled) return i + 1;
        }
        return listed.size();
    }
    // Told apart from the rest: a cancel ends it all, at the device it cut.
    std::size_t asked = listed.size();
    const auto fail = [&](std::size_t i) {
        if (m_bCancelled) asked = std::min(asked, i + 1);
        return !m_bCancelled;
    };

    // Every device's Cmd 0, its record made as each is told.
    std::vector<std::vector<uint8_t>> frames;
    for (const ListedDevice& device : listed)
        frames.push_back(
            BuildRequestFrame(device.expandedDeviceType, device.deviceId, HartCmd::kReadUniqueIdentifier, nullptr, 0));
    std::vector<SessionRequest> requests;
    for (const std::vector<uint8_t>& frame : frames) requests.push_back({frame.data(), frame.size()});
    std::vector<std::pair<std::size_t, CHartDevice*>> made;
    m_session.ExchangeMany(requests, m_parallel, [&](std::size_t i, const ExchangeOutcome& outcome) {
        NoteOutcome(outcome);
        std::unique_ptr<CHartResponse> response =
            CheckResponse(Owned(outcome), true, "GetConnectedDevices failed sending Cmd 0 to device.",
                          "GetConnectedDevices Cmd 0 received an invalid response msg type.",
                          "GetConnectedDevices Cmd 0 Response has an invalid response byte count.",
                          "GetConnectedDevices Cmd 0 sub device returned an Error Response Status code.");
        if (!response) return fail(i);
        std::unique_ptr<CHartDevice> device;
        try {
            device = CreateHartDevice(FrameBuffer(*response).data(), pGateway);
        } catch (const std::exception& error) {
            m_host.AddMessage(CutErrorText(error.what()), true);
            return fail(i);
        }
        if (listed[i].where) device->SetIoChannel(*listed[i].where);
        made.emplace_back(i, device.get());
        m_deviceList.push_back(std::move(device));
        return true;
    });
    if (m_bCancelled) return asked;

    // The tags of those that answered, in the same order.
    frames.clear();
    std::vector<int> commands;
    for (const auto& [i, pDevice] : made) {
        commands.push_back(pDevice->GetHartRevision() < kLongTagRevision ? HartCmd::kReadTagDescriptorDate
                                                                          : HartCmd::kReadLongTag);
        frames.push_back(BuildRequestFrame(pDevice->GetExpandedDeviceType(), pDevice->GetDeviceId(),
                                           static_cast<uint16_t>(commands.back()), nullptr, 0));
    }
    requests.clear();
    for (const std::vector<uint8_t>& frame : frames) requests.push_back({frame.data(), frame.size()});
    m_session.ExchangeMany(requests, m_parallel, [&](std::size_t k, const ExchangeOutcome& outcome) {
        NoteOutcome(outcome);
        const int command = commands[k];
        std::unique_ptr<CHartResponse> response =
            CheckResponse(Owned(outcome), false, FormatText("GetDeviceTag failed sending Cmd: %d.", command),
                          FormatText("GetDeviceTag Cmd: %d received an invalid response msg type.", command),
                          std::string(),
                          FormatText("GetDeviceTag Cmd %d returned an Error Response Status code.", command));
        std::string tag;
        if (response) {
            try {
                tag = GetHARTDeviceTag(FrameBuffer(*response).data());
            } catch (const std::exception& error) {
                m_host.AddMessage(CutErrorText(error.what()), true);
            }
        }
        if (tag.empty()) return fail(made[k].first);
        made[k].second->SetTag(tag);
        m_host.AddDeviceTag(tag);
        return true;
    });
    return asked;
}
