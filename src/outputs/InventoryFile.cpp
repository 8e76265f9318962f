#include "outputs/InventoryFile.h"

#include <cerrno>
#include <exception>
#include <string_view>

#include "log/Timestamp.h"
#include "platform/OutputFile.h"
#include "text/Format.h"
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

SinkOpenResult CheckInventoryFile(const std::string& path)
{
    try {
        COutputFile::CheckWritable(path);
    } catch (const CFileError& error) {
        return SinkOpenResult::Failed(CutErrorText(error.what()), {error.GetCause(), error.GetOsError()});
    }
    return SinkOpenResult::Opened();
}

std::vector<InventoryEntry> ReadInventoryFile(const std::string& path, const InventoryReadOptions& options)
{
    const std::string reading = "Failed reading the inventory " + path + ": ";
    std::string text;
    std::size_t lineBytes = 0;
    bool lineTooLong = false;
    const BoundedStreamRead read = ReadBoundedStream(
        path, options.maxFileSize, options.stopAsked,
        [&] { return !(options.stopAsked && options.stopAsked()); },
        [&](std::string_view piece) {
            for (std::string_view rest = piece; !rest.empty();) {
                const std::size_t end = rest.find('\n');
                lineBytes += end == std::string_view::npos ? rest.size() : end;
                if (lineBytes > kMaxInventoryLineBytes) {
                    lineTooLong = true;
                    return false;
                }
                if (end == std::string_view::npos) break;
                lineBytes = 0;
                rest.remove_prefix(end + 1);
            }
            text.append(piece);
            return true;
        });
    switch (read.status) {
    case BoundedStreamRead::Status::CannotOpen:
        throw CFileError(FileCauseFromErrno(read.osError), read.osError,
                         "Failed opening the file " + path + ": " + SystemErrorText(read.osError));
    case BoundedStreamRead::Status::TooLarge:
        throw CTextError(reading + FormatText("it holds more than %llu bytes, the most a run reads (--max-file-size)",
                                              static_cast<unsigned long long>(options.maxFileSize)));
    case BoundedStreamRead::Status::Stopped:
        throw CTextError("The run was stopped while the inventory " + path +
                         (read.beforeFirstByte ? " waited for a writer" : " was read"));
    case BoundedStreamRead::Status::ReadFailed:
        throw CTextError(reading + SystemErrorText(read.osError));
    case BoundedStreamRead::Status::Read:
        break;
    }
    if (lineTooLong) {
        throw CTextError(reading + FormatText("not an inventory: a line longer than %zu bytes", kMaxInventoryLineBytes));
    }
    if (read.endedAtNul) throw CTextError(reading + "not an inventory: it holds NUL bytes");
    try {
        return ReadInventoryText(text, IsJsonInventoryName(path));
    } catch (const CTextError& error) {
        throw CTextError(reading + error.what());
    }
}
