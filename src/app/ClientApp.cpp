#include "app/ClientApp.h"

#include <exception>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleKeyboard.h"
#include "app/ConsoleRun.h"
#include "messages/TextError.h"
#include "platform/ConsoleKeys.h"
#include "platform/ConsoleOutput.h"

namespace {

constexpr const char* kUsageText = "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\n";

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
    m_pKeyboard = std::make_unique<CConsoleKeyboard>(std::make_unique<CConsoleKeys>(m_options.keyDescriptor));
    RunConsoleMode(arguments);
    // The dialog first (its log may still write), then the keyboard, which
    // gives the terminal its own mode back.
    m_pDialog.reset();
    m_pKeyboard.reset();
    return false;
}

void CClientApp::RunConsoleMode(const std::vector<std::string>& arguments)
{
    try {
        CCommandLineInfo info = ParseCommandLine(arguments);
        if (!info.m_bOpenFile) {
            WriteConsoleText(kUsageText);
            m_pKeyboard->PromptAndReadKey(kExitPrompt);
            return;
        }
        m_pDialog = std::make_unique<CClientDlg>(nullptr, true, m_options.dialog);
        RunConsole(*this, info.m_strFileName);
    } catch (const std::exception& error) {
        WriteConsoleText(CutErrorText(error.what()));
        m_pKeyboard->PromptAndReadKey(kExitPrompt);
    }
}

int CClientApp::ExitInstance()
{
    return m_exitCode;
}
