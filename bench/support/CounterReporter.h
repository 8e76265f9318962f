#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The console reporter that also keeps the counters of each run (by the
// run's name, "BM_Name/args"), so a benchmark's main can print ratios
// after every run is done.
class CounterReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            for (const auto& [counter, value] : run.counters) m_values[name][counter] = value.value;
        }
    }

    // The counter of the run of that name; 0 when either is unknown or the run failed.
    double Value(const std::string& name, const std::string& counter) const
    {
        auto run = m_values.find(name);
        if (run == m_values.end()) return 0.0;
        auto found = run->second.find(counter);
        return found == run->second.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, std::map<std::string, double>> m_values;
};
