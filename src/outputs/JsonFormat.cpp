#include "outputs/JsonFormat.h"

#include <charconv>
#include <cmath>

#include "messages/HartReplyDecoder.h"
#include "outputs/CsvFormat.h"
#include "outputs/JsonObjectWriter.h"
#include "text/Latin1Text.h"

namespace {

void TextOrNull(CJsonObjectWriter& object, std::string_view key, const std::optional<std::string>& latin1)
{
    if (latin1) {
        object.Text(key, Latin1ToUtf8(*latin1));
    } else {
        object.Null(key);
    }
}

CJsonObjectWriter Begin(std::string& out, const char* type, const std::string& time, uint64_t exchange)
{
    CJsonObjectWriter object(out);
    object.Signed("schema", kJsonSchemaVersion);
    object.Text("type", type);
    object.Text("time", time);
    object.Unsigned("exchange", exchange);
    return object;
}

void LongAddressOrNull(CJsonObjectWriter& object, const std::optional<HartLongAddress>& address)
{
    if (address) {
        object.Text("long_address", LongAddressText(*address));
    } else {
        object.Null("long_address");
    }
}

// The members every object begins with, up to the type's name: the schema
// version written as a number.
std::string ObjectHead(const char* type)
{
    std::string head = "{\"schema\":";
    AppendJsonSigned(head, kJsonSchemaVersion);
    head += ",\"type\":\"";
    head += type;
    head += "\",\"time\":\"";
    return head;
}

const std::string& ValueHead()
{
    static const std::string head = ObjectHead("value");
    return head;
}

const std::string& ExchangeHead()
{
    static const std::string head = ObjectHead("exchange");
    return head;
}

// {"schema","type","time","exchange" of the objects written piece by piece.
void AppendHead(std::string& out, const std::string& head, const std::string& time, uint64_t exchange)
{
    out += head;
    AppendJsonTextBody(out, time);
    AppendJsonLiteral(out, "\",\"exchange\":");
    AppendJsonUnsigned(out, exchange);
}

void AppendLongAddress(std::string& out, const HartLongAddress& address)
{
    AppendJsonText(out, LongAddressText(address));
}

void AppendLongAddressOrNull(std::string& out, const std::optional<HartLongAddress>& address)
{
    if (address) {
        AppendLongAddress(out, *address);
    } else {
        AppendJsonLiteral(out, "null");
    }
}

template <typename Integer>
void AppendUnsignedOrNull(std::string& out, const std::optional<Integer>& value)
{
    if (value) {
        AppendJsonUnsigned(out, static_cast<uint64_t>(*value));
    } else {
        AppendJsonLiteral(out, "null");
    }
}

// A text, null when empty.
void AppendTextOrNull(std::string& out, const std::string& utf8)
{
    if (utf8.empty()) {
        AppendJsonLiteral(out, "null");
    } else {
        AppendJsonText(out, utf8);
    }
}

void AppendLatin1OrNull(std::string& out, const std::optional<std::string>& latin1)
{
    if (latin1) {
        AppendJsonText(out, Latin1ToUtf8(*latin1));
    } else {
        AppendJsonLiteral(out, "null");
    }
}

// The float's shortest exact text read as a double, so 12.3f is written
// 12.3, not 12.300000190734863.
double ShortestAsDouble(float value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double read = static_cast<double>(value);
    if (written.ec == std::errc()) std::from_chars(text, written.ptr, read);
    return read;
}

template <typename Make>
std::string Made(Make make)
{
    std::string out;
    make(out);
    return out;
}

} // namespace

std::string ShortestFloatText(float value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) return CsvValueText(value);
    return std::string(text, end);
}

void AppendJsonDeviceObject(std::string& out, const std::string& time, const DeviceRecord& device, uint64_t exchange)
{
    CJsonObjectWriter object = Begin(out, "device", time, exchange);
    object.Text("device", Latin1ToUtf8(DeviceDisplayName(device)));
    LongAddressOrNull(object, device.longAddress);
    object.UnsignedOrNull("polling_address", device.pollingAddress);
    object.Bool("gateway", device.isGateway);
    object.UnsignedOrNull("manufacturer", device.manufacturer);
    if (device.manufacturer) {
        object.Text("manufacturer_name", HartManufacturerName(*device.manufacturer));
    } else {
        object.Null("manufacturer_name");
    }
    object.UnsignedOrNull("device_type", device.deviceType);
    object.UnsignedOrNull("device_id", device.deviceId);
    object.UnsignedOrNull("hart_revision", device.hartRevision);
    TextOrNull(object, "tag", device.tag);
    TextOrNull(object, "long_tag", device.longTag);
    object.End();
}

void AppendJsonHealthObject(std::string& out, const std::string& time, const DeviceRecord& device,
                            const DeviceHealth& health, uint64_t exchange)
{
    CJsonObjectWriter object = Begin(out, "health", time, exchange);
    object.Text("device", Latin1ToUtf8(DeviceDisplayName(device)));
    LongAddressOrNull(object, device.longAddress);
    object.Text("category", Ne107CategoryName(health.category));
    object.Text("letter", Ne107CategoryLetter(health.category));
    object.TextList("reasons", health.reasons);
    object.End();
}

void AppendJsonValueObject(std::string& out, const std::string& time, const ProcessValue& value,
                           const DeviceRecord& device, uint64_t exchange)
{
    AppendJsonValueHead(out, time, device, exchange);
    AppendJsonValueRest(out, value);
}

