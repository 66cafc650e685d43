/*
 * Runs the registered benchmarks and judges them against the goals a program hands over. The
 * command line is extended with default flags, Google Benchmark writes its results to a JSON file,
 * and a small text scan reads that file back into one timing per benchmark name. Each goal then
 * looks up its names in that map and becomes one printed line. The JSON must be complete before it
 * is read, so the library is shut down first, and the temporary file is removed only after
 * reading.
 */
#include "bench_report.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Negative means no such result was read, which lets best_time tell a missing benchmark from a
// very fast one.
struct Timing {
    double median_ns = -1;
    double single_ns = -1; // a run without aggregates
};

// Nanoseconds, and a missing or unknown unit, pass through unchanged; 2.5 with "ms" becomes
// 2500000.
double to_ns(double value, const std::string &unit) {
    if (unit == "us") return value * 1e3;
    if (unit == "ms") return value * 1e6;
    if (unit == "s") return value * 1e9;
    return value;
}

// The value of "key": in one flat JSON object (the benchmark entries have
// no nesting), as text without quotes.
std::string field(const std::string &object, const std::string &key) {
    // The opening quote is part of the search, so "name" does not match inside "run_name".
    std::string wanted = "\"" + key + "\":";
    size_t at = object.find(wanted);
    // An absent key looks the same as an empty value; read_results relies on this for its
    // fallbacks.
    if (at == std::string::npos) return "";
    at += wanted.size();
    while (at < object.size() && object[at] == ' ') ++at;
    if (at < object.size() && object[at] == '"') {
        size_t end = object.find('"', at + 1);
        return object.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    }
    // A bare number ends at the comma, the closing brace or the line end.
    size_t end = object.find_first_of(",}\n", at);
    return object.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A file that cannot be read gives an empty map, and its goals are then reported as not run.
std::map<std::string, Timing> read_results(const std::string &path) {
    std::map<std::string, Timing> results;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    // Starting here skips the context block in front, whose braces would otherwise be taken for
    // results.
    size_t at = all.find("\"benchmarks\"");
    while (at != std::string::npos) {
        size_t open = all.find('{', at);
        if (open == std::string::npos) break;
        // The first closing brace ends the entry, which holds only while entries have no nested
        // objects.
        size_t close = all.find('}', open);
        if (close == std::string::npos) break;
        std::string object = all.substr(open, close - open + 1);
        at = close + 1;
        // run_name is shared by the repetitions and their aggregates, while name carries a suffix
        // such as _median that no goal would match.
        std::string name = field(object, "run_name");
        if (name.empty()) name = field(object, "name");
        double ns = to_ns(std::atof(field(object, "cpu_time").c_str()), field(object, "time_unit"));
        std::string aggregate = field(object, "aggregate_name");
        // Other aggregates, such as mean and stddev, match neither branch and are dropped.
        if (aggregate == "median")
            results[name].median_ns = ns;
        else if (aggregate.empty() && field(object, "run_type") != "aggregate")
            results[name].single_ns = ns;
    }
    return results;
}

double best_time(const std::map<std::string, Timing> &results, const std::string &name) {
    auto it = results.find(name);
    if (it == results.end()) return -1;
    // The median wins; a single run counts only when there is no median.
    return it->second.median_ns >= 0 ? it->second.median_ns : it->second.single_ns;
}

// For example, 116100 gives "116.1 us" and 2500000 gives "2.50 ms".
std::string format_ns(double ns) {
    char text[32];
    if (ns >= 1e6)
        std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    else if (ns >= 1e3)
        std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f ns", ns);
    return text;
}

// Compares prefixes, so "--benchmark_repetitions" also finds "--benchmark_repetitions=3".
bool has_flag(int argc, char **argv, const char *flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    return false;
}

} // namespace

bool report_equal(const std::string &what, bool equal) {
    std::printf("%s: %s\n", equal ? "equal" : "DIFFERENT", what.c_str());
    return equal;
}

