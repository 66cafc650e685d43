// scrapwick-tool pack OUT.pak DIR: every file under DIR becomes an entry
// named by its path relative to DIR. Entries are sorted by path, so the same
// tree always gives the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "resource/pak.h"
#include "tool.h"
#include "tool_common.h"

namespace fs = std::filesystem;

namespace {

struct PackSource {
    std::string name; // relative path with "/"
    fs::path file;
    uint64_t size;
};

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string folded(const std::string &s) {
    std::string out = s;
    for (char &c : out)
        c = lower(c);
    return out;
}

void append_u32(std::string &bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char((value >> (8 * i)) & 0xff));
}

bool write_u32(FILE *out, uint32_t value) {
    std::string bytes;
    append_u32(bytes, value);
    return std::fwrite(bytes.data(), 1, 4, out) == 4;
}

// Copies the whole of `source` into `out`; the file must still hold exactly
// the size it was listed with.
bool copy_contents(const PackSource &source, FILE *out) {
    FILE *in = std::fopen(source.file.c_str(), "rb");
    if (!in) return false;
    char buffer[65536];
    uint64_t copied = 0;
    size_t got;
    bool ok = true;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        copied += got;
        if (copied > source.size || std::fwrite(buffer, 1, got, out) != got) {
            ok = false;
            break;
        }
    }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    return ok && copied == source.size;
}

int run_pack(int argc, char **argv) {
    if (argc != 3) return tool_fail("usage: pack OUT.pak DIR");
    const char *out_path = argv[1];
    const fs::path root = argv[2];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return tool_fail("pack: '%s' is not a directory", argv[2]);

    // The pack being written must not pack itself when it lies inside DIR.
    fs::path out_canonical = fs::weakly_canonical(out_path, ec);

    std::vector<PackSource> sources;
    fs::recursive_directory_iterator it(root, ec), end;
    if (ec) return tool_fail("pack: cannot read directory '%s': %s", argv[2], ec.message().c_str());
    for (; it != end; it.increment(ec)) {
        if (ec) return tool_fail("pack: cannot read under '%s': %s", argv[2], ec.message().c_str());
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        if (!out_canonical.empty() && fs::weakly_canonical(it->path(), fec) == out_canonical)
            continue;
        std::string name = fs::relative(it->path(), root, fec).generic_string();
        if (fec || name.empty()) return tool_fail("pack: cannot name '%s'", it->path().c_str());
        uint64_t size = it->file_size(fec);
        if (fec) return tool_fail("pack: cannot read '%s'", it->path().c_str());
        sources.push_back({name, it->path(), size});
    }
    std::sort(sources.begin(), sources.end(),
              [](const PackSource &a, const PackSource &b) { return a.name < b.name; });

    // Refuse what the game could never find, rather than pack it silently.
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string &name = sources[i].name;
        if (name.size() > size_t(PAK_NAME_LIMIT))
            return tool_fail("pack: '%s': name longer than %d characters cannot be found",
                             name.c_str(), PAK_NAME_LIMIT);
        if (name.find('\\') != std::string::npos)
            return tool_fail("pack: '%s': \"\\\" is the pack's separator and cannot be in a name",
                             name.c_str());
        if (sources[i].size > 0x7fffffffu)
            return tool_fail("pack: '%s': larger than 2 GiB", name.c_str());
    }
    std::vector<std::pair<std::string, size_t>> by_folded;
    for (size_t i = 0; i < sources.size(); ++i)
        by_folded.push_back({folded(sources[i].name), i});
    std::sort(by_folded.begin(), by_folded.end());
    for (size_t i = 1; i < by_folded.size(); ++i)
        if (by_folded[i].first == by_folded[i - 1].first)
            return tool_fail("pack: '%s' and '%s' differ only in case; the game finds one",
                             sources[by_folded[i - 1].second].name.c_str(),
                             sources[by_folded[i].second].name.c_str());

    // Offsets are 32-bit: the whole file, directory and trailer included,
    // must stay addressable.
    uint64_t total = 8;
    for (const PackSource &s : sources)
        total += s.size + 12 + s.name.size() + 1;
    total += 4;
    if (total > 0xffffffffu) return tool_fail("pack: '%s' would exceed 4 GiB", out_path);

    FILE *out = std::fopen(out_path, "wb");
    if (!out) return tool_fail("pack: cannot create '%s'", out_path);
    bool ok = std::fwrite("PACK", 1, 4, out) == 4 && write_u32(out, 0);
    std::vector<uint32_t> offsets;
    uint32_t at = 8;
    for (size_t i = 0; ok && i < sources.size(); ++i) {
        offsets.push_back(at);
        if (!copy_contents(sources[i], out)) {
            std::fclose(out);
            std::remove(out_path);
            return tool_fail("pack: cannot read '%s' (changed while packing?)",
                             sources[i].file.c_str());
        }
        at += uint32_t(sources[i].size);
    }
    const uint32_t directory = at;
    std::string chain;
    for (size_t i = 0; i < sources.size(); ++i) {
        std::string name = sources[i].name;
        std::replace(name.begin(), name.end(), '/', '\\');
        append_u32(chain, uint32_t(12 + name.size() + 1));
        append_u32(chain, offsets[i]);
        append_u32(chain, uint32_t(sources[i].size));
        chain += name;
        chain.push_back('\0');
    }
    append_u32(chain, directory);
    ok = ok && std::fwrite(chain.data(), 1, chain.size(), out) == chain.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::remove(out_path);
        return tool_fail("pack: cannot write '%s'", out_path);
    }
    return 0;
}

} // namespace

REGISTER_TOOL_COMMAND(pack, "pack", "pack OUT.pak DIR", run_pack);
