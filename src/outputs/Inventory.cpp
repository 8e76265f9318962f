#include "outputs/Inventory.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "outputs/CsvFormat.h"
#include "outputs/JsonFormat.h"
#include "text/Latin1Text.h"
#include "text/TextError.h"

namespace {

using Json = nlohmann::ordered_json;

// The fields a change of which is said.
const char* const kComparedFields[] = {"tag",           "long_tag",          "hart_revision",
                                       "device_revision", "software_revision", "configuration_change_counter"};

template <typename T>
std::string NumberText(const std::optional<T>& value)
{
    return value ? std::to_string(*value) : std::string();
}

std::string TextOf(const std::optional<std::string>& latin1)
{
    return latin1 ? Latin1ToUtf8(*latin1) : std::string();
}

// A packed ASCII text without the blanks that fill it up.
std::string PackedTextOf(const std::optional<std::string>& text)
{
    if (!text) return std::string();
    return text->substr(0, text->find_last_not_of(' ') + 1);
}

// Columns whose texts are numbers in the JSON.
bool IsNumberColumn(const std::string& name)
{
    static const char* const kNumbers[] = {"manufacturer",     "device_type",       "device_id",
                                           "hart_revision",    "device_revision",   "software_revision",
                                           "final_assembly_number", "configuration_change_counter"};
    return std::any_of(std::begin(kNumbers), std::end(kNumbers), [&](const char* one) { return name == one; });
}

// The fields of one CSV row (RFC 4180, as CsvField writes them).
std::vector<std::string> SplitCsvRow(const std::string& row)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted) {
            if (c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted) throw CTextError("not an inventory: a quoted field does not end");
    return fields;
}

// The rows of a CSV text: CR LF (or LF) ends a row outside quotes.
std::vector<std::string> CsvRows(const std::string& text)
{
    std::vector<std::string> rows;
    std::string row;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '\n' || c == '\r')) {
            if (!row.empty()) rows.push_back(row);
            row.clear();
            continue;
        }
        row += c;
    }
    if (!row.empty()) rows.push_back(row);
    return rows;
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

std::string Name(const InventoryEntry& entry)
{
    const std::string& longTag = entry.Field("long_tag");
    const std::string& tag = entry.Field("tag");
    const std::string& name = longTag.empty() ? tag : longTag;
    return name.empty() ? std::string("no tag") : Quoted(name);
}

const InventoryEntry* FindEntry(const std::vector<InventoryEntry>& entries, const std::string& longAddress)
{
    for (const InventoryEntry& entry : entries)
        if (entry.LongAddress() == longAddress) return &entry;
    return nullptr;
}

} // namespace

const std::vector<std::string>& InventoryColumns()
{
    static const std::vector<std::string> kColumns = {
        "long_address",     "manufacturer",       "manufacturer_name",
        "device_type",      "device_id",          "hart_revision",
        "device_revision",  "software_revision",  "tag",
        "long_tag",         "descriptor",         "date",
        "final_assembly_number", "configuration_change_counter", "identity_read",
        "tag_read",         "long_tag_read",      "final_assembly_number_read",
        "configuration_change_counter_read",
    };
    return kColumns;
}

const std::string& InventoryEntry::Field(const std::string& name) const
{
    static const std::string kNone;
    const auto found = fields.find(name);
    return found == fields.end() ? kNone : found->second;
}

std::vector<InventoryEntry> MakeInventory(const std::vector<DeviceRecord>& devices,
                                          const std::function<std::string(int64_t)>& timeText)
{
    std::vector<InventoryEntry> entries;
    const auto time = [&](int64_t at) { return at != 0 ? timeText(at) : std::string(); };
    for (const DeviceRecord& device : devices) {
        if (!device.longAddress) continue;
        InventoryEntry& entry = entries.emplace_back();
        std::map<std::string, std::string>& f = entry.fields;
        f["long_address"] = LongAddressText(*device.longAddress);
        f["manufacturer"] = NumberText(device.manufacturer);
        f["manufacturer_name"] = device.manufacturer ? HartManufacturerName(*device.manufacturer) : std::string();
        f["device_type"] = NumberText(device.deviceType);
        f["device_id"] = NumberText(device.deviceId);
        f["hart_revision"] = NumberText(device.hartRevision);
        f["device_revision"] = NumberText(device.deviceRevision);
        f["software_revision"] = NumberText(device.softwareRevision);
        f["tag"] = PackedTextOf(device.tag);
        f["long_tag"] = TextOf(device.longTag);
        f["descriptor"] = PackedTextOf(device.descriptor);
        f["date"] = TextOf(device.date);
        f["final_assembly_number"] = NumberText(device.finalAssemblyNumber);
        f["configuration_change_counter"] = NumberText(device.configurationChangeCounter);
        f["identity_read"] = time(device.identityRead);
        f["tag_read"] = time(device.tagRead);
        f["long_tag_read"] = time(device.longTagRead);
        f["final_assembly_number_read"] = time(device.finalAssemblyNumberRead);
        f["configuration_change_counter_read"] = time(device.configurationChangeCounterRead);
    }
    return entries;
}

