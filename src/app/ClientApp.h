#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ClientDlg.h"
#include "app/ExitStatus.h"
#include "batch/RequestFileGrammar.h"
#include "outputs/Inventory.h"

class CAskedDevices;
class CConsoleKeyboard;
class CEndingSignalCatch;
struct CCommandLineInfo;

// Seams for tests; the program uses the defaults apart from runWindow.
struct ClientAppOptions {
    // Where console mode reads its keys (standard input).
    int keyDescriptor = 0;
    // The dialog's time-outs and clocks.
    ClientDlgOptions dialog;
    // Window mode: shows the dialog until the user closes it and gives the
    // program's exit status. Without one, window mode ends at once with 1.
    std::function<int(int, char**)> runWindow;
};

// The application object: decides the mode and frames the program's life.
class CClientApp {
public:
    explicit CClientApp(ClientAppOptions options = {});
    virtual ~CClientApp();
    CClientApp(const CClientApp&) = delete;
    CClientApp& operator=(const CClientApp&) = delete;

    // Runs the whole program. Without arguments: window mode. With any
    // argument: console mode, which plays the request-command file that the
    // arguments name, or prints the usage line when they name none, and ends
    // after one key; --help and --version print their text and end at once.
    // Start-up errors are printed with the prompt and one key.
    // Always gives false (nothing is left to run afterwards); never throws.
    virtual bool InitInstance(int argc, char** argv);
    // Gives the program's exit status: the window's, or in console mode
    // kExitRunOk, kExitRunFailed, kExitCommandLine or kExitExchangesFailed,
    // and 128 + the signal for a run that SIGINT, SIGTERM or SIGHUP ended.
    virtual int ExitInstance();
    // The signal that ended the console run (0: none). The run's waits were
    // cut short, its closing steps ran and everything was closed; the
    // program then ends by that signal (EndBySignal), so that whoever
    // started it learns of the signal as without the catch.
    int EndingSignal() const { return m_endingSignal; }

private:
    // Console mode with the command line read from the arguments.
    void RunConsoleMode(const CCommandLineInfo& info);
    // --discover: connect, list the devices, print their table, close the
    // session; gives the exit status.
    int RunDiscovery(const CCommandLineInfo& info);
    // --monitor: connect, subscribe and record what is published until Q or
    // a signal (RunConsoleMonitor); gives the exit status.
    int RunMonitor(const CCommandLineInfo& info);
    // The gateway of --discover or --monitor (option): --gateway's, else the
    // request file's first GWIPADDR line's; none (the usage shown, with
    // what is missing) when there is neither or the port is wrong.
    std::optional<GatewayValue> GatewayOfRun(const CCommandLineInfo& info, const char* option);
    // At the end of the run: writes the inventory asked for, and says what
    // changed since the older one and its counts (asked: the devices the run
    // asked); gives the exit status from the run's (status 4 with
    // --fail-on-change).
    int EndWithInventory(const CCommandLineInfo& info, const std::optional<std::vector<InventoryEntry>>& older,
                         const CAskedDevices& asked, int exitStatus);
    // The inventory --inventory-compare names, read as a request file is:
    // bounded, and a FIFO's wait for its writer ended by Q or a signal.
    // Throws what ReadInventoryFile throws.
    std::vector<InventoryEntry> ReadOldInventory(const CCommandLineInfo& info);
    // The usage line, the prompt and one key; the exit status for a command
    // line that names no file.
    void ShowUsage(const std::string& errorText);
    // Ends the signal catch, if one runs; a signal it caught gives the exit
    // status 128 + the signal and EndingSignal.
    void EndSignalCatch();

    ClientAppOptions m_options;
    int m_exitCode = 0;
    int m_endingSignal = 0;
    bool m_consoleMode = false;
    // The dialog of the console run; created and deleted by InitInstance.
    std::unique_ptr<CClientDlg> m_pDialog;
    // Console mode: the one reader of the keyboard, from the start of console
    // mode to its end (the terminal's own mode is restored with it).
    std::unique_ptr<CConsoleKeyboard> m_pKeyboard;
    // From the start of the run to the dialog's end: the first ending signal
    // only ends the run (made after the keyboard, gone before it).
    std::unique_ptr<CEndingSignalCatch> m_pSignalCatch;
};
