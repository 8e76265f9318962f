#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// The console reporter that also keeps one counter of each run (by the
// run's name, "BM_Name/args"), so a benchmark's main can print ratios
// between runs after they all ran.
class CounterReporter : public benchmark::ConsoleReporter {
public:
    explicit CounterReporter(std::string counter) : m_counter(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            auto found = run.counters.find(m_counter);
            if (found != run.counters.end() && !run.error_occurred) {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
                m_values[name] = found->second.value;
            }
        }
    }

    // The counter of the run of that name; 0 when it did not run or failed.
    double Value(const std::string& name) const
    {
        auto found = m_values.find(name);
        return found == m_values.end() ? 0.0 : found->second;
    }

private:
    std::string m_counter;
    std::map<std::string, double> m_values;
};
