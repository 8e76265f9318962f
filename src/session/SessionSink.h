#pragma once

#include <string>

// Where the texts of a gateway session go: the dialog in both modes (its
// AddMessage), a recorder in tests. Every text of an exchange reaches it
// between BeginExchangeTexts and EndExchangeTexts, so a sink may write an
// exchange's texts together.
class ISessionSink {
public:
    virtual ~ISessionSink() = default;

    // Reports a text (stamped when asked).
    virtual void AddMessage(std::string text, bool timestamp) = 0;
    // The texts of one exchange begin, and end (also when the exchange
    // raised an error). End never throws.
    virtual void BeginExchangeTexts() {}
    virtual void EndExchangeTexts() noexcept {}
};
