#include "batch/RequestFileReader.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "batch/RequestFileLineSplitter.h"
#include "platform/FileDescriptor.h"
#include "platform/InputStream.h"
#include "text/Format.h"

namespace {

// The piece read at a time; the stop is asked between two.
constexpr std::size_t kReadPieceBytes = 64 * 1024;

}  // namespace

RequestFileRead ReadRequestFile(const std::string& path, const RequestFileReadOptions& options,
                                const std::function<bool()>& stopAsked)
{
    RequestFileRead read;
    CInputStream stream;
    if (int error = stream.Open(path)) {
        read.status = RequestFileRead::Status::CannotOpen;
        read.osError = error;
        return read;
    }

    bool keeping = true;
    // Each line is read in place, into room kept from line to line.
    RequestFileLineRoom room;
    RequestFileLine longLine;
    auto takeLine = [&](std::string_view trimmed, std::size_t length) {
        if (!keeping) return;
        RequestFileLineView line;
        if (length > kMaxCommandLineBytes) {
            longLine = LongRequestFileLine(trimmed, length);
            line = ViewOf(longLine);
        } else {
            line = ReadRequestFileLine(trimmed, room);
        }
        if (line.kind == LineKind::Skip) return;
        read.lines.Append(line);
        if (FailsWhenPlayed(line)) keeping = false;
    };

    const RequestFileWait wait{false, path};
    auto keepWaiting = [&] {
        if (stopAsked && stopAsked()) return false;
        return !(options.waitHook && options.waitHook(wait));
    };

    CRequestFileLineSplitter splitter;
    std::vector<char> piece(kReadPieceBytes);
    uint64_t textBytes = 0;
    bool anyByte = false;
    // A regular file is read whole (its size is bounded and it never waits);
    // anything else (a device, a pipe, a FIFO) may go on for ever, so the
    // stop is asked before each piece.
    const bool endless = !stream.IsRegularFile();
    for (;;) {
        if (endless && stopAsked && stopAsked()) {
            read.status = RequestFileRead::Status::Stopped;
            read.beforeFirstByte = !anyByte;
            return read;
        }
        std::size_t got = 0;
        int error = stream.Read(piece.data(), piece.size(), got, keepWaiting);
        if (stream.LastReadWaited() && options.waitHook) options.waitHook(RequestFileWait{true, path});
        if (error == ECANCELED) {
            read.status = RequestFileRead::Status::Stopped;
            read.beforeFirstByte = !anyByte;
            return read;
        }
        if (error) {
            read.status = RequestFileRead::Status::ReadFailed;
            read.osError = error;
            return read;
        }
        if (got == 0) break;
        anyByte = true;

        const void* nul = std::memchr(piece.data(), '\0', got);
        const std::size_t text = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - piece.data()) : got;
        textBytes += text;
        if (textBytes > options.maxFileSize) {
            read.status = RequestFileRead::Status::TooLarge;
            return read;
        }
        splitter.Feed(std::string_view(piece.data(), text), takeLine);
        if (nul) {
            read.endedAtNul = true;
            break;
        }
    }
    splitter.Finish(takeLine);
    return read;
}

std::vector<std::string> RequestFileReadWarnings(const RequestFileRead& read, const std::string& path)
{
    std::vector<std::string> warnings;
    if (read.status != RequestFileRead::Status::Read) return warnings;
    if (read.endedAtNul)
        warnings.push_back(FormatText("the request file '%s' holds NUL bytes: is it a request file?", path.c_str()));
    if (read.lines.Empty())
        warnings.push_back(FormatText("the request file '%s' holds no command lines", path.c_str()));
    return warnings;
}

std::string RequestFileReadProblemText(const RequestFileRead& read, const std::string& path, uint64_t maxFileSize)
{
    switch (read.status) {
    case RequestFileRead::Status::TooLarge:
        return FormatText("The request file %s holds more than %llu bytes, the most a run reads "
                          "(--max-file-size).\n",
                          path.c_str(), static_cast<unsigned long long>(maxFileSize));
    case RequestFileRead::Status::Stopped:
        return read.beforeFirstByte
                   ? FormatText("The run was stopped while the request file %s waited for a writer.\n", path.c_str())
                   : FormatText("The run was stopped while the request file %s was read.\n", path.c_str());
    case RequestFileRead::Status::ReadFailed:
        return FormatText("The request file %s could not be read: %s.\n", path.c_str(), SystemErrorText(read.osError).c_str());
    case RequestFileRead::Status::CannotOpen:
        return FormatText("The request file %s could not be opened: %s.\n", path.c_str(), SystemErrorText(read.osError).c_str());
    case RequestFileRead::Status::Read:
        break;
    }
    return std::string();
}
