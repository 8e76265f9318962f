#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientDlg.h"

class CConsoleKeyboard;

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
    // after one key. Start-up errors are printed with the prompt and one key.
    // Always gives false (nothing is left to run afterwards); never throws.
    virtual bool InitInstance(int argc, char** argv);
    // Gives the program's exit status: 0, or the window's.
    virtual int ExitInstance();

    bool m_consoleMode = false;
    // The dialog of the console run; created and deleted by InitInstance.
    std::unique_ptr<CClientDlg> m_pDialog;
    // Set by the console worker when it has finished.
    std::atomic<bool> m_workerDone{false};
    // Console mode: the one reader of the keyboard, from the start of console
    // mode to its end (the terminal's own mode is restored with it).
    std::unique_ptr<CConsoleKeyboard> m_pKeyboard;

private:
    // Console mode with the arguments after the program's name.
    void RunConsoleMode(const std::vector<std::string>& arguments);

    ClientAppOptions m_options;
    int m_exitCode = 0;
};
