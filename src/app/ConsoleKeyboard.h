#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/ConsoleKeys.h"

// The one owner of the console's keyboard in console mode.
//
// During a run only the watching thread (the main thread) reads keys: it
// looks for Q or q, and when another thread needs a key of its own (the
// worker's final key) that thread asks here and the watcher hands it the next
// key it reads. So no key is ever taken by the wrong thread. The end of the
// input counts as a key; after it nothing more is read.
class CConsoleKeyboard {
public:
    // How long the watcher waits for a key before it looks at its stop
    // condition again (unless woken sooner by WakeWatcher).
    static constexpr int kWatchPaceMs = 50;

    explicit CConsoleKeyboard(std::unique_ptr<CConsoleKeys> keys);
    virtual ~CConsoleKeyboard();
    CConsoleKeyboard(const CConsoleKeyboard&) = delete;
    CConsoleKeyboard& operator=(const CConsoleKeyboard&) = delete;

    // The watcher: reads keys until finished() gives true. The first Q or q
    // calls onStop once; after it keys are read only for PromptForKey. Other
    // keys are read and ignored. Keys asked for with PromptForKey go to the
    // asking thread. Once the input has ended it reads nothing more and waits
    // for finished(). Any PromptForKey still waiting when it returns is
    // answered with the end of input. Exceptions of the two callbacks leave
    // it after that answer.
    void WatchForStopKey(const std::function<bool()>& finished, const std::function<void()>& onStop);

    // Another thread while the watcher runs (or is about to): marks that the
    // next key is the caller's, prints the prompt, and waits until the
    // watcher hands that key over. Gives the key, or none when the input had
    // ended (which counts as the key).
    std::optional<char> PromptForKey(std::string_view prompt);

    // Another thread: the watcher looks at its stop condition again at once
    // (a thread that has just made finished() true calls it). Never throws.
    void WakeWatcher();

    // Whether the keys come from a terminal (someone can press Q).
    bool IsTerminal() const { return m_keys->IsTerminal(); }
    // Whether no key can ever come (CConsoleKeys::NeverGivesAKey): nothing
    // to watch for.
    bool NeverGivesAKey() const { return m_keys->NeverGivesAKey(); }

    // The only thread that reads, while no watcher runs: prints the prompt
    // and reads one key itself. Gives the key, or none at the end of input.
    std::optional<char> PromptAndReadKey(std::string_view prompt);

private:
    // Whether a PromptForKey waits for a key not yet handed over; under the lock.
    bool KeyWanted() const { return m_keyWanted && !m_keyHanded; }
    // Answers a waiting PromptForKey; under the lock.
    void HandOver(std::optional<char> key);

    std::unique_ptr<CConsoleKeys> m_keys;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_keyWanted = false;     // a PromptForKey waits for the next key
    bool m_keyHanded = false;     // its key is there to take
    std::optional<char> m_handedKey;
    bool m_endOfInput = false;    // the input has ended; nothing more is read
    bool m_watchEnded = false;    // WatchForStopKey has returned
    bool m_woken = false;         // WakeWatcher was called during this watch
};
