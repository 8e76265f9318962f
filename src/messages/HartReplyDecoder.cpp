#include "messages/HartReplyDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "messages/Format.h"
#include "messages/HartFrame.h"
#include "messages/HartPayloadReaders.h"

namespace {

using Parts = std::vector<std::string>;

constexpr uint8_t kLongAddressBit = 0x80;
// Where a long frame without expansion bytes has its command number.
constexpr std::size_t kLongCommandPosition = 6;
constexpr uint8_t kCommunicationErrorBit = 0x80;
constexpr uint8_t kIdentityMarker = 254;

struct NamedCode {
    unsigned code;
    const char* name;
};

constexpr NamedCode kCommandNames[] = {
    {0, "Read Unique Identifier"},
    {1, "Read Primary Variable"},
    {2, "Read Loop Current And Percent Of Range"},
    {3, "Read Dynamic Variables And Loop Current"},
    {6, "Write Polling Address"},
    {7, "Read Loop Configuration"},
    {8, "Read Dynamic Variable Classifications"},
    {9, "Read Device Variables With Status"},
    {11, "Read Unique Identifier Associated With Tag"},
    {12, "Read Message"},
    {13, "Read Tag Descriptor Date"},
    {14, "Read Primary Variable Transducer Information"},
    {15, "Read Device Information"},
    {16, "Read Final Assembly Number"},
    {17, "Write Message"},
    {18, "Write Tag Descriptor Date"},
    {19, "Write Final Assembly Number"},
    {20, "Read Long Tag"},
    {21, "Read Unique Identifier Associated With Long Tag"},
    {22, "Write Long Tag"},
    {31, "Extended Command"},
    {38, "Reset Configuration Changed Flag"},
    {48, "Read Additional Device Status"},
    {128, "Read Gateway Parameters"},
    {170, "Read Connected Device List"},
};

constexpr NamedCode kResponseCodes[] = {
    {0, "success"},
    {2, "invalid selection"},
    {3, "passed parameter too large"},
    {4, "passed parameter too small"},
    {5, "too few data bytes received"},
    {6, "device-specific command error"},
    {7, "in write protect mode"},
    {8, "warning (update failure / command-specific)"},
    {16, "access restricted"},
    {32, "busy"},
    {33, "delayed response initiated"},
    {34, "delayed response running"},
    {35, "delayed response dead"},
    {36, "delayed response conflict"},
    {64, "command not implemented"},
};

// Bits of the first status byte when bit 7 says communication error.
constexpr NamedCode kCommunicationErrors[] = {
    {0x40, "vertical parity error"},
    {0x20, "overrun error"},
    {0x10, "framing error"},
    {0x08, "longitudinal parity (checksum) error"},
    {0x02, "buffer overflow"},
};

constexpr NamedCode kDeviceStatusBits[] = {
    {0x80, "field device malfunction"},
    {0x40, "configuration changed"},
    {0x20, "cold start"},
    {0x10, "more status available"},
    {0x08, "loop current fixed"},
    {0x04, "loop current saturated"},
    {0x02, "non-primary variable out of limits"},
    {0x01, "primary variable out of limits"},
};

constexpr NamedCode kUnitsNames[] = {
    {6, "psi"},      {7, "bar"},     {8, "mbar"},   {11, "Pa"},        {12, "kPa"},
    {32, "degC"},    {33, "degF"},   {35, "K"},     {36, "mV"},        {37, "ohm"},
    {39, "mA"},      {57, "percent"}, {58, "V"},    {250, "not used"}, {251, "none"},
};

template <std::size_t N>
const char* FindName(const NamedCode (&table)[N], unsigned code)
{
    for (const NamedCode& entry : table) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}

// The names of the set bits, in table order, then any bit without a name.
template <std::size_t N>
std::string BitNames(const NamedCode (&table)[N], uint8_t bits)
{
    std::string text;
    unsigned named = 0;
    for (const NamedCode& entry : table) {
        named |= entry.code;
        if ((bits & entry.code) == 0) continue;
        if (!text.empty()) text += ", ";
        text += entry.name;
    }
    for (unsigned bit = 0x80; bit != 0; bit >>= 1) {
        if ((bits & bit) == 0 || (named & bit) != 0) continue;
        if (!text.empty()) text += ", ";
        text += FormatText("bit 0x%02X", bit);
    }
    return text;
}

std::string HexBytes(const uint8_t* bytes, std::size_t count)
{
    std::string text;
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        text += FormatText("%02X", static_cast<unsigned>(bytes[i]));
    }
    return text;
}

