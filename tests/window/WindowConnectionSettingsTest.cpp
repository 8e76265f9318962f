// The window "Connection settings": taking any transaction id, repeating busy
// and delayed replies, reconnecting, keeping the session alive, the reply time-out, and the
// transport of the dialog's Connect with a secured one's key.
#include "WindowFixture.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QSpinBox>

#include "app/window/ConnectionSettingsDialog.h"
#include "platform/GatewayTransport.h"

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
    // The key fields serve the secured transports only.
    const std::pair<const char*, bool> keyFieldsOn[] = {{"udp", false}, {"tcp", false}, {"tls", true}, {"dtls", true}};
    for (const auto& [name, on] : keyFieldsOn) {
        transport->setCurrentText(QString::fromLatin1(name));
        EXPECT_EQ(Setting<QLineEdit>("IDC_PSK_IDENTITY")->isEnabled(), on) << name;
        EXPECT_EQ(Setting<QLineEdit>("IDC_PSK_FILE")->isEnabled(), on) << name;
    }
    transport->setCurrentText(QStringLiteral("tcp"));

    // The box sets the client at once.
    QTest::mouseClick(any, Qt::LeftButton);
    EXPECT_TRUE(Dlg().Client().IsTakingAnyTransactionId());
    QTest::mouseClick(Setting<QPushButton>("IDCLOSE"), Qt::LeftButton);
    EXPECT_FALSE(settings->isVisible());
    // Shown again: the same window, with what was set.
    EXPECT_EQ(OpenSettings(), settings);
    EXPECT_TRUE(Setting<QCheckBox>("IDC_ANY_TRANSACTION_ID")->isChecked());
    EXPECT_EQ(Setting<QComboBox>("IDC_TRANSPORT")->currentText(), QStringLiteral("tcp"));
    QTest::mouseClick(Setting<QCheckBox>("IDC_ANY_TRANSACTION_ID"), Qt::LeftButton);
    EXPECT_FALSE(Dlg().Client().IsTakingAnyTransactionId());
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
    QTest::mouseClick(Setting<QCheckBox>("IDC_ANY_TRANSACTION_ID"), Qt::LeftButton);
    Click("IDC_CONNECT");
    EXPECT_TRUE(Dlg().IsConnectedFlag());
    EXPECT_EQ(Dlg().Client().GetDroppedReplyCount(), 1u);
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
        EXPECT_EQ(Dlg().Client().GetChannel().transport, *ParseGatewayTransport(c.transport));
        EXPECT_EQ(Dlg().Client().GetSecurityText().empty(), !c.secured) << Dlg().Client().GetSecurityText();
    }
    EXPECT_TRUE(Warnings().empty());
    EXPECT_FALSE(PaneText().contains(QString::fromLatin1(kKeyHex), Qt::CaseInsensitive));

    // Back to udp: the next Connect goes over UDP again.
    Restart(GatewaySimConfig{});
    Click("IDC_DISCONNECT");
    Setting<QComboBox>("IDC_TRANSPORT")->setCurrentText(QStringLiteral("udp"));
    ConnectTo(m_sim->Port());
    EXPECT_TRUE(Dlg().IsConnectedFlag());
    EXPECT_EQ(Dlg().Client().GetChannel().transport, GatewayTransport::Udp);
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
    EXPECT_EQ(Dlg().Client().GetChannel().transport, GatewayTransport::Udp);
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
         [](CClientDlg& dlg) { return dlg.Session().IsRetryingBusy(); }, true},
        {"IDC_RECONNECT", "Reconnect when the session is lost",
         [](CClientDlg& dlg) { return dlg.Runner().IsReconnecting(); }, false},
        {"IDC_KEEP_ALIVE", "Keep the session alive", [](CClientDlg& dlg) { return dlg.Session().IsKeepingAlive(); },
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
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(c.setting(Dlg()), !c.atStart);
        // Only its own setting moved.
        for (const auto& other : cases) {
            if (&other != &c) {
                EXPECT_EQ(other.setting(Dlg()), other.atStart) << other.name;
            }
        }
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(c.setting(Dlg()), c.atStart);
    }
    // The keep-alive's words say that the window's own inactivity close still holds.
    EXPECT_TRUE(Setting<QCheckBox>("IDC_KEEP_ALIVE")->toolTip().contains(QStringLiteral("inactivity close time")));
    EXPECT_FALSE(Dlg().Client().IsTakingAnyTransactionId());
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
    EXPECT_EQ(Dlg().Client().GetReceiveTimeout(), 5000u);
    EXPECT_EQ(Dlg().Client().GetSendTimeout(), 5000u);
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
