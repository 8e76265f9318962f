#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/DatagramTap.h"
#include "client/DroppedReply.h"
#include "client/ExchangeRecord.h"
#include "client/PublishedMessage.h"
#include "messages/HartMessage.h"
#include "platform/GatewayTransport.h"
#include "platform/MessageChannel.h"

// A wait of the client for the gateway, as its wait hook is told of it.
// A request sent again because its reply said busy or delayed (the session
// repeats it): the number of this repeat (0: no repeat, the first send), the
// response code that caused it, when (monotonic ms) the first send went out,
// and the device the answer is awaited from (its tag; empty when not known).
struct WaitRepeat {
    unsigned number = 0;
    uint8_t responseCode = 0;
    int64_t firstSentMs = 0;
    std::string device;
};

struct ClientWait {
    enum class Kind {
        Send,  // for room to send a request
        Reply, // for the gateway's reply
        Ended, // the wait told of before has ended (the hook's result is not used)
    };
    Kind kind = Kind::Ended;
    std::string address; // the gateway's, as it goes before ":port" (dotted, or an IPv6 one in brackets)
    int port = 0;        // where the request goes, where the reply is awaited from
    uint32_t timeoutMs = 0;
    // Filled by the session while it repeats a request (the client sets none).
    WaitRepeat repeat;
};

// Called when a wait starts and then at least every kClientWaitSliceMs until
// it ends, on the thread that called the client; true ends the wait at once
// as cancelled by the user.
using ClientWaitHook = std::function<bool(const ClientWait&)>;
constexpr uint32_t kClientWaitSliceMs = 20;

// Settings of the client that tests shorten; the program uses the defaults.
struct VelnClientOptions {
    uint32_t sendTimeoutMs = 30000;
    uint32_t receiveTimeoutMs = 30000;
    // The clock of the stamps, the last reply's tick and time, and the
    // deadlines (SystemClock() when none); not owned.
    const IClock* clock = nullptr;
    // How long CloseSession waits for the gateway's answer to the session
    // close (0: it does not wait); never more than kMaxSessionCloseWaitMs.
    uint32_t sessionCloseWaitMs = 200;
    // The window's view of every wait (none: each wait blocks in one piece).
    // A cancelled wait fails like a timed-out one, with the line
    // "Send HART Request cancelled by the user." or
    // "Get HART Response cancelled by the user." in place of the error line.
    ClientWaitHook waitHook;
    // Off: a datagram from the gateway's address that reads as the response
    // to the request awaited but carries another transaction id is dropped
    // (DroppedReply.h) and the wait goes on within its deadline. On
    // (--any-transaction-id): any datagram from the gateway's address is the
    // reply, for a gateway that does not echo transaction ids.
    bool anyTransactionId = false;
    // Told of every reply dropped (none: nobody is told).
    DroppedReplyHook replyDropped;
    // Told of every published message (message type 2) the client takes
    // aside (none: they are dropped, and still never taken as a reply).
    PublishedMessageHook messagePublished;
    // Told, once the session is open, when a reply from another port than
    // the request's was taken and later requests go to that port (none:
    // nobody is told). Such a reply is taken only when the request's port
    // stays silent until the receive deadline.
    std::function<void(int port)> portMoved;
    // Off: no reply reads the tick (GetLastReplyTick stays 0), for a user
    // that never asks for it; only the window's inactivity close does.
    bool replyTicks = true;
    // What carries the messages: UDP (the default), TCP, TLS or DTLS, with
    // a secured transport's credentials. Over TCP, TLS and DTLS the
    // connection is made at the session's first request, within its own
    // time-out; a refused one gives the lines of a refused UDP port. A
    // failure that the error number does not say in full (a handshake) adds
    // one more line in words after the failure's line; on the request side
    // both follow the request's rendering, whose stamp is earlier.
    ChannelSettings channel;
};

// The ports Connect takes.
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

