// Speed of reading request lines: a typical long frame and a full 254-byte
// line.
#include <benchmark/benchmark.h>

#include <string>

#include "batch/RequestFileGrammar.h"
#include "text/TextTrim.h"

static void BM_ParseTypicalRequestLine(benchmark::State& state)
{
    const std::string line = "82,A6,4E,0B,12,34,03,00";
    for (auto _ : state) {
        RequestLineResult result = ParseRequestLine(line);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ParseTypicalRequestLine);

static void BM_ParseFullRequestLine(benchmark::State& state)
{
    std::string line = "82";
    for (int i = 1; i < 254; ++i) line += ", 0F";
    for (auto _ : state) {
        RequestLineResult result = ParseRequestLine(line);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ParseFullRequestLine);

static void BM_ClassifyAndSplitFile(benchmark::State& state)
{
    const std::string file =
        "# read the identity of the gateway\r\n"
        "GWIPADDR=192.168.1.10,20004\r\n"
        "LogFileName=run1.txt\r\n"
        "02 80 00 00\r\n"
        "Loop\r\n"
        "82,A6,4E,0B,12,34,03,00\r\n"
        "Sleep=1000\r\n";
    for (auto _ : state) {
        int requests = 0;
        for (const std::string& line : SplitRequestFileLines(TextUpToNul(file))) {
            if (ClassifyLine(TrimWhiteSpace(line)) == LineKind::Request) ++requests;
        }
        benchmark::DoNotOptimize(requests);
    }
}
BENCHMARK(BM_ClassifyAndSplitFile);

BENCHMARK_MAIN();