// A text from the frame in double quotes; quote, backslash and bytes outside
// 0x20-0x7E as escapes, so the line stays one printable line.
std::string QuotedText(const std::string& raw)
{
    std::string text = "\"";
    for (char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20 || byte > 0x7E) {
            text += FormatText("\\x%02X", static_cast<unsigned>(byte));
        } else {
            text += c;
        }
    }
    return text + "\"";
}

std::string FloatText(float value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
    return FormatText("%.6g", static_cast<double>(value));
}

std::string UnitsText(uint8_t code)
{
    const char* name = FindName(kUnitsNames, code);
    if (name == nullptr) return FormatText("units %u", static_cast<unsigned>(code));
    return FormatText("units %u %s", static_cast<unsigned>(code), name);
}

std::string CountText(std::size_t count, const char* what)
{
    return FormatText("%zu %s%s", count, what, count == 1 ? "" : "s");
}

// Reads the payload bytes that arrived, front to back; a decoder asks Has()
// before each field. Once a field does not fit, Has() stays false, so no
// later field is read from the bytes of the one that was cut.
class CPayloadCursor {
public:
    CPayloadCursor(const uint8_t* bytes, std::size_t count) : m_bytes(bytes), m_count(count) {}

    bool Has(std::size_t count)
    {
        if (count > m_count - m_offset) m_ended = true;
        return !m_ended;
    }
    std::size_t Remaining() const { return m_count - m_offset; }
    const uint8_t* Here() const { return m_bytes + m_offset; }
    void Skip(std::size_t count) { m_offset += count; }

    uint8_t Byte() { return m_bytes[m_offset++]; }
    unsigned Word()
    {
        const unsigned high = Byte();
        return (high << 8) | Byte();
    }
    uint32_t Word24()
    {
        const uint32_t high = Word();
        return (high << 8) | Byte();
    }
    float Float()
    {
        const uint32_t high = Word();
        return std::bit_cast<float>((high << 16) | Word());
    }

private:
    const uint8_t* m_bytes;
    std::size_t m_count;
    std::size_t m_offset = 0;
    bool m_ended = false;
};

