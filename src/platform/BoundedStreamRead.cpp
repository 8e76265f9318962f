#include "platform/BoundedStreamRead.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The piece read at a time; the stop is asked between two.
constexpr std::size_t kReadPieceBytes = 64 * 1024;

} // namespace

BoundedStreamRead ReadBoundedStream(const std::string& path, uint64_t maxBytes, const std::function<bool()>& stopAsked,
                                    const CInputStream::KeepWaiting& keepWaiting,
                                    const std::function<bool(std::string_view)>& take,
                                    const std::function<void()>& waitEnded)
{
    BoundedStreamRead read;
    CInputStream stream;
    if (int error = stream.Open(path)) {
        read.status = BoundedStreamRead::Status::CannotOpen;
        read.osError = error;
        return read;
    }
    std::vector<char> piece(kReadPieceBytes);
    uint64_t textBytes = 0;
    bool anyByte = false;
    // Anything but a regular file (a device, a pipe, a FIFO) may go on for
    // ever, so the stop is asked before each piece.
    const bool endless = !stream.IsRegularFile();
    for (;;) {
        if (endless && stopAsked && stopAsked()) {
            read.status = BoundedStreamRead::Status::Stopped;
            read.beforeFirstByte = !anyByte;
            return read;
        }
        std::size_t got = 0;
        const int error = stream.Read(piece.data(), piece.size(), got, keepWaiting);
        if (stream.LastReadWaited() && waitEnded) waitEnded();
        if (error == ECANCELED) {
            read.status = BoundedStreamRead::Status::Stopped;
            read.beforeFirstByte = !anyByte;
            return read;
        }
        if (error) {
            read.status = BoundedStreamRead::Status::ReadFailed;
            read.osError = error;
            return read;
        }
        if (got == 0) return read;
        anyByte = true;

        const void* nul = std::memchr(piece.data(), '\0', got);
        const std::size_t text = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - piece.data()) : got;
        textBytes += text;
        if (textBytes > maxBytes) {
            read.status = BoundedStreamRead::Status::TooLarge;
            return read;
        }
        if (!take(std::string_view(piece.data(), text))) return read;
        if (nul) {
            read.endedAtNul = true;
            return read;
        }
    }
}
