#include "app/window/MessagesPane.h"

#include <algorithm>
#include <cstring>

#include "app/window/MessagesView.h"
#include "app/window/WindowText.h"

namespace {

// How much of the shown text's start and end is compared to tell that the
// dialog's text still begins with it.
constexpr std::size_t kMessagesProbe = 64;

}  // namespace

bool CMessagesPane::ExtendsShown(const std::string& messages) const
{
    // The dialog's text only grows between two writes, or starts again from
    // empty (Clear Messages writes at once); the shown text's first and last
    // bytes tell the two apart without comparing it whole.
    const std::size_t shown = m_shownMessages.size();
    if (messages.size() < shown) return false;
    const std::size_t probe = std::min(shown, kMessagesProbe);
    return std::memcmp(messages.data(), m_shownMessages.data(), probe) == 0 &&
           std::memcmp(messages.data() + shown - probe, m_shownMessages.data() + shown - probe, probe) == 0;
}

void CMessagesPane::Write(const std::string& messages)
{
    ShowInProgress(std::string());
    if (ExtendsShown(messages)) {
        const std::size_t shown = m_shownMessages.size();
        if (messages.size() == shown) return;
        m_pane.Append(FromMessageText(messages.substr(shown)));
        m_shownMessages.append(messages, shown, std::string::npos);
        return;
    }
    m_pane.Clear();
    m_pane.Append(FromMessageText(messages));
    m_shownMessages = messages;
}

void CMessagesPane::Follow(const std::string& messages, const std::string& inProgress)
{
    if (inProgress == m_shownInProgress && messages.size() == m_shownMessages.size() && ExtendsShown(messages))
        return;
    Write(messages);
    ShowInProgress(inProgress);
    ScrollToEnd();
}

void CMessagesPane::ScrollToEnd()
{
    m_pane.ScrollToEnd();
}

void CMessagesPane::ShowInProgress(const std::string& text)
{
    if (text == m_shownInProgress) return;
    if (m_inProgressStart >= 0) m_pane.Truncate(m_inProgressStart);
    m_inProgressStart = text.empty() ? -1 : m_pane.Length();
    if (!text.empty()) m_pane.Append(FromMessageText(text));
    m_shownInProgress = text;
}
