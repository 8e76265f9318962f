#include "platform/SystemErrorName.h"

#include <string.h>

std::string SystemErrorName(int osError)
{
    if (osError == 0) return std::string();
    const char* name = ::strerrorname_np(osError);
    return name ? std::string(name) : "E" + std::to_string(osError);
}
