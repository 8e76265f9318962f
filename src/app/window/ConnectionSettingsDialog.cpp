#include "app/window/ConnectionSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>
#include <utility>

#include "app/ChannelRequest.h"
#include "app/CommandLine.h"
#include "app/window/AppIcon.h"
#include "app/window/DialogUnits.h"
#include "app/window/WindowText.h"

namespace {

// The transports in the order of the list, the default first.
constexpr GatewayTransport kTransports[] = {GatewayTransport::Udp, GatewayTransport::Tcp, GatewayTransport::Tls,
                                            GatewayTransport::Dtls};

// The certificate files' picker filter.
constexpr const char* kPemFilter = "PEM (*.pem *.crt *.cer *.key);;All files (*)";

// A field's text trimmed, in the file system's encoding.
std::string FileNameOf(const QLineEdit& field)
{
    return ToFileName(field.text().trimmed());
}

// The discovery choices in their order: the default first.
constexpr DiscoveryWay kDiscoveryWays[] = {DiscoveryWay::Auto, DiscoveryWay::Parts, DiscoveryWay::IoSystem};

}  // namespace

CConnectionSettingsDlg::CConnectionSettingsDlg(ConnectionSettingsHooks hooks, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_runModal(std::move(hooks.runModal))
{
    setObjectName(QStringLiteral("IDD_CONNECTION_SETTINGS"));
    setWindowTitle(QStringLiteral("Connection settings"));
    setWindowIcon(AppIcon());
    setFont(DialogFont());

    m_anyTransactionId = AddCheckBox("IDC_ANY_TRANSACTION_ID", "Take any transaction id",
                                     "For a gateway that does not echo transaction ids",
                                     std::move(hooks.anyTransactionId));
    m_retryBusy = AddCheckBox("IDC_RETRY_BUSY", "Repeat busy and delayed replies",
                              "A reply with response code 32, 33 or 34 is sent again, after a pause that grows, "
                              "until the real answer comes or 30 s have passed",
                              std::move(hooks.retryBusy));
    // On by default, as in the session: every HART master asks again.
    m_retryBusy->setChecked(true);
    m_reconnect = AddCheckBox("IDC_RECONNECT", "Reconnect when the session is lost",
                              "When a failed exchange closed a looping request file's session, the next pass "
                              "opens it again to the file's last gateway address",
                              std::move(hooks.reconnect));
    m_keepAlive = AddCheckBox("IDC_KEEP_ALIVE", "Keep the session alive",
                              "While the session is idle, and while a request file sleeps, a keep-alive goes to the "
                              "gateway at half the inactivity close time so that it keeps the session; the window "
                              "then does not close a session left idle for the inactivity close time",
                              std::move(hooks.keepAlive));

    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("IDC_TIMEOUT"));
    m_timeout->setRange(1, kMaxTimeoutSeconds);
    m_timeout->setValue(static_cast<int>(kDefaultTimeoutSeconds));
    m_timeout->setSuffix(QStringLiteral(" s"));
    m_timeout->setToolTip(QStringLiteral("How long a request may wait to be sent and for its reply, and a TCP, TLS "
                                         "or DTLS connection to be made"));
    connect(m_timeout, &QSpinBox::valueChanged, this, [told = std::move(hooks.timeoutSeconds)](int seconds) {
        if (told) told(static_cast<uint32_t>(seconds));
    });

    m_transport = new QComboBox(this);
    m_transport->setObjectName(QStringLiteral("IDC_TRANSPORT"));
    for (GatewayTransport transport : kTransports)
        m_transport->addItem(QString::fromLatin1(GatewayTransportName(transport)));
    connect(m_transport, &QComboBox::currentIndexChanged, this, [this] { EnableKeyFields(); });
    m_pskIdentity = new QLineEdit(this);
    m_pskIdentity->setObjectName(QStringLiteral("IDC_PSK_IDENTITY"));
    m_discovery = new QComboBox(this);
    m_discovery->setObjectName(QStringLiteral("IDC_DISCOVERY"));
    for (DiscoveryWay way : kDiscoveryWays) m_discovery->addItem(QString::fromLatin1(DiscoveryWayName(way)));
    m_discovery->setToolTip(QStringLiteral(
        "How Get Device List lists the devices: auto asks the gateway's device count (Cmd 128) and list (Cmd 170), "
        "then, when Cmd 128 is not implemented, the HART 7 I/O system's Cmd 74 and Cmd 84; parts only the first, "
        "io-system only the second (--discovery)"));
    connect(m_discovery, &QComboBox::currentIndexChanged, this,
            [this, told = std::move(hooks.discoveryWay)] {
                if (told) told(Discovery());
            });

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("IDCLOSE"));
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    auto* fields = new QFormLayout();
    fields->addRow(QStringLiteral("Reply time-out:"), m_timeout);
    fields->addRow(QStringLiteral("Discovery:"), m_discovery);
    fields->addRow(QStringLiteral("Transport:"), m_transport);
    fields->addRow(QStringLiteral("PSK identity:"), m_pskIdentity);
    m_pskFile = AddFileField(*fields, "PSK file:", "IDC_PSK_FILE", "IDC_BROWSE_PSK_FILE", "Choose the PSK file",
                             "Key files (*.key *.psk *.txt);;All files (*)",
                             "The pre-shared key in hexadecimal digits, in a file only its owner can read "
                             "(--psk-file)");
    m_certFile = AddFileField(*fields, "Certificate:", "IDC_CERT_FILE", "IDC_BROWSE_CERT_FILE",
                              "Choose the certificate", kPemFilter,
                              "This end's certificate (PEM), for a gateway that asks for one (--cert)");
    m_keyFile = AddFileField(*fields, "Certificate key:", "IDC_KEY_FILE", "IDC_BROWSE_KEY_FILE",
                             "Choose the certificate's key", kPemFilter,
                             "The certificate's private key (PEM); given with the certificate (--key)");
    m_caFile = AddFileField(*fields, "CA file:", "IDC_CA_FILE", "IDC_BROWSE_CA_FILE", "Choose the CA file",
                            kPemFilter,
                            "The CAs the gateway's certificate is checked against (PEM); empty: the system's "
                            "(--ca-file)");
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    for (QCheckBox* box : {m_anyTransactionId, m_retryBusy, m_reconnect, m_keepAlive}) layout->addWidget(box);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    EnableKeyFields();
}

