// The dialog's capture of the client's traffic into a pcap file.
#include "app/ClientDlg.h"

#include <exception>

#include "messages/Format.h"
#include "messages/TextError.h"

bool CClientDlg::StartCapture(const std::string& path, std::string& errorText)
{
    StopCapture();
    try {
        m_pCapture = std::make_unique<CCaptureFile>(path, [this](const std::string& reason) {
            // Called in the middle of an exchange, which goes on: the note
            // comes before the exchange's own texts, and the client sees no
            // more of the dead capture.
            UpdateDatagramTap(nullptr);
            AddMessage(FormatText("Capture stopped: %s.", CutErrorText(reason).c_str()), true);
        });
    } catch (const std::exception& error) {
        errorText = CutErrorText(error.what());
        return false;
    }
    UpdateDatagramTap(m_pCapture.get());
    m_strCapturePath = path;
    AddPaneNote(FormatText("Capturing every datagram to the file '%s'.", path.c_str()));
    errorText.clear();
    return true;
}

void CClientDlg::StopCapture()
{
    const bool wasCapturing = IsCapturing();
    UpdateDatagramTap(nullptr);
    m_pCapture.reset();
    if (wasCapturing) AddPaneNote(FormatText("Capture stopped; the file '%s' is complete.", m_strCapturePath.c_str()));
}

bool CClientDlg::IsCapturing() const
{
    return m_pCapture && m_pCapture->IsOpen();
}
