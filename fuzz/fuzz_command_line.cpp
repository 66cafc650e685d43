// Fuzz target: the game's command line. The input is the argument list,
// arguments separated by zero bytes (the program name comes first). Besides
// the scan itself, what it reports is checked against the arguments: every
// file name is one of the arguments, right after the option that takes it;
// the same line with every argument in capitals scans alike (option names
// ignore case); a "-pak" pair put in front changes nothing but a missing
// pack path, and appended to an accepted line it wins over any earlier one
// and changes nothing else (unless -help or -version stopped the scan
// first); "-help" in front is always taken. Decimal
// numbers read back as written.
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "front/demo.h"
#include "fuzz_support.h"
#include "shell/program.h"

namespace {

// An argument vector whose strings live as long as it does.
struct Arguments {
    std::vector<std::string> text;
    std::vector<char *> pointers;
    void finish() {
        pointers.clear();
        for (std::string &t : text)
            pointers.push_back(t.data());
        pointers.push_back(nullptr);
    }
    int count() const { return int(text.size()); }
    // Position of a pointer the scan handed back, -1 for null, -2 when it
    // is none of the arguments.
    int position(const char *p) const {
        if (!p) return -1;
        for (int i = 0; i < count(); ++i)
            if (pointers[size_t(i)] == p) return i;
        return -2;
    }
};

struct Scan {
    bool accepted;
    CommandLine line;
};

Scan scan(Arguments &args) {
    args.finish();
    Scan result{};
    result.accepted = parse_command_line(args.count(), args.pointers.data(), &result.line);
    return result;
}

void expect_value_of(const Arguments &args, const char *value, const char *const *options,
                     const char *what) {
    int at = args.position(value);
    if (at == -1) return;
    if (at < 2) fuzz_fail(what);
    for (const char *const *option = options; *option; ++option)
        if (strcasecmp(args.text[size_t(at - 1)].c_str(), *option) == 0) return;
    fuzz_fail(what);
}

const char *const PAK[] = {"-pak", nullptr};
const char *const DEMOS[] = {"-record", "-playdemo", "-timedemo", nullptr};
const char *const STATDUMP[] = {"-statdump", nullptr};
const char *const WARP[] = {"-warp", nullptr};
const char *const HERO[] = {"-hero", nullptr};

void check_values(const Arguments &args, const Scan &s) {
    if (!s.accepted) return;
    const CommandLine &l = s.line;
    expect_value_of(args, l.pack_path, PAK, "the pack path is not the value of a -pak");
    expect_value_of(args, l.demo_path, DEMOS, "the demo path is not the value of a demo option");
    expect_value_of(args, l.stat_path, STATDUMP, "the statistics path is not a -statdump value");
    expect_value_of(args, l.warp_path, WARP, "the warp path is not the value of a -warp");
    expect_value_of(args, l.hero, HERO, "the hero is not the value of a -hero");
    if (l.demo_path) {
        const char *option = args.text[size_t(args.position(l.demo_path) - 1)].c_str();
        const int32_t mode = strcasecmp(option, "-record") == 0     ? DEMO_RECORDING
                             : strcasecmp(option, "-playdemo") == 0 ? DEMO_PLAYING
                                                                    : DEMO_TIMING;
        if (l.demo_mode != mode)
            fuzz_fail("the demo mode is not the one of the demo path's option");
    } else if (l.demo_mode != DEMO_OFF) {
        fuzz_fail("a demo mode without a demo path");
    }
}

// Both scans alike, the arguments of `b` standing `shift` places later than
// those of `a`; with `ignore_pack` the pack paths are not compared.
bool same_scan(const Arguments &a, const Scan &x, const Arguments &b, const Scan &y, int shift,
               bool ignore_pack) {
    if (x.accepted != y.accepted) return false;
    if (!x.accepted) return true;
    const CommandLine &l = x.line, &m = y.line;
    auto same_place = [&](const char *p, const char *q) {
        int i = a.position(p), j = b.position(q);
        return i < 0 ? j == i : j == i + shift;
    };
    return l.has_res == m.has_res &&
           (!l.has_res || (l.res_width == m.res_width && l.res_height == m.res_height)) &&
           l.demo_mode == m.demo_mode && l.fullscreen == m.fullscreen &&
           l.fractional == m.fractional && l.help == m.help && l.version == m.version &&
           (ignore_pack || same_place(l.pack_path, m.pack_path)) &&
           same_place(l.demo_path, m.demo_path) && same_place(l.stat_path, m.stat_path) &&
           same_place(l.warp_path, m.warp_path) && same_place(l.hero, m.hero);
}

// The arguments with `words` put in front of them, after the program name.
Arguments with_prefix(const Arguments &args, const std::vector<std::string> &words) {
    Arguments out;
    out.text.push_back(args.text[0]);
    out.text.insert(out.text.end(), words.begin(), words.end());
    out.text.insert(out.text.end(), args.text.begin() + 1, args.text.end());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    Arguments args;
    args.text.emplace_back("scrapwick");
    // At most 64 arguments: a longer line reaches nothing new.
    std::string current;
    for (size_t i = 0; i < size && args.count() < 64; ++i) {
        if (data[i] == 0) {
            args.text.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    if (!current.empty() && args.count() < 64) args.text.push_back(current);

    Scan plain = scan(args);
    check_values(args, plain);

    Arguments upper = args;
    for (std::string &t : upper.text)
        for (char &c : t)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    Scan shouted = scan(upper);
    if (!same_scan(args, plain, upper, shouted, 0, false))
        fuzz_fail("the line in capitals scans differently");

    // A -pak pair in front changes only the pack path, and only when the
    // line names none of its own.
    Arguments first = with_prefix(args, {"-pak", "first.pak"});
    Scan prefixed = scan(first);
    check_values(first, prefixed);
    if (!same_scan(args, plain, first, prefixed, 2, plain.line.pack_path == nullptr))
        fuzz_fail("a -pak in front changed more than the pack path");
    if (prefixed.accepted && !plain.line.help && !plain.line.version &&
        !plain.line.pack_path && first.position(prefixed.line.pack_path) != 2)
        fuzz_fail("a -pak in front is not the pack path of a line without one");

    // A -pak pair at the end of an accepted line wins (-help and -version
    // stop the scan where they stand).
    if (plain.accepted && !plain.line.help && !plain.line.version) {
        Arguments more = args;
        more.text.emplace_back("-PaK");
        more.text.emplace_back("last.pak");
        Scan later = scan(more);
        check_values(more, later);
        if (!later.accepted || more.position(later.line.pack_path) != more.count() - 1)
            fuzz_fail("a -pak at the end does not win");
        if (!same_scan(args, plain, more, later, 0, true))
            fuzz_fail("a -pak at the end changed more than the pack path");
    }

    // -help in front stops the scan before anything else is looked at.
    Arguments help = with_prefix(args, {"-HeLp"});
    Scan helped = scan(help);
    if (!helped.accepted || !helped.line.help) fuzz_fail("-help in front was not taken");

    // Decimal numbers, from the input's first bytes, read back as written.
    uint64_t bits = 0;
    for (size_t i = 0; i < size && i < 8; ++i)
        bits = bits << 8 | data[i];
    const int64_t value = int64_t(bits);
    const int32_t number = int32_t(uint32_t(bits));
    char written[32];
    std::snprintf(written, sizeof written, "%d", number);
    if (read_option_number(written) != number) fuzz_fail("a decimal number reads back otherwise");
    std::snprintf(written, sizeof written, "%lld", static_cast<long long>(value));
    const int32_t saturated = value > INT32_MAX   ? INT32_MAX
                              : value < INT32_MIN ? INT32_MIN
                                                  : int32_t(value);
    if (read_option_number(written) != saturated) fuzz_fail("a large number does not saturate");
    return 0;
}