int run_benchmarks(int argc, char **argv, const std::vector<BenchGoal> &goals) {
    std::vector<std::string> args(argv, argv + argc);
    if (!has_flag(argc, argv, "--benchmark_repetitions")) {
        args.push_back("--benchmark_repetitions=5");
        args.push_back("--benchmark_report_aggregates_only=true");
    }
    // Repetitions of different benchmarks take turns, so a busy moment of
    // the machine falls on peers and ours alike.
    if (!has_flag(argc, argv, "--benchmark_enable_random_interleaving"))
        args.push_back("--benchmark_enable_random_interleaving=true");
    if (!has_flag(argc, argv, "--benchmark_min_time")) args.push_back("--benchmark_min_time=0.2");
    char json_path[] = "/tmp/scrapwick-bench-XXXXXX";
    // mkstemp fills in the name and creates the file; the descriptor is closed because the library
    // opens the file by name.
    int fd = mkstemp(json_path);
    if (fd >= 0) close(fd);
    // The equals sign keeps --benchmark_out_format from being taken for an output path.
    bool own_output = !has_flag(argc, argv, "--benchmark_out=");
    std::string out_path = json_path;
    if (own_output) {
        args.push_back("--benchmark_out=" + out_path);
        args.push_back("--benchmark_out_format=json");
    } else {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], "--benchmark_out=", 16) == 0) out_path = argv[i] + 16;
    }
    // Taken only after the last push_back to args, since growth would move the strings and leave
    // these pointers dangling.
    std::vector<char *> pointers;
    for (std::string &a : args) pointers.push_back(a.data());
    int count = int(pointers.size());
    pointers.push_back(nullptr);
    benchmark::Initialize(&count, pointers.data());
    // Initialize has removed the flags it knows and lowered count, so what remains is unknown.
    if (benchmark::ReportUnrecognizedArguments(count, pointers.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::map<std::string, Timing> results = read_results(out_path);
    // A file the user named with --benchmark_out is kept.
    if (own_output) std::remove(json_path);
    const char *summary_path = std::getenv("SCRAPWICK_BENCH_SUMMARY");
    // Append mode lets several benchmark programs collect their lines in one summary.
    FILE *summary = summary_path ? std::fopen(summary_path, "a") : nullptr;
    std::printf("\nGoals (median CPU time of the repetitions, this run):\n");
    for (const BenchGoal &g : goals) {
        double ours = best_time(results, g.ours);
        char line[512];
        if (ours < 0) {
            std::snprintf(line, sizeof line, "  %-58s not run", g.label.c_str());
        } else if (g.peer.empty()) {
            std::snprintf(line, sizeof line, "  %-58s %10s  budget %s  %s", g.label.c_str(),
                          format_ns(ours).c_str(), format_ns(g.goal).c_str(), ours <= g.goal ? "met" : "NOT MET");
        } else {
            double peer = best_time(results, g.peer);
            if (peer < 0) {
                std::snprintf(line, sizeof line, "  %-58s peer not run", g.label.c_str());
            } else {
                // Above 1 means ours is faster: a peer at 300 us against ours at 200 us prints
                // 1.50x.
                double ratio = peer / ours;
                char verdict[64] = "(no goal)";
                // A goal of 0 shows the ratio without a verdict.
                if (g.goal > 0)
                    std::snprintf(verdict, sizeof verdict, "goal %gx  %s", g.goal, ratio >= g.goal ? "met" : "NOT MET");
                std::snprintf(line, sizeof line, "  %-58s %6.2fx  %s  (%s vs %s)", g.label.c_str(), ratio, verdict,
                              format_ns(ours).c_str(), format_ns(peer).c_str());
            }
        }
        std::printf("%s\n", line);
        if (summary) std::fprintf(summary, "%s\n", line);
    }
    if (summary) std::fclose(summary);
    return 0;
}
