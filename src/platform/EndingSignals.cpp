#include "platform/EndingSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <pthread.h>

namespace {

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCaughtCount = static_cast<int>(sizeof kCaughtSignals / sizeof kCaughtSignals[0]);

// What the handler reads and writes: the noted signal, and the handlers found.
std::atomic<int> g_caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler writes it");
struct sigaction g_found[kCaughtCount];
bool g_installed[kCaughtCount] = {};

void SetDisposition(int signalNumber, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

int IndexOf(int signalNumber)
{
    for (int i = 0; i < kCaughtCount; ++i)
        if (kCaughtSignals[i] == signalNumber) return i;
    return -1;
}

// The first signal is noted; a second one does what the handler found would
// have done, or the default action.
extern "C" void OnEndingSignalCaught(int signalNumber)
{
    const int savedErrno = errno;
    int none = 0;
    if (g_caught.compare_exchange_strong(none, signalNumber)) {
        errno = savedErrno;
        return;
    }
    const int index = IndexOf(signalNumber);
    const struct sigaction* found = index >= 0 ? &g_found[index] : nullptr;
    if (found && (found->sa_flags & SA_SIGINFO) == 0 && found->sa_handler != SIG_DFL &&
        found->sa_handler != SIG_IGN) {
        // The console keys' handler: the terminal back, then the default action.
        found->sa_handler(signalNumber);
    } else {
        SetDisposition(signalNumber, SIG_DFL);
        ::raise(signalNumber); // delivered when this handler returns
    }
    errno = savedErrno;
}

} // namespace

CEndingSignalCatch::CEndingSignalCatch()
{
    g_caught = 0;
    for (int i = 0; i < kCaughtCount; ++i) {
        struct sigaction current {};
        if (::sigaction(kCaughtSignals[i], nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) continue;
        g_found[i] = current;
        g_installed[i] = true;
        SetDisposition(kCaughtSignals[i], OnEndingSignalCaught);
    }
}

CEndingSignalCatch::~CEndingSignalCatch()
{
    for (int i = 0; i < kCaughtCount; ++i) {
        if (!g_installed[i]) continue;
        ::sigaction(kCaughtSignals[i], &g_found[i], nullptr);
        g_installed[i] = false;
    }
}

int CaughtEndingSignal()
{
    return g_caught.load();
}

void EndBySignal(int signalNumber)
{
    SetDisposition(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
}
