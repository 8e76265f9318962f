#include "messages/HartMessage.h"

#include <algorithm>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "bytes/DecimalText.h"
#include "bytes/HexText.h"
#include "messages/HartFrame.h"
#include "text/Format.h"
#include "text/TextError.h"

namespace {

constexpr uint8_t kMessageVersion = 1;
constexpr uint8_t kRequestMsgType = 0;
constexpr int32_t kMaxResponseMsgId = 4;

} // namespace

CHartMessageHeader::CHartMessageHeader(uint8_t msgType, int32_t msgId, uint8_t status)
    : m_msgType(msgType), m_msgId(msgId), m_status(status)
{
}

std::string CHartMessageHeader::ToString() const
{
    std::string text;
    AppendTo(text);
    return text;
}

namespace {

// The pieces of a rendering, written in place into room made for the
// largest one.
class CRenderingPiece {
public:
    explicit CRenderingPiece(char* out) : m_out(out) {}

    template <std::size_t N>
    void Literal(const char (&text)[N])
    {
        std::memcpy(m_out, text, N - 1);
        m_out += N - 1;
    }
    // "%d".
    void Decimal(long long value) { m_out = WriteDecimal(m_out, value); }
    // "%02X".
    void HexByte(uint8_t byte)
    {
        std::memcpy(m_out, hex_text::kSpacedBytes.entries[byte], 2);
        m_out += 2;
    }
    void HexBytes(const uint8_t* bytes, std::size_t count, HexSpacing spacing)
    {
        m_out = WriteHexBytes(m_out, bytes, count, spacing);
    }
    void Text(std::string_view text)
    {
        if (text.empty()) return;
        std::memcpy(m_out, text.data(), text.size());
        m_out += text.size();
    }
    void Character(char character) { *m_out++ = character; }
    char* End() const { return m_out; }

    // The header line and the transaction line with their largest numbers.
    static constexpr std::size_t kLargestLines = 160;

private:
    char* m_out;
};

void PutHeader(CRenderingPiece& piece, uint8_t msgType, int32_t msgId, uint8_t status)
{
    static_assert(kMessageVersion < 10, "the version is one digit");
    piece.Literal("HartMessage Header: Ver: ");
    piece.Character(static_cast<char>('0' + kMessageVersion));
    piece.Literal(", MsgType: ");
    piece.Decimal(msgType);
    piece.Literal(", MsgId: ");
    piece.Decimal(msgId);
    piece.Literal(", Header Status (hex): ");
    piece.HexByte(status);
    piece.Literal("\r\n");
}

// Makes room at the end of text for at most room characters, lets write
// fill it (write gets where to write, gives where it stopped) and keeps
// what it wrote.
template <typename Write>
void AppendInPlace(std::string& text, std::size_t room, Write write)
{
    const std::size_t start = text.size();
    text.resize(start + room);
    CRenderingPiece piece(text.data() + start);
    write(piece);
    text.resize(static_cast<std::size_t>(piece.End() - text.data()));
}

} // namespace

void CHartMessageHeader::AppendTo(std::string& text) const
{
    AppendInPlace(text, CRenderingPiece::kLargestLines,
                  [this](CRenderingPiece& piece) { PutHeader(piece, m_msgType, m_msgId, m_status); });
}

std::string CHartMessage::ToString() const
{
    std::string text;
    AppendTo(text);
    return text;
}

void CHartMessage::AppendTo(std::string& text, std::string_view prefix) const
{
    const std::size_t room =
        prefix.size() + 1 + CRenderingPiece::kLargestLines + HexBytesLength(m_dataLength, HexSpacing::After);
    AppendInPlace(text, room, [this, prefix](CRenderingPiece& piece) {
        if (!prefix.empty()) {
            piece.Text(prefix);
            piece.Character(' ');
        }
        if (m_header) PutHeader(piece, m_header->GetMsgType(), m_header->GetMsgId(), m_header->GetStatus());
        piece.Literal("TranId: ");
        piece.Decimal(m_tranId);
        piece.Literal(", Data ByteCount: ");
        piece.Decimal(m_dataLength);
        if (m_dataLength > 0) piece.Literal("\r\nData: ");
        piece.HexBytes(m_data.data(), m_dataLength, HexSpacing::After);
    });
}

void CHartMessage::GetData(uint8_t* buffer) const
{
    if (buffer == nullptr || m_dataLength == 0) return;
    std::memcpy(buffer, m_data.data(), m_dataLength);
}

uint8_t CHartMessage::GetResponseCode() const
{
    if (m_dataLength == 0) return 0;
    // The response code sits at most at position 11; the buffer holds 512.
    return m_data[ReadFrameLayout(m_data[0], FrameReading::Payload).responseCode];
}

CHartRequest::CHartRequest(int msgId, uint16_t tranId)
{
    m_header.emplace(kRequestMsgType, msgId, 0);
    m_tranId = tranId;
    m_dataLength = 0;
}

uint16_t CHartRequest::GetLength() const
{
    return static_cast<uint16_t>(m_dataLength + kMessageHeaderSize);
}

void CHartRequest::SetData(const uint8_t* bytes, int count)
{
    std::size_t length = std::min<std::size_t>(static_cast<uint16_t>(count), kMaxMessageData);
    if (bytes == nullptr) length = 0;
    // Zeros past the data: only where earlier data was.
    if (m_dataLength > length) std::memset(m_data.data() + length, 0, m_dataLength - length);
    if (length > 0) std::memcpy(m_data.data(), bytes, length);
    m_dataLength = static_cast<uint16_t>(length);
}

