// The dialog's part in recording a gateway's published messages: the
// subscription and the reads between requests, for --monitor and the
// window's monitor.
#include "app/ClientDlg.h"

#include <utility>

#include "messages/HartSubscription.h"
#include "text/Format.h"

bool CClientDlg::SubscribeToPublished()
{
    const SubscriptionOutcome outcome = m_pSession->SubscribeToPublished();
    if (outcome.identityUnread)
        AddMessage("The gateway's identity could not be read: no subscription was asked for.", true);
    const std::optional<uint8_t> code = outcome.responseCode;
    if (code && (*code == 0 || *code == kSubscriptionSetToNearest)) {
        AddMessage(*code == 0 ? "Subscribed to the published messages of every device of the gateway."
                              : "Subscribed to the published messages of every device of the gateway, with the "
                                "flags it takes (response code 8).",
                   true);
        return true;
    }
    if (code) {
        AddMessage(FormatText("The gateway took no subscription (response code %u); recording what it publishes "
                              "unasked.",
                              static_cast<unsigned>(*code)),
                   true);
    } else {
        AddMessage("The subscription to the gateway's published messages failed; recording what it publishes "
                   "unasked.",
                   true);
    }
    return false;
}

uint64_t CClientDlg::ReadPublished(uint32_t waitMs)
{
    const uint64_t taken = m_pSession->ReadPublished(waitMs);
    (void)m_pSession->KeepAliveIfDue();
    return taken;
}

void CClientDlg::OnMonitorPublished()
{
    if (m_bMonitoring) {
        m_pView->KillTimer(IDT_MONITOR);
        m_bMonitoring = false;
        // The keep-alives it turned on end with it.
        if (std::exchange(m_bMonitorKeepsAlive, false)) SetKeepAlive(false);
        AddMessage(FormatText("Stopped monitoring published messages (%llu so far).",
                              static_cast<unsigned long long>(PublishedCount())),
                   true);
        RefreshPane();
        return;
    }
    if (!IsSessionOpen()) {
        m_pView->WarningBox("Connect to a gateway first.");
        return;
    }
    (void)SubscribeToPublished();
    m_bMonitoring = true;
    // Published messages are no replies: without keep-alives the idle
    // session would be closed at its inactivity close time.
    if (!m_pSession->IsKeepingAlive()) {
        SetKeepAlive(true);
        m_bMonitorKeepsAlive = true;
    }
    m_pView->SetTimer(IDT_MONITOR, kMonitorPeriodMs);
    RefreshPane();
}
