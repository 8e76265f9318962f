#include "platform/OutputFile.h"

#include <fcntl.h>

#include "platform/FileDescriptor.h"

COutputFile::COutputFile(const std::string& path) : CRecordFile(OpenRegularFileForWriting(path, O_TRUNC), path) {}
