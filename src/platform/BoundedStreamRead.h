#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/InputStream.h"

// The most bytes of text an input file may hold unless told otherwise
// (--max-file-size).
constexpr uint64_t kDefaultMaxInputFileSize = 256ull * 1024 * 1024;

// How reading a file as a bounded stream ended.
struct BoundedStreamRead {
    enum class Status {
        Read,       // to its end, its first NUL, or where the reader stopped taking
        CannotOpen, // osError says why (EISDIR for a directory)
        TooLarge,   // more text than the most bytes allowed
        Stopped,    // a stop came (or the wait was cancelled) while it was read
        ReadFailed, // a read failed; osError says why
    };
    Status status = Status::Read;
    int osError = 0;
    // Stopped before any byte had come (a FIFO waiting for its writer).
    bool beforeFirstByte = false;
    // Read: the text ended at a NUL byte (what followed it was not read).
    bool endedAtNul = false;
};

// The one way the program reads a file given to it as input (a request
// file, an old inventory): once, from its start, as a stream, in pieces of
// 64 KiB, whatever it is (a regular file, a device, a pipe, a FIFO; opening
// never blocks). Its text ends at its first NUL; each piece of text goes to
// take in order, which gives false to read no more. Text beyond maxBytes
// ends the read as TooLarge before take sees it. Unless the file is a
// regular one (its size is bounded and it never waits), stopAsked is asked
// before each piece, and keepWaiting during every wait for input; waitEnded
// (when set) is told after each read that waited.
BoundedStreamRead ReadBoundedStream(const std::string& path, uint64_t maxBytes, const std::function<bool()>& stopAsked,
                                    const CInputStream::KeepWaiting& keepWaiting,
                                    const std::function<bool(std::string_view)>& take,
                                    const std::function<void()>& waitEnded = {});
