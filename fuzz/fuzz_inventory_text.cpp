// Reads an inventory's text, as CSV and as JSON: it may be refused with the
// error that carries a text, never crash, hang or read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outputs/Inventory.h"
#include "text/TextError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool json : {false, true}) {
        try {
            const std::vector<InventoryEntry> entries = ReadInventoryText(text, json);
            (void)CompareInventories(entries, entries);
        } catch (const CTextError&) {
        }
    }
    return 0;
}
