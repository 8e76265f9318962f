#include "outputs/CsvFormat.h"

#include <cmath>

#include "messages/HartReplyDecoder.h"
#include "text/Format.h"

std::string CsvValueText(float value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
    return FormatText("%.9g", static_cast<double>(value));
}

std::string CsvHeaderRow()
{
    return "time,device,command,variable,value,unit,status,published\r\n";
}

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvValueRow(const std::string& time, const ProcessValue& value, const DeviceRecord& device)
{
    std::string row = CsvField(time);
    row += ',' + CsvField(Latin1ToUtf8(DeviceDisplayName(device)));
    row += ',' + std::to_string(value.command);
    row += ',' + CsvField(value.variable);
    row += ',' + CsvValueText(value.value);
    row += ',' + CsvField(value.unitName);
    row += ',' + (value.status ? CsvField(HartVariableStatusText(*value.status)) : std::string());
    row += value.published ? ",published" : ",";
    return row + "\r\n";
}
