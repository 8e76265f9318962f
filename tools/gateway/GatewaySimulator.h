#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A gateway simulator for tests and for users without a gateway: it answers
// session initiate (message id 0) and HART PDUs (message id 3) over UDP.

struct SimDevice {
    uint16_t expandedDeviceType = 0;
    uint32_t deviceId = 0;        // 24 bits
    uint8_t hartRevision = 7;
    std::string tag;
};

enum class SimFault {
    RefuseSession,   // session reply with a non-zero status (value, default 0x08)
    WrongMsgType,    // reply with message type 2
    WrongVersion,    // reply with version 2
    BadMsgId,        // reply with message id 5
    NoReply,         // answer nothing
    Delay,           // answer after delayMs
    Short,           // reply of 7 bytes
    ClaimsMore,      // byte count claims more than the datagram holds
    Oversized,       // reply longer than 511 bytes
    ResponseCode,    // HART reply with a non-zero response code (value)
    WrongCommand,    // HART reply carrying another command number
};

// A fault applies to every request, or to one device (deviceId), or to one
// command of one device (deviceId and command). The session start is matched
// by a rule without deviceId and command.
struct SimFaultRule {
    SimFault fault;
    std::optional<uint32_t> deviceId;
    std::optional<int> command;
    uint8_t value = 0;
    int delayMs = 0;
};

struct GatewaySimConfig {
    std::string address = "127.0.0.1";
    uint16_t port = 20004;                 // 0: the system picks a free port
    SimDevice gateway{0x26FF, 0x000001, 7, "VELNGW01"};
    std::vector<SimDevice> devices;
    std::optional<uint16_t> reportedDeviceCount; // Cmd 128 count; the list size when unset
    unsigned entriesPerReply = 8;          // Cmd 170 entries per reply (never more than fit a frame)
    bool longCmd0Reply = false;            // answer a short-address Cmd 0 with a long frame
    bool replyFromOtherPort = false;       // answer from a second socket on another port
    std::vector<SimFaultRule> faults;
    bool verbose = false;                  // print every request and reply
};

class GatewaySimulator {
public:
    explicit GatewaySimulator(GatewaySimConfig config);
    ~GatewaySimulator();
    GatewaySimulator(const GatewaySimulator&) = delete;
    GatewaySimulator& operator=(const GatewaySimulator&) = delete;

    // Binds and starts serving on a thread of its own; throws std::runtime_error
    // when the address cannot be bound.
    void Start();
    // Stops serving and joins the thread; harmless when not started.
    void Stop();
    // The bound port (after Start).
    uint16_t Port() const;
    // The port replies come from when replyFromOtherPort is set.
    uint16_t OtherPort() const;

    // Every datagram received so far, in order (for tests).
    std::vector<std::vector<uint8_t>> ReceivedDatagrams() const;
    // The HART frames of the PDUs received so far, in order.
    std::vector<std::vector<uint8_t>> ReceivedFrames() const;

    // The replies to one request datagram, as the simulator would send them
    // (none, or one). Pure apart from the configuration; never throws.
    static std::vector<std::vector<uint8_t>> HandleDatagram(const GatewaySimConfig& config,
                                                            const uint8_t* datagram, std::size_t length);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