// The longest wait for the answer to a session close.
constexpr uint32_t kMaxSessionCloseWaitMs = 200;

// The one connection to a gateway: one UDP socket, the gateway's address and
// port, and the transaction counter. It never shows anything and makes no
// text: every step goes, as a value, into the caller's record (IExchangeRecord).
class CVelnClient {
public:
    explicit CVelnClient(VelnClientOptions options = {});
    virtual ~CVelnClient();
    CVelnClient(const CVelnClient&) = delete;
    CVelnClient& operator=(const CVelnClient&) = delete;

    // Opens the socket and the session; true once the gateway accepted the
    // session (status 0). Throws CTextError with
    // "Invalid argument in CVelnClient.Connect." for an empty (trimmed) address
    // or a port outside kMinPort to kMaxPort (never wrapped onto another).
    // Every other failure is recorded and gives false, with the socket
    // closed; on an open socket it only records SocketAlreadyOpen and gives
    // the session flag.
    bool Connect(const std::string& address, int port, int inactivityCloseTime, IExchangeRecord* report);
    // The session-initiate exchange on a freshly opened socket: true with the
    // reply's status in the report, false (socket closed, report says why)
    // when the exchange fails or the reply is not a response.
    bool InitSession(int inactivityCloseTime, IExchangeRecord* report);
    // Sends the frame as a HART PDU and returns the decoded response, or none
    // (the report says why). A failed send or receive ends the session (the
    // gateway is sent a session close, its answer not awaited) and closes the
    // socket; a reply that cannot be decoded leaves it open.
    std::unique_ptr<CHartResponse> SendHartRequest(const uint8_t* frame, int frameLength, IExchangeRecord* report);
    // The same exchange, with the response kept by the client: valid until
    // the next exchange, Connect or the client's end; none when it failed.
    // Nothing is allocated for the request or the response once the client
    // has made its first exchange.
    const CHartResponse* Exchange(const uint8_t* frame, int frameLength, IExchangeRecord* report);
    // Clears the session flag and closes the socket.
    void CloseSocket();
    // Ends the session this client opened, then closes the socket, so the
    // gateway frees its session slot at once instead of after the
    // inactivity close time. While a session is open it sends a session
    // close (message id 1, no data) with the next transaction id and waits up
    // to sessionCloseWaitMs for one datagram from the gateway's address (not
    // judged); then it closes the socket as CloseSocket does. It never fails
    // and reports nothing; the wait hook is not told of its waits, the tap
    // sees its datagrams. The last reply's tick and the destination port stay
    // as they were. Used where a session ends on purpose; after a failed
    // exchange the client sends the close without awaiting its answer.
    void CloseSession();
    // Tells the gateway that the session is still wanted, as an idle client
    // must before its inactivity close time: while a session is open it
    // sends a keep-alive (message id 2, no data) with the next transaction
    // id and waits up to kMaxSessionCloseWaitMs for its answer, quietly as
    // CloseSession does (nothing reported, the wait hook not told, the tap
    // sees its datagrams, the last reply's tick, time and port kept). The
    // session stays open whatever the answer; true when one came.
    bool SendKeepAlive();

