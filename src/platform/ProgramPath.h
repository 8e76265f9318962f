#pragma once

#include <string>

// The absolute path of the running program's file, with symbolic links
// resolved; empty when the system cannot tell it.
std::string RunningProgramPath();
