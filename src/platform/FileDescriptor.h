#pragma once

#include <cstddef>
#include <string>

#include "platform/FileError.h"

// The system calls the file classes of this folder share; an open's error is
// raised as a CFileError text naming the file.

// Opens path for writing with the extra open flags (O_APPEND, O_TRUNC) and
// creates it when missing; refuses anything that is not a regular file
// (cause 6) without waiting on a FIFO. Gives the descriptor; throws
// CFileError "Failed opening the file <path>: <reason>".
int OpenRegularFileForWriting(const std::string& path, int extraFlags);

// Opens path for a recording that may feed a pipeline: a FIFO is opened
// without waiting for its reader (read and write, so the open never blocks
// and records written before the reader comes wait in the pipe, whose buffer
// is raised to up to 1 MiB) and its writes never wait either: a record the
// pipe has no room for fails with EAGAIN, as a full disk would. Anything else
// is opened as OpenRegularFileForWriting(path, O_TRUNC) opens it. Gives the
// descriptor; throws CFileError as that does.
int OpenFileOrFifoForWriting(const std::string& path);

// Writes all size bytes (repeating short writes and interrupted ones). Gives
// 0, or the system's error number of the write that failed (ENOSPC for one
// that wrote nothing).
[[nodiscard]] int WriteAllToDescriptor(int fd, const void* data, std::size_t size) noexcept;
// The same, telling how many bytes went out (all of them on success).
[[nodiscard]] int WriteAllToDescriptor(int fd, const void* data, std::size_t size, std::size_t& written) noexcept;

// Throws CFileError "Failed opening the file <path>: <reason>" with the
// cause of osError.
[[noreturn]] void ThrowFileOpenError(const std::string& path, int osError);