void DecodeIdentity(CPayloadCursor& in, Parts& parts)
{
    if (!in.Has(1)) return;
    const uint8_t marker = in.Byte();
    if (marker != kIdentityMarker) {
        parts.push_back(FormatText("byte 0 0x%02X (expected 0x%02X)", static_cast<unsigned>(marker),
                                   static_cast<unsigned>(kIdentityMarker)));
    }
    // The fields of the HART 5 layout, then those HART 6 and HART 7 add; a
    // reply holds as many as its length says.
    if (in.Has(2)) parts.push_back(FormatText("expanded device type 0x%04X", in.Word()));
    if (in.Has(1)) parts.push_back(FormatText("min preambles %u", static_cast<unsigned>(in.Byte())));
    if (in.Has(1)) parts.push_back(FormatText("HART revision %u", static_cast<unsigned>(in.Byte())));
    if (in.Has(1)) parts.push_back(FormatText("device revision %u", static_cast<unsigned>(in.Byte())));
    if (in.Has(1)) parts.push_back(FormatText("software revision %u", static_cast<unsigned>(in.Byte())));
    if (in.Has(1)) {
        const unsigned byte = in.Byte();
        parts.push_back(FormatText("hardware revision %u", byte >> 3));
        parts.push_back(FormatText("physical signalling %u", byte & 7));
    }
    if (in.Has(1)) parts.push_back(FormatText("flags 0x%02X", static_cast<unsigned>(in.Byte())));
    if (in.Has(3)) parts.push_back(FormatText("device ID 0x%06X", static_cast<unsigned>(in.Word24())));
    if (in.Has(1)) parts.push_back(FormatText("min response preambles %u", static_cast<unsigned>(in.Byte())));
    if (in.Has(1)) parts.push_back(FormatText("max device variables %u", static_cast<unsigned>(in.Byte())));
    if (in.Has(2)) parts.push_back(FormatText("configuration change counter %u", in.Word()));
    if (in.Has(1)) parts.push_back(FormatText("extended device status 0x%02X", static_cast<unsigned>(in.Byte())));
    if (in.Has(2)) parts.push_back(FormatText("manufacturer ID 0x%04X", in.Word()));
    if (in.Has(2)) parts.push_back(FormatText("private label distributor 0x%04X", in.Word()));
    if (in.Has(1)) parts.push_back(FormatText("device profile %u", static_cast<unsigned>(in.Byte())));
}

// "PV 12.5 (units 32 degC)": a units code and the value after it.
void DecodeVariable(CPayloadCursor& in, const char* name, Parts& parts)
{
    const uint8_t units = in.Byte();
    const float value = in.Float();
    parts.push_back(FormatText("%s %s (%s)", name, FloatText(value).c_str(), UnitsText(units).c_str()));
}

void DecodePrimaryVariable(CPayloadCursor& in, Parts& parts)
{
    if (in.Has(5)) DecodeVariable(in, "PV", parts);
}

void DecodeLoopCurrentAndPercent(CPayloadCursor& in, Parts& parts)
{
    if (in.Has(4)) parts.push_back(FormatText("loop current %s mA", FloatText(in.Float()).c_str()));
    if (in.Has(4)) parts.push_back(FormatText("percent of range %s", FloatText(in.Float()).c_str()));
}

void DecodeDynamicVariables(CPayloadCursor& in, Parts& parts)
{
    if (!in.Has(4)) return;
    parts.push_back(FormatText("loop current %s mA", FloatText(in.Float()).c_str()));
    for (const char* name : {"PV", "SV", "TV", "QV"}) {
        if (!in.Has(5)) return;
        DecodeVariable(in, name, parts);
    }
}

void DecodeTagDescriptorDate(CPayloadCursor& in, Parts& parts)
{
    if (in.Has(6)) {
        parts.push_back("tag " + QuotedText(UnpackAscii(in.Here(), 6)));
        in.Skip(6);
    }
    if (in.Has(12)) {
        parts.push_back("descriptor " + QuotedText(UnpackAscii(in.Here(), 12)));
        in.Skip(12);
    }
    if (in.Has(3)) {
        const unsigned day = in.Byte();
        const unsigned month = in.Byte();
        const unsigned year = 1900u + in.Byte();
        parts.push_back(FormatText("date %04u-%02u-%02u", year, month, day));
    }
}

void DecodeLongTag(CPayloadCursor& in, Parts& parts)
{
    constexpr std::size_t kLongTagSize = 32;
    const std::size_t count = std::min(kLongTagSize, in.Remaining());
    if (count == 0) return;
    std::string tag;
    for (std::size_t i = 0; i < count && in.Here()[i] != 0; ++i) tag += static_cast<char>(in.Here()[i]);
    in.Skip(count);
    parts.push_back("long tag " + QuotedText(tag));
}

void DecodeGatewayParameters(CPayloadCursor& in, Parts& parts)
{
    // Bytes 0-7 are the gateway's own; only the device count is known.
    if (!in.Has(10)) return;
    parts.push_back("parameters " + HexBytes(in.Here(), 8));
    in.Skip(8);
    parts.push_back(FormatText("device count %u", in.Word()));
}

