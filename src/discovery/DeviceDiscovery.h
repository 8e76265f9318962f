#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/DiscoveryWay.h"
#include "discovery/HartDevice.h"

class CGatewaySession;
class CHartResponse;
class IDiscoveryHost;
struct ExchangeOutcome;

// Device discovery: the gateway's identity, tag and device count, then its
// list of connected devices in batches, and each listed device's identity and
// tag. Every request goes through the gateway session; every text, and every
// failure, is reported through the host. Owns the device records it found.
class CDeviceDiscovery {
public:
    CDeviceDiscovery(CGatewaySession& session, IDiscoveryHost& host) : m_session(session), m_host(host) {}
    CDeviceDiscovery(const CDeviceDiscovery&) = delete;
    CDeviceDiscovery& operator=(const CDeviceDiscovery&) = delete;

    // The whole discovery, appending to m_deviceList from m_deviceIndex on:
    // 1 when every step succeeded, 0 when one failed (reported); never throws
    // an error of its own steps. A wait the user cancelled (Esc in the
    // window) ends it: after the cancelled exchange nothing more is sent,
    // and the one line "Get Device List cancelled by the user." stands in
    // for the step's failure text.
    int GetDeviceList();
    // Cmd 0 to the gateway (short frame), or to a device by its long address,
    // which needs a non-zero type and ID (else raises "SendCmd0 Invalid
    // arguments."). Gives the response, or none.
    std::unique_ptr<CHartResponse> SendCmd0(uint16_t expandedDeviceType, uint32_t deviceId, bool longAddress);
    // The tag a device gives to the command (13 or 20); empty when a step failed.
    std::string GetDeviceTag(uint16_t expandedDeviceType, uint32_t deviceId, int command);
    // Cmd 128: the gateway's device count into its record; false on failure.
    bool GetVELNParams(CHartDevice* pGateway);
    // Cmd 170 in batches from the device index on, each listed device's Cmd 0
    // and tag; true when the list was read to its end, false when a step
    // failed or was cancelled (a cancel ends the batches too).
    bool GetConnectedDevices(CHartDevice* pGateway);

    // How the next discovery lists the gateway's devices (auto when not set):
    // with Parts and Auto it runs as above; Auto goes on as with IoSystem
    // when the device count request gets response code 64 (command not
    // implemented), saying so in one line. IoSystem: the gateway's identity
    // and tag, then GetSubDevices instead of Cmd 128 and 170.
    void SetWay(DiscoveryWay way) { m_way = way; }
    DiscoveryWay Way() const { return m_way; }
    // A HART 7 I/O system's sub-devices: Cmd 74 (its capabilities and the
    // count of devices it detected, itself included), then Cmd 84 for each
    // sub-device index from 1 on, then each sub-device's Cmd 0 and tag by
    // its long address, its record keeping its card and channel. True when
    // Cmd 74 was answered and the indexes were asked to their end (a device
    // that fails is passed over); false when Cmd 74 failed or a wait was
    // cancelled. An index out of range, a reply for another index and a
    // card or channel beyond what Cmd 74 gave are said in words and counted.
    bool GetSubDevices(CHartDevice* pGateway);

    // The records found: the gateway first, then its devices in list order.
    const std::vector<std::unique_ptr<CHartDevice>>& Devices() const { return m_deviceList; }
    // The first record with the tag, or none.
    const CHartDevice* FindByTag(const std::string& tag) const;
    // Forgets every record (a disconnect).
    void Clear() { m_deviceList.clear(); }
    // The next discovery asks for the gateway's device list from this entry
    // on (from its start when none is given).
    void ResetDeviceIndex(uint16_t index = 0) { m_deviceIndex = index; }
    // The next entry of the gateway's device list to ask for.
    uint16_t DeviceIndex() const { return m_deviceIndex; }
    // How many questions to devices may be under way at once (at least 1;
    // 1 at start): with more, the listed devices' Cmd 0 go out together
    // (CGatewaySession::ExchangeMany), then their tags; each exchange's texts
    // stay whole and in list order, each device's Cmd 0 before all the tags.
    // An I/O system's Cmd 84 are all asked first, then its sub-devices'.
    void SetParallel(unsigned parallel) { m_parallel = parallel == 0 ? 1 : parallel; }

private:
    // One exchange through the session; notes whether its wait was cancelled.
    std::unique_ptr<CHartResponse> ExchangeOwned(const uint8_t* frame, std::size_t length);
    // Sends a frame and checks the response (CheckResponse).
    std::unique_ptr<CHartResponse> ExchangeChecked(const std::vector<uint8_t>& frame, bool checkDataLength,
                                                   const std::string& noResponseText,
                                                   const std::string& wrongTypeText,
                                                   const std::string& shortDataText,
                                                   const std::string& errorStatusText);
    // The checks of a response in their order (one came back, a response
    // type, at least 10 data bytes when checkDataLength, header status and
    // response code 0). Gives the response and reports its rendering when all
    // pass; otherwise reports the failure's text (the cancel line when the
    // wait was cancelled) and the rendering (if any) and gives none.
    std::unique_ptr<CHartResponse> CheckResponse(std::unique_ptr<CHartResponse> response, bool checkDataLength,
                                                 const std::string& noResponseText,
                                                 const std::string& wrongTypeText,
                                                 const std::string& shortDataText,
                                                 const std::string& errorStatusText);
    // One entry of a device list reply: its Cmd 0, its record and its tag.
    // False when a step failed, which ends the batch.
    bool AddConnectedDevice(CHartDevice* pGateway, uint16_t expandedDeviceType, uint32_t deviceId,
                            std::optional<HartIoChannel> where = std::nullopt);
    // A device a list told of: its identity and, behind an I/O system, its card and channel.
    struct ListedDevice {
        uint16_t expandedDeviceType = 0;
        uint32_t deviceId = 0;
        std::optional<HartIoChannel> where;
    };
    // AddConnectedDevice for each listed device (a device that fails is
    // passed over), up to m_parallel of their questions under way: every
    // Cmd 0, then the tags of those that answered. Gives how many of the
    // listed were asked: all of them, unless a cancel ended it at one.
    std::size_t AddConnectedDevices(CHartDevice* pGateway, const std::vector<ListedDevice>& listed);
    // What an exchange's outcome tells the steps after it: its response
    // code, and whether its wait was cancelled.
    void NoteOutcome(const ExchangeOutcome& outcome);
    // Whether the last exchange's reply carried this response code.
    bool LastResponseCodeWas(uint8_t code) const { return m_lastResponseCode == code; }

    CGatewaySession& m_session;
    IDiscoveryHost& m_host;
    std::vector<std::unique_ptr<CHartDevice>> m_deviceList;
    // The next entry of the gateway's device list to ask for.
    uint16_t m_deviceIndex = 0;
    // The wait of the last exchange was cancelled: the discovery ends there.
    bool m_bCancelled = false;
    DiscoveryWay m_way = DiscoveryWay::Auto;
    // The response code of the last exchange's HART reply, if any.
    std::optional<uint8_t> m_lastResponseCode;
    unsigned m_parallel = 1;
};
