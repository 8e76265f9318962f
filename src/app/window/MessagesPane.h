#pragma once

#include <QtGlobal>

#include <string>

class CMessagesView;

// The messages pane (IDC_MESSAGES): shows the dialog's m_strMessages and,
// after it while an exchange is under way, that exchange's report so far.
// It writes only what changed: text added to the messages is appended, and
// the whole text is written anew only when the messages start over.
class CMessagesPane {
public:
    explicit CMessagesPane(CMessagesView& pane) : m_pane(pane) {}

    // Brings the pane to the messages (the report under way, if shown, goes).
    void Write(const std::string& messages);
    // Brings the pane to the messages and the report under way after them,
    // scrolled to its end when either changed.
    void Follow(const std::string& messages, const std::string& inProgress);
    void ScrollToEnd();
    // The messages last written: the pane is read-only, so its text.
    const std::string& Shown() const { return m_shownMessages; }

private:
    bool ExtendsShown(const std::string& messages) const;
    // Shows the text after the messages, in place of the one shown there
    // before (empty: none).
    void ShowInProgress(const std::string& text);

    CMessagesView& m_pane;
    std::string m_shownMessages;
    std::string m_shownInProgress;  // shown after m_shownMessages
    qsizetype m_inProgressStart = -1;  // its place in the pane's text
};
