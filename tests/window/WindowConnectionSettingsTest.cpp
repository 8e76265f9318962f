// The window "Connection settings": taking any transaction id, repeating busy
// and delayed replies, reconnecting, keeping the session alive, the reply time-out, and the
// transport of the dialog's Connect with a secured one's key.
#include "WindowFixture.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QSpinBox>

#include "app/window/ConnectionSettingsDialog.h"
#include "platform/GatewayTransport.h"
#include "support/TestCertificates.h"

namespace {

constexpr const char* kIdentity = "bench-client";
constexpr const char* kKeyHex = "00112233445566778899aabbccddeeff";

std::shared_ptr<const SecureCredentials> SimulatorKey()
{
    auto credentials = std::make_shared<SecureCredentials>();
    credentials->pskIdentity = kIdentity;
    const std::string hex = kKeyHex;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        credentials->pskKey.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return credentials;
}

}  // namespace

class WindowConnectionSettingsTest : public WindowFixture {
protected:
    // Opens "Connection settings" from the dialog's context menu.
    CConnectionSettingsDlg* OpenSettings()
    {
        window->SetMenuRunner([](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* action : menu.actions())
                if (action->text() == QStringLiteral("Connection settings...")) return action;
            return nullptr;
        });
        QPoint background(5, window->height() - 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, background, window->mapToGlobal(background));
        QApplication::sendEvent(window.get(), &event);
        CConnectionSettingsDlg* settings = window->ConnectionSettings();
        EXPECT_NE(settings, nullptr);
        if (settings) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(settings));
        }
        return settings;
    }
    template <class T>
    T* Setting(const char* name)
    {
        T* widget = window->ConnectionSettings()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // A key file that only its owner can read (or, when open, anyone).
    std::string KeyFile(const std::string& name, const std::string& text, bool open = false)
    {
        const std::string path = WriteFile(name, text);
        using std::filesystem::perms;
        std::filesystem::permissions(path, open ? perms::owner_read | perms::owner_write | perms::group_read |
                                                      perms::others_read
                                                : perms::owner_read | perms::owner_write);
        return path;
    }
    // A click on the box's indicator (the box may be wider than its words).
    static void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    void Restart(GatewaySimConfig config)
    {
        config.devices = {SimDevice{0x1234, 0x0A0B0C, 7, "PT-101"}};
        RestartSimulator(config);
    }
    void ConnectTo(uint16_t port)
    {
        Type("IDC_IP_ADDRESS", QStringLiteral("127.0.0.1"));
        Type("IDC_PORT", QString::number(port));
        Click("IDC_CONNECT");
    }
};