std::string InventoryCsvText(const std::vector<InventoryEntry>& entries)
{
    std::string text;
    const std::vector<std::string>& columns = InventoryColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) text += (i ? "," : "") + columns[i];
    text += "\r\n";
    for (const InventoryEntry& entry : entries) {
        for (std::size_t i = 0; i < columns.size(); ++i) text += (i ? "," : "") + CsvField(entry.Field(columns[i]));
        text += "\r\n";
    }
    return text;
}

std::string InventoryJsonText(const std::vector<InventoryEntry>& entries)
{
    Json document;
    document["schema"] = kJsonSchemaVersion;
    document["devices"] = Json::array();
    for (const InventoryEntry& entry : entries) {
        Json device = Json::object();
        for (const std::string& column : InventoryColumns()) {
            const std::string& value = entry.Field(column);
            if (value.empty()) {
                device[column] = nullptr;
            } else if (IsNumberColumn(column)) {
                device[column] = std::stoull(value);
            } else {
                device[column] = value;
            }
        }
        document["devices"].push_back(std::move(device));
    }
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::vector<InventoryEntry> ReadInventoryText(const std::string& text, bool json)
{
    std::vector<InventoryEntry> entries;
    if (json) {
        const Json document = Json::parse(text, nullptr, false);
        if (document.is_discarded() || !document.is_object() || !document.contains("devices") ||
            !document["devices"].is_array())
            throw CTextError("not an inventory: no JSON object with its devices");
        for (const Json& device : document["devices"]) {
            if (!device.is_object()) throw CTextError("not an inventory: a device that is no JSON object");
            InventoryEntry& entry = entries.emplace_back();
            for (const auto& [name, value] : device.items()) {
                if (value.is_string()) {
                    entry.fields[name] = value.get<std::string>();
                } else if (!value.is_null()) {
                    entry.fields[name] = value.dump();
                }
            }
        }
        return entries;
    }
    const std::vector<std::string> rows = CsvRows(text);
    if (rows.empty()) throw CTextError("not an inventory: no header row");
    const std::vector<std::string> header = SplitCsvRow(rows[0]);
    if (std::find(header.begin(), header.end(), "long_address") == header.end())
        throw CTextError("not an inventory: no long_address column");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> fields = SplitCsvRow(rows[i]);
        InventoryEntry& entry = entries.emplace_back();
        for (std::size_t column = 0; column < header.size() && column < fields.size(); ++column)
            entry.fields[header[column]] = fields[column];
    }
    return entries;
}

bool IsJsonInventoryName(const std::string& path)
{
    static const std::string kSuffix = ".json";
    if (path.size() < kSuffix.size()) return false;
    return std::equal(kSuffix.begin(), kSuffix.end(), path.end() - static_cast<std::ptrdiff_t>(kSuffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

InventoryComparison CompareInventories(const std::vector<InventoryEntry>& older,
                                       const std::vector<InventoryEntry>& newer,
                                       const std::function<bool(const std::string& longAddress)>& asked)
{
    InventoryComparison comparison;
    std::vector<std::string>& lines = comparison.lines;
    for (const InventoryEntry& entry : newer) {
        const InventoryEntry* before = FindEntry(older, entry.LongAddress());
        if (!before) {
            lines.push_back("Device " + entry.LongAddress() + " appeared: " + Name(entry) + ".");
            ++comparison.appeared;
            continue;
        }
        std::string changes;
        for (const char* field : kComparedFields) {
            const std::string& was = before->Field(field);
            const std::string& is = entry.Field(field);
            if (was.empty() || is.empty() || was == is) continue;
            const bool text = std::string(field).find("tag") != std::string::npos;
            changes += (changes.empty() ? "" : ", ") + std::string(field) + " " + (text ? Quoted(was) : was) +
                       " -> " + (text ? Quoted(is) : is);
        }
        if (changes.empty()) {
            ++comparison.unchanged;
        } else {
            lines.push_back("Device " + entry.LongAddress() + " changed: " + changes + ".");
            ++comparison.changed;
        }
    }
    for (const InventoryEntry& entry : older) {
        if (FindEntry(newer, entry.LongAddress())) continue;
        if (asked && !asked(entry.LongAddress())) {
            ++comparison.notChecked;
            continue;
        }
        lines.push_back("Device " + entry.LongAddress() + " disappeared: " + Name(entry) + ".");
        ++comparison.disappeared;
    }
    return comparison;
}

std::string InventoryComparisonCountsText(const InventoryComparison& comparison, const std::string& olderName)
{
    const std::size_t checked = comparison.unchanged + comparison.changed + comparison.disappeared;
    const std::size_t held = checked + comparison.notChecked;
    auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return "Inventory compared with " + olderName + ": " + std::to_string(checked) + " of its " +
           count(held, "device", "devices") + " checked (" + std::to_string(comparison.unchanged) + " unchanged, " +
           std::to_string(comparison.changed) + " changed, " + std::to_string(comparison.disappeared) +
           " disappeared), " + std::to_string(comparison.notChecked) + " not checked (not asked by this run), " +
           std::to_string(comparison.appeared) + " appeared.";
}
