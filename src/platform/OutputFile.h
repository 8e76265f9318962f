#pragma once

#include <string>

#include "platform/FileError.h"
#include "platform/RecordFile.h"

// A file written from its start: created when missing, an existing one
// replaced (emptied) when opened. Every write goes straight through to the
// system (no buffer of our own that a kill could lose), one whole record at
// a time as CRecordFile writes them; a failed write leaves the records
// before it and closes the file.
class COutputFile : public CRecordFile {
public:
    // Creates or empties the file at path. Throws CFileError "Failed opening
    // the file <path>: <reason>" when it cannot (causes as FileCauseFromErrno
    // gives them; a directory or anything not a regular file: cause 6).
    explicit COutputFile(const std::string& path);

    // How a FIFO named is taken: refused (cause 6), or written as
    // OpenFileOrFifoForWriting writes it, never waiting for its reader.
    enum class Fifo { Refused, WrittenWithoutWaiting };
    COutputFile(const std::string& path, Fifo fifo);

    // Whether path can be written as the first constructor writes it, for a
    // file written only later, leaving what is there as it is: an existing
    // file is opened for writing, not emptied; a missing one is created and
    // removed again. Throws CFileError as the constructor does.
    static void CheckWritable(const std::string& path);
};
