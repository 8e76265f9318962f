#include "app/WindowModule.h"

#include <filesystem>

#include "platform/SharedLibrary.h"

std::string WindowModulePath(const std::string& programPath, const std::string& moduleDir)
{
    const std::filesystem::path folder = std::filesystem::path(programPath).parent_path() / moduleDir;
    return (folder.lexically_normal() / kWindowModuleFile).string();
}

int RunWindowModule(const std::string& modulePath, int argc, char** argv, std::string& error)
{
    error.clear();
    SharedLibrary module;
    std::string reason;
    if (!module.Open(modulePath, reason)) {
        error = "UdpTalvane: the window cannot be shown: its module cannot be loaded (" + reason + ").\n"
                "Install the package udptalvane-window, or start it with -f <RequestCmdFileName> "
                "to play a request file on the console.\n";
        return 1;
    }
    auto* entry = reinterpret_cast<WindowModuleEntry*>(module.Symbol(kWindowModuleEntry));
    if (entry == nullptr) {
        error = "UdpTalvane: the window cannot be shown: " + modulePath + " is not the window's module (it has no " +
                kWindowModuleEntry + ").\n";
        return 1;
    }
    return entry(argc, argv);
}
