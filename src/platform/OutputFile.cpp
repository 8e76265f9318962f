#include "platform/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"

COutputFile::COutputFile(const std::string& path) : m_path(path), m_fd(OpenRegularFileForWriting(path, O_TRUNC))
{
}

COutputFile::~COutputFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

void COutputFile::Write(std::string_view bytes)
{
    WriteAllToDescriptor(m_fd, bytes.data(), bytes.size(), m_path);
}
