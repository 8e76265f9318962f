#include "discovery/DeviceDiscovery.h"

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

    if (!GetVELNParams(pGateway)) return 0;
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

std::unique_ptr<CHartResponse> CDeviceDiscovery::ExchangeOwned(const uint8_t* frame, std::size_t length)
{
    const ExchangeOutcome outcome = m_session.Exchange(frame, length);
    m_bCancelled = false;
    for (const ExchangeFailure& failure : outcome.failures)
        if (failure.IsCancelled()) m_bCancelled = true;
    return Owned(outcome);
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

bool CDeviceDiscovery::AddConnectedDevice(CHartDevice* pGateway, uint16_t expandedDeviceType, uint32_t deviceId)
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