TEST_F(WindowConnectionSettingsTest, ComesFromTheContextMenuAndKeepsItsSettingsWhileTheProgramRuns)
{
    EXPECT_EQ(window->ConnectionSettings(), nullptr);
    CConnectionSettingsDlg* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Connection settings"));
    EXPECT_FALSE(settings->isModal());
    auto* any = Setting<QCheckBox>("IDC_ANY_TRANSACTION_ID");
    EXPECT_EQ(any->text(), QStringLiteral("Take any transaction id"));
    EXPECT_FALSE(any->isChecked());
    auto* transport = Setting<QComboBox>("IDC_TRANSPORT");
    QStringList transports;
    for (int i = 0; i < transport->count(); ++i) transports << transport->itemText(i);
    EXPECT_EQ(transports.join(','), QStringLiteral("udp,tcp,tls,dtls"));
    EXPECT_EQ(transport->currentText(), QStringLiteral("udp"));
    // The key and certificate fields, with the files' Browse buttons, serve
    // the secured transports only.
    const std::pair<const char*, bool> keyFieldsOn[] = {{"udp", false}, {"tcp", false}, {"tls", true}, {"dtls", true}};
    const char* keyFields[] = {"IDC_PSK_IDENTITY",    "IDC_PSK_FILE",  "IDC_BROWSE_PSK_FILE",  "IDC_CERT_FILE",
                               "IDC_BROWSE_CERT_FILE", "IDC_KEY_FILE",  "IDC_BROWSE_KEY_FILE", "IDC_CA_FILE",
                               "IDC_BROWSE_CA_FILE"};
    for (const auto& [name, on] : keyFieldsOn) {
        transport->setCurrentText(QString::fromLatin1(name));
        for (const char* field : keyFields) EXPECT_EQ(Setting<QWidget>(field)->isEnabled(), on) << name << " " << field;
    }
    transport->setCurrentText(QStringLiteral("tcp"));

    // The box sets the client at once.
    ClickBox(any);
    EXPECT_TRUE(Dlg().Behaviour().anyTransactionId);
    QTest::mouseClick(Setting<QPushButton>("IDCLOSE"), Qt::LeftButton);
    EXPECT_FALSE(settings->isVisible());
    // Shown again: the same window, with what was set.
    EXPECT_EQ(OpenSettings(), settings);
    EXPECT_TRUE(Setting<QCheckBox>("IDC_ANY_TRANSACTION_ID")->isChecked());
    EXPECT_EQ(Setting<QComboBox>("IDC_TRANSPORT")->currentText(), QStringLiteral("tcp"));
    ClickBox(Setting<QCheckBox>("IDC_ANY_TRANSACTION_ID"));
    EXPECT_FALSE(Dlg().Behaviour().anyTransactionId);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowConnectionSettingsTest, TakingAnyTransactionIdConnectsToAGatewayThatDoesNotEchoThem)
{
    m_sim->SetFaults({SimFaultRule{SimFault::WrongTranId, {}, {}, 0, 0}});
    ConnectToSimulator();
    ASSERT_FALSE(Dlg().IsConnectedFlag());
    EXPECT_TRUE(window->StatusText().contains(QStringLiteral("tick \"Take any transaction id\" in Connection settings")))
        << window->StatusText().toStdString();

    OpenSettings();
    ClickBox(Setting<QCheckBox>("IDC_ANY_TRANSACTION_ID"));
    Click("IDC_CONNECT");
    EXPECT_TRUE(Dlg().IsConnectedFlag());
    EXPECT_EQ(Dlg().State().droppedReplies, 1u);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(WindowConnectionSettingsTest, TheTransportChosenCarriesTheNextConnect)
{
    const std::string keyFile = KeyFile("gateway.key", std::string(kKeyHex) + "\n");
    const struct {
        const char* transport;
        bool secured;
    } cases[] = {{"tcp", false}, {"tls", true}, {"dtls", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transport);
        GatewaySimConfig config;
        config.tcp = std::string(c.transport) == "tcp";
        config.tls = std::string(c.transport) == "tls";
        config.dtls = std::string(c.transport) == "dtls";
        if (c.secured) config.credentials = SimulatorKey();
        Restart(config);
        Click("IDC_DISCONNECT");
        OpenSettings();
        Setting<QComboBox>("IDC_TRANSPORT")->setCurrentText(QString::fromLatin1(c.transport));
        Setting<QLineEdit>("IDC_PSK_IDENTITY")->setText(QString::fromLatin1(kIdentity));
        Setting<QLineEdit>("IDC_PSK_FILE")->setText(QString::fromStdString(keyFile));
        ConnectTo(std::string(c.transport) == "dtls" ? m_sim->Port() : m_sim->StreamPort());
        ASSERT_TRUE(Dlg().IsConnectedFlag()) << PaneText().toStdString();
        EXPECT_EQ(Dlg().Channel().transport, *ParseGatewayTransport(c.transport));
        EXPECT_EQ(Dlg().State().security.empty(), !c.secured) << Dlg().State().security;
    }
    EXPECT_TRUE(Warnings().empty());
    EXPECT_FALSE(PaneText().contains(QString::fromLatin1(kKeyHex), Qt::CaseInsensitive));

    // Back to udp: the next Connect goes over UDP again.
    Restart(GatewaySimConfig{});
    Click("IDC_DISCONNECT");
    Setting<QComboBox>("IDC_TRANSPORT")->setCurrentText(QStringLiteral("udp"));
    ConnectTo(m_sim->Port());
    EXPECT_TRUE(Dlg().IsConnectedFlag());
    EXPECT_EQ(Dlg().Channel().transport, GatewayTransport::Udp);
}

TEST_F(WindowConnectionSettingsTest, ARefusedKeyFileIsAWarningInWordsAndNothingConnects)
{
    const struct {
        const char* name;
        std::string text;
        bool open;
        const char* says;
    } cases[] = {
        {"shared.key", std::string(kKeyHex), true, "can be read or written by others than its owner"},
        {"odd.key", std::string(kKeyHex) + "a", false, "odd number of hexadecimal digits"},
        {"missing.key", "", false, "cannot be opened"},
    };
    OpenSettings();
    Setting<QComboBox>("IDC_TRANSPORT")->setCurrentText(QStringLiteral("tls"));
    Setting<QLineEdit>("IDC_PSK_IDENTITY")->setText(QString::fromLatin1(kIdentity));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        std::string path = c.text.empty() ? PathOf(c.name) : KeyFile(c.name, c.text, c.open);
        Setting<QLineEdit>("IDC_PSK_FILE")->setText(QString::fromStdString(path));
        ConnectToSimulator();
        EXPECT_FALSE(Dlg().IsConnectedFlag());
        ASSERT_EQ(Warnings().size(), 1u);
        const QString warning = Warnings()[0];
        EXPECT_TRUE(warning.startsWith(QStringLiteral("The PSK file is refused: "))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(QString::fromLatin1(c.says))) << warning.toStdString();
        EXPECT_FALSE(warning.contains(QString::fromLatin1(kKeyHex), Qt::CaseInsensitive));
        // Nothing went to the gateway.
        EXPECT_TRUE(m_sim->ReceivedDatagrams().empty());
    }
    EXPECT_EQ(Dlg().Channel().transport, GatewayTransport::Udp);
}

