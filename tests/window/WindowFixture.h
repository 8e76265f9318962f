#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/window/AboutDialog.h"
#include "app/window/ClientWindow.h"
#include "app/window/MessagesView.h"
#include "gateway/GatewaySimulator.h"
#include "text/Format.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "support/FixedClock.h"

// A modal box the window asked for, as the test's stand-in for the user saw it.
struct SeenBox {
    QString kind;  // "warning", "question", "file", "about"
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QStringList nameFilters;
    QString defaultSuffix;
    QString proposedFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    bool confirmsOverwrite = false;
};

// The dialog window on the offscreen platform, with a gateway simulator on a
// free loopback port, short client time-outs, an injected tick and boxes
// answered by the test.
class WindowFixture : public ::testing::Test {
public:
    // The enabled state of controls, by name.
    using States = std::vector<std::pair<const char*, bool>>;

protected:
    void SetUp() override
    {
        std::random_device random;
        m_dir = std::filesystem::temp_directory_path() /
                ("udpt_window_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(m_dir);

        GatewaySimConfig config;
        config.port = 0;
        config.devices = {SimDevice{0x1234, 0x0A0B0C, 7, "PT-101"}, SimDevice{0x2345, 0x010203, 7, "TT-202"}};
        m_sim = std::make_unique<GatewaySimulator>(config);
        m_sim->Start();

        OpenWindow();
    }

    // A simulator of this configuration, on a free port, in place of the
    // fixture's.
    void RestartSimulator(GatewaySimConfig config)
    {
        m_sim->Stop();
        config.port = 0;
        m_sim = std::make_unique<GatewaySimulator>(config);
        m_sim->Start();
    }

    // A new window in place of the current one, shown and active.
    void OpenWindow()
    {
        window.reset();
        ClientDlgOptions options;
        options.client.sendTimeoutMs = replyTimeoutMs;
        options.client.receiveTimeoutMs = replyTimeoutMs;
        options.clock = &m_clock;
        options.sleep = sleep;
        window = std::make_unique<CClientWindow>(std::move(options));
        window->SetModalRunner([this](QDialog& dialog) { return Answer(dialog); });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        window.reset();
        m_sim->Stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    template <class T>
    T* Find(const char* name) const
    {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    QAbstractButton* Button(const char* name) const { return Find<QAbstractButton>(name); }
    QComboBox* Tags() const { return Find<QComboBox>("IDC_DEVICE_TAG"); }
    CMessagesView* Pane() const { return Find<CMessagesView>("IDC_MESSAGES"); }
    CClientDlg& Dlg() const { return window->Dlg(); }

    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    // Replaces the field's text by typing, as a user would.
    void Type(const char* name, const QString& text)
    {
        QLineEdit* edit = Edit(name);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    void ConnectToSimulator()
    {
        Type("IDC_IP_ADDRESS", QStringLiteral("127.0.0.1"));
        Type("IDC_PORT", QString::number(m_sim->Port()));
        Click("IDC_CONNECT");
    }
    void ConnectAndDiscover()
    {
        ConnectToSimulator();
        ASSERT_TRUE(Dlg().IsConnectedFlag());
        Click("IDC_GET_DEVICE_LIST");
    }
    QString PaneText() const { return Pane()->toPlainText(); }
    // Waits, at most the time given, for the condition; gives its last value.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    // Checks the enabled states after the step named.
    void ExpectStates(const States& states, const char* step) const
    {
        for (const auto& [name, on] : states)
            EXPECT_EQ(Find<QWidget>(name)->isEnabled(), on) << step << ": " << name;
    }
    static int Count(const QString& text, const QString& part) { return static_cast<int>(text.count(part)); }

    // A request line for a command 0 to the simulated gateway, without its check byte.
    static std::string GatewayCmd0Line()
    {
        std::vector<uint8_t> frame = BuildRequestFrame(0x26FF, 0x000001, 0, nullptr, 0);
        std::string line;
        for (std::size_t i = 0; i + 1 < frame.size(); ++i) line += FormatText(i ? ",%02X" : "%02X", frame[i]);
        return line;
    }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }
    std::string WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::unique_ptr<CClientWindow> window;
    // The Sleep of request lines in the next OpenWindow: none by default;
    // empty for the window's own (real time, events running).
    std::function<void(uint32_t)> sleep = [](uint32_t) {};
    // The client's time-outs of the next OpenWindow.
    uint32_t replyTimeoutMs = 300;
    std::unique_ptr<GatewaySimulator> m_sim;
    SetTickClock m_clock{1000};
    std::vector<SeenBox> boxes;
    // Runs while a warning box is up, as if the user took a while to answer.
    std::function<void()> whileWarningShown;
    // The file a picker answers with; none cancels it.
    std::optional<QString> fileAnswer;

    // The answer to the question before the window closes.
    QMessageBox::StandardButton closeAnswer = QMessageBox::Yes;

    std::vector<QString> Warnings() const { return BoxTexts("warning"); }
    std::vector<QString> Questions() const { return BoxTexts("question"); }
    std::vector<QString> BoxTexts(const QString& kind) const
    {
        std::vector<QString> texts;
        for (const SeenBox& box : boxes)
            if (box.kind == kind) texts.push_back(box.text);
        return texts;
    }
    // The session closes the simulator was sent (message id 1).
    std::size_t SessionClosesSent() const
    {
        std::size_t count = 0;
        for (const std::vector<uint8_t>& datagram : m_sim->ReceivedDatagrams())
            if (datagram.size() >= 3 && datagram[2] == kMsgIdSessionClose) ++count;
        return count;
    }

private:
    int Answer(QDialog& dialog)
    {
        SeenBox seen;
        seen.title = dialog.windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            seen.text = box->text();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
            if (box->icon() == QMessageBox::Question) {
                seen.kind = "question";
                boxes.push_back(seen);
                return closeAnswer;
            }
            seen.kind = "warning";
            boxes.push_back(seen);
            if (whileWarningShown) whileWarningShown();
            return QMessageBox::Ok;
        }
        if (auto* picker = qobject_cast<QFileDialog*>(&dialog)) {
            seen.kind = "file";
            seen.nameFilters = picker->nameFilters();
            seen.defaultSuffix = picker->defaultSuffix();
            seen.acceptMode = picker->acceptMode();
            seen.fileMode = picker->fileMode();
            seen.confirmsOverwrite = !picker->testOption(QFileDialog::DontConfirmOverwrite);
            if (!picker->selectedFiles().isEmpty()) seen.proposedFile = picker->selectedFiles().first();
            boxes.push_back(seen);
            if (!fileAnswer) return QDialog::Rejected;
            picker->selectFile(*fileAnswer);
            return QDialog::Accepted;
        }
        seen.kind = "about";
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->text().isEmpty()) seen.text = label->text();
        boxes.push_back(seen);
        return QDialog::Accepted;
    }

    std::filesystem::path m_dir;
};
