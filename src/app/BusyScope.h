#pragma once

#include <functional>
#include <utility>

#include "app/ClientView.h"

// A handler's busy state: the wait cursor from construction on, and on every
// way out of the handler (a return or an error) the cursor off and then the
// handler's own closing steps (re-enabling what it disabled, refreshing the
// pane). A closing step that fails is dropped: the other way out is already
// under way.
class CBusyScope {
public:
    CBusyScope(IClientView& view, std::function<void()> closing) : m_view(view), m_closing(std::move(closing))
    {
        m_view.WaitCursor(true);
    }
    ~CBusyScope()
    {
        try {
            m_view.WaitCursor(false);
            if (m_closing) m_closing();
        } catch (...) {
        }
    }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    IClientView& m_view;
    std::function<void()> m_closing;
};