    // True after a Connect whose session was accepted, until CloseSocket.
    bool IsConnected() const { return m_connected; }
    // The tick of the last received datagram (0 before any).
    uint32_t GetLastReplyTick() const { return m_lastReplyTick; }
    // When the last reply arrived, ms since the epoch (0 before any): the
    // instant its rendering is stamped with.
    int64_t GetLastReplyTime() const { return m_lastReplyTime; }
    // When the last Exchange began to send, ms since the epoch (0 before
    // any): the instant its request's rendering is stamped with.
    int64_t GetLastSendTime() const { return m_lastSendTime; }
    // How many replies the client has dropped for their transaction id, over
    // its whole life.
    uint64_t GetDroppedReplyCount() const { return m_dropped[static_cast<std::size_t>(DropReason::TransactionId)]; }
    // How many datagrams from the gateway's address but another port than
    // the request's the client has dropped, over its whole life.
    uint64_t GetDroppedStrayCount() const
    {
        return m_dropped[static_cast<std::size_t>(DropReason::NotTheReply)] +
               m_dropped[static_cast<std::size_t>(DropReason::OtherPortWhileOpen)];
    }
    // True while the client sends or awaits a request of its own that nobody
    // is shown (a keep-alive, the session's close).
    bool IsInQuietRequest() const { return m_quietWaits; }
    // How many published messages the client has taken aside, over its life.
    uint64_t GetPublishedCount() const { return m_publishedMessages; }
    // Reads what the gateway sent while no reply was awaited, waiting at
    // most waitMs for the first datagram: each published message goes to
    // the hook; a late reply is dropped as a reply wait drops it. Stops once
    // nothing more waits (or after a bounded number of datagrams); never
    // fails, reports nothing, and the wait hook is not told. Harmless while
    // closed. Gives how many published messages it took.
    uint64_t ReadPublished(uint32_t waitMs = 0);
    // The anyTransactionId setting, changed from the next datagram on (also
    // from another thread, or in the middle of a wait).
    void SetAnyTransactionId(bool any) { m_anyTransactionId = any; }
    bool IsTakingAnyTransactionId() const { return m_anyTransactionId; }
    // The channel setting, for the sockets opened from the next Connect on
    // (an open socket keeps its own).
    void SetChannel(ChannelSettings channel) { m_options.channel = std::move(channel); }
    const ChannelSettings& GetChannel() const { return m_options.channel; }
    // The time-outs of one send and of one reply (0: none), for the sockets
    // opened from the next Connect on (an open socket keeps its own).
    void SetTimeouts(uint32_t sendTimeoutMs, uint32_t receiveTimeoutMs)
    {
        m_options.sendTimeoutMs = sendTimeoutMs;
        m_options.receiveTimeoutMs = receiveTimeoutMs;
    }
    uint32_t GetSendTimeout() const { return m_options.sendTimeoutMs; }
    uint32_t GetReceiveTimeout() const { return m_options.receiveTimeoutMs; }
    // Advances the transaction counter modulo 10000 and gives its new value.
    uint16_t NextTranId();

    // The two halves of an exchange. SendRequest sends one datagram to the
    // gateway and adds the request's rendering (after the failure line, if
    // any, unless the failure is told in words: then before it); false when
    // no socket is open or the send fails.
    bool SendRequest(CHartRequest& request, IExchangeRecord* report);
    // The same, the rendering stamped with startedAt (ms since the epoch).
    // With replyWaitFollows (the caller waits for the reply at once) a sent
    // request's wait is not told as ended: the reply's wait takes its place.
    bool SendRequest(CHartRequest& request, IExchangeRecord* report, int64_t startedAt,
                     bool replyWaitFollows = false);
    // Waits for one datagram of at most 511 bytes from the gateway's address
    // into buffer (512 bytes), gives its length and
    // adopts its source port; false, with the failure line, on a failed,
    // timed-out or empty receive. Unless anyTransactionId is set, a response
    // to the message id last sent that carries another transaction id than
    // the request's is dropped on the way (DroppedReply). A datagram from
    // another port than the request's is taken only when it is the awaited
    // reply in every respect (IsAwaitedReplyFromAnotherPort), and once the
    // session is open only when the request's port stays silent until the
    // deadline; any other is dropped.
    bool ReceiveResponse(uint8_t* buffer, int& length, IExchangeRecord* report);

