#include "facts/DeviceRecord.h"

#include "text/Format.h"
#include "messages/HartCodeTable.h"

const ProcessValue* DeviceRecord::LatestPrimaryValue() const
{
    const ProcessValue* found = nullptr;
    for (const ProcessValue& value : latest) {
        if (value.variable == "PV" && (found == nullptr || value.time >= found->time)) found = &value;
    }
    return found;
}

namespace {

std::string WithoutTrailingBlanks(const std::string& text)
{
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

} // namespace

std::string DeviceDisplayName(const DeviceRecord& device)
{
    // The long tag is the tag discovery shows for devices that have one.
    for (const auto* tag : {&device.longTag, &device.tag}) {
        if (*tag) {
            std::string text = WithoutTrailingBlanks(**tag);
            if (!text.empty()) return text;
        }
    }
    if (device.longAddress) return LongAddressText(*device.longAddress);
    return "polling address " + std::to_string(device.pollingAddress.value_or(0));
}

std::string HartManufacturerName(unsigned code)
{
    const char* name = FindHartCodeName(kHartManufacturers, code);
    return name == nullptr ? std::string() : std::string(name);
}

std::string HartManufacturerText(unsigned code)
{
    std::string name = HartManufacturerName(code);
    return name.empty() ? FormatText("0x%04X", code) : name;
}

std::string DeviceStatusWords(uint8_t status)
{
    if (status == 0) return "ok";
    return HartBitNames(kHartDeviceStatusBits, status);
}
