#include <cstdio>
#include <utility>

#include "app/ClientApp.h"

#ifdef UDPT_HAVE_WINDOW
#include "app/window/RunWindow.h"
#endif

namespace {

#ifndef UDPT_HAVE_WINDOW
int ReportNoWindow(int, char**)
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
    ClientAppOptions options;
#ifdef UDPT_HAVE_WINDOW
    options.runWindow = RunWindowMode;
#else
    options.runWindow = ReportNoWindow;
#endif
    CClientApp app(std::move(options));
    app.InitInstance(argc, argv);
    return app.ExitInstance();
}