void DecodeConnectedDevices(CPayloadCursor& in, Parts& parts)
{
    constexpr std::size_t kEntrySize = 5;
    if (!in.Has(3)) return;
    parts.push_back("leading bytes " + HexBytes(in.Here(), 3));
    in.Skip(3);
    std::string list;
    std::size_t entries = 0;
    while (in.Has(kEntrySize)) {
        const unsigned type = in.Word();
        const auto id = static_cast<unsigned>(in.Word24());
        list += entries == 0 ? ": " : ", ";
        list += FormatText("0x%04X/0x%06X", type, id);
        ++entries;
    }
    parts.push_back(CountText(entries, "device") + list);
}

// The payload layout of one command: the bytes a complete reply holds at
// least, and the decoder of its fields.
struct PayloadLayout {
    unsigned command;
    std::size_t minimum;
    void (*decode)(CPayloadCursor&, Parts&);
};

constexpr PayloadLayout kLayouts[] = {
    {0, 12, DecodeIdentity},
    {1, 5, DecodePrimaryVariable},
    {2, 8, DecodeLoopCurrentAndPercent},
    {3, 4, DecodeDynamicVariables},
    {13, 21, DecodeTagDescriptorDate},
    {20, 32, DecodeLongTag},
    {128, 10, DecodeGatewayParameters},
    {170, 3, DecodeConnectedDevices},
};

const PayloadLayout* FindLayout(unsigned command)
{
    for (const PayloadLayout& layout : kLayouts) {
        if (layout.command == command) return &layout;
    }
    return nullptr;
}

std::string CommandText(unsigned command)
{
    const std::string name = HartCommandName(command);
    if (name.empty()) return FormatText("Cmd %u", command);
    return FormatText("Cmd %u %s", command, name.c_str());
}

std::string ResponseCodeText(uint8_t code)
{
    const char* name = FindName(kResponseCodes, code);
    if (name == nullptr) return FormatText("status: command-specific code %u", static_cast<unsigned>(code));
    return FormatText("status: %s (%u)", name, static_cast<unsigned>(code));
}

std::string DeviceStatusText(uint8_t status)
{
    if (status == 0) return "device status: 0x00";
    return FormatText("device status: 0x%02X (%s)", static_cast<unsigned>(status),
                      BitNames(kDeviceStatusBits, status).c_str());
}

// The payload parts: the command's fields as far as the arrived bytes go,
// then whatever is left as hex. claimed is the payload size by the byte
// count; arrived (at most claimed) the bytes that are really there.
void DecodePayload(unsigned command, bool decodeFields, const uint8_t* payload, std::size_t arrived,
                   std::size_t claimed, Parts& parts)
{
    if (claimed == 0) {
        parts.push_back("no payload");
        return;
    }
    CPayloadCursor in(payload, arrived);
    const PayloadLayout* layout = decodeFields ? FindLayout(command) : nullptr;
    if (layout != nullptr) {
        layout->decode(in, parts);
        if (in.Remaining() > 0) parts.push_back(CountText(in.Remaining(), "more byte") + ": " +
                                                HexBytes(in.Here(), in.Remaining()));
    } else if (arrived > 0) {
        parts.push_back(FormatText("payload (%s): %s", CountText(arrived, "byte").c_str(),
                                   HexBytes(payload, arrived).c_str()));
    }
    if (arrived < claimed) parts.push_back(FormatText("payload truncated: %zu of %zu bytes", arrived, claimed));
    if (layout != nullptr && claimed < layout->minimum) {
        parts.push_back(FormatText("payload too short: %zu of %zu bytes", claimed, layout->minimum));
    }
}

std::string Join(const Parts& parts)
{
    std::string line = "Decoded: ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) line += "; ";
        line += parts[i];
    }
    return line;
}

} // namespace

