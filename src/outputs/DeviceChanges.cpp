#include "outputs/DeviceChanges.h"

#include <utility>

#include "outputs/JsonFormat.h"

bool CDeviceChanges::Changed(const DeviceRecord& device)
{
    // The device's object without time or exchange holds all that is told.
    std::string known = JsonDeviceObject(std::string(), device, 0);
    std::string& told = m_told[device.id];
    if (known == told) return false;
    told = std::move(known);
    return true;
}
