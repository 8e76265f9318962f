#include "batch/RequestFileReader.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "batch/RequestFileLineSplitter.h"
#include "platform/BoundedStreamRead.h"
#include "platform/FileDescriptor.h"
#include "text/Format.h"

RequestFileRead ReadRequestFile(const std::string& path, const RequestFileReadOptions& options,
                                const std::function<bool()>& stopAsked)
{
    RequestFileRead read;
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
        // A request line fails as it read; only keyword lines need a look.
        if (line.kind == LineKind::Request ? line.failed : FailsWhenPlayed(line)) keeping = false;
    };

    const RequestFileWait wait{false, path};
    auto keepWaiting = [&] {
        if (stopAsked && stopAsked()) return false;
        return !(options.waitHook && options.waitHook(wait));
    };
    CRequestFileLineSplitter splitter;
    const BoundedStreamRead streamed = ReadBoundedStream(
        path, options.maxFileSize, stopAsked, keepWaiting,
        [&](std::string_view text) {
            splitter.Feed(text, takeLine);
            return true;
        },
        [&] {
            if (options.waitHook) options.waitHook(RequestFileWait{true, path});
        });
    static_cast<BoundedStreamRead&>(read) = streamed;
    if (read.status == RequestFileRead::Status::Read) splitter.Finish(takeLine);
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
