#include "client/VelnClient.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "bytes/ByteOrder.h"
#include "messages/HartFrame.h"
#include "platform/Clock.h"
#include "platform/LocalAddress.h"
#include "platform/NameResolution.h"
#include "text/Format.h"
#include "text/TextError.h"
#include "text/TextTrim.h"

namespace {

constexpr std::size_t kReceiveBufferSize = 512;
constexpr std::size_t kMaxReceivedDatagram = kReceiveBufferSize - 1; // room for the closing zero
constexpr uint16_t kTranIdModulo = 10000;
// The message id of a keep-alive, which carries no data.
constexpr int kMsgIdKeepAlive = 2;
constexpr uint8_t kSessionFirstByte = 1;
// The header of a response as the gateway sends it.
constexpr uint8_t kResponseVersion = 1;
constexpr uint8_t kResponseMsgType = 1;

constexpr bool kIsRequestSide = true;
constexpr bool kReplyWaitFollows = true;
constexpr bool kIsResponseSide = false;

} // namespace

CVelnClient::CVelnClient(VelnClientOptions options)
    : m_options(std::move(options)), m_clock(m_options.clock ? *m_options.clock : SystemClock()),
      m_anyTransactionId(m_options.anyTransactionId)
{
    m_replyFilter = [this](const uint8_t* bytes, std::size_t length, const IpEndpoint& source) {
        if (m_outstanding) return IsOutstandingReply(bytes, length, source);
        return IsAwaitedReply(bytes, length, source);
    };
    m_publishedFilter = [this](const uint8_t* bytes, std::size_t length, const IpEndpoint& source) {
        if (length < kMessageHeaderSize || bytes[1] != kMsgTypePublish) return true;
        TakePublished(bytes, length, source);
        return false;
    };
}

CVelnClient::~CVelnClient()
{
    CloseSocket();
}

bool CVelnClient::Connect(const std::string& address, int port, int inactivityCloseTime, IExchangeRecord* report)
{
    std::string trimmed = TrimWhiteSpace(address);
    if (trimmed.empty() || port < kMinPort || port > kMaxPort) throw CTextError("Invalid argument in CVelnClient.Connect.");
    CUnseenRecord scratch;
    if (report == nullptr) report = &scratch;

    if (m_socket) {
        report->Note(ClientNote::SocketAlreadyOpen, kIsRequestSide);
        return m_connected;
    }

    m_port = port;

    // An IPv6 address may come in brackets, as it is written before a port.
    if (trimmed.size() > 2 && trimmed.front() == '[' && trimmed.back() == ']') trimmed = trimmed.substr(1, trimmed.size() - 2);
    std::optional<IpAddress> resolved = ParseNumericAddress(trimmed);
    if (!resolved) resolved = ResolveHost(trimmed);
    if (!resolved) {
        report->Failure(ExchangeFailure::At(ExchangeStage::Resolve));
        return false;
    }
    m_addressValue = *resolved;
    m_address = FormatAddress(*resolved);
    m_wait.address = FormatAddressForPort(*resolved);

    int error = 0;
    std::string words;
    std::unique_ptr<IMessageChannel> socket = OpenMessageChannel(m_options.channel, error, words, resolved->family);
    if (!socket) {
        report->Note(ClientNote::SocketNotCreated, kIsRequestSide);
        if (!words.empty()) report->ChannelWords(words, kIsRequestSide);
        return false;
    }
    // No address-reuse option: the socket is never bound by hand, and the
    // option would only let another local program take its port.
    socket->SetClock(m_clock);
    if (m_options.waitHook) socket->SetWaitSlicing(kClientWaitSliceMs, [this] { return TellWait(m_waitKind); });
    error = socket->SetSendTimeout(m_options.sendTimeoutMs);
    if (error != 0) {
        report->Failure(ExchangeFailure::At(ExchangeStage::SocketSendTimeout, error));
        return false; // the socket closes with its object
    }
    error = socket->SetReceiveTimeout(m_options.receiveTimeoutMs);
    if (error != 0) {
        report->Failure(ExchangeFailure::At(ExchangeStage::SocketReceiveTimeout, error));
        return false;
    }
    m_socket = std::move(socket);
    m_refusedConnection = false;

    if (!InitSession(inactivityCloseTime, report)) return false;

    if (ClassifyStatus(m_response.GetStatus()) != 0) {
        CloseSocket();
        return false;
    }
    m_connected = true;
    return true;
}

