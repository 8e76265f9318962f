#include "platform/RecordFile.h"

#include <cerrno>
#include <climits>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"

CRecordFile::CRecordFile(int fd, std::string path) noexcept : m_path(std::move(path)), m_fd(fd)
{
    m_open = fd >= 0;
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        m_regular = true;
        m_openedSize = static_cast<long long>(info.st_size);
        m_wholeEnd = m_openedSize;
    }
}

CRecordFile::~CRecordFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

void CRecordFile::SetFailureHandler(FailureHandler onFailure)
{
    m_onFailure = std::move(onFailure);
}

bool CRecordFile::WriteRecord(const void* data, std::size_t size) noexcept
{
    if (m_fd < 0) return false;
    const int error = WriteAllToDescriptor(m_fd, data, size);
    if (error == 0) {
        m_wholeEnd += static_cast<long long>(size);
        return true;
    }
    Stop(FileFailure{FileCauseFromErrno(error), error});
    return false;
}

bool CRecordFile::WriteRecord(std::string_view record) noexcept
{
    return WriteRecord(record.data(), record.size());
}

std::size_t CRecordFile::WriteRecords(std::string_view text, std::span<const std::size_t> ends) noexcept
{
    if (ends.empty() || m_fd < 0) return 0;
    if (m_regular) {
        std::size_t bytes = 0;
        const int error = WriteAllToDescriptor(m_fd, text.data(), text.size(), bytes);
        std::size_t whole = 0; // records written whole
        while (whole < ends.size() && ends[whole] <= bytes) ++whole;
        m_wholeEnd += static_cast<long long>(whole > 0 ? ends[whole - 1] : 0);
        if (error == 0) return ends.size();
        Stop(FileFailure{FileCauseFromErrno(error), error});
        return whole;
    }
    if (text.size() <= PIPE_BUF) return WriteRecord(text) ? ends.size() : 0;
    std::size_t written = 0; // records
    std::size_t start = 0;   // of the run
    while (written < ends.size()) {
        // The longest run of whole records from start that fits, at least one.
        std::size_t last = written;
        while (last + 1 < ends.size() && ends[last + 1] - start <= PIPE_BUF) ++last;
        if (!WriteRecord(text.substr(start, ends[last] - start))) return written;
        written = last + 1;
        start = ends[last];
    }
    return written;
}

void CRecordFile::Write(std::string_view bytes)
{
    Write(bytes.data(), bytes.size());
}

void CRecordFile::Write(const void* data, std::size_t size)
{
    if (WriteRecord(data, size)) return;
    const FileFailure failure = m_failure.value_or(FileFailure{});
    throw CFileError(failure.cause, failure.osError, GetFailureText());
}

std::string CRecordFile::GetFailureText() const
{
    if (!m_failure) return std::string();
    return "Failed writing the file " + m_path + ": " + SystemErrorText(m_failure->osError);
}

void CRecordFile::Stop(const FileFailure& failure) noexcept
{
    // What a failed or short write left of its record goes; a cut that
    // fails leaves the file as it is, and the write's failure is the one told.
    if (m_regular) {
        const long long end = m_wholeEnd > m_openedSize ? m_wholeEnd : m_openedSize;
        while (::ftruncate(m_fd, static_cast<off_t>(end)) != 0 && errno == EINTR) {
        }
    }
    ::close(m_fd);
    m_fd = -1;
    m_failure = failure;
    m_open = false;
    if (!m_onFailure) return;
    try {
        m_onFailure(failure);
    } catch (...) {
        // The handler reports; a report that fails must not reach the writer.
    }
}
