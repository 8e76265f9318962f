#include "app/CommandLine.h"

CCommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments)
{
    CCommandLineInfo info;
    for (const std::string& argument : arguments) {
        // An absolute path begins with "/" here, so only "-" starts an option.
        if (argument.empty() || argument[0] == '-') continue;
        info.m_bOpenFile = true;
        info.m_strFileName = argument;
        break;
    }
    return info;
}