bool CVelnClient::InitSession(int inactivityCloseTime, IExchangeRecord* report)
{
    CUnseenRecord scratch;
    if (report == nullptr) report = &scratch;

    std::unique_ptr<CHartRequest> request =
        CreateInitSessionRequest(NextTranId(), static_cast<uint32_t>(inactivityCloseTime), kSessionFirstByte);
    if (!SendRequest(*request, report)) {
        report->Note(ClientNote::InitSendFailed, kIsRequestSide);
        CloseSocket();
        return false;
    }

    std::array<uint8_t, kReceiveBufferSize> buffer{};
    int length = 0;
    if (!ReceiveResponse(buffer.data(), length, report)) {
        report->Note(ClientNote::InitReceiveFailed, kIsResponseSide);
        CloseSocket();
        return false;
    }

    if (!DecodeResponse(buffer.data(), length, report)) {
        report->Note(ClientNote::SocketClosed, kIsResponseSide);
        CloseSocket();
        return false;
    }

    const CHartResponse* response = &m_response;
    if (!response->IsResponseType()) {
        report->Note(ClientNote::InitInvalidMessageType, kIsResponseSide);
        report->Response(*response, m_lastReplyTime);
        report->Note(ClientNote::SocketClosed, kIsResponseSide);
        CloseSocket();
        return false;
    }

    // Connect judges the status; a refused session still ends here with true.
    report->SessionStatus(response->GetStatus());
    report->Response(*response, m_lastReplyTime);
    return true;
}

std::unique_ptr<CHartResponse> CVelnClient::SendHartRequest(const uint8_t* frame, int frameLength,
                                                            IExchangeRecord* report)
{
    const CHartResponse* response = Exchange(frame, frameLength, report);
    return response ? std::make_unique<CHartResponse>(*response) : nullptr;
}

const CHartResponse* CVelnClient::Exchange(const uint8_t* frame, int frameLength, IExchangeRecord* report)
{
    CUnseenRecord scratch;
    if (report == nullptr) report = &scratch;

    m_lastSendTime = m_clock.EpochMilliseconds();
    m_request.SetTranId(NextTranId());
    m_request.SetData(frame, frameLength);
    if (!SendRequest(m_request, report, m_lastSendTime, kReplyWaitFollows)) {
        report->Note(ClientNote::PduSendFailed, kIsRequestSide);
        CloseSocketAfterFailure();
        return nullptr;
    }

    int length = 0;
    if (!ReceiveResponse(m_receiveBuffer.data(), length, report)) {
        report->Note(ClientNote::PduReceiveFailed, kIsResponseSide);
        CloseSocketAfterFailure();
        return nullptr;
    }

    // A refused reply: the gateway answered, so the session goes on.
    return DecodeResponse(m_receiveBuffer.data(), length, report) ? &m_response : nullptr;
}

bool CVelnClient::DecodeResponse(const uint8_t* datagram, int length, IExchangeRecord* report)
{
    try {
        m_response.Decode(datagram, length, std::string_view());
        return true;
    } catch (const CResponseRefused& refused) {
        ExchangeFailure failure = ExchangeFailure::At(ExchangeStage::Reply);
        failure.refusal = refused.GetReason();
        failure.refusedValue = refused.GetValue();
        failure.replyLength = static_cast<std::size_t>(length);
        report->Failure(failure);
        return false;
    }
}

void CVelnClient::CloseSocket()
{
    m_connected = false;
    m_socket.reset();
    m_refusedConnection = false;
    m_tapLocalEndpoint.reset();
    m_pending.clear();
    m_pendingError = 0;
}

void CVelnClient::CloseSocketAfterFailure()
{
    if (m_connected && m_socket) {
        // The gateway is told at once, so its session slot comes free now
        // rather than after the inactivity close time; its answer is not
        // awaited. Nobody is shown the close's lines or its wait, and a
        // send that cannot go at once gives up after a moment.
        CUnseenRecord unseen;
        m_quietWaits = true;
        if (m_socket->SetSendTimeout(kMaxSessionCloseWaitMs) == 0) {
            CHartRequest request(kMsgIdSessionClose, NextTranId());
            (void)SendRequest(request, &unseen);
        }
        m_quietWaits = false;
    }
    CloseSocket();
}

