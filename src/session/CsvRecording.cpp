#include "session/CsvRecording.h"

#include <exception>
#include <utility>

#include "facts/CsvFormat.h"
#include "log/Timestamp.h"
#include "platform/OutputFile.h"

CCsvRecording::CCsvRecording(const std::string& path, FailureHandler onFailure, const IClock& clock)
    : m_path(path), m_file(std::make_unique<COutputFile>(path)), m_onFailure(std::move(onFailure)), m_clock(clock)
{
    m_file->Write(CsvHeaderRow());
    m_open = true;
}

CCsvRecording::~CCsvRecording() = default;

void CCsvRecording::OnProcessValue(const ProcessValue& value, const DeviceRecord& device)
{
    if (!m_file) return;
    try {
        m_file->Write(CsvValueRow(FormatIsoTimestamp(m_clock.LocalAt(value.time)), value, device));
        ++m_rowCount;
        return;
    } catch (const std::exception& error) {
        m_failure = error.what();
    } catch (...) {
        m_failure = "Failed writing the file " + m_path;
    }
    m_open = false;
    m_file.reset();
    if (!m_onFailure) return;
    try {
        m_onFailure(m_failure);
    } catch (...) {
        // The handler reports; a report that fails must not reach the exchange.
    }
}