QLineEdit* CConnectionSettingsDlg::AddFileField(QFormLayout& form, const char* label, const char* name,
                                                const char* browseName, const char* title, const char* filter,
                                                const char* tip)
{
    auto* row = new QWidget(this);
    auto* field = new QLineEdit(row);
    field->setObjectName(QString::fromLatin1(name));
    field->setToolTip(QString::fromLatin1(tip));
    auto* browse = new QPushButton(QStringLiteral("Browse"), row);
    browse->setObjectName(QString::fromLatin1(browseName));
    browse->setAutoDefault(false);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    layout->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this, field, title, filter] {
        QFileDialog picker(this, QString::fromLatin1(title));
        picker.setAcceptMode(QFileDialog::AcceptOpen);
        picker.setFileMode(QFileDialog::ExistingFile);
        picker.setNameFilter(QString::fromLatin1(filter));
        if (!field->text().trimmed().isEmpty()) picker.selectFile(field->text().trimmed());
        const int result = m_runModal ? m_runModal(picker) : picker.exec();
        if (result != QDialog::Accepted || picker.selectedFiles().isEmpty()) return;
        field->setText(QFileInfo(picker.selectedFiles().first()).absoluteFilePath());
    });
    form.addRow(QString::fromLatin1(label), row);
    m_fileRows.push_back(row);
    return field;
}

QCheckBox* CConnectionSettingsDlg::AddCheckBox(const char* name, const char* text, const char* tip,
                                               std::function<void(bool)> hook)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), this);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(QString::fromLatin1(tip));
    connect(box, &QCheckBox::toggled, this, [told = std::move(hook)](bool checked) {
        if (told) told(checked);
    });
    return box;
}

bool CConnectionSettingsDlg::TakesAnyTransactionId() const
{
    return m_anyTransactionId->isChecked();
}

bool CConnectionSettingsDlg::RepeatsBusyReplies() const
{
    return m_retryBusy->isChecked();
}

bool CConnectionSettingsDlg::Reconnects() const
{
    return m_reconnect->isChecked();
}

bool CConnectionSettingsDlg::KeepsAlive() const
{
    return m_keepAlive->isChecked();
}

uint32_t CConnectionSettingsDlg::TimeoutSeconds() const
{
    return static_cast<uint32_t>(m_timeout->value());
}

DiscoveryWay CConnectionSettingsDlg::Discovery() const
{
    const int index = m_discovery->currentIndex();
    return index >= 0 && static_cast<std::size_t>(index) < std::size(kDiscoveryWays) ? kDiscoveryWays[index]
                                                                                     : DiscoveryWay::Auto;
}

GatewayTransport CConnectionSettingsDlg::Transport() const
{
    const int index = m_transport->currentIndex();
    return index >= 0 && index < static_cast<int>(std::size(kTransports)) ? kTransports[index]
                                                                           : GatewayTransport::Udp;
}

std::string CConnectionSettingsDlg::PskIdentity() const
{
    return ToProgramText(m_pskIdentity->text());
}

std::string CConnectionSettingsDlg::PskFile() const
{
    return FileNameOf(*m_pskFile);
}

std::string CConnectionSettingsDlg::CertFile() const
{
    return FileNameOf(*m_certFile);
}

std::string CConnectionSettingsDlg::KeyFile() const
{
    return FileNameOf(*m_keyFile);
}

std::string CConnectionSettingsDlg::CaFile() const
{
    return FileNameOf(*m_caFile);
}

bool CConnectionSettingsDlg::MakeChannel(ChannelSettings& channel, std::string& reason) const
{
    ChannelRequest request;
    request.transport = Transport();
    if (IsSecured(request.transport)) {
        request.certFile = CertFile();
        request.keyFile = KeyFile();
        request.caFile = CaFile();
        if (request.certFile.empty() != request.keyFile.empty()) {
            reason = "The certificate and its key go together: give both, or neither";
            return false;
        }
        request.pskIdentity = PskIdentity();
        request.pskFile = PskFile();
    }
    std::string why;
    // The field's time-out is the connection's too.
    channel.connectTimeoutMs = TimeoutSeconds() * 1000;
    if (MakeChannelSettings(request, channel, why)) return true;
    reason = "The PSK file is refused: " + why;
    return false;
}

void CConnectionSettingsDlg::EnableKeyFields()
{
    const bool secured = IsSecured(Transport());
    m_pskIdentity->setEnabled(secured);
    for (QWidget* row : m_fileRows) row->setEnabled(secured);
}
