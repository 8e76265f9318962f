#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "facts/FactStream.h"
#include "outputs/Inventory.h"
#include "platform/BoundedStreamRead.h"
#include "platform/Clock.h"
#include "platform/FileError.h"

// The inventory file of a run (Inventory.h): CSV, or JSON when its name ends
// in ".json".

// Writes the inventory of the devices the facts know at path (created, an
// existing file replaced), its times the clock's local time in ISO 8601, in
// one write, so the file holds the whole inventory or nothing of it.
SinkOpenResult WriteInventoryFile(const std::string& path, const CFactStream& facts, const IClock& clock);

// Whether the inventory can be written at path at the run's end, asked at
// its start (the file is left as it is): the failure WriteInventoryFile
// would give for a path that cannot be written.
SinkOpenResult CheckInventoryFile(const std::string& path);

// How an old inventory is read: as a request file is (ReadBoundedStream),
// with the same size limit and line bound.
struct InventoryReadOptions {
    uint64_t maxFileSize = kDefaultMaxInputFileSize;
    // Asked between pieces of a file that is not a regular one and during
    // every wait for its input (a FIFO waiting for its writer).
    std::function<bool()> stopAsked;
};
// The longest line an inventory may hold.
constexpr std::size_t kMaxInventoryLineBytes = 64 * 1024;

// The entries of the inventory file at path. Throws CFileError "Failed
// opening the file <path>: <reason>" when it cannot be opened, CTextError
// "Failed reading the inventory <path>: <why>" when it cannot be read or
// holds too much (more than maxFileSize bytes, a line longer than
// kMaxInventoryLineBytes) or is not an inventory ("not an inventory: ..."),
// and CTextError "The run was stopped while the inventory <path> waited for
// a writer" (or "was read") when the stop came first.
std::vector<InventoryEntry> ReadInventoryFile(const std::string& path, const InventoryReadOptions& options = {});
