#pragma once

#include <string>

// The Qt window is a shared module of its own that the program loads only in
// window mode, so console mode never loads Qt (and runs where Qt is not
// installed). The module names one entry, of this type, under this name.
inline constexpr const char* kWindowModuleFile = "udptalvane-window.so";
inline constexpr const char* kWindowModuleEntry = "udptalvane_run_window";
// Window mode until the user closes the window; gives the program's exit
// status. Never throws.
using WindowModuleEntry = int(int argc, char** argv);

// The module's path for the program at programPath: the folder moduleDir,
// taken relative to the program's own folder, and the module's file in it.
std::string WindowModulePath(const std::string& programPath, const std::string& moduleDir);

// Window mode through the module at modulePath: loads it, runs its entry and
// gives the entry's status; the module is unloaded again afterwards. When it
// cannot be loaded, or names no entry, gives 1 with error set to the lines
// that say why (error is left empty otherwise).
int RunWindowModule(const std::string& modulePath, int argc, char** argv, std::string& error);
