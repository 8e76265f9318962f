#include "app/ClientApp.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleKeyboard.h"
#include "app/ConsoleRun.h"
#include "messages/Format.h"
#include "messages/TextError.h"
#include "platform/ConsoleKeys.h"
#include "platform/ConsoleOutput.h"
#include "platform/SecretFile.h"

namespace {

constexpr const char* kUsageText = "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\n";
constexpr const char* kVersionText = "UdpTalvane 1.0\n";

// The channel the command line asks for, with the key read from its file;
// false with the reason (which names the file, never the key) when the file
// is refused.
bool MakeChannelSettings(const CCommandLineInfo& info, ChannelSettings& channel, std::string& reason)
{
    channel.transport = info.m_transport;
    if (!IsSecured(info.m_transport)) return true;
    auto credentials = std::make_shared<SecureCredentials>();
    credentials->pskIdentity = info.m_strPskIdentity;
    credentials->certFile = info.m_strCertFile;
    credentials->keyFile = info.m_strKeyFile;
    credentials->caFile = info.m_strCaFile;
    if (!info.m_strPskFile.empty()) {
        std::string text;
        std::string why;
        const bool read = ReadSecretFile(info.m_strPskFile, text, why) && ParseHexKey(text, credentials->pskKey, why);
        WipeSecretText(text);
        if (!read) {
            reason = "--psk-file: " + why;
            return false;
        }
    }
    channel.credentials = std::move(credentials);
    return true;
}

} // namespace

CClientApp::CClientApp(ClientAppOptions options) : m_options(std::move(options)) {}

CClientApp::~CClientApp() = default;

bool CClientApp::InitInstance(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");

    if (arguments.empty()) {
        m_consoleMode = false;
        m_exitCode = m_options.runWindow ? m_options.runWindow(argc, argv) : 1;
        return false;
    }

    m_consoleMode = true;
    try {
        CCommandLineInfo info = ParseCommandLine(arguments);
        // Help and version need no key: they end at once.
        if (info.m_strError.empty() && (info.m_bShowHelp || info.m_bShowVersion)) {
            WriteConsoleText(info.m_bShowHelp ? CommandLineHelpText() : kVersionText);
            m_exitCode = kExitRunOk;
            return false;
        }
        m_pKeyboard = std::make_unique<CConsoleKeyboard>(std::make_unique<CConsoleKeys>(m_options.keyDescriptor));
        RunConsoleMode(info);
    } catch (const std::exception& error) {
        // Reading the command line or building the keyboard failed: no key
        // can be waited for.
        WriteConsoleText(CutErrorText(error.what()));
        m_exitCode = kExitRunFailed;
    }
    // The dialog first (its log may still write), then the keyboard, which
    // gives the terminal its own mode back.
    m_pDialog.reset();
    m_pKeyboard.reset();
    return false;
}

void CClientApp::RunConsoleMode(const CCommandLineInfo& info)
{
    try {
        if (!info.m_strError.empty() || !info.m_bOpenFile) {
            ShowUsage(info.m_strError);
            return;
        }
        ClientDlgOptions dialogOptions = m_options.dialog;
        std::string channelError;
        if (!MakeChannelSettings(info, dialogOptions.client.channel, channelError)) {
            ShowUsage(channelError);
            return;
        }
        if (info.m_nMaxFileSize) dialogOptions.requestFile.maxFileSize = *info.m_nMaxFileSize;
        m_pDialog = std::make_unique<CClientDlg>(nullptr, true, std::move(dialogOptions));
        m_pDialog->SetDecodeResponses(info.m_bDecodeResponses);
        // The files of the run's sinks: nothing runs without one asked for.
        using StartSink = bool (CClientDlg::*)(const std::string&, std::string&);
        const std::pair<const std::string*, StartSink> sinks[] = {
            {&info.m_strCaptureFileName, &CClientDlg::StartCapture},
            {&info.m_strCsvFileName, &CClientDlg::StartCsvRecording},
        };
        for (const auto& [path, start] : sinks) {
            std::string errorText;
            if (path->empty() || ((*m_pDialog).*start)(*path, errorText)) continue;
            m_exitCode = kExitRunFailed;
            m_pDialog->AddMessage(errorText + ".", true);
            m_pKeyboard->PromptAndReadKey(kExitPrompt);
            return;
        }
        CConsoleRun run(*m_pDialog, *m_pKeyboard, info.m_nPasses);
        m_exitCode = run.Run(info.m_strFileName);
    } catch (const std::exception& error) {
        m_exitCode = kExitRunFailed;
        WriteConsoleText(CutErrorText(error.what()));
        m_pKeyboard->PromptAndReadKey(kExitPrompt);
    }
}

void CClientApp::ShowUsage(const std::string& errorText)
{
    m_exitCode = kExitCommandLine;
    if (!errorText.empty()) WriteConsoleText(FormatText("Invalid command line: %s.\r\n", errorText.c_str()));
    WriteConsoleText(kUsageText);
    m_pKeyboard->PromptAndReadKey(kExitPrompt);
}

int CClientApp::ExitInstance()
{
    return m_exitCode;
}
