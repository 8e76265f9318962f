#include "app/window/TrendCsv.h"

#include "outputs/CsvFormat.h"

std::string TrendCsvText(const CTrendStore& store, const std::vector<TrendCsvSeries>& series,
                         const std::function<std::string(int64_t)>& timeText)
{
    std::string text =
        "# The trend's retained data, decimated: one row per time bucket of a series (the first, last, "
        "minimum and maximum value in it). Record to CSV keeps every value.\r\n"
        "time,device,variable,unit,first,last,minimum,maximum\r\n";
    for (const TrendCsvSeries& one : series) {
        const CTrendSeries* kept = store.Find(one.key);
        if (!kept || kept->Empty()) continue;
        const int64_t from = kept->FirstTime();
        const int64_t to = kept->LastTime() + 1;
        // A column of a millisecond: the query reads the finest level that
        // still reaches back to from, a row per bucket.
        const std::string names = ',' + CsvField(Latin1ToUtf8(one.device)) + ',' +
                                  CsvField(Latin1ToUtf8(one.variable)) + ',' + CsvField(Latin1ToUtf8(one.unit));
        for (const CTrendSeries::Column& column : kept->Query(from, to, static_cast<std::size_t>(to - from))) {
            text += CsvField(timeText(column.time)) + names + ',' + CsvValueText(column.first) + ',' +
                    CsvValueText(column.last) + ',' + CsvValueText(column.minimum) + ',' +
                    CsvValueText(column.maximum) + "\r\n";
        }
    }
    return text;
}
