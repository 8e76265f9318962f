#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "platform/GatewayTransport.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// The window "Connection settings", from the dialog's context menu: whether
// any transaction id is taken, and the transport of the dialog's Connect with
// a secured transport's pre-shared key identity and key file. Non-modal; it
// lives as long as the dialog and keeps its settings until the program ends
// (nothing is stored). The key file's name is shown, never its content.
class CConnectionSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // anyTransactionId is told of each change of the check box at once.
    CConnectionSettingsDlg(std::function<void(bool)> anyTransactionId, QWidget* parent = nullptr);

    bool TakesAnyTransactionId() const;
    GatewayTransport Transport() const;
    std::string PskIdentity() const;
    // The key file's path in the file system's encoding; empty: none.
    std::string PskFile() const;

    // The channel of the settings: the transport and, for TLS and DTLS, the
    // identity and the key read from the key file through the secret-file
    // check. False, with the reason in words (never the key), when the key
    // file is refused.
    bool MakeChannel(ChannelSettings& channel, std::string& reason) const;

private:
    // The key fields serve TLS and DTLS only.
    void EnableKeyFields();

    QCheckBox* m_anyTransactionId = nullptr;
    QComboBox* m_transport = nullptr;
    QLineEdit* m_pskIdentity = nullptr;
    QLineEdit* m_pskFile = nullptr;
};
