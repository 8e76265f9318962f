#include "app/ClientApp.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleKeyboard.h"
#include "app/ConsoleRun.h"
#include "messages/Format.h"
#include "messages/TextError.h"
#include "platform/Clock.h"
#include "platform/ConsoleKeys.h"
#include "platform/ConsoleOutput.h"
#include "platform/EndingSignals.h"

namespace {

constexpr const char* kUsageText = "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\n";
constexpr const char* kVersionText = "UdpTalvane 1.0\n";
// How soon a Sleep line hears of a signal that ends the program.
constexpr int64_t kSleepSliceMs = 20;

bool EndingSignalCaught()
{
    return CaughtEndingSignal() != 0;
}

// A Sleep line's wait, cut short by a signal that ends the program: slices of
// the clock's Sleep up to the line's deadline, the signal looked at between.
void SleepUnlessEnding(const IClock& clock, uint32_t milliseconds)
{
    const int64_t deadline = clock.MonotonicMilliseconds() + milliseconds;
    while (!EndingSignalCaught()) {
        const int64_t left = deadline - clock.MonotonicMilliseconds();
        if (left <= 0) return;
        clock.Sleep(static_cast<uint32_t>(std::min(left, kSleepSliceMs)));
    }
}

// The console run's dialog: every wait for the gateway and every Sleep line
// is cut short by a signal that ends the program, which ends the run too.
ClientDlgOptions ConsoleDialogOptions(ClientDlgOptions options)
{
    ClientWaitHook given = std::move(options.client.waitHook);
    options.client.waitHook = [given](const ClientWait& wait) {
        const bool cancelled = given && given(wait);
        return EndingSignalCaught() || cancelled;
    };
    if (!options.sleep) {
        const IClock* clock = options.clock ? options.clock : &SystemClock();
        options.sleep = [clock](uint32_t milliseconds) { SleepUnlessEnding(*clock, milliseconds); };
    }
    options.endRunAsked = EndingSignalCaught;
    return options;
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
    // The dialog first (its log may still write, its session close goes
    // out), then the signal catch, then the keyboard, which gives the
    // terminal its own mode back.
    m_pDialog.reset();
    EndSignalCatch();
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
        ClientDlgOptions dialogOptions = ConsoleDialogOptions(m_options.dialog);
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
        // From here to the dialog's end a signal ends the run, not the program.
        m_pSignalCatch = std::make_unique<CEndingSignalCatch>();
        CConsoleRun run(*m_pDialog, *m_pKeyboard, info.m_nPasses, EndingSignalCaught);
        m_exitCode = run.Run(info.m_strFileName);
    } catch (const std::exception& error) {
        // The run could not be started: a signal ends the program again.
        m_exitCode = kExitRunFailed;
        EndSignalCatch();
        WriteConsoleText(CutErrorText(error.what()));
        m_pKeyboard->PromptAndReadKey(kExitPrompt);
    }
}

void CClientApp::EndSignalCatch()
{
    if (!m_pSignalCatch) return;
    m_endingSignal = CaughtEndingSignal();
    if (m_endingSignal != 0) m_exitCode = kExitSignalBase + m_endingSignal;
    m_pSignalCatch.reset();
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
