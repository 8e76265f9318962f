#include "outputs/HealthChanges.h"

bool CHealthChanges::Changed(const DeviceRecord& device, DeviceHealth& health)
{
    if (!device.deviceStatus) return false;
    health = HealthOf(device);
    std::string words = DeviceHealthWords(health);
    std::string& told = m_told[device.id];
    if (words == told) return false;
    told = std::move(words);
    return true;
}
