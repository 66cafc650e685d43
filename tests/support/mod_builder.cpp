/*
 * Makes an add-on pack by running the tool twice in a scratch directory, editing the model file in
 * between. A failed step returns early with bytes empty and the log so far.
 */
#include "support/mod_builder.h"

#include <string>

#include "support/game_run.h"
#include "support/test_support.h"

ModPack goons_mod(int health) {
    ModPack mod;
    ScratchDir dir;
    const std::string pack = demo_pack_path();
    ToolResult made = run_tool_here("new goons --pak '" + pack + "'");
    mod.log += made.out + made.err;
    if (made.status != 0) return mod;
    const std::string model = dir.file("goons/data/goon/goon.txt");
    std::string text = read_file(model);
    std::string changed;
    // Only lines starting with "health " are replaced; the space keeps longer keywords with the
    // same beginning intact.
    for (const std::string &line : text_lines(text))
        changed +=
            (line.rfind("health ", 0) == 0 ? "health " + std::to_string(health) : line) + "\n";
    write_file(model, changed);
    ToolResult packed = run_tool_here("pack goons.pak goons");
    mod.log += packed.out + packed.err;
    if (packed.status != 0) return mod;
    mod.bytes = read_file(dir.file("goons.pak"));
    return mod;
}