    // Several requests outstanding at once (CGatewaySession's window), each
    // reply told apart by its transaction id. SendOutstanding sends the
    // frame as a HART PDU with the next transaction id and adds its
    // rendering (stamped with sentAt, ms since the epoch, read as the send
    // starts) to the report; it gives that transaction id, or none when it
    // could not be sent: the report then says why, and the session ended
    // as after any failed send.
    std::optional<uint16_t> SendOutstanding(const uint8_t* frame, int frameLength, IExchangeRecord& report,
                                            int64_t& sentAt);
    // Waits up to waitMs (at least 1) for the reply to one of the requests
    // outstanding (their transaction ids, the earliest sent first): a
    // datagram from the gateway's address and the requests' port. Gives 0
    // with the datagram in buffer (512 bytes), its length, which request it
    // answers (its position in tranIds) and its arrival (ms since the
    // epoch); EAGAIN when none came in time, the receive's error number
    // otherwise. A response to a HART PDU with another transaction id, and
    // a datagram from another port, is dropped (DroppedReply) and the wait
    // goes on; any other datagram (one that no reply reads as) is taken as
    // the earliest request's, to be refused by DecodeOutstanding. The port
    // of later requests stays as it is.
    int ReceiveOutstanding(const std::vector<uint16_t>& tranIds, uint32_t waitMs, uint8_t* buffer,
                           std::size_t& length, std::size_t& which, int64_t& arrival);
    // Reads a datagram ReceiveOutstanding took into response; false, with
    // the refusal in the report, when it is refused.
    bool DecodeOutstanding(const uint8_t* datagram, std::size_t length, CHartResponse& response,
                           IExchangeRecord& report);
    // A request outstanding whose reply did not come (error: EAGAIN at its
    // deadline, else the receive's error number; EBADF once the socket is
    // closed; 0 for an empty datagram): its failure lines in the report, as
    // Exchange gives them, and
    // the session ended as after any failed receive.
    void FailOutstanding(int error, IExchangeRecord& report);

    // The gateway's address as text: dotted for IPv4, the IPv6 text without
    // brackets (empty before the first Connect).
    const std::string& GetAddress() const { return m_address; }
    // The same as it goes before ":port": an IPv6 one in brackets.
    const std::string& GetAddressForPort() const { return m_wait.address; }
    // The port the next request goes to.
    int GetPort() const { return m_port; }
    // The secured session's protocol and cipher suite ("TLSv1.3
    // TLS_AES_128_GCM_SHA256"); empty over plain UDP and TCP, and while closed.
    std::string GetSecurityText() const { return m_socket ? m_socket->SecurityText() : std::string(); }

    // The observer shown every datagram sent and every reply taken, with the
    // real endpoints (none: nothing is shown). Not owned: it must outlive its
    // use here or be replaced first.
    void SetDatagramTap(IDatagramTap* tap) { m_pTap = tap; }

private:
    // After a failed send or receive: while a session is open, sends the
    // session close (quietly, as CloseSession does, for at most
    // kMaxSessionCloseWaitMs, its answer not awaited); then CloseSocket.
    void CloseSocketAfterFailure();
    // The socket's own endpoint as the gateway sees it: the port the system
    // gave it at the first send and the address of the route to the gateway
    // (0.0.0.0 when there is none). Learnt once per socket.
    IpEndpoint TapLocalEndpoint();
    // Tells the wait hook of a wait under way (kind Send or Reply) or ended;
    // true when the user cancelled it.
    bool TellWait(ClientWait::Kind kind);
    // Decodes a received datagram into m_response; false, with the refusal
    // in the report, when it is refused.
    bool DecodeResponse(const uint8_t* datagram, int length, IExchangeRecord* report);
    // Whether a datagram from the gateway's address is the reply to the
    // request last sent; false (counted, the hook told) for a response to its
    // message id with another transaction id, or for one from another port
    // that is not the awaited reply. Once the session is open, the first
    // awaited reply from another port is held back (false) for
    // ReceiveResponse.
    bool IsAwaitedReply(const uint8_t* bytes, std::size_t length, const IpEndpoint& source);
    // The datagram ReadPublished left, when the reply filter takes it: into
    // buffer, with received filled in; false (and it goes) otherwise.
    bool TakePending(uint8_t* buffer, ReceivedMessage& received);
    // Takes a published message aside: the tap sees it, the hook is told.
    void TakePublished(const uint8_t* bytes, std::size_t length, const IpEndpoint& source);
    // Whether a datagram is the awaited reply in every respect: version 1, a
    // response or error type, the request's message id, a byte count that
    // fits the datagram, the request's transaction id (unless any is taken),
    // and a right check byte when a response carries a frame.
    bool IsWholeAwaitedReply(const uint8_t* bytes, std::size_t length) const;
    // Counts a dropped datagram and tells the hook.
    void Drop(DropReason reason, const uint8_t* bytes, std::size_t length, const IpEndpoint& source);
    // Shows one datagram to the tap, if one is set.
    void ShowDatagram(DatagramDirection direction, const IpEndpoint& source, const IpEndpoint& destination,
                      const uint8_t* bytes, std::size_t length);

