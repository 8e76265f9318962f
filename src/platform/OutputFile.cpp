#include "platform/OutputFile.h"

#include <fcntl.h>

#include "platform/FileDescriptor.h"

COutputFile::COutputFile(const std::string& path) : CRecordFile(OpenRegularFileForWriting(path, O_TRUNC), path) {}

COutputFile::COutputFile(const std::string& path, Fifo fifo)
    : CRecordFile(fifo == Fifo::Refused ? OpenRegularFileForWriting(path, O_TRUNC) : OpenFileOrFifoForWriting(path), path)
{
}
