#include "platform/ConsoleKeys.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What the signal handlers need: the terminal, its saved and its key mode.
// Written only while no handler is installed.
int g_terminal = -1;
termios g_savedMode{};
termios g_keyMode{};
volatile sig_atomic_t g_keyModeActive = 0;

// The signals that end the program (by default) and must leave the
// terminal as it was found.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr int kSignalCount = static_cast<int>(sizeof kEndingSignals / sizeof kEndingSignals[0]);
struct sigaction g_previous[kSignalCount + 1];
bool g_installed[kSignalCount + 1] = {};

void SetDisposition(int signalNumber, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

extern "C" void OnSuspendSignal(int signalNumber);

// Restores the terminal, then lets the signal do what it does by default.
extern "C" void OnEndingSignal(int signalNumber)
{
    int savedErrno = errno;
    if (g_keyModeActive) ::tcsetattr(g_terminal, TCSANOW, &g_savedMode);
    SetDisposition(signalNumber, SIG_DFL);
    ::raise(signalNumber); // delivered when this handler returns
    errno = savedErrno;
}

// Ctrl-Z: the shell gets its terminal back as it was; on the way back the
// key mode is set again.
extern "C" void OnSuspendSignal(int signalNumber)
{
    int savedErrno = errno;
    if (g_keyModeActive) ::tcsetattr(g_terminal, TCSANOW, &g_savedMode);
    SetDisposition(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &suspend, nullptr); // stops here until continued
    SetDisposition(signalNumber, OnSuspendSignal);
    if (g_keyModeActive) ::tcsetattr(g_terminal, TCSANOW, &g_keyMode);
    errno = savedErrno;
}

// Installs the handler where the signal still has its default action (a
// signal the caller ignores or handles itself is left alone).
void InstallHandler(int index, int signalNumber, void (*handler)(int))
{
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) != 0) return;
    if (current.sa_handler != SIG_DFL) return;
    g_previous[index] = current;
    SetDisposition(signalNumber, handler);
    g_installed[index] = true;
}

void InstallHandlers()
{
    for (int i = 0; i < kSignalCount; ++i) InstallHandler(i, kEndingSignals[i], OnEndingSignal);
    InstallHandler(kSignalCount, SIGTSTP, OnSuspendSignal);
}

void RemoveHandlers()
{
    for (int i = 0; i <= kSignalCount; ++i) {
        if (!g_installed[i]) continue;
        int signalNumber = i < kSignalCount ? kEndingSignals[i] : SIGTSTP;
        ::sigaction(signalNumber, &g_previous[i], nullptr);
        g_installed[i] = false;
    }
}

// A descriptor that is not open, or one open on the null device itself
// (the same device as /dev/null, whatever its name here).
bool ReadsNothingEver(int descriptor)
{
    struct stat input {};
    if (::fstat(descriptor, &input) != 0) return errno == EBADF;
    if (!S_ISCHR(input.st_mode)) return false;
    struct stat null {};
    return ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == input.st_rdev;
}

} // namespace

CConsoleKeys::CConsoleKeys(int descriptor) : m_descriptor(descriptor)
{
    int wake[2] = {-1, -1};
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wakeRead = wake[0];
        m_wakeWrite = wake[1];
    }
    m_terminal = ::isatty(descriptor) == 1;
    m_neverAKey = ReadsNothingEver(descriptor);
    // Only one object at a time holds a terminal in key mode.
    if (!m_terminal || g_keyModeActive) return;
    termios saved{};
    if (::tcgetattr(descriptor, &saved) != 0) return;
    termios keyMode = saved;
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    keyMode.c_lflag |= ISIG;
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;

    g_terminal = descriptor;
    g_savedMode = saved;
    g_keyMode = keyMode;
    // Handlers first, so that a signal never finds the key mode without them.
    InstallHandlers();
    g_keyModeActive = 1;
    if (::tcsetattr(descriptor, TCSANOW, &keyMode) != 0) {
        g_keyModeActive = 0;
        RemoveHandlers();
        return;
    }
    m_modeChanged = true;
}

CConsoleKeys::~CConsoleKeys()
{
    if (m_wakeRead >= 0) ::close(m_wakeRead);
    if (m_wakeWrite >= 0) ::close(m_wakeWrite);
    if (!m_modeChanged) return;
    ::tcsetattr(m_descriptor, TCSANOW, &g_savedMode);
    g_keyModeActive = 0;
    RemoveHandlers();
}

CConsoleKeys::KeyPress CConsoleKeys::PollKey(int timeoutMs)
{
    pollfd watched[2] = {{m_descriptor, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    const nfds_t watchedCount = m_wakeRead >= 0 ? 2 : 1;
    int ready = ::poll(watched, watchedCount, timeoutMs < 0 ? -1 : timeoutMs);
    if (ready < 0) return {errno == EINTR ? KeyStatus::NoKey : KeyStatus::EndOfInput, 0};
    if (ready == 0) return {KeyStatus::NoKey, 0};
    if (watchedCount == 2 && watched[1].revents != 0) {
        // Woken: the wake bytes are drained, the key (if any) waits its turn.
        char drained[16];
        while (::read(m_wakeRead, drained, sizeof drained) > 0) {
        }
        return {KeyStatus::NoKey, 0};
    }
    const pollfd& input = watched[0];
    if (input.revents & POLLNVAL) return {KeyStatus::EndOfInput, 0};

    // Readable, at its end, or failed: the read tells which.
    char key = 0;
    ssize_t count = ::read(m_descriptor, &key, 1);
    if (count == 1) return {KeyStatus::Key, key};
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return {KeyStatus::NoKey, 0};
    return {KeyStatus::EndOfInput, 0};
}

void CConsoleKeys::Wake()
{
    if (m_wakeWrite < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake.
    [[maybe_unused]] ssize_t written = ::write(m_wakeWrite, &byte, 1);
}

void CConsoleKeys::DiscardPending()
{
    if (m_terminal) ::tcflush(m_descriptor, TCIFLUSH);
}