TEST_F(WindowConnectionSettingsTest, TheBoxesForSlowAndLostGatewaysEachSetTheirOwnSettingAtOnce)
{
    const struct {
        const char* name;
        const char* text;
        std::function<bool(CClientDlg&)> setting;
        bool atStart; // busy replies are repeated by default
    } cases[] = {
        {"IDC_RETRY_BUSY", "Repeat busy and delayed replies",
         [](CClientDlg& dlg) { return dlg.Behaviour().retryBusy; }, true},
        {"IDC_RECONNECT", "Reconnect when the session is lost",
         [](CClientDlg& dlg) { return dlg.Behaviour().reconnect; }, false},
        {"IDC_KEEP_ALIVE", "Keep the session alive", [](CClientDlg& dlg) { return dlg.Behaviour().keepAlive; },
         false},
    };
    CConnectionSettingsDlg* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* box = Setting<QCheckBox>(c.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromLatin1(c.text));
        EXPECT_FALSE(box->toolTip().isEmpty());
        EXPECT_EQ(box->isChecked(), c.atStart);
        EXPECT_EQ(c.setting(Dlg()), c.atStart);
        ClickBox(box);
        EXPECT_EQ(c.setting(Dlg()), !c.atStart);
        // Only its own setting moved.
        for (const auto& other : cases) {
            if (&other != &c) {
                EXPECT_EQ(other.setting(Dlg()), other.atStart) << other.name;
            }
        }
        ClickBox(box);
        EXPECT_EQ(c.setting(Dlg()), c.atStart);
    }
    // The keep-alive's words say that the window's own inactivity close still holds.
    EXPECT_TRUE(Setting<QCheckBox>("IDC_KEEP_ALIVE")->toolTip().contains(QStringLiteral("inactivity close time")));
    EXPECT_FALSE(Dlg().Behaviour().anyTransactionId);
    EXPECT_TRUE(boxes.empty());
}

// The reply time-out: 30 s at start, each value typed the client's from the
// next Connect on, and the connection time-out of TCP, TLS and DTLS.
TEST_F(WindowConnectionSettingsTest, TheTimeOutFieldSetsTheClientsTimeOuts)
{
    CConnectionSettingsDlg* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    auto* field = Setting<QSpinBox>("IDC_TIMEOUT");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->value(), 30);
    EXPECT_EQ(settings->TimeoutSeconds(), 30u);
    field->setValue(5);
    EXPECT_EQ(Dlg().Behaviour().timeoutMs, 5000u);
    ChannelSettings channel;
    std::string reason;
    ASSERT_TRUE(settings->MakeChannel(channel, reason)) << reason;
    EXPECT_EQ(channel.connectTimeoutMs, 5000u);
    // Out of its range, it keeps to its ends.
    field->setValue(0);
    EXPECT_EQ(field->value(), 1);
    field->setValue(100000);
    EXPECT_EQ(field->value(), 3600);
    EXPECT_TRUE(boxes.empty());
}

