#include "outputs/HealthChanges.h"

bool CHealthChanges::Changed(const DeviceRecord& device, DeviceHealth& health)
{
    if (!device.deviceStatus) return false;
    const auto [at, added] = m_told.try_emplace(device.id);
    Told& told = at->second;
    // The health is made of the status bytes alone: the same as last time,
    // the same health, told already.
    if (!added && told.deviceStatus == device.deviceStatus &&
        told.extendedDeviceStatus == device.extendedDeviceStatus && told.additionalStatus == device.additionalStatus)
        return false;
    told.deviceStatus = device.deviceStatus;
    told.extendedDeviceStatus = device.extendedDeviceStatus;
    told.additionalStatus = device.additionalStatus;
    health = HealthOf(device);
    std::string words = DeviceHealthWords(health);
    if (!added && words == told.words) return false;
    told.words = std::move(words);
    return true;
}
