#include "outputs/InventoryFile.h"

#include <cerrno>
#include <exception>
#include <fstream>
#include <iterator>

#include "log/Timestamp.h"
#include "platform/OutputFile.h"
#include "text/TextError.h"

SinkOpenResult WriteInventoryFile(const std::string& path, const CFactStream& facts, const IClock& clock)
{
    const std::vector<InventoryEntry> entries =
        MakeInventory(facts.Devices(), [&](int64_t at) { return FormatIsoTimestamp(clock.LocalAt(at)); });
    try {
        COutputFile file(path);
        file.Write(IsJsonInventoryName(path) ? InventoryJsonText(entries) : InventoryCsvText(entries));
    } catch (const CFileError& error) {
        return SinkOpenResult::Failed(CutErrorText(error.what()), {error.GetCause(), error.GetOsError()});
    }
    return SinkOpenResult::Opened();
}

std::vector<InventoryEntry> ReadInventoryFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        const int error = errno != 0 ? errno : ENOENT;
        throw CFileError(FileCauseFromErrno(error), error, "Failed opening the file " + path + ": " + SystemErrorText(error));
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    try {
        return ReadInventoryText(text, IsJsonInventoryName(path));
    } catch (const CTextError& error) {
        throw CTextError("Failed reading the inventory " + path + ": " + error.what());
    }
}
