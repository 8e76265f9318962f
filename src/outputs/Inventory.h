#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "facts/DeviceRecord.h"

// The device inventory of a run: one entry per device with a long address,
// its identity, revisions, tags, descriptor, date, final assembly number and
// configuration change counter, and when each part was last read. Written
// as CSV (RFC 4180, UTF-8, rows ended by CR LF) or as JSON ({"schema",
// "devices": [...]}), read back from either to compare two runs.

// The fields of an entry, in the order of the CSV's columns (the JSON's
// names are the same).
const std::vector<std::string>& InventoryColumns();

// One device of an inventory: its fields as texts (UTF-8), an unknown part
// empty.
struct InventoryEntry {
    std::map<std::string, std::string> fields;
    const std::string& Field(const std::string& name) const;
    const std::string& LongAddress() const { return Field("long_address"); }
};

// The entries of the devices that have a long address, in the store's order;
// timeText makes the text of a time (ms since the epoch), a part never read
// has none.
std::vector<InventoryEntry> MakeInventory(const std::vector<DeviceRecord>& devices,
                                          const std::function<std::string(int64_t)>& timeText);

// The file's text: a header row and a row per entry; or the JSON document.
std::string InventoryCsvText(const std::vector<InventoryEntry>& entries);
std::string InventoryJsonText(const std::vector<InventoryEntry>& entries);

// The entries of an inventory file's text, JSON when json, else CSV. Throws
// CTextError "not an inventory: <why>" when the text is not one of ours.
std::vector<InventoryEntry> ReadInventoryText(const std::string& text, bool json);

// Whether a file name asks for JSON: it ends in ".json" (any letter case).
bool IsJsonInventoryName(const std::string& path);

// What differs from the old inventory to the new one, a line each (no line
// end): "Device <long address> appeared: <tag>.", "Device <long address>
// disappeared: <tag>.", "Device <long address> changed: tag 'A' -> 'B',
// hart_revision 6 -> 7." (the tags, the revisions and the configuration
// change counter are compared when both inventories hold them). New and
// changed devices in the new one's order, then the disappeared in the old's.
// A device of the old one that is not in the new one and that the run did
// not ask (asked gives false for its long address) was not checked: it has
// no line and is only counted. Without asked every device was asked.
struct InventoryComparison {
    std::vector<std::string> lines;
    // The devices of the old inventory the run checked (asked, or heard
    // from), by what became of them; the new ones; the ones not asked.
    std::size_t unchanged = 0;
    std::size_t changed = 0;
    std::size_t disappeared = 0;
    std::size_t appeared = 0;
    std::size_t notChecked = 0;
    // Whether anything differs (not checked is no difference).
    bool Differs() const { return changed + disappeared + appeared > 0; }
};
InventoryComparison CompareInventories(const std::vector<InventoryEntry>& older,
                                       const std::vector<InventoryEntry>& newer,
                                       const std::function<bool(const std::string& longAddress)>& asked = {});

// The counts in one line (no line end), e.g. "Inventory compared with
// plant.csv: 3 of its 5 devices checked (1 unchanged, 1 changed, 1
// disappeared), 2 not checked (not asked by this run), 1 appeared."
std::string InventoryComparisonCountsText(const InventoryComparison& comparison, const std::string& olderName);
