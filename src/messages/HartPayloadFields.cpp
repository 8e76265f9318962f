#include "messages/HartPayloadFields.h"

#include <cmath>

#include "bytes/ByteOrder.h"
#include "messages/HartDecodedText.h"
#include "messages/HartFrame.h"
#include "messages/HartReplyDecoder.h"
#include "messages/PackedAscii.h"
#include "text/Latin1Text.h"

namespace {

using Parts = std::vector<std::string>;

// A text from the frame (Latin-1) in double quotes, its characters as the
// program writes text (UTF-8), so a device's "Pumpe 5 Ölkühler" reads so;
// quote and backslash escaped, control characters (0x00-0x1F, 0x7F,
// 0x80-0x9F) as \xNN, so the line stays one printable line.
std::string QuotedText(const std::string& raw)
{
    std::string text = "\"";
    for (char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
            text += FormatText("\\x%02X", static_cast<unsigned>(byte));
        } else {
            AppendLatin1AsUtf8(text, byte);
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

// No classification known for a units code.
constexpr unsigned kNoClassification = 0x100;

// The name of an expansion-range units code paired with classification;
// null without one.
const char* ExpandedUnitName(uint8_t code, unsigned classification)
{
    if (code < 170 || code > 219 || classification >= kNoClassification) return nullptr;
    return FindHartCodeName(kHartExpandedUnitCodes, classification * 256 + code);
}

// Whether the units code is a unit whose name follows a value as it is
// ("12.5 kPa"); the others are said as "units ..." in parentheses.
bool IsNamedUnit(uint8_t code, unsigned classification = kNoClassification)
{
    if (ExpandedUnitName(code, classification) != nullptr) return true;
    return code < 250 && FindHartCodeName(kHartUnitCodes, code) != nullptr;
}

// What follows a value in these units: " kPa" for a named unit, else
// " (units 200)" and the like.
std::string UnitsSuffix(uint8_t code, unsigned classification = kNoClassification)
{
    const std::string name = HartUnitsName(code, classification);
    return IsNamedUnit(code, classification) ? " " + name : " (" + name + ")";
}

std::string DateText(unsigned day, unsigned month, unsigned year)
{
    if (day >= 1 && day <= 31 && month >= 1 && month <= 12) {
        return FormatText("%04u-%02u-%02u", 1900u + year, month, day);
    }
    return FormatText("day %u month %u year %u (not a valid date)", day, month, year);
}

std::string TimeText(uint32_t value)
{
    // 1/32 ms since midnight.
    const uint32_t ms = value / 32;
    return FormatText("%02u:%02u:%02u.%03u", static_cast<unsigned>(ms / 3600000),
                      static_cast<unsigned>(ms / 60000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                      static_cast<unsigned>(ms % 1000));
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
    bool Ended() const { return m_ended; }
    std::size_t Remaining() const { return m_count - m_offset; }
    const uint8_t* Here() const { return m_bytes + m_offset; }
    void Skip(std::size_t count) { m_offset += count; }

    uint8_t Byte() { return m_bytes[m_offset++]; }
    unsigned Word() { return GetBigEndian16(Take(2)); }
    uint32_t Word24() { return GetBigEndian24(Take(3)); }
    uint32_t Word32() { return GetBigEndian32(Take(4)); }
    float Float() { return GetBigEndianFloat(Take(4)); }

private:
    // The next count bytes, passed over.
    const uint8_t* Take(std::size_t count)
    {
        const uint8_t* here = Here();
        m_offset += count;
        return here;
    }

    const uint8_t* m_bytes;
    std::size_t m_count;
    std::size_t m_offset = 0;
    bool m_ended = false;
};

class CLayoutReader {
public:
    CLayoutReader(CPayloadCursor& in, Parts& parts) : m_in(in), m_parts(parts) {}

    // Reads the fields in order; stops at the first that does not fit and
    // shows the bytes left over, naming the field they would begin.
    void Read(const HartPayloadLayout& layout)
    {
        for (std::size_t i = 0; i < layout.count; ++i) {
            const HartField& field = layout.fields[i];
            if (!m_in.Has(HartFieldSize(field))) {
                if (m_in.Remaining() > 0) {
                    m_parts.push_back(FormatText("%s cut: %s", field.name,
                                                 HexBytes(m_in.Here(), m_in.Remaining()).c_str()));
                    m_in.Skip(m_in.Remaining());
                }
                return;
            }
            ReadField(field);
        }
        if (m_in.Remaining() > 0) {
            m_parts.push_back(CountText(m_in.Remaining(), "more byte") + ": " +
                              HexBytes(m_in.Here(), m_in.Remaining()));
            m_in.Skip(m_in.Remaining());
        }
    }

private:
    void Add(std::string text) { m_parts.push_back(std::move(text)); }

    void ReadField(const HartField& field)
    {
        const char* name = field.name;
        switch (field.kind) {
        case HartFieldKind::Byte:
            Add(FormatText("%s %u", name, static_cast<unsigned>(m_in.Byte())));
            break;
        case HartFieldKind::Hex8:
            Add(FormatText("%s 0x%02X", name, static_cast<unsigned>(m_in.Byte())));
            break;
        case HartFieldKind::Word:
            Add(FormatText("%s %u", name, m_in.Word()));
            break;
        case HartFieldKind::Hex16:
            Add(FormatText("%s 0x%04X", name, m_in.Word()));
            break;
        case HartFieldKind::Number24:
            Add(FormatText("%s %u", name, static_cast<unsigned>(m_in.Word24())));
            break;
        case HartFieldKind::DeviceId:
            Add(FormatText("%s 0x%06X", name, static_cast<unsigned>(m_in.Word24())));
            break;
        case HartFieldKind::Float:
            Add(FormatText("%s %s%s", name, FloatText(m_in.Float()).c_str(), field.suffix));
            break;
        case HartFieldKind::Units:
            m_units = m_in.Byte();
            Add(FormatText("%s %s", name, HartUnitsName(m_units, m_classification).c_str()));
            break;
        case HartFieldKind::Value:
            Add(FormatText("%s %s%s", name, FloatText(m_in.Float()).c_str(),
                           UnitsSuffix(m_units, m_classification).c_str()));
            break;
        case HartFieldKind::UnitsValue: {
            const uint8_t units = m_in.Byte();
            Add(FormatText("%s %s%s", name, FloatText(m_in.Float()).c_str(), UnitsSuffix(units).c_str()));
            break;
        }
        case HartFieldKind::Code:
        case HartFieldKind::Manufacturer8: {
            const unsigned code = m_in.Byte();
            // A classification before a units field names its expansion-range code.
            if (field.table == &kHartVariableClassifications) m_classification = code;
            Add(FormatText("%s %s", name, NamedCode(*field.table, code).c_str()));
            break;
        }
        case HartFieldKind::Manufacturer16: {
            const unsigned code = m_in.Word();
            const char* maker = FindHartCodeName(*field.table, code);
            Add(maker == nullptr ? FormatText("%s 0x%04X", name, code)
                                 : FormatText("%s %s (0x%04X)", name, maker, code));
            break;
        }
        case HartFieldKind::Bits:
            Add(FormatText("%s %s", name, BitsText(*field.table, m_in.Byte()).c_str()));
            break;
        case HartFieldKind::HardwareSignalling: {
            const unsigned byte = m_in.Byte();
            Add(FormatText("%s %u", name, byte >> 3));
            Add("physical signalling " + NamedCode(*field.table, byte & 7));
            break;
        }
        case HartFieldKind::IdentityMarker: {
            const unsigned marker = m_in.Byte();
            if (marker != kExpansionCode) {
                Add(FormatText("%s 0x%02X (expected 0x%02X)", name, marker, static_cast<unsigned>(kExpansionCode)));
            }
            break;
        }
        case HartFieldKind::VariableCode:
            Add(FormatText("%s %s", name, NamedCode(kHartDeviceVariableCodes, m_in.Byte()).c_str()));
            break;
        case HartFieldKind::PackedAscii:
            Add(FormatText("%s %s", name,
                           QuotedText(UnpackAscii(m_in.Here(), static_cast<uint8_t>(field.size))).c_str()));
            m_in.Skip(field.size);
            break;
        case HartFieldKind::Latin1: {
            std::string text;
            std::size_t i = 0;
            for (; i < field.size && m_in.Here()[i] != 0; ++i) text += static_cast<char>(m_in.Here()[i]);
            // Bytes after the first zero that are not zero are shown too.
            std::size_t tail = field.size;
            while (tail > i && m_in.Here()[tail - 1] == 0) --tail;
            Add(FormatText("%s %s", name, QuotedText(text).c_str()));
            if (tail > i) Add(FormatText("after the %s: %s", name, HexBytes(m_in.Here() + i, tail - i).c_str()));
            m_in.Skip(field.size);
            break;
        }
        case HartFieldKind::HexBytes:
            Add(FormatText("%s %s", name, HexBytes(m_in.Here(), field.size).c_str()));
            m_in.Skip(field.size);
            break;
        case HartFieldKind::Date: {
            const unsigned day = m_in.Byte();
            const unsigned month = m_in.Byte();
            const unsigned year = m_in.Byte();
            Add(FormatText("%s %s", name, DateText(day, month, year).c_str()));
            break;
        }
        case HartFieldKind::Time:
            Add(FormatText("%s %s", name, TimeText(m_in.Word32()).c_str()));
            break;
        case HartFieldKind::Period:
            Add(FormatText("%s %.6g s", name, m_in.Word32() / 32000.0));
            break;
        case HartFieldKind::DeviceVariableSlots:
            ReadDeviceVariableSlots();
            break;
        case HartFieldKind::VariableSlots:
            while (m_in.Remaining() >= kHartVariableSlotSize) {
                const unsigned code = m_in.Byte();
                const uint8_t units = m_in.Byte();
                const float value = m_in.Float();
                Add(FormatText("device variable %s %s%s", NamedCode(kHartDeviceVariableCodes, code).c_str(),
                               FloatText(value).c_str(), UnitsSuffix(units).c_str()));
            }
            break;
        case HartFieldKind::DeviceList:
            ReadDeviceList();
            break;
        case HartFieldKind::Rest:
            if (m_in.Remaining() > 0) {
                Add(FormatText("%s %s", name, HexBytes(m_in.Here(), m_in.Remaining()).c_str()));
                m_in.Skip(m_in.Remaining());
            }
            break;
        }
    }

    // Cmd 9: slots of code, classification, units, value, status, as many as
    // the reply's length holds (DivideDeviceVariableSlots); a rest that is no
    // time stamp is shown as bytes.
    void ReadDeviceVariableSlots()
    {
        const HartDeviceVariableSlots divided = DivideDeviceVariableSlots(m_in.Remaining());
        for (unsigned slot = 0; slot < divided.count; ++slot) {
            const unsigned code = m_in.Byte();
            const unsigned classification = m_in.Byte();
            const uint8_t units = m_in.Byte();
            const float value = m_in.Float();
            const unsigned status = m_in.Byte();
            std::string text = FormatText("slot %u: device variable %s %s%s, %s", slot,
                                          NamedCode(kHartDeviceVariableCodes, code).c_str(),
                                          FloatText(value).c_str(), UnitsSuffix(units, classification).c_str(),
                                          NamedCode(kHartVariableClassifications, classification).c_str());
            text += ", status " + HartVariableStatusText(static_cast<uint8_t>(status));
            Add(text);
        }
        if (divided.rest > 0) {
            Add(CountText(divided.rest, "more byte") + ": " + HexBytes(m_in.Here(), divided.rest));
            m_in.Skip(divided.rest);
        }
    }

    void ReadDeviceList()
    {
        if (!m_in.Has(kHartDeviceListHeaderSize)) return;
        Add("leading bytes " + HexBytes(m_in.Here(), kHartDeviceListHeaderSize));
        m_in.Skip(kHartDeviceListHeaderSize);
        std::string list;
        std::size_t entries = 0;
        while (m_in.Remaining() >= kHartDeviceListEntrySize) {
            const unsigned type = m_in.Word();
            const auto id = static_cast<unsigned>(m_in.Word24());
            list += entries == 0 ? ": " : ", ";
            list += FormatText("0x%04X/0x%06X", type, id);
            ++entries;
        }
        Add(CountText(entries, "device") + list);
    }

    CPayloadCursor& m_in;
    Parts& m_parts;
    uint8_t m_units = 250;
    unsigned m_classification = kNoClassification;
};

} // namespace

void AppendHartPayloadFields(const HartPayloadLayout& layout, const uint8_t* payload, std::size_t arrived,
                             std::vector<std::string>& parts)
{
    CPayloadCursor in(payload, arrived);
    CLayoutReader(in, parts).Read(layout);
}

std::string HartUnitsName(uint8_t code, unsigned classification)
{
    if (const char* name = ExpandedUnitName(code, classification)) return name;
    return HartUnitsName(code);
}

std::string HartUnitsName(uint8_t code)
{
    const unsigned value = code;
    if (const char* name = FindHartCodeName(kHartUnitCodes, value)) {
        return IsNamedUnit(code) ? std::string(name) : FormatText("units %s", name);
    }
    if (value >= 170 && value <= 219) return FormatText("units %u, expansion range", value);
    if (value >= 240 && value <= 249) return FormatText("units %u, manufacturer-specific", value);
    return FormatText("units %u", value);
}

std::string HartVariableStatusText(uint8_t status)
{
    std::string text = FormatText("0x%02X (%s, %s", static_cast<unsigned>(status),
                                  FindHartCodeName(kHartVariableQuality, status >> 6u),
                                  FindHartCodeName(kHartVariableLimits, (status >> 4u) & 3u));
    const std::string bits = HartBitNames(kHartVariableStatusBits, status & 0x0Fu);
    return text + (bits.empty() ? ")" : ", " + bits + ")");
}