void AppendJsonValueHead(std::string& out, const std::string& time, const DeviceRecord& device, uint64_t exchange)
{
    AppendHead(out, ValueHead(), time, exchange);
    AppendJsonLiteral(out, ",\"device\":\"");
    AppendJsonTextBody(out, Latin1ToUtf8(DeviceDisplayName(device)));
    AppendJsonLiteral(out, "\",\"long_address\":");
    AppendLongAddressOrNull(out, device.longAddress);
}

void AppendJsonValueRest(std::string& out, const ProcessValue& value)
{
    AppendJsonLiteral(out, ",\"command\":");
    AppendJsonUnsigned(out, value.command);
    AppendJsonLiteral(out, ",\"variable\":\"");
    AppendJsonTextBody(out, value.variable);
    AppendJsonLiteral(out, "\",\"value\":");
    if (std::isfinite(value.value)) {
        AppendJsonNumber(out, ShortestAsDouble(value.value));
    } else {
        AppendJsonLiteral(out, "null");
    }
    // The CSV's text of the value is digits, signs, '.', 'e', "NaN" or
    // "Inf": nothing a JSON text escapes.
    AppendJsonLiteral(out, ",\"value_text\":\"");
    AppendCsvValueText(out, value.value);
    AppendJsonLiteral(out, "\",\"unit_code\":");
    AppendJsonUnsigned(out, value.unitCode);
    AppendJsonLiteral(out, ",\"unit\":\"");
    AppendJsonTextBody(out, value.unitName);
    if (value.status) {
        AppendJsonLiteral(out, "\",\"status_code\":");
        AppendJsonUnsigned(out, *value.status);
        AppendJsonLiteral(out, ",\"status\":\"");
        AppendJsonTextBody(out, HartVariableStatusText(*value.status));
        out += '"';
    } else {
        AppendJsonLiteral(out, "\",\"status_code\":null,\"status\":null");
    }
    if (value.published) AppendJsonLiteral(out, ",\"published\":true");
    out += '}';
}

void AppendJsonExchangeObject(std::string& out, const std::string& time, const ExchangeFact& exchange)
{
    AppendHead(out, ExchangeHead(), time, exchange.number);
    AppendJsonLiteral(out, ",\"command\":");
    AppendUnsignedOrNull(out, exchange.command);
    AppendJsonLiteral(out, ",\"response_code\":");
    AppendUnsignedOrNull(out, exchange.responseCode);
    AppendJsonLiteral(out, ",\"response\":");
    if (exchange.responseCode && !exchange.responseText.empty()) {
        AppendJsonText(out, exchange.responseText);
    } else {
        AppendJsonLiteral(out, "null");
    }
    AppendJsonLiteral(out, ",\"round_trip_ms\":");
    if (exchange.roundTripMs) {
        AppendJsonSigned(out, *exchange.roundTripMs);
    } else {
        AppendJsonLiteral(out, "null");
    }
    AppendJsonLiteral(out, ",\"failure\":");
    AppendTextOrNull(out, exchange.failure);
    // The device the request named, as far as it is known.
    AppendJsonLiteral(out, ",\"device\":");
    if (!exchange.deviceName.empty()) {
        AppendJsonText(out, Latin1ToUtf8(exchange.deviceName));
    } else if (exchange.longAddress) {
        AppendLongAddress(out, *exchange.longAddress);
    } else {
        AppendJsonLiteral(out, "null");
    }
    AppendJsonLiteral(out, ",\"long_address\":");
    AppendLongAddressOrNull(out, exchange.longAddress);
    AppendJsonLiteral(out, ",\"polling_address\":");
    AppendUnsignedOrNull(out, exchange.pollingAddress);
    AppendJsonLiteral(out, ",\"tag\":");
    AppendLatin1OrNull(out, exchange.tag);
    AppendJsonLiteral(out, ",\"long_tag\":");
    AppendLatin1OrNull(out, exchange.longTag);
    // The failure as data.
    const std::optional<ExchangeFact::Failure>& failure = exchange.failureData;
    if (failure) {
        AppendJsonLiteral(out, ",\"failure_stage\":");
        AppendJsonText(out, failure->stage);
        AppendJsonLiteral(out, ",\"failure_error\":");
        if (failure->errorNumber != 0) {
            AppendJsonSigned(out, failure->errorNumber);
        } else {
            AppendJsonLiteral(out, "null");
        }
        AppendJsonLiteral(out, ",\"failure_error_name\":");
        AppendTextOrNull(out, failure->errorName);
        AppendJsonLiteral(out, ",\"failure_words\":");
        AppendJsonText(out, failure->words);
    } else {
        AppendJsonLiteral(out, ",\"failure_stage\":null,\"failure_error\":null,\"failure_error_name\":null,"
                               "\"failure_words\":null");
    }
    if (exchange.timedOut) {
        AppendJsonLiteral(out, ",\"timed_out\":true}");
    } else {
        AppendJsonLiteral(out, ",\"timed_out\":false}");
    }
}

std::string JsonDeviceObject(const std::string& time, const DeviceRecord& device, uint64_t exchange)
{
    return Made([&](std::string& out) { AppendJsonDeviceObject(out, time, device, exchange); });
}

std::string JsonHealthObject(const std::string& time, const DeviceRecord& device, const DeviceHealth& health,
                             uint64_t exchange)
{
    return Made([&](std::string& out) { AppendJsonHealthObject(out, time, device, health, exchange); });
}

std::string JsonValueObject(const std::string& time, const ProcessValue& value, const DeviceRecord& device,
                            uint64_t exchange)
{
    return Made([&](std::string& out) { AppendJsonValueObject(out, time, value, device, exchange); });
}

std::string JsonExchangeObject(const std::string& time, const ExchangeFact& exchange)
{
    return Made([&](std::string& out) { AppendJsonExchangeObject(out, time, exchange); });
}
