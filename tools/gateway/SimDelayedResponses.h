#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// HART response codes of a gateway that answers later or not now (HART
// Communication Foundation, document HCF_SPEC-307, "Command Response
// Codes").
constexpr uint8_t kSimBusy = 32;
constexpr uint8_t kSimDelayedResponseInitiated = 33;
constexpr uint8_t kSimDelayedResponseRunning = 34;
constexpr uint8_t kSimDelayedResponseDead = 35;

// The buffers of a gateway's delayed responses: a request that takes long is
// held in one until its reply is ready; a repeat of the same request (same
// device, command and data: the key) collects the reply once it is ready. A
// ready reply not collected within keepMs is freed and leaves a mark, so the
// next repeat learns that it is gone. Times are milliseconds of the
// simulator's clock. Bounded: at most the given buffers, and a bounded number
// of marks (the oldest are forgotten).
class SimDelayedResponses {
public:
    enum class State {
        None,    // no buffer holds the request
        Running, // held, its reply not ready yet
        Ready,   // its reply, now handed over; the buffer is free
        Dead,    // freed uncollected; the mark is forgotten with this answer
    };

    SimDelayedResponses(unsigned buffers, int64_t keepMs) : m_buffers(buffers), m_keepMs(keepMs) {}

    // What a request with this key finds at nowMs; with Ready, reply is the
    // reply held.
    State Take(const std::vector<uint8_t>& key, int64_t nowMs, std::vector<uint8_t>& reply);
    // Holds the request's reply until readyAtMs; false when every buffer is
    // taken (at nowMs, after freeing those past their time).
    bool Queue(std::vector<uint8_t> key, int64_t nowMs, int64_t readyAtMs, std::vector<uint8_t> reply);
    // The buffers in use at nowMs.
    std::size_t Held(int64_t nowMs);

    // The most marks of freed buffers remembered.
    static constexpr std::size_t kMaxDeadMarks = 64;

private:
    struct Buffer {
        std::vector<uint8_t> key;
        int64_t readyAtMs;
        std::vector<uint8_t> reply;
    };
    // Frees every ready buffer older than keepMs, marking its key dead.
    void Expire(int64_t nowMs);

    unsigned m_buffers;
    int64_t m_keepMs;
    std::vector<Buffer> m_held;
    std::deque<std::vector<uint8_t>> m_dead;
};