void CVelnClient::CloseSession()
{
    const uint32_t waitMs = std::min(m_options.sessionCloseWaitMs, kMaxSessionCloseWaitMs);
    if (m_connected && m_socket) {
        // The close goes the way of every request; its lines are nobody's.
        // The wait hook is not told of its waits: they are short, nobody
        // is to be kept waiting for them, and none can be cancelled.
        CUnseenRecord unseen;
        const uint32_t lastReplyTick = m_lastReplyTick;
        const int64_t lastReplyTime = m_lastReplyTime;
        const int port = m_port;
        m_quietWaits = true;
        CHartRequest request(kMsgIdSessionClose, NextTranId());
        if (SendRequest(request, &unseen) && waitMs > 0 && m_socket->SetReceiveTimeout(waitMs) == 0) {
            std::array<uint8_t, kReceiveBufferSize> buffer{};
            int length = 0;
            (void)ReceiveResponse(buffer.data(), length, &unseen);
        }
        m_quietWaits = false;
        m_lastReplyTick = lastReplyTick;
        m_lastReplyTime = lastReplyTime;
        m_port = port;
    }
    CloseSocket();
}

bool CVelnClient::SendKeepAlive()
{
    if (!m_connected || !m_socket) return false;
    CUnseenRecord unseen;
    const uint32_t lastReplyTick = m_lastReplyTick;
    const int64_t lastReplyTime = m_lastReplyTime;
    const int port = m_port;
    m_quietWaits = true;
    bool answered = false;
    CHartRequest request(kMsgIdKeepAlive, NextTranId());
    if (SendRequest(request, &unseen) && m_socket->SetReceiveTimeout(kMaxSessionCloseWaitMs) == 0) {
        std::array<uint8_t, kReceiveBufferSize> buffer{};
        int length = 0;
        answered = ReceiveResponse(buffer.data(), length, &unseen);
        // The exchanges after it wait as long as ever.
        if (m_socket) (void)m_socket->SetReceiveTimeout(m_options.receiveTimeoutMs);
    }
    m_quietWaits = false;
    m_lastReplyTick = lastReplyTick;
    m_lastReplyTime = lastReplyTime;
    m_port = port;
    return answered;
}

uint16_t CVelnClient::NextTranId()
{
    m_tranId = static_cast<uint16_t>((m_tranId + 1) % kTranIdModulo);
    return m_tranId;
}

bool CVelnClient::SendRequest(CHartRequest& request, IExchangeRecord* report)
{
    return SendRequest(request, report, m_clock.EpochMilliseconds());
}

bool CVelnClient::SendRequest(CHartRequest& request, IExchangeRecord* report, int64_t startedAt,
                              bool replyWaitFollows)
{
    CUnseenRecord scratch;
    if (report == nullptr) report = &scratch;

    bool sent = false;
    std::optional<ExchangeFailure> failure;
    std::string failureWords;
    if (!m_socket) {
        report->Note(ClientNote::SendOnClosedSocket, kIsRequestSide);
    } else {
        std::array<uint8_t, kMaxEncodedMessage> wire; // Encode writes every byte it gives
        uint16_t length = request.Encode(wire.data());
        IpEndpoint gateway{m_addressValue, static_cast<uint16_t>(m_port & 0xFFFF)};
        m_waitKind = ClientWait::Kind::Send;
        int error = m_refusedConnection ? 0 : m_socket->Send(gateway, wire.data(), length);
        // A connected channel (TCP, TLS, DTLS) whose gateway refused the
        // connection, with nothing more to say: the one place where it is
        // told as a UDP socket tells a closed port, so the lines are the
        // same whatever carries the messages.
        if (error == ECONNREFUSED && m_socket->FailureText().empty()) {
            m_refusedConnection = true;
            error = 0;
        }
        // A request sent is followed at once by the wait for its reply, whose
        // start takes the place of this wait's end.
        if (error != 0 || !replyWaitFollows) TellWait(ClientWait::Kind::Ended);
        if (error != 0) {
            failure = ExchangeFailure::At(ExchangeStage::Send, error);
            failureWords = m_socket->FailureText();
        } else {
            sent = true;
            m_awaitedTranId = request.GetTranId();
            m_awaitedMsgId = static_cast<uint8_t>(wire[2]);
            if (m_pTap) ShowDatagram(DatagramDirection::Sent, TapLocalEndpoint(), gateway, wire.data(), length);
        }
    }
    // The request goes to the record with the time its send started. A
    // failure told in words (a secured channel's handshake, made within the
    // send) comes after it, so the stamps run forward; a plain send failure
    // keeps its line before the request.
    if (failure && failureWords.empty()) report->Failure(*failure);
    report->Request(request, startedAt);
    if (failure && !failureWords.empty()) {
        report->Failure(*failure);
        report->ChannelWords(failureWords, kIsRequestSide);
    }
    return sent;
}