std::string HartCommandName(unsigned command)
{
    const char* name = FindName(kCommandNames, command);
    return name == nullptr ? std::string() : std::string(name);
}

std::string DecodeHartReply(const uint8_t* frame, std::size_t length)
{
    if (frame == nullptr || length == 0) return "Decoded: frame too short (0 bytes)";
    const FramePositions at = ReadFramePositions(frame[0]);
    if (length <= at.byteCount) return FormatText("Decoded: frame too short (%zu bytes)", length);

    unsigned command = frame[at.command];
    const std::size_t byteCount = frame[at.byteCount];
    // Data bytes that arrived (status bytes and payload), and whether the
    // check byte after them did.
    const std::size_t afterCount = length - at.responseCode;
    const std::size_t dataArrived = std::min(byteCount, afterCount);
    std::size_t claimed = byteCount >= 2 ? byteCount - 2 : 0;
    std::size_t arrived = dataArrived >= 2 ? dataArrived - 2 : 0;
    const uint8_t* payload = frame + at.payload;

    Parts parts;
    std::string commandText = CommandText(command);
    if (command == kExtendedCommand && claimed >= 2) {
        // The real command number leads the payload.
        if (arrived >= 2) {
            command = (static_cast<unsigned>(payload[0]) << 8) | payload[1];
            commandText += FormatText(" %u", command);
            const std::string name = HartCommandName(command);
            if (!name.empty()) commandText += " " + name;
        } else {
            commandText += " (number missing)";
        }
        payload += std::min<std::size_t>(arrived, 2);
        arrived -= std::min<std::size_t>(arrived, 2);
        claimed -= 2;
    }
    parts.push_back(commandText);
    if ((frame[0] & kLongAddressBit) == 0) {
        parts.push_back("short frame");
    } else if (at.command > kLongCommandPosition) {
        parts.push_back(CountText(at.command - kLongCommandPosition, "expansion byte"));
    }

    bool decodeFields = true;
    if (byteCount == 0) {
        parts.push_back("no status bytes");
    } else if (dataArrived == 0) {
        parts.push_back("status missing");
    } else {
        const uint8_t first = frame[at.responseCode];
        const bool communicationError = (first & kCommunicationErrorBit) != 0;
        if (communicationError) {
            decodeFields = false;
            const std::string bits = BitNames(kCommunicationErrors, static_cast<uint8_t>(first & 0x7F));
            parts.push_back(FormatText("status: communication error 0x%02X%s%s%s", static_cast<unsigned>(first),
                                       bits.empty() ? "" : " (", bits.c_str(), bits.empty() ? "" : ")"));
        } else {
            parts.push_back(ResponseCodeText(first));
        }
        if (byteCount < 2) {
            parts.push_back("no device status byte");
        } else if (dataArrived < 2) {
            parts.push_back("device status missing");
        } else if (communicationError) {
            parts.push_back(FormatText("second status byte 0x%02X (reserved)",
                                       static_cast<unsigned>(frame[at.deviceStatus])));
        } else {
            parts.push_back(DeviceStatusText(frame[at.deviceStatus]));
        }
    }
    if (byteCount >= 2) DecodePayload(command, decodeFields, payload, arrived, claimed, parts);

    if (afterCount <= byteCount) {
        parts.push_back("check byte missing");
    } else {
        const std::size_t checkPosition = at.responseCode + byteCount;
        uint8_t expected = 0;
        for (std::size_t i = 0; i < checkPosition; ++i) expected ^= frame[i];
        const uint8_t check = frame[checkPosition];
        if (check == expected) {
            parts.push_back("check byte ok");
        } else {
            parts.push_back(FormatText("check byte 0x%02X (expected 0x%02X)", static_cast<unsigned>(check),
                                       static_cast<unsigned>(expected)));
        }
        if (length > checkPosition + 1) parts.push_back(CountText(length - checkPosition - 1, "byte") +
                                                        " after the check byte");
    }
    return Join(parts);
}
