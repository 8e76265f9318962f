// The dialog's recording of process values into a CSV file.
#include "app/ClientDlg.h"

#include <exception>

#include "app/CsvRecording.h"
#include "messages/Format.h"
#include "messages/TextError.h"

bool CClientDlg::StartCsvRecording(const std::string& path, std::string& errorText)
{
    StopCsvRecording();
    try {
        m_pCsv = std::make_unique<CCsvRecording>(path, [this](const std::string& reason) {
            // Called while the stream tells its observers: the recording only
            // says so here; it stays subscribed, closed, until stopped.
            AddMessage(FormatText("CSV recording stopped: %s.", CutErrorText(reason).c_str()), true);
        });
    } catch (const std::exception& error) {
        errorText = CutErrorText(error.what());
        return false;
    }
    m_facts.Subscribe(m_pCsv.get());
    errorText.clear();
    return true;
}

void CClientDlg::StopCsvRecording()
{
    if (!m_pCsv) return;
    m_facts.Unsubscribe(m_pCsv.get());
    m_pCsv.reset();
}

bool CClientDlg::IsRecordingCsv() const
{
    return m_pCsv && m_pCsv->IsOpen();
}