bool CVelnClient::ReceiveResponse(uint8_t* buffer, int& length, IExchangeRecord* report)
{
    CUnseenRecord scratch;
    if (report == nullptr) report = &scratch;

    ReceivedMessage received;
    m_waitKind = ClientWait::Kind::Reply;
    m_awaitingReply = true;
    m_heldSource.reset();
    int error = std::exchange(m_pendingError, 0);
    if (error == 0) {
        if (!m_socket) {
            error = EBADF;
        } else if (std::exchange(m_refusedConnection, false)) {
            error = ECONNREFUSED;
        } else if (!TakePending(buffer, received)) {
            error = m_socket->Receive(buffer, kMaxReceivedDatagram, m_addressValue, received, &m_replyFilter);
        }
    }
    m_awaitingReply = false;
    if (m_socket) TellWait(ClientWait::Kind::Ended);
    if (m_heldSource) {
        if (error == 0) {
            // The request's port answered: the reply held back is not the gateway's.
            Drop(DropReason::OtherPortWhileOpen, m_heldReply.data(), m_heldLength, *m_heldSource);
        } else if (error == EAGAIN && !m_quietWaits) {
            // The request's port stayed silent until the deadline: the
            // gateway answers from another port now.
            std::memcpy(buffer, m_heldReply.data(), m_heldLength);
            received.length = m_heldLength;
            received.source = *m_heldSource;
            error = 0;
        }
        m_heldSource.reset();
    }
    // An empty datagram is a failure too; it carries no error number (0).
    if (error != 0 || received.length == 0) {
        ExchangeFailure failure = ExchangeFailure::At(ExchangeStage::Receive, error);
        if (error == 0) failure.replyLength = 0;
        report->Failure(failure);
        AddChannelWords(kIsResponseSide, report);
        return false;
    }

    const int64_t arrival = m_clock.EpochMilliseconds();
    if (m_pTap) {
        ShowDatagram(DatagramDirection::Received, received.source, TapLocalEndpoint(), buffer, received.length);
    }
    if (m_options.replyTicks) m_lastReplyTick = m_clock.Tick();
    m_lastReplyTime = arrival;
    // Later requests go to the port the gateway last answered from.
    if (received.source.port != m_port) {
        m_port = received.source.port;
        if (m_connected && m_options.portMoved) {
            try {
                m_options.portMoved(m_port);
            } catch (...) {
            }
        }
    }

    length = static_cast<int>(received.length);
    return true;
}

bool CVelnClient::IsAwaitedReply(const uint8_t* bytes, std::size_t length, const IpEndpoint& source)
{
    if (source.port != static_cast<uint16_t>(m_port & 0xFFFF)) {
        // Another port may become the destination only through the awaited
        // reply itself: a stray or a forgery must not move the session.
        if (!IsWholeAwaitedReply(bytes, length)) {
            Drop(DropReason::NotTheReply, bytes, length, source);
            return false;
        }
        // Before the session is open, the first reply names the port (the
        // gateway that answers from another port from the start).
        if (!m_connected) return true;
        // Once it is open, the request's port is given until the deadline.
        if (m_heldSource) {
            Drop(DropReason::OtherPortWhileOpen, bytes, length, source);
        } else {
            std::memcpy(m_heldReply.data(), bytes, std::min(length, m_heldReply.size()));
            m_heldLength = std::min(length, m_heldReply.size());
            m_heldSource = source;
        }
        return false;
    }

    // A published message (from the session's port) is never a reply,
    // whatever else it says.
    if (length >= kMessageHeaderSize && bytes[1] == kMsgTypePublish) {
        TakePublished(bytes, length, source);
        return false;
    }
    // From the request's port, only what reads as the awaited response in
    // every other respect is judged by its transaction id; anything else is
    // refused, or taken, as it always was.
    if (m_anyTransactionId || length < kMessageHeaderSize) return true;
    if (bytes[0] != kResponseVersion || bytes[1] != kResponseMsgType || bytes[2] != m_awaitedMsgId) return true;
    const std::size_t byteCount = HeaderByteCount(bytes);
    if (byteCount < kMessageHeaderSize || byteCount > length) return true;
    const uint16_t tranId = GetBigEndian16(bytes + 4);
    if (tranId == m_awaitedTranId) return true;
    Drop(DropReason::TransactionId, bytes, length, source);
    return false;
}

