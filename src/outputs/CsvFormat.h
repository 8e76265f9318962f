#pragma once

#include <string>
#include <string_view>

#include "facts/DeviceRecord.h"
#include "facts/ReplyFacts.h"
#include "text/Latin1Text.h" // Latin1ToUtf8, for the rows' texts

// The rows of a CSV recording of process values (RFC 4180: fields with a
// comma, a quote or a line break in double quotes, quotes doubled; rows end
// with CR LF), in UTF-8.

// "time,device,command,variable,value,unit,status,published" and CR LF.
std::string CsvHeaderRow();

// One row: time as given (the caller's ISO 8601 text), the device's display
// name, the command number, the variable, the value with 9 significant
// digits (enough to give back the exact float; "NaN", "Inf", "-Inf"), the
// unit's name, the variable's status in words when the reply carries one
// (else empty), and "published" for a value of a published message (a
// device's burst; the device column names the device it came from), empty
// for a reply's. The device name is converted from Latin-1. The last column
// came after the others: a reader of the first seven reads on unchanged.
std::string CsvValueRow(const std::string& time, const ProcessValue& value, const DeviceRecord& device);
// The same row appended to out, for a caller that gathers several.
void AppendCsvValueRow(std::string& out, std::string_view time, const ProcessValue& value,
                       const DeviceRecord& device);
// The same row in two parts, for the values of one reply: its head, the
// same for each of them (time and device, with their commas: made once),
// and the rest, from the command on, of each value.
void AppendCsvRowHead(std::string& out, std::string_view time, const DeviceRecord& device);
void AppendCsvRowRest(std::string& out, const ProcessValue& value);

// A value with 9 significant digits (enough to give back the exact float),
// or "NaN", "Inf", "-Inf".
std::string CsvValueText(float value);
void AppendCsvValueText(std::string& out, float value);

// A field as RFC 4180 writes it: as it is, or in double quotes when it holds
// a comma, a double quote, CR or LF.
std::string CsvField(const std::string& text);
void AppendCsvField(std::string& out, std::string_view text);
