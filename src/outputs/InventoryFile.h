#pragma once

#include <string>
#include <vector>

#include "facts/FactStream.h"
#include "outputs/Inventory.h"
#include "platform/Clock.h"
#include "platform/FileError.h"

// The inventory file of a run (Inventory.h): CSV, or JSON when its name ends
// in ".json".

// Writes the inventory of the devices the facts know at path (created, an
// existing file replaced), its times the clock's local time in ISO 8601, in
// one write, so the file holds the whole inventory or nothing of it.
SinkOpenResult WriteInventoryFile(const std::string& path, const CFactStream& facts, const IClock& clock);

// The entries of the inventory file at path. Throws CFileError "Failed
// opening the file <path>: <reason>" when it cannot be read, CTextError
// "Failed reading the inventory <path>: not an inventory: ..." when it is
// not one.
std::vector<InventoryEntry> ReadInventoryFile(const std::string& path);