bool CVelnClient::IsWholeAwaitedReply(const uint8_t* bytes, std::size_t length) const
{
    if (length < kMessageHeaderSize || bytes[0] != kResponseVersion || bytes[2] != m_awaitedMsgId) return false;
    const bool response = IsResponseMsgType(bytes[1]);
    if (!response && bytes[1] != kMsgTypeError) return false;
    const std::size_t byteCount = HeaderByteCount(bytes);
    if (byteCount < kMessageHeaderSize || byteCount > length) return false;
    if (!m_anyTransactionId && GetBigEndian16(bytes + 4) != m_awaitedTranId) return false;
    const std::size_t dataLength = byteCount - kMessageHeaderSize;
    if (response && m_awaitedMsgId == kMsgIdHartPdu && dataLength > 0) {
        return HoldsFrameWithRightCheckByte(bytes + kMessageHeaderSize, dataLength);
    }
    return true;
}

void CVelnClient::Drop(DropReason reason, const uint8_t* bytes, std::size_t length, const IpEndpoint& source)
{
    DroppedReply dropped;
    dropped.reason = reason;
    dropped.source = source;
    dropped.tranId = length >= kMessageHeaderSize ? GetBigEndian16(bytes + 4) : 0;
    dropped.awaitedTranId = m_awaitedTranId;
    dropped.awaitedPort = static_cast<uint16_t>(m_port & 0xFFFF);
    dropped.count = ++m_dropped[static_cast<std::size_t>(reason)];
    if (m_options.replyDropped) {
        try {
            m_options.replyDropped(dropped);
        } catch (...) {
        }
    }
}

bool CVelnClient::TakePending(uint8_t* buffer, ReceivedMessage& received)
{
    if (m_pending.empty()) return false;
    std::vector<uint8_t> pending;
    pending.swap(m_pending);
    if (!m_socket || !IsAwaitedReply(pending.data(), pending.size(), m_pendingSource)) return false;
    std::copy(pending.begin(), pending.end(), buffer);
    received.length = pending.size();
    received.source = m_pendingSource;
    return true;
}

void CVelnClient::TakePublished(const uint8_t* bytes, std::size_t length, const IpEndpoint& source)
{
    PublishedMessage published;
    published.bytes = bytes;
    published.length = length;
    published.source = source;
    published.arrival = m_clock.EpochMilliseconds();
    published.count = ++m_publishedMessages;
    published.whileAwaitingReply = m_awaitingReply;
    if (m_pTap) ShowDatagram(DatagramDirection::Received, source, TapLocalEndpoint(), bytes, length);
    if (!m_options.messagePublished) return;
    try {
        m_options.messagePublished(published);
    } catch (...) {
    }
}

