// pack_fetch, apart from the rest of the pack builder: it reports through
// GoogleTest, which the benchmarks that share the builder do not link.
#include <gtest/gtest.h>
#include <string>

#include "resource/pak.h"
#include "support/pack_builder.h"

std::string pack_fetch(const std::string &path, const std::string &pack) {
    int h = pak_open(path.c_str(), pack.c_str());
    if (h < 0) return "<none>";
    std::string out;
    char buffer[64];
    int got;
    while ((got = pak_read(h, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(got));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(pak_close(h), 0);
    return out;
}
