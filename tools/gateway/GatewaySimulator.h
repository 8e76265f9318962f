#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gateway/SimBursts.h"
#include "gateway/SimLoopTiming.h"
#include "platform/GatewayTransport.h"

// A gateway simulator for tests and for users without a gateway: it answers
// session initiate (message id 0), session close (message id 1), keep-alive
// (message id 2) and HART PDUs (message id 3) over UDP.
//
// Replies: a session initiate gets message type 1, the same message id and
// transaction id, status 0 and the 5 request data bytes echoed; with a limit
// on sessions and every session taken, status 15 (all sessions in use). A
// session is held per client address and port; it ends with a session close
// (answered with message type 1, id 1, status 0 and no data) or when its
// client has been silent longer than the inactivity close time it asked for.
// A keep-alive gets message type 1, id 2, status 0 and no data; like every
// datagram from a client that holds a session, it counts as its activity.
// A HART PDU gets a HART reply frame in a message of type 1, id 3, status 0,
// the same transaction id, whether or not its sender holds a session. The
// gateway and the devices are found by their 38 address bits; the gateway also
// answers the short address with polling address 0. Nothing answers a request
// for an unknown address, a malformed datagram, or a message id other than 0
// to 3, as a HART device that is not there stays silent. A wrong check byte
// is not refused. The commands are listed in SimReplies.h.
//
// Time, all off by default (every reply at once): with loopTiming, a request
// to a device takes the time its frames need on the device's loop
// (SimLoopTiming.h), one transaction at a time per loop, the devices spread
// over the channels (device i on channel i mod channels) that run in
// parallel; the gateway answers its own commands at once. With
// delayedResponses, a request whose reply would take longer than
// delayThresholdMs is answered at once with response code 33 and held in one
// of delayedBuffers; repeats of it get 34 until the reply is ready, then the
// reply; a ready reply not collected within delayedTimeoutMs is freed and the
// next repeat gets 35; with every buffer taken a new one gets 32
// (SimDelayedResponses.h). A reply that is not due yet waits in a schedule,
// so a slow device or a delay fault never holds another's reply.
//
// Published messages (SimBursts.h): each burst device publishes its burst
// command's reply every period, to each session that subscribed with Cmd
// 533 (or, with publishToAll, to every session). With loopTiming a burst
// holds its device's loop for its frame's time, as a request does, and is
// published when its frame is done; a burst whose loop is busy waits for it.

struct SimDevice {
    uint16_t expandedDeviceType = 0;
    uint32_t deviceId = 0;        // 24 bits
    uint8_t hartRevision = 7;
    std::string tag;
};

enum class SimFault {
    RefuseSession,   // session reply with a non-zero status (value, default 0x08)
    WrongMsgType,    // reply with message type 0 (not a response)
    WrongVersion,    // reply with version 2
    BadMsgId,        // reply with message id 5
    NoReply,         // answer nothing
    Delay,           // answer after delayMs
    Short,           // reply of 7 bytes
    ClaimsMore,      // byte count claims more than the datagram holds
    Oversized,       // reply longer than 511 bytes
    ResponseCode,    // HART reply with a non-zero response code (value)
    WrongCommand,    // HART reply carrying another command number
    WrongTranId,     // reply with another transaction id: the request's + 1
    CutSubDeviceReply, // a Cmd 77 reply's embedded frame cut by value bytes (default 3)
};

// A fault applies to every request, or to one device (deviceId), or to one
// command of one device (deviceId and command; a command alone hits that
// command of every device, matched by its number even when it travels as
// command 31). The session start is matched by a rule without deviceId and
// command. Matching rules all apply; NoReply wins over the others; with
// ResponseCode the HART reply carries no payload; a value of 0 means the
// default (RefuseSession 0x08, ResponseCode 5, WrongCommand the request's
// command + 1).
struct SimFaultRule {
    SimFault fault;
    std::optional<uint32_t> deviceId;
    std::optional<int> command;
    uint8_t value = 0;
    int delayMs = 0;
};

// Which gateway the simulator is (SimIoSystem.h): the one with its own
// device count and list commands (128, 170), a HART 7 I/O system (74, 75,
// 77, 84, 85, 86; 128 and 170 get response code 64), or a wireless gateway
// (the I/O system's commands and the network commands 814, 832 and 840).
enum class SimGatewayKind { Parts, IoSystem, Wireless };

// Whether process values stay put or follow slow curves of time (SimProcessValues.h).
enum class SimValueMode { Fixed, Moving };

// The status of a session-initiate reply when every session is taken.
constexpr uint8_t kSimAllSessionsInUse = 15;

