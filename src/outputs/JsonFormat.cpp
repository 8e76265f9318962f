#include "outputs/JsonFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "messages/HartReplyDecoder.h"
#include "outputs/CsvFormat.h"
#include "text/Latin1Text.h"

namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json OrNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json TextOrNull(const std::optional<std::string>& latin1)
{
    return latin1 ? Json(Latin1ToUtf8(*latin1)) : Json(nullptr);
}

Json Begin(const char* type, const std::string& time, uint64_t exchange)
{
    Json object;
    object["schema"] = kJsonSchemaVersion;
    object["type"] = type;
    object["time"] = time;
    object["exchange"] = exchange;
    return object;
}

Json LongAddressOrNull(const DeviceRecord& device)
{
    return device.longAddress ? Json(LongAddressText(*device.longAddress)) : Json(nullptr);
}

// Invalid UTF-8 cannot come (every text of a device is converted, the rest
// is ours), but a dump never throws: anything else is replaced.
std::string Dump(const Json& object)
{
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string ShortestFloatText(float value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) return CsvValueText(value);
    return std::string(text, end);
}

std::string JsonDeviceObject(const std::string& time, const DeviceRecord& device, uint64_t exchange)
{
    Json object = Begin("device", time, exchange);
    object["device"] = Latin1ToUtf8(DeviceDisplayName(device));
    object["long_address"] = LongAddressOrNull(device);
    object["polling_address"] = OrNull(device.pollingAddress);
    object["gateway"] = device.isGateway;
    object["manufacturer"] = OrNull(device.manufacturer);
    object["manufacturer_name"] =
        device.manufacturer ? Json(HartManufacturerName(*device.manufacturer)) : Json(nullptr);
    object["device_type"] = OrNull(device.deviceType);
    object["device_id"] = OrNull(device.deviceId);
    object["hart_revision"] = OrNull(device.hartRevision);
    object["tag"] = TextOrNull(device.tag);
    object["long_tag"] = TextOrNull(device.longTag);
    return Dump(object);
}

std::string JsonHealthObject(const std::string& time, const DeviceRecord& device, const DeviceHealth& health,
                             uint64_t exchange)
{
    Json object = Begin("health", time, exchange);
    object["device"] = Latin1ToUtf8(DeviceDisplayName(device));
    object["long_address"] = LongAddressOrNull(device);
    object["category"] = Ne107CategoryName(health.category);
    object["letter"] = Ne107CategoryLetter(health.category);
    object["reasons"] = health.reasons;
    return Dump(object);
}

std::string JsonValueObject(const std::string& time, const ProcessValue& value, const DeviceRecord& device,
                            uint64_t exchange)
{
    Json object = Begin("value", time, exchange);
    object["device"] = Latin1ToUtf8(DeviceDisplayName(device));
    object["long_address"] = LongAddressOrNull(device);
    object["command"] = value.command;
    object["variable"] = value.variable;
    // The number as the float's shortest exact text reads as a double, so
    // 12.3f is written 12.3, not 12.300000190734863.
    object["value"] = std::isfinite(value.value) ? Json(std::strtod(ShortestFloatText(value.value).c_str(), nullptr))
                                                 : Json(nullptr);
    object["value_text"] = CsvValueText(value.value);
    object["unit_code"] = value.unitCode;
    object["unit"] = value.unitName;
    object["status_code"] = OrNull(value.status);
    object["status"] = value.status ? Json(HartVariableStatusText(*value.status)) : Json(nullptr);
    if (value.published) object["published"] = true;
    return Dump(object);
}

std::string JsonExchangeObject(const std::string& time, const ExchangeFact& exchange)
{
    Json object = Begin("exchange", time, exchange.number);
    object["command"] = OrNull(exchange.command);
    object["response_code"] = OrNull(exchange.responseCode);
    object["response"] = exchange.responseCode && !exchange.responseText.empty() ? Json(exchange.responseText)
                                                                                  : Json(nullptr);
    object["round_trip_ms"] = OrNull(exchange.roundTripMs);
    object["failure"] = exchange.failure.empty() ? Json(nullptr) : Json(exchange.failure);
    // The device the request named, as far as it is known.
    object["device"] = !exchange.deviceName.empty() ? Json(Latin1ToUtf8(exchange.deviceName))
                       : exchange.longAddress  ? Json(LongAddressText(*exchange.longAddress))
                                               : Json(nullptr);
    object["long_address"] = exchange.longAddress ? Json(LongAddressText(*exchange.longAddress)) : Json(nullptr);
    object["polling_address"] = OrNull(exchange.pollingAddress);
    object["tag"] = TextOrNull(exchange.tag);
    object["long_tag"] = TextOrNull(exchange.longTag);
    // The failure as data.
    const std::optional<ExchangeFact::Failure>& failure = exchange.failureData;
    object["failure_stage"] = failure ? Json(failure->stage) : Json(nullptr);
    object["failure_error"] = failure && failure->errorNumber != 0 ? Json(failure->errorNumber) : Json(nullptr);
    object["failure_error_name"] = failure && !failure->errorName.empty() ? Json(failure->errorName) : Json(nullptr);
    object["failure_words"] = failure ? Json(failure->words) : Json(nullptr);
    object["timed_out"] = exchange.timedOut;
    return Dump(object);
}
