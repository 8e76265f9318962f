// The dialog's side of device discovery: the Get Device List button, the
// discovery's operations forwarded to it, and the Device Tag list it fills.
#include "app/ClientDlg.h"

#include "app/BusyScope.h"

void CClientDlg::OnGetDeviceList()
{
    m_discovery.m_deviceIndex = 0;
    // After the last step: a session a failed exchange closed ends as a disconnect.
    CBusyScope busy(*m_pView, [this] {
        RefreshPane();
        DisconnectIfSessionLost();
    });
    if (GetDeviceList() != 0) m_pView->EnableControl(IDC_GET_DEVICE_LIST, false);
}

int CClientDlg::GetDeviceList()
{
    return m_discovery.GetDeviceList();
}

std::unique_ptr<CHartResponse> CClientDlg::SendCmd0(uint16_t expandedDeviceType, uint32_t deviceId, bool longAddress)
{
    return m_discovery.SendCmd0(expandedDeviceType, deviceId, longAddress);
}

std::string CClientDlg::GetDeviceTag(uint16_t expandedDeviceType, uint32_t deviceId, int command)
{
    return m_discovery.GetDeviceTag(expandedDeviceType, deviceId, command);
}

int CClientDlg::GetVELNParams(CHartDevice* pGateway)
{
    return m_discovery.GetVELNParams(pGateway);
}

int CClientDlg::GetConnectedDevices(CHartDevice* pGateway)
{
    return m_discovery.GetConnectedDevices(pGateway);
}
