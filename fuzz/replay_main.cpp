// Runs a fuzz target over files instead of fuzzing: each argument is a file
// or a directory of files (missing directories are passed over), fed to the
// target once each in name order. Built with the normal compiler, so the
// tests replay the seed corpora and every kept crash input under the
// sanitizers of the test build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool read_whole(const std::string &path, std::vector<uint8_t> &out) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    out.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

void collect(const std::string &path, std::vector<std::string> &files) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        files.push_back(path);
        return;
    }
    DIR *dir = opendir(path.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name[0] == '.') continue;
        names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        collect(path + "/" + name, files);
}

} // namespace

int main(int argc, char **argv) {
    // Every path is made absolute first: the targets change their working
    // directory when they start.
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        char *absolute = realpath(argv[i], nullptr);
        if (!absolute) continue; // a missing directory has nothing to replay
        collect(absolute, files);
        std::free(absolute);
    }
    std::vector<uint8_t> bytes;
    for (const std::string &path : files) {
        if (!read_whole(path, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "replayed %zu inputs\n", files.size());
    // A replay of nothing is a broken set-up, not a pass.
    return files.empty() ? 1 : 0;
}
