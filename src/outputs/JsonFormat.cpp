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
    CJsonObjectWriter object = Begin(out, "value", time, exchange);
    object.Text("device", Latin1ToUtf8(DeviceDisplayName(device)));
    LongAddressOrNull(object, device.longAddress);
}

void AppendJsonValueRest(std::string& out, const ProcessValue& value)
{
    CJsonObjectWriter object(out, CJsonObjectWriter::kGoesOn);
    object.Unsigned("command", value.command);
    object.Text("variable", value.variable);
    if (std::isfinite(value.value)) {
        object.Number("value", ShortestAsDouble(value.value));
    } else {
        object.Null("value");
    }
    object.Text("value_text", CsvValueText(value.value));
    object.Unsigned("unit_code", value.unitCode);
    object.Text("unit", value.unitName);
    object.UnsignedOrNull("status_code", value.status);
    if (value.status) {
        object.Text("status", HartVariableStatusText(*value.status));
    } else {
        object.Null("status");
    }
    if (value.published) object.Bool("published", true);
    object.End();
}

void AppendJsonExchangeObject(std::string& out, const std::string& time, const ExchangeFact& exchange)
{
    CJsonObjectWriter object = Begin(out, "exchange", time, exchange.number);
    object.UnsignedOrNull("command", exchange.command);
    object.UnsignedOrNull("response_code", exchange.responseCode);
    if (exchange.responseCode && !exchange.responseText.empty()) {
        object.Text("response", exchange.responseText);
    } else {
        object.Null("response");
    }
    object.SignedOrNull("round_trip_ms", exchange.roundTripMs);
    if (exchange.failure.empty()) {
        object.Null("failure");
    } else {
        object.Text("failure", exchange.failure);
    }
    // The device the request named, as far as it is known.
    if (!exchange.deviceName.empty()) {
        object.Text("device", Latin1ToUtf8(exchange.deviceName));
    } else if (exchange.longAddress) {
        object.Text("device", LongAddressText(*exchange.longAddress));
    } else {
        object.Null("device");
    }
    LongAddressOrNull(object, exchange.longAddress);
    object.UnsignedOrNull("polling_address", exchange.pollingAddress);
    TextOrNull(object, "tag", exchange.tag);
    TextOrNull(object, "long_tag", exchange.longTag);
    // The failure as data.
    const std::optional<ExchangeFact::Failure>& failure = exchange.failureData;
    if (failure) {
        object.Text("failure_stage", failure->stage);
    } else {
        object.Null("failure_stage");
    }
    if (failure && failure->errorNumber != 0) {
        object.Signed("failure_error", failure->errorNumber);
    } else {
        object.Null("failure_error");
    }
    if (failure && !failure->errorName.empty()) {
        object.Text("failure_error_name", failure->errorName);
    } else {
        object.Null("failure_error_name");
    }
    if (failure) {
        object.Text("failure_words", failure->words);
    } else {
        object.Null("failure_words");
    }
    object.Bool("timed_out", exchange.timedOut);
    object.End();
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
