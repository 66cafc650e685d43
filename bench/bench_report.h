// The benchmark programs' common main: runs the registered benchmarks with
// repetitions, then prints each goal as a ratio of median times measured in
// that same run (a peer's time over ours), or as a time against a budget.
#pragma once
#include <string>
#include <vector>

struct BenchGoal {
    std::string label;
    std::string ours;  // benchmark name
    std::string peer;  // benchmark name; empty: `goal` is a budget in nanoseconds
    double goal;       // peer time / our time at least this, or our time at most this
};

// Google Benchmark's flags pass through; without --benchmark_repetitions each
// benchmark runs 5 times and the medians are compared. Returns the exit code:
// 0 when every benchmark ran (goals missed are reported, not failed).
int run_benchmarks(int argc, char **argv, const std::vector<BenchGoal> &goals);

// Prints "equal: WHAT" or a failure line; false when the two differ.
bool report_equal(const std::string &what, bool equal);
