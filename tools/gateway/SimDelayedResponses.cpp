/*
 * Keeps replies that are not due yet in a vector, and the keys of those nobody fetched in a deque.
 * Take, Queue and Held each free overdue buffers first, so no timer is needed. Queue does not look
 * for a key already held, so Take has to be asked first.
 */
#include "gateway/SimDelayedResponses.h"

#include <algorithm>
#include <utility>

void SimDelayedResponses::Expire(int64_t nowMs)
{
    for (auto it = m_held.begin(); it != m_held.end();) {
        // With readyAtMs 1000 and m_keepMs 30000 the buffer lives through 30999 and is dead at
        // 31000.
        if (nowMs - it->readyAtMs < m_keepMs) {
            ++it;
            continue;
        }
        if (m_dead.size() >= kMaxDeadMarks) m_dead.pop_front();
        m_dead.push_back(std::move(it->key));
        it = m_held.erase(it);
    }
}

SimDelayedResponses::State SimDelayedResponses::Take(const std::vector<uint8_t>& key, int64_t nowMs,
                                                     std::vector<uint8_t>& reply)
{
    Expire(nowMs);
    const auto held = std::find_if(m_held.begin(), m_held.end(), [&key](const Buffer& b) { return b.key == key; });
    if (held != m_held.end()) {
        if (nowMs < held->readyAtMs) return State::Running;
        reply = std::move(held->reply);
        m_held.erase(held);
        return State::Ready;
    }
    const auto dead = std::find(m_dead.begin(), m_dead.end(), key);
    if (dead != m_dead.end()) {
        m_dead.erase(dead);
        return State::Dead;
    }
    return State::None;
}

bool SimDelayedResponses::Queue(std::vector<uint8_t> key, int64_t nowMs, int64_t readyAtMs,
                                std::vector<uint8_t> reply)
{
    Expire(nowMs);
    // With m_buffers 0 every request is turned down.
    if (m_held.size() >= m_buffers) return false;
    // A request queued again after its mark was made is alive again.
    std::erase(m_dead, key);
    m_held.push_back(Buffer{std::move(key), readyAtMs, std::move(reply)});
    return true;
}

std::size_t SimDelayedResponses::Held(int64_t nowMs)
{
    Expire(nowMs);
    return m_held.size();
}
