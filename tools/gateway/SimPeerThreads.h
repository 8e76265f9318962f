#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The threads of a server's peers, one each: a thread that has ended is
// joined when the next one starts, and all are joined at the server's stop.
class SimPeerThreads {
public:
    SimPeerThreads() = default;
    ~SimPeerThreads() { JoinAll(); }
    SimPeerThreads(const SimPeerThreads&) = delete;
    SimPeerThreads& operator=(const SimPeerThreads&) = delete;

    // Joins the ended threads, then runs serve on a new one.
    void Start(std::function<void()> serve);
    // Threads that have not ended yet.
    std::size_t Running();
    // Joins every thread (their peers must be ending).
    void JoinAll();

private:
    void JoinEnded(); // the caller holds the mutex

    struct Peer {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::mutex m_mutex; // guards m_peers
    std::vector<Peer> m_peers;
};
