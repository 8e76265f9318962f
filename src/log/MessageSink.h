#pragma once

#include <string>
#include <string_view>

// Where the program's messages go: the dialog in both modes (its
// AddMessage), a recorder in tests. The texts of one exchange reach it
// between BeginExchangeTexts and EndExchangeTexts, so a sink may write an
// exchange's texts together.
class IMessageSink {
public:
    virtual ~IMessageSink() = default;

    // Reports a text (stamped when asked).
    virtual void AddMessage(std::string text, bool timestamp) = 0;
    // Reports an unstamped text that the sink copies if it keeps it (an
    // exchange's lines and renderings, from the transcript's own buffers).
    virtual void AddText(std::string_view text) { AddMessage(std::string(text), false); }
    // Reports a text stamped, without a copy of the text's own.
    virtual void AddStampedText(std::string_view text) { AddMessage(std::string(text), true); }
    // The words for a failure whose text was just passed on (made from its
    // value, never from its text): every failure that has words gets them
    // here, whether responses are decoded or not; the sink shows them where
    // its kind of user reads them. Nothing by default.
    virtual void Explain(std::string_view words) { static_cast<void>(words); }
    // The texts of one exchange begin, and end (also when the exchange
    // raised an error); pairs may nest, the outermost pair counts. End never
    // throws.
    virtual void BeginExchangeTexts() {}
    virtual void EndExchangeTexts() noexcept {}
    // The exchange waits for its reply: whatever the sink holds of it goes
    // out now (the rest still comes together).
    virtual void WriteHeldTexts() noexcept {}
};
