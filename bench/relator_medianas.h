#pragma once
// A console reporter that also keeps the median real time of every repeated benchmark, so a
// benchmark program can compare its figures as ratios measured in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RelatorMedianas : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medianas[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
    }
    // Median of "function/args" in the benchmark's time unit; -1 when it did not run.
    double tempo(const std::string& nome) const
    {
        const auto m = medianas.find(nome);
        return m == medianas.end() ? -1.0 : m->second;
    }

private:
    std::map<std::string, double> medianas;
};
