#include "app/DiscoveredDevicesText.h"

#include <algorithm>
#include <array>

#include "facts/ReplyFacts.h"
#include "text/Format.h"
#include "messages/HartFrame.h"

namespace {

constexpr std::size_t kColumns = 7;
using Row = std::array<std::string, kColumns>;

std::string ManufacturerText(const HartLongAddress& address, const std::vector<DeviceRecord>& records)
{
    for (const DeviceRecord& record : records) {
        if (record.longAddress != address || !record.manufacturer) continue;
        const std::string name = HartManufacturerName(*record.manufacturer);
        return name.empty() ? FormatText("%u", *record.manufacturer) : name;
    }
    return "-";
}

} // namespace

std::string DiscoveredDevicesText(const std::vector<std::unique_ptr<CHartDevice>>& devices,
                                  const std::vector<DeviceRecord>& records)
{
    std::vector<Row> rows{Row{"Long address", "Tag", "Manufacturer", "Device type", "HART rev", "I/O card", "Channel"}};
    for (const auto& device : devices) {
        const HartLongAddress address = LongAddress(device->GetExpandedDeviceType(), device->GetDeviceId());
        const std::optional<HartIoChannel> where = device->GetIoChannel();
        rows.push_back(Row{LongAddressText(address), device->GetTag(), ManufacturerText(address, records),
                           FormatText("%04X", static_cast<unsigned>(device->GetExpandedDeviceType())),
                           FormatText("%u", static_cast<unsigned>(device->GetHartRevision())),
                           where ? FormatText("%u", static_cast<unsigned>(where->card)) : "-",
                           where ? FormatText("%u", static_cast<unsigned>(where->channel)) : "-"});
    }
    std::array<std::size_t, kColumns> widths{};
    for (const Row& row : rows)
        for (std::size_t i = 0; i < kColumns; ++i) widths[i] = std::max(widths[i], row[i].size());
    std::string text;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < kColumns; ++i) {
            line += row[i];
            if (i + 1 < kColumns) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\r\n";
    }
    return text;
}