uint16_t CHartRequest::Encode(uint8_t* buffer) const
{
    const uint16_t length = GetLength();
    buffer[0] = kMessageVersion;
    buffer[1] = GetMsgType();
    buffer[2] = static_cast<uint8_t>(GetMsgId() & 0xFF);
    buffer[3] = GetStatus();
    PutBigEndian16(buffer + 4, m_tranId);
    PutBigEndian16(buffer + 6, length);
    if (m_dataLength > 0) std::memcpy(buffer + kMessageHeaderSize, m_data.data(), m_dataLength);
    return length;
}

std::string ResponseRefusalText(ResponseRefusal reason, int value)
{
    switch (reason) {
    case ResponseRefusal::Version:
        return FormatText("Unsupported Response Message Version: %d.", value);
    case ResponseRefusal::MessageId:
        return FormatText("Unsupported Response Message Id: %d.", value);
    case ResponseRefusal::TooShort:
        break;
    }
    return "CHartResponse Error: Invalid arguments.";
}

CResponseRefused::CResponseRefused(ResponseRefusal reason, int value)
    : CTextError(ResponseRefusalText(reason, value)), m_reason(reason), m_value(value)
{
}

CHartResponse::CHartResponse(const uint8_t* datagram, int length, const std::string& prefix)
{
    Decode(datagram, length, prefix);
}

void CHartResponse::Decode(const uint8_t* datagram, int length, std::string_view prefix)
{
    // Until the datagram is taken, the object holds no message; a refused
    // one leaves zeros where the old data were.
    const std::size_t oldLength = m_dataLength;
    const auto refuse = [this, oldLength](ResponseRefusal reason, int value) {
        m_header.reset();
        m_tranId = 0;
        m_dataLength = 0;
        std::memset(m_data.data(), 0, oldLength);
        m_datagram.clear();
        m_responseCode = 0;
        m_frame = HartReplyFrame();
        throw CResponseRefused(reason, value);
    };
    if (datagram == nullptr || length < static_cast<int>(kMessageHeaderSize)) refuse(ResponseRefusal::TooShort, 0);
    m_prefix.assign(prefix.data(), prefix.size());
    if (datagram[0] != kMessageVersion) refuse(ResponseRefusal::Version, datagram[0]);
    const int32_t msgId = datagram[2];
    if (msgId > kMaxResponseMsgId) refuse(ResponseRefusal::MessageId, msgId);
    m_header.emplace(datagram[1], msgId, datagram[3]);
    m_datagram.assign(datagram, datagram + length);
    m_tranId = GetBigEndian16(datagram + 4);

    // The byte count says how much data follows; never copy more than
    // arrived. Zeros past it: only where earlier data were.
    const std::size_t dataLength = std::min(MessageDataInUse(datagram, static_cast<std::size_t>(length)), kMaxMessageData);
    if (dataLength > 0) std::memcpy(m_data.data(), datagram + kMessageHeaderSize, dataLength);
    if (oldLength > dataLength) std::memset(m_data.data() + dataLength, 0, oldLength - dataLength);
    m_dataLength = static_cast<uint16_t>(dataLength);
    ReadHartReplyFrame(m_data.data(), dataLength, m_frame);
    // As every message's is read (the data's first byte is the delimiter).
    m_responseCode = dataLength == 0 ? 0 : m_data[ReadFrameLayout(m_data[0], FrameReading::Payload).responseCode];
}

std::unique_ptr<CHartRequest> CreateInitSessionRequest(uint16_t tranId, uint32_t inactivityCloseTime,
                                                       uint8_t firstByte)
{
    auto request = std::make_unique<CHartRequest>(kMsgIdSessionInitiate, tranId);
    uint8_t data[5] = {firstByte};
    PutBigEndian32(data + 1, inactivityCloseTime);
    request->SetData(data, static_cast<int>(sizeof data));
    return request;
}

std::unique_ptr<CHartRequest> CreatePduRequest(uint16_t tranId, const uint8_t* frame, int frameLength)
{
    auto request = std::make_unique<CHartRequest>(kMsgIdHartPdu, tranId);
    if (frame != nullptr) request->SetData(frame, frameLength);
    return request;
}

std::size_t HeaderByteCount(const uint8_t* datagram)
{
    return GetBigEndian16(datagram + 6);
}

std::size_t MessageDataInUse(const uint8_t* datagram, std::size_t length)
{
    const std::size_t byteCount = HeaderByteCount(datagram);
    const std::size_t claimed = byteCount < kMessageHeaderSize ? 0 : byteCount - kMessageHeaderSize;
    return std::min(claimed, length - kMessageHeaderSize);
}

uint8_t ClassifyStatus(uint8_t status)
{
    if (status == 0x00) return 0x00;
    if (status == 0xFF) return 0xFF;
    if (status & 0x80) return 0x80;
    switch (status) {
    case 0x20:
    case 0x40:
    case 0x21:
    case 0x22:
    case 0x23:
        return status;
    case 0x05:
        return 0x01;
    case 0x0F:
        return 0x20;
    case 0x09:
        return 0xFF;
    default:
        break;
    }
    if (status >= 0x60 && status <= 0x7F) return 0x18;
    switch (status) {
    case 0x08:
    case 0x0E:
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x1E:
    case 0x1F:
        return 0x18;
    default:
        return 0x01;
    }
}
