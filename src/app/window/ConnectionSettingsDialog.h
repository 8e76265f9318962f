#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "discovery/DiscoveryWay.h"
#include "platform/GatewayTransport.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QSpinBox;

// What the check boxes of "Connection settings" set, each told of every change
// of its box at once; an empty one is not told.
struct ConnectionSettingsHooks {
    std::function<void(bool)> anyTransactionId;
    std::function<void(bool)> retryBusy;
    std::function<void(bool)> reconnect;
    std::function<void(bool)> keepAlive;
    // The "Discovery:" choice, told of every change.
    std::function<void(DiscoveryWay)> discoveryWay;
    // Runs the file picker of a Browse button and gives its result
    // (QDialog::exec when empty).
    std::function<int(QDialog&)> runModal;
    // The reply time-out, in seconds, told of every valid value typed.
    std::function<void(uint32_t)> timeoutSeconds;
};

// The window "Connection settings", from the dialog's context menu: whether
// any transaction id is taken, whether busy and delayed replies are repeated,
// whether a looping file's lost session is opened again, whether an idle
// session is kept alive, the reply time-out, and the transport of the dialog's Connect with
// a secured transport's pre-shared key identity and key file, this end's
// certificate and its private key, and the CAs the gateway's certificate is
// checked against (the console's --psk-identity, --psk-file, --cert, --key
// and --ca-file), each file with a Browse button. Non-modal; it lives as
// long as the dialog and keeps its settings until the program ends (nothing
// is stored). The files' names are shown, never their content.
class CConnectionSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConnectionSettingsDlg(ConnectionSettingsHooks hooks, QWidget* parent = nullptr);

    bool TakesAnyTransactionId() const;
    bool RepeatsBusyReplies() const;
    bool Reconnects() const;
    bool KeepsAlive() const;
    // The reply time-out in seconds: the field's whole number, 1 to
    // kMaxTimeoutSeconds (30 at start).
    uint32_t TimeoutSeconds() const;
    GatewayTransport Transport() const;
    // How Get Device List lists the devices: auto (the gateway's own way,
    // then the I/O system's when Cmd 128 is not implemented), parts or
    // io-system.
    DiscoveryWay Discovery() const;
    std::string PskIdentity() const;
    // The key file's path in the file system's encoding; empty: none.
    std::string PskFile() const;
    // The certificate's, its private key's and the CA file's paths, the same
    // way; empty: none (no CA file: the system's CAs).
    std::string CertFile() const;
    std::string KeyFile() const;
    std::string CaFile() const;

    // The channel of the settings: the transport and, for TLS and DTLS, the
    // identity and the key read from the key file through the secret-file
    // check, and the certificate files' paths (read by the handshake, which
    // says what it cannot read). False, with the reason in words (never the
    // key), when the key file is refused, or when only one of the
    // certificate and its key is given.
    bool MakeChannel(ChannelSettings& channel, std::string& reason) const;

private:
    // The key fields serve TLS and DTLS only.
    void EnableKeyFields();

    // A check box whose every change tells hook.
    QCheckBox* AddCheckBox(const char* name, const char* text, const char* tip, std::function<void(bool)> hook);
    // A file's field, named name, and beside it its Browse button (named
    // browseName), which picks an existing file into it with a picker titled
    // title; the two as one row of the form.
    QLineEdit* AddFileField(QFormLayout& form, const char* label, const char* name, const char* browseName,
                            const char* title, const char* filter, const char* tip);

    QCheckBox* m_anyTransactionId = nullptr;
    QCheckBox* m_retryBusy = nullptr;
    QCheckBox* m_reconnect = nullptr;
    QCheckBox* m_keepAlive = nullptr;
    QSpinBox* m_timeout = nullptr;
    QComboBox* m_transport = nullptr;
    QComboBox* m_discovery = nullptr;
    QLineEdit* m_pskIdentity = nullptr;
    QLineEdit* m_pskFile = nullptr;
    QLineEdit* m_certFile = nullptr;
    QLineEdit* m_keyFile = nullptr;
    QLineEdit* m_caFile = nullptr;
    std::vector<QWidget*> m_fileRows; // each file's field with its Browse button
    std::function<int(QDialog&)> m_runModal;
};
