#include "app/ConsoleKeyboard.h"

#include <chrono>

#include "platform/ConsoleOutput.h"

using KeyStatus = CConsoleKeys::KeyStatus;

CConsoleKeyboard::CConsoleKeyboard(std::unique_ptr<CConsoleKeys> keys) : m_keys(std::move(keys)) {}

CConsoleKeyboard::~CConsoleKeyboard() = default;

void CConsoleKeyboard::WatchForStopKey(const std::function<bool()>& finished, const std::function<void()>& onStop)
{
    // On every way out, a thread still waiting for its key is let go.
    struct LetWaitersGo {
        CConsoleKeyboard& keyboard;
        ~LetWaitersGo()
        {
            {
                std::lock_guard<std::mutex> guard(keyboard.m_lock);
                keyboard.m_watchEnded = true;
                keyboard.HandOver(std::nullopt);
            }
            keyboard.m_changed.notify_all();
        }
    } letWaitersGo{*this};
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_watchEnded = false;
        m_woken = false;
    }

    const auto pace = std::chrono::milliseconds(kWatchPaceMs);
    // Set after Q (or after a key was handed over): from then on keys are
    // read only for someone who asks for one.
    bool readOnlyWhenAsked = false;
    while (!finished()) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_endOfInput || (readOnlyWhenAsked && !KeyWanted())) {
                // Nothing to read for: wait for a request, then look at finished again.
                m_changed.wait_for(lock, pace, [this] { return (KeyWanted() && !m_endOfInput) || m_woken; });
                continue;
            }
        }

        CConsoleKeys::KeyPress press = m_keys->PollKey(kWatchPaceMs);
        if (press.status == KeyStatus::NoKey) continue;

        bool handed = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (press.status == KeyStatus::EndOfInput) m_endOfInput = true;
            if (KeyWanted()) {
                // The key read while someone asks for one is theirs.
                HandOver(press.status == KeyStatus::Key ? std::optional<char>(press.key) : std::nullopt);
                handed = true;
            }
        }
        if (handed) {
            m_changed.notify_all();
            if (press.status == KeyStatus::Key) m_keys->DiscardPending();
            readOnlyWhenAsked = true;
            continue;
        }
        if (press.status == KeyStatus::Key && !readOnlyWhenAsked && (press.key == 'Q' || press.key == 'q')) {
            readOnlyWhenAsked = true;
            onStop();
        }
    }
}

std::optional<char> CConsoleKeyboard::PromptForKey(std::string_view prompt)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_keyWanted = true;
        m_keyHanded = false;
        m_handedKey.reset();
    }
    // The request stands before the prompt shows, so a key typed in answer to
    // the prompt can only reach this caller.
    m_changed.notify_all();
    WriteConsolePrompt(prompt);

    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_keyHanded || m_endOfInput || m_watchEnded; });
    std::optional<char> key = m_keyHanded ? m_handedKey : std::nullopt;
    m_keyWanted = false;
    m_keyHanded = false;
    m_handedKey.reset();
    return key;
}

std::optional<char> CConsoleKeyboard::PromptAndReadKey(std::string_view prompt)
{
    WriteConsolePrompt(prompt);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_endOfInput) return std::nullopt;
    }
    for (;;) {
        CConsoleKeys::KeyPress press = m_keys->PollKey(-1);
        if (press.status == KeyStatus::NoKey) continue;
        if (press.status == KeyStatus::EndOfInput) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_endOfInput = true;
            return std::nullopt;
        }
        m_keys->DiscardPending();
        return press.key;
    }
}

void CConsoleKeyboard::WakeWatcher()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_woken = true;
    }
    m_changed.notify_all();
    m_keys->Wake();
}

void CConsoleKeyboard::HandOver(std::optional<char> key)
{
    if (!m_keyWanted || m_keyHanded) return;
    m_handedKey = key;
    m_keyHanded = true;
}
