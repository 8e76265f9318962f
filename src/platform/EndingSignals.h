#pragma once

// The signals that ask the program to end: SIGINT, SIGTERM and SIGHUP.
//
// While a CEndingSignalCatch lives, the first of them is only noted
// (CaughtEndingSignal gives it from then on, in any thread), so that the
// program can cut its wait short, end its run as it would end anyway (the
// gateway told, its files whole, its terminal restored) and then end by that
// signal with EndBySignal. A second one ends the program at once, as it
// would have without the catch: by the handler that was there before (the
// console keys' handler restores the terminal first) or by its default
// action. A signal the program ignores (as under nohup) stays ignored.
//
// One catch at a time; made after the console keys (CConsoleKeys) and gone
// before them, so each puts back what it found.
class CEndingSignalCatch {
public:
    // Forgets any signal noted before, then installs the handlers.
    CEndingSignalCatch();
    // Puts back the handlers it found; a signal noted stays noted.
    ~CEndingSignalCatch();
    CEndingSignalCatch(const CEndingSignalCatch&) = delete;
    CEndingSignalCatch& operator=(const CEndingSignalCatch&) = delete;
};

// The first ending signal the catch (alive now, or the last one) noted, or 0.
// Any thread; never throws.
int CaughtEndingSignal();

// Ends the program by the signal, with its default action, so its exit
// status tells the signal (128 + its number in a shell). Returns only when
// that signal cannot end it.
void EndBySignal(int signalNumber);