// Each file of the secured transports has a Browse button: an open picker
// of an existing file, whose choice fills the field with its full path; a
// cancelled one leaves the field as it was.
TEST_F(WindowConnectionSettingsTest, EachKeyAndCertificateFileHasABrowseButtonThatFillsItsField)
{
    const struct {
        const char* field;
        const char* browse;
        const char* title;
    } cases[] = {
        {"IDC_PSK_FILE", "IDC_BROWSE_PSK_FILE", "Choose the PSK file"},
        {"IDC_CERT_FILE", "IDC_BROWSE_CERT_FILE", "Choose the certificate"},
        {"IDC_KEY_FILE", "IDC_BROWSE_KEY_FILE", "Choose the certificate's key"},
        {"IDC_CA_FILE", "IDC_BROWSE_CA_FILE", "Choose the CA file"},
    };
    OpenSettings();
    Setting<QComboBox>("IDC_TRANSPORT")->setCurrentText(QStringLiteral("tls"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string path = KeyFile(std::string(c.field) + ".pem", "x\n");
        boxes.clear();
        fileAnswer = std::nullopt;
        QTest::mouseClick(Setting<QPushButton>(c.browse), Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, QStringLiteral("file"));
        EXPECT_EQ(boxes[0].title, QString::fromLatin1(c.title));
        EXPECT_EQ(boxes[0].acceptMode, QFileDialog::AcceptOpen);
        EXPECT_EQ(boxes[0].fileMode, QFileDialog::ExistingFile);
        EXPECT_TRUE(Setting<QLineEdit>(c.field)->text().isEmpty());

        fileAnswer = QString::fromStdString(path);
        QTest::mouseClick(Setting<QPushButton>(c.browse), Qt::LeftButton);
        EXPECT_EQ(Setting<QLineEdit>(c.field)->text(), QString::fromStdString(path));
    }
    EXPECT_EQ(window->ConnectionSettings()->PskFile(), PathOf("IDC_PSK_FILE.pem"));
    EXPECT_EQ(window->ConnectionSettings()->CertFile(), PathOf("IDC_CERT_FILE.pem"));
    EXPECT_EQ(window->ConnectionSettings()->KeyFile(), PathOf("IDC_KEY_FILE.pem"));
    EXPECT_EQ(window->ConnectionSettings()->CaFile(), PathOf("IDC_CA_FILE.pem"));
    EXPECT_TRUE(Warnings().empty());
}

// Certificates made for the suite by the TLS library's own tool.
class WindowCertificateTest : public WindowConnectionSettingsTest {
protected:
    static void SetUpTestSuite()
    {
        std::random_device random;
        s_folder = std::filesystem::temp_directory_path() /
                   ("udpt_window_certs_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(s_folder);
        MakeTestCertificates(s_folder, UDPT_OPENSSL_BINARY);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        std::filesystem::remove_all(s_folder, ignored);
    }
    static std::string Cert(const std::string& name) { return name.empty() ? name : (s_folder / name).string(); }

    static std::filesystem::path s_folder;
};
std::filesystem::path WindowCertificateTest::s_folder;

// The certificate, its key and the CA file carry the next Connect, as --cert,
// --key and --ca-file do: against a gateway that checks ours with its CA, and
// whose certificate ours checks.
TEST_F(WindowCertificateTest, TheCertificateFieldsCarryTheNextConnect)
{
    struct Case {
        const char* name;
        const char* transport;
        std::string cert, key, ca;
        bool connects;
        const char* says;  // in the pane when it does not connect (may be empty)
    };
    const Case cases[] = {
        {"tls", "tls", "gateway.pem", "gateway.key", "ca.pem", true, ""},
        {"dtls", "dtls", "gateway.pem", "gateway.key", "ca.pem", true, ""},
        {"another CA", "tls", "gateway.pem", "gateway.key", "stranger.pem", false,
         "failed: the gateway's certificate was refused: "},
        // Refused by the gateway, at the handshake or at the first exchange after it.
        {"no certificate of ours", "tls", "", "", "ca.pem", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gateway = std::make_shared<SecureCredentials>();
        gateway->certFile = Cert("gateway.pem");
        gateway->keyFile = Cert("gateway.key");
        gateway->caFile = Cert("ca.pem");
        GatewaySimConfig config;
        config.tls = std::string(c.transport) == "tls";
        config.dtls = !config.tls;
        config.credentials = gateway;
        Restart(config);
        OpenWindow();
        OpenSettings();
        Setting<QComboBox>("IDC_TRANSPORT")->setCurrentText(QString::fromLatin1(c.transport));
        Setting<QLineEdit>("IDC_CERT_FILE")->setText(QString::fromStdString(Cert(c.cert)));
        Setting<QLineEdit>("IDC_KEY_FILE")->setText(QString::fromStdString(Cert(c.key)));
        Setting<QLineEdit>("IDC_CA_FILE")->setText(QString::fromStdString(Cert(c.ca)));
        ConnectTo(config.tls ? m_sim->StreamPort() : m_sim->Port());
        EXPECT_EQ(Dlg().IsConnectedFlag(), c.connects) << PaneText().toStdString();
        if (c.connects) {
            EXPECT_FALSE(Dlg().State().security.empty());
        } else {
            EXPECT_TRUE(PaneText().contains(QString::fromLatin1(c.says))) << PaneText().toStdString();
        }
    }
    EXPECT_TRUE(Warnings().empty());
}

// A certificate without its key, or a key without its certificate, is a
// warning in words, and nothing goes to the gateway.
TEST_F(WindowCertificateTest, ACertificateWithoutItsKeyIsAWarningAndNothingConnects)
{
    const std::pair<std::string, std::string> halves[] = {{"gateway.pem", ""}, {"", "gateway.key"}};
    OpenSettings();
    Setting<QComboBox>("IDC_TRANSPORT")->setCurrentText(QStringLiteral("tls"));
    for (const auto& [cert, key] : halves) {
        SCOPED_TRACE(cert + key);
        boxes.clear();
        Setting<QLineEdit>("IDC_CERT_FILE")->setText(QString::fromStdString(Cert(cert)));
        Setting<QLineEdit>("IDC_KEY_FILE")->setText(QString::fromStdString(Cert(key)));
        ConnectToSimulator();
        EXPECT_FALSE(Dlg().IsConnectedFlag());
        ASSERT_EQ(Warnings().size(), 1u);
        EXPECT_EQ(Warnings()[0], QStringLiteral("The certificate and its key go together: give both, or neither."));
        EXPECT_TRUE(m_sim->ReceivedDatagrams().empty());
    }
}

// "Discovery:" chooses how Get Device List lists the devices: with
// io-system, an I/O system is asked Cmd 74 at once, without Cmd 128.
TEST_F(WindowConnectionSettingsTest, TheDiscoveryChosenLeadsTheNextGetDeviceList)
{
    GatewaySimConfig config;
    config.kind = SimGatewayKind::IoSystem;
    config.devices = {SimDevice{0x260A, 0x000101, 7, "PT-101"}};
    RestartSimulator(config);
    CConnectionSettingsDlg* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    auto* discovery = Setting<QComboBox>("IDC_DISCOVERY");
    ASSERT_NE(discovery, nullptr);
    EXPECT_EQ(discovery->currentText(), QStringLiteral("auto"));
    EXPECT_EQ(Dlg().Behaviour().discoveryWay, DiscoveryWay::Auto);
    discovery->setCurrentIndex(discovery->findText(QStringLiteral("io-system")));
    EXPECT_EQ(settings->Discovery(), DiscoveryWay::IoSystem);
    EXPECT_EQ(Dlg().Behaviour().discoveryWay, DiscoveryWay::IoSystem);
    settings->hide();

    ConnectAndDiscover();
    EXPECT_EQ(Tags()->count(), 2);
    EXPECT_FALSE(PaneText().contains(QStringLiteral("Cmd 128")));
    std::vector<int> commands;
    for (const std::vector<uint8_t>& frame : m_sim->ReceivedFrames())
        if (frame.size() >= 5) commands.push_back((frame[0] & 0x80) == 0 ? frame[2] : frame.size() > 6 ? frame[6] : -1);
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(std::vector<int>(commands.begin(), commands.begin() + 3), (std::vector<int>{0, 20, 74}));
}