uint64_t CVelnClient::ReadPublished(uint32_t waitMs)
{
    // Enough for what a socket's buffer holds, and never an endless read:
    // under a flood it stops after kMaxReadMs, the rest left for the next.
    constexpr int kMaxDatagramsRead = 100000;
    constexpr int64_t kMaxReadMs = 200;
    if (!m_socket) return 0;
    const uint64_t before = m_publishedMessages;
    const bool quiet = m_quietWaits;
    m_quietWaits = true;
    std::array<uint8_t, kReceiveBufferSize> buffer{};
    // The first read waits; the next ones take what comes within a millisecond.
    uint32_t deadline = std::max<uint32_t>(waitMs, 1);
    const int64_t end = m_clock.MonotonicMilliseconds() + waitMs + kMaxReadMs;
    // A datagram that is no published message stops the reading: it waits
    // for the next reply wait, which judges it as it would have.
    for (int i = 0; i < kMaxDatagramsRead && m_socket && m_pending.empty() && m_pendingError == 0; ++i) {
        if (m_socket->SetReceiveTimeout(deadline) != 0) break;
        ReceivedMessage received;
        const uint64_t taken = m_publishedMessages;
        const int error = m_socket->Receive(buffer.data(), kMaxReceivedDatagram, m_addressValue, received,
                                                &m_publishedFilter);
        deadline = 1;
        // A datagram too long is the next wait's failure, as it would have been.
        if (error == EMSGSIZE) m_pendingError = error;
        // More than one within the millisecond: a backlog, read on.
        if (error == EAGAIN && m_publishedMessages > taken + 1 && m_clock.MonotonicMilliseconds() < end) continue;
        if (error != 0) break;
        m_pending.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received.length));
        m_pendingSource = received.source;
    }
    if (m_socket) (void)m_socket->SetReceiveTimeout(m_options.receiveTimeoutMs);
    m_quietWaits = quiet;
    return m_publishedMessages - before;
}

void CVelnClient::AddChannelWords(bool requestSide, IExchangeRecord* report)
{
    if (!m_socket) return;
    const std::string words = m_socket->FailureText();
    if (!words.empty()) report->ChannelWords(words, requestSide);
}

bool CVelnClient::TellWait(ClientWait::Kind kind)
{
    if (!m_options.waitHook || m_quietWaits) return false;
    // The address stays as the connect set it; the rest is written anew.
    m_wait.kind = kind;
    m_wait.port = m_port;
    m_wait.timeoutMs = kind == ClientWait::Kind::Send ? m_options.sendTimeoutMs : m_options.receiveTimeoutMs;
    return m_options.waitHook(m_wait);
}

IpEndpoint CVelnClient::TapLocalEndpoint()
{
    if (m_tapLocalEndpoint) return *m_tapLocalEndpoint;
    std::optional<IpEndpoint> local = m_socket ? m_socket->LocalEndpoint() : std::nullopt;
    // Before the first send the socket has no port yet; ask again next time.
    if (!local || local->port == 0) return local.value_or(IpEndpoint{});
    // The socket is bound to no address: the route to the gateway tells
    // which one its datagrams leave from.
    if (local->address == IpAddress(0) ||
        (local->address.IsIpv6() && local->address.ipv6 == std::array<uint8_t, 16>{})) {
        IpEndpoint gateway{m_addressValue, static_cast<uint16_t>(m_port & 0xFFFF)};
        local->address = LocalAddressToward(gateway).value_or(local->address);
    }
    m_tapLocalEndpoint = local;
    return *local;
}

void CVelnClient::ShowDatagram(DatagramDirection direction, const IpEndpoint& source,
                               const IpEndpoint& destination, const uint8_t* bytes, std::size_t length)
{
    // The tap promises not to throw; should one break that promise, the
    // exchange still goes on.
    try {
        m_pTap->OnDatagram(direction, source, destination, bytes, length);
    } catch (...) {
    }
}

std::optional<uint16_t> CVelnClient::SendOutstanding(const uint8_t* frame, int frameLength, IExchangeRecord& report,
                                                     int64_t& sentAt)
{
    sentAt = m_clock.EpochMilliseconds();
    m_lastSendTime = sentAt;
    m_request.SetTranId(NextTranId());
    m_request.SetData(frame, frameLength);
    if (!SendRequest(m_request, &report, sentAt)) {
        report.Note(ClientNote::PduSendFailed, kIsRequestSide);
        CloseSocketAfterFailure();
        return std::nullopt;
    }
    return m_request.GetTranId();
}

