#pragma once

#include <cstddef>
#include <string>

// The system calls the file classes of this folder share, with their errors
// raised as CFileError texts naming the file.

// Opens path for writing with the extra open flags (O_APPEND, O_TRUNC) and
// creates it when missing; refuses anything that is not a regular file
// (cause 6) without waiting on a FIFO. Gives the descriptor; throws
// CFileError "Failed opening the file <path>: <reason>".
int OpenRegularFileForWriting(const std::string& path, int extraFlags);

// Writes all size bytes (repeating short writes and interrupted ones).
// Throws CFileError "Failed writing the file <path>: <reason>".
void WriteAllToDescriptor(int fd, const void* data, std::size_t size, const std::string& path);

// Throws CFileError "Failed opening the file <path>: <reason>" with the
// cause of osError.
[[noreturn]] void ThrowFileOpenError(const std::string& path, int osError);

// The system's text for an error number.
std::string SystemErrorText(int osError);
