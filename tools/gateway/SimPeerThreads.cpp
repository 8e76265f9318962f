#include "gateway/SimPeerThreads.h"

#include <utility>

void SimPeerThreads::Start(std::function<void()> serve)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    JoinEnded();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([ended, serve = std::move(serve)] {
        serve();
        ended->store(true);
    });
    m_peers.push_back(Peer{std::move(thread), std::move(ended)});
}

std::size_t SimPeerThreads::Running()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    JoinEnded();
    return m_peers.size();
}

void SimPeerThreads::JoinAll()
{
    std::vector<Peer> peers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        peers.swap(m_peers);
    }
    for (Peer& peer : peers) peer.thread.join();
}

void SimPeerThreads::JoinEnded()
{
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        if (!it->ended->load()) {
            ++it;
            continue;
        }
        it->thread.join();
        it = m_peers.erase(it);
    }
}