int CVelnClient::ReceiveOutstanding(const std::vector<uint16_t>& tranIds, uint32_t waitMs, uint8_t* buffer,
                                    std::size_t& length, std::size_t& which, int64_t& arrival)
{
    if (!m_socket) return EBADF;
    if (tranIds.empty()) return EINVAL;
    // A refused connection is told at the wait, as a UDP socket tells a closed port.
    if (std::exchange(m_refusedConnection, false)) return ECONNREFUSED;
    int error = m_socket->SetReceiveTimeout(std::max<uint32_t>(waitMs, 1));
    if (error != 0) return error;
    // What a drop says it awaited: the earliest request's reply.
    m_awaitedTranId = tranIds.front();
    m_awaitedMsgId = static_cast<uint8_t>(kMsgIdHartPdu);
    m_outstanding = &tranIds;
    m_waitKind = ClientWait::Kind::Reply;
    m_awaitingReply = true;
    ReceivedMessage received;
    // What ReadPublished left is judged first, as if it came now.
    error = std::exchange(m_pendingError, 0);
    if (error == 0 && !TakePending(buffer, received)) {
        error = m_socket->Receive(buffer, kMaxReceivedDatagram, m_addressValue, received, &m_replyFilter);
    }
    m_outstanding = nullptr;
    m_awaitingReply = false;
    if (!m_socket) return EBADF;
    // The exchanges after the window wait as long as ever.
    (void)m_socket->SetReceiveTimeout(m_options.receiveTimeoutMs);
    TellWait(ClientWait::Kind::Ended);
    if (error != 0) return error;
    // An empty datagram is no reply; it is taken as the earliest request's and refused.
    which = 0;
    if (received.length >= kMessageHeaderSize) {
        const uint16_t tranId = GetBigEndian16(buffer + 4);
        const auto found = std::find(tranIds.begin(), tranIds.end(), tranId);
        if (found != tranIds.end()) which = static_cast<std::size_t>(found - tranIds.begin());
    }
    arrival = m_clock.EpochMilliseconds();
    if (m_pTap) ShowDatagram(DatagramDirection::Received, received.source, TapLocalEndpoint(), buffer, received.length);
    if (m_options.replyTicks) m_lastReplyTick = m_clock.Tick();
    m_lastReplyTime = arrival;
    length = received.length;
    return 0;
}

bool CVelnClient::IsOutstandingReply(const uint8_t* bytes, std::size_t length, const IpEndpoint& source)
{
    // With several requests under way the port is never moved: only the
    // requests' port answers them.
    if (source.port != static_cast<uint16_t>(m_port & 0xFFFF)) {
        Drop(DropReason::NotTheReply, bytes, length, source);
        return false;
    }
    // A published message is never a reply, whatever else it says.
    if (length >= kMessageHeaderSize && bytes[1] == kMsgTypePublish) {
        TakePublished(bytes, length, source);
        return false;
    }
    if (length < kMessageHeaderSize || bytes[0] != kResponseVersion || bytes[2] != kMsgIdHartPdu) return true;
    if (!IsResponseMsgType(bytes[1]) && bytes[1] != kMsgTypeError) return true;
    const std::size_t byteCount = HeaderByteCount(bytes);
    if (byteCount < kMessageHeaderSize || byteCount > length) return true;
    const uint16_t tranId = GetBigEndian16(bytes + 4);
    if (std::find(m_outstanding->begin(), m_outstanding->end(), tranId) != m_outstanding->end()) return true;
    Drop(DropReason::TransactionId, bytes, length, source);
    return false;
}

bool CVelnClient::DecodeOutstanding(const uint8_t* datagram, std::size_t length, CHartResponse& response,
                                    IExchangeRecord& report)
{
    try {
        response.Decode(datagram, static_cast<int>(length), std::string_view());
        return true;
    } catch (const CResponseRefused& refused) {
        ExchangeFailure failure = ExchangeFailure::At(ExchangeStage::Reply);
        failure.refusal = refused.GetReason();
        failure.refusedValue = refused.GetValue();
        failure.replyLength = length;
        report.Failure(failure);
        return false;
    }
}

void CVelnClient::FailOutstanding(int error, IExchangeRecord& report)
{
    // An empty datagram fails as the one reply's does: no error number.
    ExchangeFailure failure = ExchangeFailure::At(ExchangeStage::Receive, error);
    if (error == 0) failure.replyLength = 0;
    report.Failure(failure);
    AddChannelWords(kIsResponseSide, &report);
    report.Note(ClientNote::PduReceiveFailed, kIsResponseSide);
    CloseSocketAfterFailure();
}
