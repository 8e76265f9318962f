#include "outputs/CsvFormat.h"

#include <charconv>
#include <cmath>

#include "messages/HartReplyDecoder.h"

void AppendCsvValueText(std::string& out, float value)
{
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-Inf" : "Inf";
    } else {
        // As printf's "%.9g" writes it.
        char text[32];
        const auto written =
            std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 9);
        out.append(text, written.ptr);
    }
}

std::string CsvValueText(float value)
{
    std::string text;
    AppendCsvValueText(text, value);
    return text;
}

std::string CsvHeaderRow()
{
    return "time,device,command,variable,value,unit,status,published\r\n";
}

void AppendCsvField(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string CsvField(const std::string& text)
{
    std::string field;
    AppendCsvField(field, text);
    return field;
}

void AppendCsvValueRow(std::string& out, std::string_view time, const ProcessValue& value,
                       const DeviceRecord& device)
{
    AppendCsvRowHead(out, time, device);
    AppendCsvRowRest(out, value);
}

void AppendCsvRowHead(std::string& out, std::string_view time, const DeviceRecord& device)
{
    AppendCsvField(out, time);
    out += ',';
    AppendCsvField(out, Latin1ToUtf8(DeviceDisplayName(device)));
    out += ',';
}

void AppendCsvRowRest(std::string& out, const ProcessValue& value)
{
    char number[16];
    const auto written = std::to_chars(number, number + sizeof number, value.command);
    out.append(number, written.ptr);
    out += ',';
    AppendCsvField(out, value.variable);
    out += ',';
    AppendCsvValueText(out, value.value);
    out += ',';
    AppendCsvField(out, value.unitName);
    out += ',';
    if (value.status) AppendCsvField(out, HartVariableStatusText(*value.status));
    out += value.published ? ",published\r\n" : ",\r\n";
}

std::string CsvValueRow(const std::string& time, const ProcessValue& value, const DeviceRecord& device)
{
    std::string row;
    AppendCsvValueRow(row, time, value, device);
    return row;
}
