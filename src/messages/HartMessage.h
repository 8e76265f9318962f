#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/HartReplyFrame.h"
#include "text/TextError.h"

// One HART-over-UDP message: an 8-byte header (version, message type, message
// id, status, transaction id, byte count) and up to 512 data bytes.

constexpr std::size_t kMaxMessageData = 512;               // data bytes of one message
constexpr std::size_t kMessageHeaderSize = 8;
constexpr std::size_t kMaxEncodedMessage = kMessageHeaderSize + kMaxMessageData; // 520

// The message ids the program sends.
constexpr int kMsgIdSessionInitiate = 0;
constexpr int kMsgIdSessionClose = 1;
constexpr int kMsgIdHartPdu = 3;
// The message type of an error message (its status byte is the error code).
constexpr uint8_t kMsgTypeError = 3;
// The message type of a published message (publish/notification): a HART
// PDU the gateway sends unasked, a device's burst (HartSubscription.h). It
// is never the response to a request.
constexpr uint8_t kMsgTypePublish = 2;

// Message types 1, 129 and 134 are responses.
inline bool IsResponseMsgType(uint8_t msgType)
{
    return msgType == 1 || msgType == 0x81 || msgType == 0x86;
}

// The byte count of a datagram's header (bytes 6-7: header and data); the
// datagram holds at least the header.
std::size_t HeaderByteCount(const uint8_t* datagram);
// The data bytes a datagram of length bytes (at least the header) carries by
// its header: what the byte count claims past the header, never more than
// arrived.
std::size_t MessageDataInUse(const uint8_t* datagram, std::size_t length);

class CHartMessageHeader {
public:
    CHartMessageHeader(uint8_t msgType, int32_t msgId, uint8_t status);
    virtual ~CHartMessageHeader() = default;

    // "HartMessage Header: Ver: 1, MsgType: %d, MsgId: %d, Header Status (hex): %02X\r\n"
    std::string ToString() const;
    // Appends the same text.
    void AppendTo(std::string& text) const;

    uint8_t GetMsgType() const { return m_msgType; }
    int32_t GetMsgId() const { return m_msgId; }
    uint8_t GetStatus() const { return m_status; }

private:
    uint8_t m_msgType;
    int32_t m_msgId;   // only the low byte goes on the wire
    uint8_t m_status;
};

class CHartMessage {
public:
    virtual ~CHartMessage() = default;

    // The prefix (if any), the header line, then "TranId: %d, Data ByteCount: %d"
    // and, when there is data, "\r\nData: " with "%02X " for every byte.
    // No line break at the end.
    virtual std::string ToString() const;
    // Appends the same text.
    void AppendTo(std::string& text) const { AppendTo(text, m_prefix); }
    // Appends it with another prefix in place of the message's own.
    void AppendTo(std::string& text, std::string_view prefix) const;

    // Copies the data bytes into buffer, which must hold 512 bytes.
    void GetData(uint8_t* buffer) const;
    uint16_t GetDataLength() const { return m_dataLength; }
    uint16_t GetTranId() const { return m_tranId; }
    // Message types 1, 129 and 134 are responses.
    bool IsResponseType() const { return IsResponseMsgType(GetMsgType()); }
    // The header's status, type and id; 0 without a header.
    uint8_t GetStatus() const { return m_header ? m_header->GetStatus() : 0; }
    uint8_t GetMsgType() const { return m_header ? m_header->GetMsgType() : 0; }
    int32_t GetMsgId() const { return m_header ? m_header->GetMsgId() : 0; }
    void SetPrefix(const std::string& prefix) { m_prefix = prefix; }
    const std::string& GetPrefix() const { return m_prefix; }
    // The response code of the carried HART frame; 0 without data.
    uint8_t GetResponseCode() const;
    // The data buffer itself: 512 bytes, zeros past the data length.
    const std::array<uint8_t, kMaxMessageData>& Data() const { return m_data; }

protected:
    CHartMessage() = default;

