#pragma once

#include <string>

class CClientApp;

// The prompt before the last key of console mode.
inline constexpr const char* kExitPrompt = "Enter any key to exit...";

// The console run: hands the file name to the application's dialog, plays
// the file on a worker thread (ConsoleWorker) and watches the keyboard on the
// calling thread, where Q or q stops a looping run. Returns when the worker
// has finished and has been joined, so the dialog can then be deleted. Needs
// the application's m_pDialog and m_pKeyboard. Throws std::system_error when
// the worker thread cannot be started.
void RunConsole(CClientApp& app, const std::string& fileName);

// The worker: plays the file once, then its loop until the runner stops (or
// until the application's m_nPassLimit loop passes have run), and ends with
// the prompt and one key; errors are printed with their text, then the
// prompt and one key. Leaves how the run ended in the application's
// m_runExitCode, sets its m_workerDone at its end and gives 0; never throws.
int ConsoleWorker(CClientApp* app);
