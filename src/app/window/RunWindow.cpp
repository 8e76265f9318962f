#include "app/window/RunWindow.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "app/window/AppIcon.h"
#include "app/window/ClientWindow.h"
#include "app/window/WindowText.h"
#include "text/TextError.h"

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Whether Qt can open a window here: a platform that needs no display, or a
// display for the platform that needs one. Qt itself aborts the program when
// it finds none.
bool HasDisplay()
{
    std::string platform = IsSet("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    auto startsWith = [&platform](const char* prefix) { return platform.rfind(prefix, 0) == 0; };
    if (startsWith("xcb")) return IsSet("DISPLAY");
    if (startsWith("wayland")) return IsSet("WAYLAND_DISPLAY");
    if (!platform.empty()) return true;  // offscreen, minimal, vnc, linuxfb, eglfs...
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

}  // namespace

int RunWindowMode(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fputs("UdpTalvane: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                   "Start it with -f <RequestCmdFileName> to play a request file on the console, "
                   "or set QT_QPA_PLATFORM (for example offscreen).\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("UdpTalvane"));
    QApplication::setWindowIcon(AppIcon());

    std::unique_ptr<CClientWindow> window;
    try {
        window = std::make_unique<CClientWindow>();
    } catch (const std::exception& error) {
        std::string text = CutErrorText(error.what());
        QMessageBox box(QMessageBox::Warning, QStringLiteral("UdpTalvane"),
                        FromMessageText(text),
                        QMessageBox::Ok);
        box.exec();
        return 1;
    }
    // The dialog's result is not used.
    window->exec();
    window.reset();
    return 0;
}