    uint16_t m_dataLength = 0;
    uint16_t m_tranId = 0;
    std::array<uint8_t, kMaxMessageData> m_data{};
    std::optional<CHartMessageHeader> m_header;
    std::string m_prefix;
};

// An outgoing message: type 0, status 0.
class CHartRequest : public CHartMessage {
public:
    CHartRequest(int msgId, uint16_t tranId);

    // The transaction id the next Encode writes.
    void SetTranId(uint16_t tranId) { m_tranId = tranId; }
    // Data length + 8.
    virtual uint16_t GetLength() const;
    // The count is taken as a 16-bit unsigned value and capped at 512; the
    // buffer is zeroed, then that many bytes are copied. A null pointer sets
    // no data.
    virtual void SetData(const uint8_t* bytes, int count);
    // Writes the wire form (GetLength bytes, at most 520) into buffer and
    // returns its length.
    uint16_t Encode(uint8_t* buffer) const;
};

// Why a datagram was refused as a response, and the value it was refused for
// (the version or the message id; 0 for one too short).
enum class ResponseRefusal : uint8_t {
    TooShort,  // "CHartResponse Error: Invalid arguments."
    Version,   // "Unsupported Response Message Version: %d."
    MessageId, // "Unsupported Response Message Id: %d."
};

// The text of a refusal, as above.
std::string ResponseRefusalText(ResponseRefusal reason, int value);

// The error a refused datagram raises: the text above, with the reason and
// its value as values.
class CResponseRefused : public CTextError {
public:
    CResponseRefused(ResponseRefusal reason, int value);
    ResponseRefusal GetReason() const noexcept { return m_reason; }
    int GetValue() const noexcept { return m_value; }

private:
    ResponseRefusal m_reason;
    int m_value;
};

// An incoming message, decoded from a received datagram. The constructor
// throws CResponseRefused when it refuses the datagram.
// It never reads beyond the datagram: the data length is the smallest of the
// byte count minus 8 (0 below 8), the datagram length minus 8, and 512.
class CHartResponse : public CHartMessage {
public:
    CHartResponse(const uint8_t* datagram, int length, const std::string& prefix);
    // No message yet (Decode fills it).
    CHartResponse() = default;

    // Decodes a datagram into this object in place, as the constructor does
    // (the same refusals), reusing what it holds; after a refusal the object
    // holds no message. The data buffer keeps zeros past the new data.
    void Decode(const uint8_t* datagram, int length, std::string_view prefix);

    // The datagram as it arrived, header included (for the decoded rendering).
    const std::vector<uint8_t>& Datagram() const { return m_datagram; }

    // The reply as it is read once, by Decode: the HART frame its data
    // carry (ReadHartReplyFrame; whatever the message's type and id, which
    // its readers judge), and its bytes from the delimiter. The checks of a
    // response, the reply decoder, the exchange context and the facts all
    // read this value rather than the bytes again.
    const HartReplyFrame& Frame() const { return m_frame; }
    const uint8_t* FrameBytes() const { return m_data.data() + m_frame.start; }
    // The response code of the carried frame, read as GetResponseCode of
    // every message reads it (FrameReading::Payload, from the data's first
    // byte); 0 without data.
    uint8_t GetResponseCode() const { return m_responseCode; }

private:
    std::vector<uint8_t> m_datagram;
    HartReplyFrame m_frame;
    uint8_t m_responseCode = 0;
};

// A session-initiate request (message id 0): the first byte, then the
// inactivity close time in milliseconds, big-endian.
std::unique_ptr<CHartRequest> CreateInitSessionRequest(uint16_t tranId, uint32_t inactivityCloseTime,
                                                       uint8_t firstByte);
// A HART PDU request (message id 3) carrying the frame, cut to 512 bytes.
std::unique_ptr<CHartRequest> CreatePduRequest(uint16_t tranId, const uint8_t* frame, int frameLength);

// Maps a header status byte onto its class; only 0 gives 0.
uint8_t ClassifyStatus(uint8_t status);
