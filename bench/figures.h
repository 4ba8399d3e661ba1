// Benchmarks that print their figures as ratios measured in the same run. Each
// benchmark is repeated and the repetitions are interleaved at random, so a
// machine that slows down or speeds up during the run weighs on every figure
// alike; each figure is the median of its repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace figures {

// Keeps the median of one counter for every benchmark, by benchmark name.
class Collector : public benchmark::ConsoleReporter {
public:
    explicit Collector(std::string counter) : counter(std::move(counter)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const auto found = run.counters.find(counter);
            if ((median || single) && !run.error_occurred && found != run.counters.end())
                values[key(run)] = found->second.value;
        }
    }

    // The figure of a benchmark, or 0 when it did not run.
    double operator[](const std::string& name) const
    {
        const auto found = values.find(name);
        return found == values.end() ? 0.0 : found->second;
    }

private:
    // The registered name with its arguments, without the run's settings.
    static std::string key(const Run& run)
    {
        const auto& name = run.run_name;
        return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
    }

    std::string counter;
    std::map<std::string, double> values;
};

// "12.3x" with the ratio to `reference`, or "-" when either is missing.
inline std::string cell(double value, double reference)
{
    char text[64];
    if (value <= 0.0) return "-";
    if (reference <= 0.0) std::snprintf(text, sizeof text, "%.1f", value);
    else std::snprintf(text, sizeof text, "%.1f (%.2fx)", value, value / reference);
    return text;
}

// Runs the registered benchmarks: five interleaved repetitions unless the
// command line says otherwise; returns the collector for the tables.
inline void run(int argc, char** argv, Collector& collector)
{
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i) chosen = chosen || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!chosen) args.insert(args.begin() + 1, {repetitions, interleave, aggregates});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
}

} // namespace figures