    VelnClientOptions m_options;
    const IClock& m_clock;
    // Adds the channel's words for its last failure, when it has any.
    void AddChannelWords(bool requestSide, IExchangeRecord* report);

    std::unique_ptr<IMessageChannel> m_socket; // none while closed
    // A connection the gateway refused, told as UDP tells a closed port: the
    // send counts as gone out and the receive after it fails with
    // ECONNREFUSED, so both show the same lines (see SendRequest).
    bool m_refusedConnection = false;
    bool m_connected = false;
    std::string m_address;         // dotted text, or the IPv6 text
    ClientWait m_wait;             // what the wait hook is told, its address m_address as before ":port"
    IpAddress m_addressValue;      // the same address
    int m_port = 0;                // only the low 16 bits go on the wire
    uint32_t m_lastReplyTick = 0;
    int64_t m_lastReplyTime = 0;
    int64_t m_lastSendTime = 0;
    uint16_t m_tranId = 1;
    ClientWait::Kind m_waitKind = ClientWait::Kind::Ended; // the wait the socket is in
    bool m_quietWaits = false; // the wait hook is not told (the session close)
    IDatagramTap* m_pTap = nullptr;                // not owned
    // The request last sent, whose reply is awaited.
    uint16_t m_awaitedTranId = 0;
    uint8_t m_awaitedMsgId = 0;
    std::array<uint64_t, 3> m_dropped{}; // by DropReason
    // The awaited reply from another port, held back while the wait goes
    // on for the request's port (the session open).
    std::array<uint8_t, 512> m_heldReply{};
    std::size_t m_heldLength = 0;
    std::optional<IpEndpoint> m_heldSource;
    uint64_t m_publishedMessages = 0;
    // The reply wait under way (not ReadPublished's).
    bool m_awaitingReply = false;
    // A datagram ReadPublished took that is no published message: the next
    // reply wait judges it first, as if it came then.
    std::vector<uint8_t> m_pending;
    IpEndpoint m_pendingSource;
    int m_pendingError = 0; // a datagram too long that ReadPublished met
    MessageFilter m_publishedFilter; // published messages aside, anything else taken
    std::atomic<bool> m_anyTransactionId{false};
    MessageFilter m_replyFilter; // IsAwaitedReply, made once
    // The transaction ids ReceiveOutstanding waits for (none: one reply is awaited).
    const std::vector<uint16_t>* m_outstanding = nullptr;
    // Whether a datagram from the gateway's address is the reply to one of them.
    bool IsOutstandingReply(const uint8_t* bytes, std::size_t length, const IpEndpoint& source);

    // Kept from exchange to exchange, so an exchange allocates nothing.
    CHartRequest m_request{kMsgIdHartPdu, 0};
    CHartResponse m_response;
    std::array<uint8_t, 512> m_receiveBuffer{};
    std::optional<IpEndpoint> m_tapLocalEndpoint; // learnt at the first send a tap sees
};
