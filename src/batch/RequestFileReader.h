#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "batch/RequestFileLines.h"
#include "platform/BoundedStreamRead.h"

// The most bytes of text a request file may hold unless told otherwise.
constexpr uint64_t kDefaultMaxRequestFileSize = kDefaultMaxInputFileSize;

// A wait of the reader for the request file's bytes (a FIFO waiting for its
// writer, a pipe between two writes), as its wait hook is told of it.
struct RequestFileWait {
    bool ended = false; // the wait told of before has ended (the result is not used)
    std::string path;
};
// Called when a wait starts and then every kInputStreamWaitSliceMs (20 ms)
// until it ends, on the thread that reads; true ends the wait as cancelled.
using RequestFileWaitHook = std::function<bool(const RequestFileWait&)>;

// How a request file is read; the program's defaults unless told.
struct RequestFileReadOptions {
    uint64_t maxFileSize = kDefaultMaxRequestFileSize;
    // The window's view of every wait (none: the waits only ask the stop).
    RequestFileWaitHook waitHook;
};

// How reading a request file ended: as its stream did (a status, the
// error, whether a stop came before the first byte, whether the text ended
// at a NUL), with its lines.
struct RequestFileRead : BoundedStreamRead {
    // Read: the lines to play, in file order, without the blank and comment
    // lines, and up to the first line that fails whatever happens
    // (FailsWhenPlayed): the first pass ends there, so what follows is read
    // (and bounded) but not kept.
    CRequestFileLines lines;
};

// Reads the request file at path once, as a stream, into its parsed lines:
// its text ends at the first NUL (nothing after it is read), its lines are
// cut and read as RequestFileGrammar.h and RequestFileLine.h say. Unless the
// file is a regular one (read whole: its size is bounded and it never waits),
// stopAsked is asked between pieces of the file and during every wait, which
// the wait hook may also end.
RequestFileRead ReadRequestFile(const std::string& path, const RequestFileReadOptions& options,
                                const std::function<bool()>& stopAsked);

// What a read file's user may want to hear of although it runs (one line
// each, no line end): "the request file 'x' holds NUL bytes: is it a request
// file?" when its text ended at a NUL, "the request file 'x' holds no command
// lines" when it has none to play. None for any other read.
std::vector<std::string> RequestFileReadWarnings(const RequestFileRead& read, const std::string& path);

// The reason in words of a read that did not reach the file's end (not Read,
// not CannotOpen), for standard error: one line, ended by "\n".
std::string RequestFileReadProblemText(const RequestFileRead& read, const std::string& path, uint64_t maxFileSize);
