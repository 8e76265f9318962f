#pragma once

// Single keys from standard input (or any descriptor), as the console run
// reads them.
//
// On a terminal, the object switches it to key-at-a-time input without echo
// (signal keys such as Ctrl-C keep working) and restores the saved mode when
// it is destroyed; a SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGABRT restores the
// saved mode too before the signal ends the program, and Ctrl-Z suspends the
// program with the saved mode in place. From anything else (a pipe, a file,
// /dev/null) a key is one byte, and the end of the input is a key too.
class CConsoleKeys {
public:
    enum class KeyStatus {
        Key,        // a key was read
        NoKey,      // the time passed without a key
        EndOfInput, // the input has ended or cannot be read any more
    };
    struct KeyPress {
        KeyStatus status = KeyStatus::NoKey;
        char key = 0; // the key (one byte) when status is Key
    };

    // Reads from the given descriptor, which stays open and is not owned.
    // Terminal set-up failures leave the terminal as it was; keys are read
    // anyway.
    explicit CConsoleKeys(int descriptor = 0);
    // Restores the terminal mode saved at construction.
    virtual ~CConsoleKeys();
    CConsoleKeys(const CConsoleKeys&) = delete;
    CConsoleKeys& operator=(const CConsoleKeys&) = delete;

    // Waits up to timeoutMs milliseconds (negative: no limit) for a key and
    // reads it. Gives NoKey when the time passed, the wait was interrupted or
    // Wake was called, EndOfInput when the input ended or a read failed;
    // never throws.
    KeyPress PollKey(int timeoutMs);
    // Any thread: ends a PollKey that waits now, or the next one, at once
    // with NoKey. Never throws.
    void Wake();
    // Drops the input a terminal holds but nobody read yet (the rest of an
    // arrow key's bytes, say), so that it does not reach the next program that
    // reads the terminal. Does nothing on other input.
    void DiscardPending();
    // Whether the input is a terminal.
    bool IsTerminal() const { return m_terminal; }
    // Whether no key can ever come: the descriptor is not open, or it reads
    // the null device (a run started with its input from /dev/null, as a
    // service or a script starts it). Asked once, at construction.
    bool NeverGivesAKey() const { return m_neverAKey; }

private:
    int m_descriptor;
    // The self-pipe Wake writes into and PollKey watches (-1 when it could
    // not be made: then a wait ends only by its time).
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    bool m_terminal = false;
    bool m_neverAKey = false;
    bool m_modeChanged = false;
};
