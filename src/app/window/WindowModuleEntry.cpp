// The one entry of the window's module (built only into the module, not into
// the window library the tests link).
#include <cstdio>
#include <exception>
#include <type_traits>

#include "app/WindowModule.h"
#include "app/window/RunWindow.h"

extern "C" __attribute__((visibility("default"))) int udptalvane_run_window(int argc, char** argv)
{
    try {
        return RunWindowMode(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "UdpTalvane: the window ended with an error: %s\n", error.what());
    } catch (...) {
        std::fputs("UdpTalvane: the window ended with an error.\n", stderr);
    }
    return 1;
}

static_assert(std::is_same_v<decltype(udptalvane_run_window), WindowModuleEntry>,
              "the entry has the type the program calls it with");
