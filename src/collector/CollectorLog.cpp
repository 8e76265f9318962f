#include "collector/CollectorLog.h"

#include "platform/ConsoleOutput.h"

std::string JournalLine(LogPriority priority, std::string_view text)
{
    std::string line = "<";
    line += static_cast<char>('0' + static_cast<int>(priority));
    line += '>';
    for (const char c : text) {
        line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    line += '\n';
    return line;
}

void CCollectorLog::Say(LogPriority priority, const std::string& text)
{
    WriteErrorText(JournalLine(priority, text));
}
