#pragma once

#include <cstddef>
#include <string>

#include "facts/FactObserver.h"
#include "session/SessionEvent.h"

// One output of a gateway session (CSessionOutputs opens, registers and ends
// them all in one way): an observer of the session's events and of the facts
// its replies taught, each told only what it overrides. An output is opened
// by its constructor, which throws (CFileError, or another error with the
// reason in words) when it cannot be; a failure later closes it, and it hands
// the reason (a text without a final period) once to the failure handler it
// was made with; what it writes stays whole. Told on the exchange's thread.
class ISessionOutput : public ISessionObserver, public IFactObserver {
public:
    void OnSessionEvent(const SessionEvent& event) override { static_cast<void>(event); }
    // The datagrams and outcomes of the exchanges (Opened through
    // MessagePublished); the client's steps and the moments the transcript
    // renders are not an output's.
    bool Observes(SessionEventKind kind) const override { return kind <= SessionEventKind::MessagePublished; }
    // False once a failure closed it.
    virtual bool IsOpen() const = 0;
    // The end asked for: what is held goes out first (at most for the time the
    // output's settings give), with a note of what did not. Ending without it
    // (the destructor) drops what waits for a broker, without a note; a
    // file's records held still go to it.
    virtual void Finish() {}
    // What the output has to say at the end of a run (empty: nothing).
    virtual std::string Summary() const { return std::string(); }
    // After Finish: how many of what it was told never reached where it
    // goes (a broker's values); 0 for an output that loses nothing but by a
    // failure, which closes it and says so.
    virtual std::size_t Undelivered() const { return 0; }
};
