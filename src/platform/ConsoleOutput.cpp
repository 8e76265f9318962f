#include "platform/ConsoleOutput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdio_ext.h>
#include <mutex>

#include <poll.h>
#include <unistd.h>

#include "platform/PlainSystemCalls.h"
#include "platform/TerminalText.h"

namespace {

std::mutex g_consoleLock;
std::once_flag g_sigpipeOnce;

// Ignores SIGPIPE unless the program installed a handler of its own.
void IgnoreBrokenPipe()
{
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0) return;
    if (current.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

// How long a full non-blocking output may hold up one text before it is dropped.
constexpr int kWaitForRoomMs = 1000;

void WriteAll(std::string_view text, int descriptor = STDOUT_FILENO)
{
    std::call_once(g_sigpipeOnce, IgnoreBrokenPipe);
    std::lock_guard<std::mutex> guard(g_consoleLock);
    // Text that others left in the stdio buffers goes first, so the order
    // holds (asked without a call into stdio when they hold none).
    if (__fpending(stdout) > 0) std::fflush(stdout);
    if (descriptor == STDERR_FILENO && __fpending(stderr) > 0) std::fflush(stderr);
    const char* next = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        ssize_t written = PlainWrite(descriptor, next, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd out{descriptor, POLLOUT, 0};
                if (::poll(&out, 1, kWaitForRoomMs) > 0) continue;
            }
            return; // dropped: the console echo never fails the program
        }
        if (written == 0) return;
        next += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace

void WriteConsoleText(std::string_view text)
{
    // Only a terminal has anything to be kept from: text to a file or a pipe
    // is not looked at.
    if (StandardOutputIsTerminal() && HoldsTerminalControls(text)) {
        WriteAll(EscapeTerminalControls(text));
        return;
    }
    WriteAll(text);
}

void WriteErrorText(std::string_view text)
{
    WriteAll(text, STDERR_FILENO);
}

bool StandardOutputIsTerminal()
{
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

void WriteConsolePrompt(std::string_view prompt)
{
    WriteAll(prompt);
}
