#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#include "app/ClientApp.h"
#include "app/WindowModule.h"
#include "platform/EndingSignals.h"
#include "platform/ProgramPath.h"

namespace {

#ifdef UDPT_WINDOW_MODULE_DIR
// Window mode: the window's module, found relative to the program (the same
// relative folder in the build tree as where it is installed).
int RunWindow(int argc, char** argv)
{
    std::string program = RunningProgramPath();
    if (program.empty() && argc > 0) program = argv[0];
    std::string error;
    const int status = RunWindowModule(WindowModulePath(program, UDPT_WINDOW_MODULE_DIR), argc, argv, error);
    std::fputs(error.c_str(), stderr);
    return status;
}
#else
int RunWindow(int, char**)
{
    std::fputs("udptalvane: this build has no window (it was built without Qt).\n"
               "Run a request-command file instead: udptalvane -f <RequestCmdFileName>\n",
               stderr);
    return 1;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // A file size limit makes a write past it fail with EFBIG rather than
    // kill the program, so the log, the CSV and the capture stop as their
    // failed writes say, and the terminal is restored.
    std::signal(SIGXFSZ, SIG_IGN);

    ClientAppOptions options;
    options.runWindow = RunWindow;
    CClientApp app(std::move(options));
    app.InitInstance(argc, argv);
    const int status = app.ExitInstance();
    // A run that a signal ended: the program ends by that signal too.
    if (app.EndingSignal() != 0) EndBySignal(app.EndingSignal());
    return status;
}
