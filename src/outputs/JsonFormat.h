#pragma once

#include <cstdint>
#include <string>

#include "facts/DeviceHealth.h"
#include "facts/DeviceRecord.h"
#include "facts/ExchangeFact.h"
#include "facts/ReplyFacts.h"

// The objects of a JSON-lines recording, one a line, each with its schema
// version and its type: "device", "value" or "exchange". Every text is UTF-8
// (the device's texts converted from Latin-1); a number that is no number
// (NaN, Inf) is null with its text beside it. Where the CSV has a field the
// object has the same name (time, device, command, variable, value, unit,
// status). Written as the JSON library's serializer writes them, its
// escaping and its number text (CJsonObjectWriter), without its tree of
// values; never throws but for memory. Each Append form appends the object
// to out (no line end), for a caller that gathers several.

// The version of the objects' fields; raised when a field changes meaning
// or goes (a new field keeps it).
inline constexpr int kJsonSchemaVersion = 1;

// What is known of a device: {"schema","type":"device","time","exchange",
// "device","long_address","polling_address","gateway","manufacturer",
// "manufacturer_name","device_type","device_id","hart_revision","tag",
// "long_tag"}; a part not known yet is null. time is the caller's ISO 8601
// text; exchange the number of the exchange whose reply taught it (0: none).
std::string JsonDeviceObject(const std::string& time, const DeviceRecord& device, uint64_t exchange);
void AppendJsonDeviceObject(std::string& out, const std::string& time, const DeviceRecord& device, uint64_t exchange);

// One process value: {"schema","type":"value","time","exchange","device",
// "long_address","command","variable","value","value_text","unit_code",
// "unit","status_code","status"}. value is the float's shortest exact
// decimal (null for NaN and Inf); value_text is the CSV's text of it. A
// value of a published message (a device's burst, not a reply) has one more
// field, "published": true; exchange is then the exchange it arrived during.
std::string JsonValueObject(const std::string& time, const ProcessValue& value, const DeviceRecord& device,
                            uint64_t exchange);
void AppendJsonValueObject(std::string& out, const std::string& time, const ProcessValue& value,
                           const DeviceRecord& device, uint64_t exchange);
// The same object in two parts, for the values of one reply: its head, the
// same for each of them (up to "long_address": made once), and the rest,
// from "command" on, of each value.
void AppendJsonValueHead(std::string& out, const std::string& time, const DeviceRecord& device, uint64_t exchange);
void AppendJsonValueRest(std::string& out, const ProcessValue& value);

// A device's health in NE 107's terms, when it changed: {"schema","type":
// "health","time","exchange","device","long_address","category","letter",
// "reasons"} (reasons a list of texts, empty when good).
std::string JsonHealthObject(const std::string& time, const DeviceRecord& device, const DeviceHealth& health,
                             uint64_t exchange);
void AppendJsonHealthObject(std::string& out, const std::string& time, const DeviceRecord& device,
                            const DeviceHealth& health, uint64_t exchange);

// One exchange: {"schema","type":"exchange","time","exchange","command",
// "response_code","response","round_trip_ms","failure","device",
// "long_address","polling_address","tag","long_tag","failure_stage",
// "failure_error","failure_error_name","failure_words","timed_out"}; null
// where the exchange has none. The device is the one the request named
// (its display name, else its long address); the failure_ fields carry the
// failure as data: its stage, the system's error number and name, and the
// words that explain it.
std::string JsonExchangeObject(const std::string& time, const ExchangeFact& exchange);
void AppendJsonExchangeObject(std::string& out, const std::string& time, const ExchangeFact& exchange);

// The float's shortest decimal that reads back as the same float ("12.3").
std::string ShortestFloatText(float value);
