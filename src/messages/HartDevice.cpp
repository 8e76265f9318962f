#include "messages/HartDevice.h"

CHartDevice::CHartDevice(uint16_t expandedDeviceType, uint32_t deviceId, uint8_t hartRevision, CHartDevice* parent)
    : m_expandedDeviceType(expandedDeviceType), m_deviceId(deviceId), m_hartRevision(hartRevision),
      m_pParent(parent)
{
}
