#include "platform/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileDescriptor.h"

COutputFile::COutputFile(const std::string& path) : CRecordFile(OpenRegularFileForWriting(path, O_TRUNC), path) {}

COutputFile::COutputFile(const std::string& path, Fifo fifo)
    : CRecordFile(fifo == Fifo::Refused ? OpenRegularFileForWriting(path, O_TRUNC) : OpenFileOrFifoForWriting(path), path)
{
}

void COutputFile::CheckWritable(const std::string& path)
{
    int fd = -1;
    bool created = true;
    try {
        fd = OpenRegularFileForWriting(path, O_EXCL);
    } catch (const CFileError& error) {
        if (error.GetOsError() != EEXIST) throw;
        created = false;
        fd = OpenRegularFileForWriting(path, 0);
    }
    ::close(fd);
    if (created) ::unlink(path.c_str());
}
