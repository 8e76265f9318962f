#pragma once

#include <string>

// The symbolic name of a system error number ("EAGAIN", "ECONNREFUSED"), for
// records that carry a failure as data; "E<number>" for one the system has
// no name for, empty for 0.
std::string SystemErrorName(int osError);
