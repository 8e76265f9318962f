#pragma once

#include <string>

// The machine's host name ("localhost" when it has none) and this process's
// id: what names the program to a broker.
std::string HostName();
long ProcessId();
