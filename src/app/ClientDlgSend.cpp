// Send: one HART command with hexadecimal data to the device chosen by its tag.
#include "app/ClientDlg.h"

#include "app/BusyScope.h"
#include "messages/HartFrame.h"
#include "messages/HartSubDeviceCommand.h"
#include "messages/HexDataReader.h"
#include "text/Format.h"
#include "text/TextError.h"

void CClientDlg::OnSend()
{
    m_pView->EnableControl(IDC_SEND, false);
    bool fieldsRead = UpdateData(true);
    // On every way out, a raised error included: cursor off, Send enabled,
    // pane refreshed; a session the failed exchange closed ends as a
    // disconnect.
    CBusyScope busy(*m_pView, [this] {
        m_pView->EnableControl(IDC_SEND, true);
        RefreshPane();
        DisconnectIfSessionLost();
    });
    if (!fieldsRead) return;

    int selected = m_pView->SelectedTagIndex();
    if (selected < 0) {
        m_pView->WarningBox("Device Tag combo box GetCurSel() returns error.");
        return;
    }
    std::string tag = m_pView->TagText(selected);
    if (m_discovery.Devices().empty()) {
        m_pView->WarningBox("Device Tag combo box is empty.");
        return;
    }
    const CHartDevice* device = m_discovery.FindByTag(tag);
    if (!device) {
        m_pView->WarningBox("Failed finding Device Tag select item string in internal device list.");
        return;
    }

    std::size_t digits = 0;
    for (char c : m_strData)
        if (c != ' ') ++digits;
    if (digits % 2 != 0) {
        m_pView->WarningBox("Multiple contiguous bytes must define an even number of hex digits.");
        return;
    }
    std::vector<uint8_t> data(digits / 2);
    std::size_t count = 0;
    const char* at = m_strData.data();
    const char* bad = nullptr;
    if (ReadHexData<'\0', false>(at, at + m_strData.size(), data.data(), count, data.size(), bad) ==
        HexDataStop::BadPair) {
        std::string character(1, *bad);
        m_pView->WarningBox(
            FormatText("The character: '%s' is not allowed in the request data byte value.", character.c_str()));
        return;
    }

    auto command = static_cast<uint16_t>(m_nCmd);
    std::vector<uint8_t> frame = BuildRequestFrame(device->GetExpandedDeviceType(), device->GetDeviceId(), command,
                                                   data.data(), data.size());
    // A sub-device of an I/O system, reached through Cmd 77 on its card and
    // channel when the box is ticked and enabled.
    const bool wrap = m_pView->IsControlEnabled(IDC_CMD77_WRAP) && m_pView->IsChecked(IDC_CMD77_WRAP);
    if (wrap && device->GetIoChannel() && device->GetParent()) {
        const CHartDevice& gateway = *device->GetParent();
        try {
            frame = WrapInSubDeviceCommand(gateway.GetExpandedDeviceType(), gateway.GetDeviceId(),
                                           *device->GetIoChannel(), frame);
        } catch (const CTextError& error) {
            m_pView->WarningBox(error.GetText());
            return;
        }
    }
    if (!m_pSession->ExchangeAndShow(frame.data(), frame.size())) {
        AddMessage(FormatText("Send Command failed sending Cmd: %d.", static_cast<int>(frame[6])), true);
    }
}
