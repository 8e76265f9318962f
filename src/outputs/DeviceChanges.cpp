#include "outputs/DeviceChanges.h"

bool CDeviceChanges::Changed(const DeviceRecord& device)
{
    Told known{device.longAddress, device.pollingAddress, device.isGateway, device.manufacturer, device.deviceType,
               device.deviceId,    device.hartRevision,   device.tag,      device.longTag};
    const auto [at, added] = m_told.try_emplace(device.id, known);
    if (added) return true;
    if (at->second == known) return false;
    at->second = std::move(known);
    return true;
}
