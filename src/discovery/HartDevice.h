#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "messages/HartIoChannel.h"

// The record of one HART device as discovery lists it and the dialog
// addresses it: the gateway itself or a device behind it. It holds what the
// device list and a request need (the long address, the HART revision, the
// tag it is listed under, its gateway, the gateway's device count, a
// sub-device's I/O channel); what replies tell of a device beyond that is the
// facts' (facts/DeviceRecord).
class CHartDevice {
public:
    CHartDevice(uint16_t expandedDeviceType, uint32_t deviceId, uint8_t hartRevision, CHartDevice* parent);
    virtual ~CHartDevice() = default;

    void SetTag(const std::string& tag) { m_tag = tag; }
    std::string GetTag() const { return m_tag; }
    void SetNumOfDevices(uint16_t count) { m_numOfDevices = count; }
    uint16_t GetNumOfDevices() const { return m_numOfDevices; }

    uint16_t GetExpandedDeviceType() const { return m_expandedDeviceType; }
    uint32_t GetDeviceId() const { return m_deviceId; }
    uint8_t GetHartRevision() const { return m_hartRevision; }
    CHartDevice* GetParent() const { return m_pParent; }
    // A sub-device of an I/O system: its card and channel (Cmd 84), which a
    // request wrapped in Cmd 77 names; none for a device reached otherwise.
    void SetIoChannel(HartIoChannel where) { m_ioChannel = where; }
    std::optional<HartIoChannel> GetIoChannel() const { return m_ioChannel; }

private:
    std::string m_tag;
    uint16_t m_expandedDeviceType;
    uint32_t m_deviceId;         // 24 bits
    uint8_t m_hartRevision;
    CHartDevice* m_pParent;      // not owned; none for the gateway
    uint16_t m_numOfDevices = 0; // the gateway's device count
    std::optional<HartIoChannel> m_ioChannel;
};

// The record of a Cmd 0 reply, read through the identity layouts
// (ReadHartIdentity), from the frame as a 512-byte buffer by the frame
// reading rule. Throws CTextError "CreateHartDevice Error: Invalid
// arguments." without a frame; "CreateHartDevice Error: Invalid Command
// Response." for a byte count below 12 or another command; "CreateHartDevice
// Error: Invalid Target Hart Device." when payload byte 0 is not 254.
std::unique_ptr<CHartDevice> CreateHartDevice(const uint8_t* frame, CHartDevice* parent);
