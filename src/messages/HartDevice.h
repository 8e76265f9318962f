#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Where a sub-device of an I/O system sits: its I/O card and channel.
struct HartIoChannel {
    uint8_t card = 0;
    uint8_t channel = 0;
    bool operator==(const HartIoChannel&) const = default;
};

// The record of one HART device: the gateway itself or a device behind it.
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