struct GatewaySimConfig {
    std::string address = "127.0.0.1";
    uint16_t port = 20004;                 // 0: the system picks a free port
    SimDevice gateway{0x26FF, 0x000001, 7, "VELNGW01"};
    std::vector<SimDevice> devices;
    std::optional<uint16_t> reportedDeviceCount; // Cmd 128 count; the list size when unset
    unsigned entriesPerReply = 8;          // Cmd 170 entries per reply (never more than fit a frame)
    bool longCmd0Reply = false;            // answer a short-address Cmd 0 with a long frame
    bool replyFromOtherPort = false;       // answer from a second socket on another port
    bool revisionIdentity = false;         // Cmd 0 in the layout of each device's HART revision
    SimGatewayKind kind = SimGatewayKind::Parts;
    // Fixed for the simulator that tests start; the program moves them unless --static-values.
    SimValueMode values = SimValueMode::Fixed;
    unsigned maxSessions = 0;              // sessions held at once; 0: no limit
    // The simulator's clock in milliseconds of a steady clock (the real one
    // when empty): moving values count from its value at Start, and sessions
    // expire by it.
    std::function<int64_t()> clockMs;
    std::vector<SimFaultRule> faults;
    bool loopTiming = false;               // device exchanges take their loop time
    unsigned channels = 1;                 // loops in parallel (at least 1)
    int turnaroundMs = kSimDefaultTurnaroundMs; // a device's time before it replies
    bool delayedResponses = false;         // answer long requests with 33, then 34, 35 or 32
    int delayThresholdMs = 100;            // a reply later than this is a delayed one
    unsigned delayedBuffers = 8;           // delayed replies held at once
    int delayedTimeoutMs = 30000;          // a ready reply is held this long for its repeat
    // How many milliseconds of clockMs pass in one real millisecond (1 for
    // the real clock; more for a clock that runs faster), so that the serving
    // loop waits for real the time a due reply is away.
    double clockRate = 1.0;
    // The latest datagrams and frames kept for ReceivedDatagrams and
    // ReceivedFrames (0: none; the program keeps none).
    std::size_t recordLimit = 4096;
    // Over TCP too, on the same port number: one session per connection,
    // every fault as over UDP.
    bool tcp = false;
    // The TCP port speaks TLS only (and is opened without tcp too); the UDP
    // port speaks DTLS only (a secured session for each peer).
    bool tls = false;
    bool dtls = false;
    // The pre-shared key or certificate of TLS and DTLS.
    std::shared_ptr<const SecureCredentials> credentials;
    // Devices that publish, and whether every session gets their messages
    // (not only those that subscribed).
    std::vector<SimBurst> bursts;
    bool publishToAll = false;
    bool verbose = false;                  // print every request and reply
    // Where the verbose lines go ("rx <from> <hex bytes>", "tx <to> <hex bytes>",
    // "drop <from> <reason>"); standard output when empty.
    std::function<void(const std::string&)> logSink;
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
    // The bound port (after Start; 0 before).
    uint16_t Port() const;
    // The TCP port (after Start with tcp or tls; 0 otherwise): the UDP
    // port's number when the system lets us have it.
    uint16_t StreamPort() const;
    // The port replies come from when replyFromOtherPort is set (0 otherwise).
    uint16_t OtherPort() const;

    // The datagrams received so far, in order, the latest recordLimit of them (for tests).
    std::vector<std::vector<uint8_t>> ReceivedDatagrams() const;
    // The HART frames of the PDUs received so far, in order, the latest recordLimit of them.
    std::vector<std::vector<uint8_t>> ReceivedFrames() const;
    // The time the loops were busy with the exchanges so far (with
    // loopTiming), in milliseconds of the simulator's clock: the sum of the
    // frame times, turnarounds and slave time-outs it modelled.
    int64_t LoopBusyMs() const;
    // The replies made but not due yet.
    std::size_t ScheduledReplies() const;
    // Replaces the fault rules; takes effect from the next datagram.
    void SetFaults(std::vector<SimFaultRule> faults);

    // The number of sessions held now.
    std::size_t SessionCount() const;
    // The published messages sent so far (one per session it went to), and
    // the bursts skipped because they fell behind.
    uint64_t PublishedCount() const;
    uint64_t SkippedBursts() const;

    // The replies to one request datagram, as the simulator would send them
    // (none, or one), at the start time with a free session slot. Pure apart
    // from the configuration; never throws.
    static std::vector<std::vector<uint8_t>> HandleDatagram(const GatewaySimConfig& config,
                                                            const uint8_t* datagram, std::size_t length);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
