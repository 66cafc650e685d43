#!/usr/bin/env python3
"""Every piece of the world's state is in the world state's table.

Lists the variables defined at namespace scope (named or anonymous
namespaces, `static` ones included) and the function-local statics of the
world's sources and of the few lower modules that hold world state, and fails,
naming each one, when a variable that is not a constant is neither a piece of
src/world/world_state.cpp's table nor on NOT_WORLD_STATE below. It also fails
when a field of the records the table hashes field by field (Entity,
PlayerSlot, LevelRun) has no line in its field table, and when a name on the
list below no longer exists.

Usage: check_world_state.py SRC_DIR     (the source tree's src/)
       check_world_state.py --list SRC_DIR (also prints every variable found)
       check_world_state.py --self-test (the checker against planted fixtures)
"""
import os
import re
import sys
import tempfile

# The sources scanned, relative to src/: the world, and the lower modules
# that own a piece of it (the tick counter, the random seed, the neon table,
# the scroll).
SCANNED = ["world/*.cpp", "core/clock.cpp", "core/random.cpp", "core/globals.cpp",
           "content/level.cpp"]

STATE_FILE = "world/world_state.cpp"

# Records hashed field by field: the header that defines each one.
RECORDS = {"Entity": "world/entity.h", "PlayerSlot": "world/player_slot.h",
           "LevelRun": "world/level_run.h"}

# What is not world state, with the reason. Keep it short: anything a tick
# reads or writes belongs in the table instead.
NOT_WORLD_STATE = {
    # src/world
    "box_view_shown": "the modder's box view switch: what the viewer draws, read by no rule",
    "release_hook": "a hook tests install to watch the release order, not game state",
    "listed": "the frame's sounds waiting to start: decided by the rules, read by none",
    "listed_count": "how many sounds wait in the frame's list",
    "effects_how": "whether the world's sounds start at once, wait for the frame's end or are "
    "dropped (a frame played again): set by the program, read by no rule",
    # src/core/clock.cpp
    "frame_clock": "the frame loop's real-time reference: it paces how many ticks a frame "
                   "runs, never what a tick does; a replay restores its own clock",
    "installed_clock": "the millisecond source the program or a test installed",
    # src/core/globals.cpp: fixed at start-up, the same for every tick
    "pack_path": "the pack named on the command line",
    "main_screen": "the drawing target made at start-up",
    "output_screen": "the -res target made at start-up",
    "sound_beat": "standard sample id, loaded at start-up",
    "sound_fall": "standard sample id, loaded at start-up",
    "sound_get": "standard sample id, loaded at start-up",
    "sound_money": "standard sample id, loaded at start-up",
    "sound_jump": "standard sample id, loaded at start-up",
    "sound_indirect": "standard sample id, loaded at start-up",
    "sound_punch": "standard sample id, loaded at start-up",
    "sound_1up": "standard sample id, loaded at start-up",
    "sound_timeover": "standard sample id, loaded at start-up",
    "sound_beep": "standard sample id, loaded at start-up",
    "sound_beep2": "standard sample id, loaded at start-up",
    "sound_bike": "standard sample id, loaded at start-up",
    "shadow_sprites": "standard sprite ids, loaded at start-up",
    "sprite_arrow": "standard sprite id, loaded at start-up",
    "sprite_hole": "standard sprite id, loaded at start-up",
    # src/content/level.cpp
    "current_level": "the loaded level itself: fixed while it runs, and a snapshot is only "
                     "valid within the level it was taken in",
    "spawn_template": "the level loader's entry being read, scratch of the load",
}

IDENT = r"[A-Za-z_]\w*"


def strip_code(text):
    """Comments, string and character literals and preprocessor lines blanked,
    line breaks kept so that line numbers stay right."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#" or (line_start and c in " \t" and
                                        text[i:].lstrip(" \t").startswith("#")):
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:end]))
            i = end
            continue
        if c == "R" and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                end = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""' + "\n" * text[i:end].count("\n"))
                i = end
                continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        line_start = c == "\n" or (line_start and c in " \t")
        i += 1
    return "".join(out)


def split_top(text, sep):
    """Splits at `sep` outside brackets of any kind."""
    parts, depth, cur = [], 0, []
    for ch in text:
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        if ch == sep and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(ch)
    parts.append("".join(cur))
    return parts


def declared_names(statement):
    """(name, constant) for each variable a declaration statement defines, or
    [] when it defines none (functions, types, aliases, declarations)."""
    s = " ".join(statement.split())
    if not s:
        return []
    first = s.split(" ", 1)[0]
    if first in ("using", "typedef", "template", "namespace", "static_assert", "friend",
                 "return", "operator"):
        return []
    if re.match(r"extern\b", s) and "=" not in s:
        return []  # a declaration; the definition is elsewhere
    if re.match(r"(struct|class|union|enum)\s+(class\s+|struct\s+)?" + IDENT + r"\s*(:.*)?$", s):
        return []  # a forward declaration, or what is left of a type's body
    head = s.split("=", 1)[0]
    head = re.sub(r"\{.*", "", head)
    if "(" in head and not re.search(r"\(\s*\*\s*" + IDENT + r"\s*\)", head):
        # A function, unless the parentheses hold an initial value
        # ("std::atomic<int> n(0)"); a pointer to a function, "(*name)", is
        # a variable.
        m = re.match(r"(.*?" + IDENT + r")\s*\((.*)\)\s*$", head)
        if not m or not re.fullmatch(r"\s*(-?[0-9][\w.]*|\"\"|nullptr|true|false)"
                                     r"(\s*,\s*(-?[0-9][\w.]*|\"\"|nullptr|true|false))*\s*",
                                     m.group(2)):
            return []
        s = m.group(1)
    constexpr = re.search(r"\b(constexpr|constinit\s+const|consteval)\b", s) is not None
    names = []
    declarators = split_top(s, ",")
    decl_type = None
    for k, declarator in enumerate(declarators):
        left = declarator.split("=", 1)[0]
        left = re.sub(r"\{.*", "", left)
        left = re.sub(r"\[[^\]]*\]", "", left).strip()
        m = re.search(r"\(\s*\*\s*(" + IDENT + r")\s*\)", left)
        if m:
            name, before = m.group(1), left[:m.start()]
        else:
            m = re.search(r"(" + IDENT + r")\s*$", left)
            if not m:
                continue
            name, before = m.group(1), left[:m.start()]
        if k == 0:
            decl_type = re.sub(r"[\s*&]*$", "", before)
            before_all = before
        else:
            before_all = decl_type + " " + before
        if k == 0 and not decl_type.strip():
            return []  # no type: an expression statement
        if "*" in before_all:
            constant = re.search(r"\*\s*const\b[^*]*$", before_all) is not None
        else:
            constant = re.search(r"\bconst\b", before_all) is not None
        names.append((name, constant or constexpr))
    return names


def has_top_level_assign(text):
    """Whether `text` holds an "=" outside brackets that is an assignment's."""
    depth = 0
    for i, ch in enumerate(text):
        if ch in "([<":
            depth += 1
        elif ch in ")]>":
            depth -= 1
        elif ch == "=" and depth <= 0:
            before = text[i - 1] if i else ""
            after = text[i + 1] if i + 1 < len(text) else ""
            if before not in "=!<>" and after != "=":
                return True
    return False


def scan(text):
    """(line, name, constant, local) for every variable of the source text
    at namespace scope, and every function-local static (local True)."""
    code = strip_code(text)
    found = []
    # Scopes: "ns" a namespace (the file too), "init" a brace initialiser of
    # a namespace-scope variable, "fn" a function body, "type" the body of a
    # record or enum at namespace scope, "block" any brace inside those two.
    stack = ["ns"]
    stmt, stmt_line = [], 1
    local, local_line = [], 1
    line = 1

    def finish(statement, at):
        s = " ".join(statement.split())
        # A record's body defined in the statement: what follows it declares.
        s = re.sub(r"\b(struct|class|union|enum)\b[^{;]*\{\}", "RecordType", s)
        for name, constant in declared_names(s):
            found.append((at, name, constant, False))

    def finish_local(statement, at):
        s = " ".join(statement.split())
        if re.match(r"(static|thread_local)\b", s) and not s.startswith("static_assert"):
            s = re.sub(r"^((static|thread_local)\s+)+", "", s)
            for name, constant in declared_names(s):
                found.append((at, name, constant, True))

    for ch in code:
        if ch == "\n":
            line += 1
        top = stack[-1]
        if top == "init":
            if ch == "{":
                stack.append("init")
            elif ch == "}":
                stack.pop()
            stmt.append(ch)
            continue
        if top == "ns":
            if ch == "{":
                pending = " ".join("".join(stmt).split())
                if has_top_level_assign(pending):
                    stack.append("init")
                    stmt.append(ch)
                elif re.match(r"(inline\s+)?namespace\b", pending) or \
                        re.match(r'extern\s*""$', pending):
                    stack.append("ns")
                    stmt = []
                elif "(" in pending:
                    stack.append("fn")
                    stmt = []
                    local = []
                elif re.search(r"\b(struct|class|union|enum)\b", pending):
                    stack.append("type")
                    stmt.append("{}")
                else:
                    # "int32_t x{3}": a brace initialiser.
                    stack.append("init")
                    stmt.append(ch)
                continue
            if ch == "}":
                if len(stack) > 1:
                    stack.pop()
                stmt = []
                continue
            if ch == ";":
                finish("".join(stmt), stmt_line)
                stmt = []
                continue
            if not stmt and not ch.isspace():
                stmt_line = line
            if stmt or not ch.isspace():
                stmt.append(ch)
            continue
        # Inside a function body or a record's body.
        in_function = "fn" in stack
        if in_function:
            if ch in "{};":
                finish_local("".join(local), local_line)
                local = []
            else:
                if not local and not ch.isspace():
                    local_line = line
                if local or not ch.isspace():
                    local.append(ch)
        if ch == "{":
            stack.append("block")
        elif ch == "}":
            stack.pop()
    return found


def state_pieces(text):
    return set(re.findall(r"\b(?:RECORDS|STRUCT_PIECE|VALUE)\((" + IDENT + r")\s*,",
                          strip_code(text)))


def table_fields(text, record):
    return set(re.findall(r"\bFIELD\(\s*" + record + r"\s*,\s*(" + IDENT + r")\s*,",
                          strip_code(text)))


def record_fields(header_text, record):
    code = strip_code(header_text)
    m = re.search(r"\bstruct\s+" + record + r"\s*\{", code)
    if not m:
        return None
    depth, i = 1, m.end()
    while i < len(code) and depth:
        depth += {"{": 1, "}": -1}.get(code[i], 0)
        i += 1
    body = code[m.end():i - 1]
    names = []
    for statement in body.split(";"):
        for name, _ in declared_names(statement):
            names.append(name)
    return names


def source_files(src):
    files = []
    for pattern in SCANNED:
        folder, _, mask = pattern.rpartition("/")
        path = os.path.join(src, folder)
        if mask == "*.cpp":
            if os.path.isdir(path):
                files += sorted(os.path.join(folder, f) for f in os.listdir(path)
                                if f.endswith(".cpp"))
        elif os.path.exists(os.path.join(src, pattern)):
            files.append(pattern)
    return files


def check(src, allowed=None, listing=None):
    """The problems found under `src`, one message each. With `listing` (a
    list), every variable that is no constant is added to it as a line."""
    allowed = NOT_WORLD_STATE if allowed is None else allowed
    problems = []
    state_path = os.path.join(src, STATE_FILE)
    if not os.path.exists(state_path):
        return ["%s: missing" % STATE_FILE]
    with open(state_path, encoding="utf-8") as f:
        state_text = f.read()
    pieces = state_pieces(state_text)
    seen = set()
    for rel in source_files(src):
        if rel == STATE_FILE:
            continue
        with open(os.path.join(src, rel), encoding="utf-8") as f:
            text = f.read()
        for line, name, constant, local in scan(text):
            if constant:
                continue
            seen.add(name)
            if listing is not None:
                where = ("piece" if name in pieces else
                         "not state: " + allowed[name] if name in allowed else "UNLISTED")
                listing.append("%s:%d: %s%s (%s)" % (rel, line, name,
                                                     " (function-local static)" if local else "",
                                                     where))
            if name in pieces or name in allowed:
                continue
            kind = "function-local static" if local else "variable"
            problems.append("%s:%d: %s '%s' is neither a piece of the world state (%s) nor on "
                            "the list of what is not (tools/check_world_state.py)"
                            % (rel, line, kind, name, STATE_FILE))
    for name in sorted(pieces - seen):
        problems.append("%s: piece '%s' is no variable of the scanned sources (SCANNED in "
                        "tools/check_world_state.py)" % (STATE_FILE, name))
    for name in sorted(set(allowed) - seen):
        problems.append("tools/check_world_state.py: '%s' is listed as not world state but no "
                        "longer exists" % name)
    for record, header in RECORDS.items():
        path = os.path.join(src, header)
        if not os.path.exists(path):
            problems.append("%s: missing (struct %s)" % (header, record))
            continue
        with open(path, encoding="utf-8") as f:
            fields = record_fields(f.read(), record)
        if fields is None:
            problems.append("%s: struct %s not found" % (header, record))
            continue
        listed = table_fields(state_text, record)
        for name in fields:
            if name not in listed:
                problems.append("%s: field %s::%s has no FIELD line in %s"
                                % (header, record, name, STATE_FILE))
    return problems


# ---------------------------------------------------------------------------
# Self-test: a small tree that passes, then one planted fault at a time.

FIXTURE_STATE = """
constexpr Field ENTITY_FIELDS[] = {FIELD(Entity, x, FIELD_WORDS), FIELD(Entity, link, FIELD_ENTITY)};
constexpr Field PLAYER_SLOT_FIELDS[] = {FIELD(PlayerSlot, score, FIELD_WORDS)};
constexpr Field LEVEL_RUN_FIELDS[] = {FIELD(LevelRun, level_timer, FIELD_WORDS)};
constexpr Piece PIECES[] = {
    RECORDS(entity_pool, ENTITY_FIELDS),
    VALUE(tick_count, FIELD_WORDS),
    VALUE(spawn_index, FIELD_WORDS),
};
"""

FIXTURE_FILES = {
    STATE_FILE: FIXTURE_STATE,
    "world/entity.h": "struct Entity {\n    float x; // across\n    Entity *link;\n};\n",
    "world/player_slot.h": "struct PlayerSlot {\n    uint32_t score;\n};\n",
    "world/level_run.h": "struct LevelRun {\n    int32_t level_timer;\n};\n",
    "world/entity.cpp": """#include "world/entity.h"
// int not_a_variable = 0;
Entity entity_pool[MAX_ENTITIES] = {};
static const char *const NAMES[] = {"a;b", "{"};
constexpr int32_t LIMIT = 4;
extern int32_t declared_elsewhere;
struct Local {
    int32_t field;
};
namespace {
constexpr float STEP = 1.0f;
int32_t helper(int32_t a, int32_t b) {
    static const int32_t table[2] = {1, 2};
    return a + b + table[0];
}
} // namespace
void entity_pool_init() {
    for (Entity &e : entity_pool) { e.x = 0; }
}
""",
    "world/level_progress.cpp": "int32_t spawn_index = 0;\n"
                                "bool box_view_shown = false;\n",
    "core/clock.cpp": "uint32_t tick_count = 0;\n",
}

# (what, file, text appended, names that must be reported)
PLANTED = [
    ("a plain global", "world/combat.cpp", "int32_t planted_counter = 1;\n",
     ["planted_counter"]),
    ("several on one line", "world/combat.cpp", "float planted_x = 0.0f, planted_z = 0.0f;\n",
     ["planted_x", "planted_z"]),
    ("a static global", "world/enemy.cpp", "static uint32_t planted_timer;\n", ["planted_timer"]),
    ("in an anonymous namespace", "world/enemy.cpp",
     "namespace {\nint32_t planted_phase = 0;\n} // namespace\n", ["planted_phase"]),
    ("a brace-initialised table", "world/enemy.cpp",
     "Entity *planted_targets[4] = {nullptr, nullptr,\n    nullptr, nullptr};\n",
     ["planted_targets"]),
    ("brace initialisation without '='", "world/enemy.cpp", "int32_t planted_brace{3};\n",
     ["planted_brace"]),
    ("a pointer to constant data", "world/enemy.cpp", "const char *planted_label = \"x\";\n",
     ["planted_label"]),
    ("a function pointer", "world/enemy.cpp", "void (*planted_hook)(Entity *) = nullptr;\n",
     ["planted_hook"]),
    ("an initial value in parentheses", "world/enemy.cpp",
     "std::atomic<uint32_t> planted_atomic(0);\nvoid declared(uint32_t);\n", ["planted_atomic"]),
    ("a function-local static", "world/player.cpp",
     "void f() {\n    if (true) {\n        static bool planted_was_down = false;\n    }\n}\n",
     ["planted_was_down"]),
    ("in a core file that is scanned", "core/random.cpp", "uint32_t planted_seed = 1;\n",
     ["planted_seed"]),
    ("a variable after a record's definition", "world/player.cpp",
     "struct Planted {\n    int a;\n} planted_record;\n", ["planted_record"]),
    ("a field missing from a field table", "world/entity.h",
     "struct Entity2 {};\n", []),
]


def write_tree(root, extra=None):
    files = dict(FIXTURE_FILES)
    for rel, text in (extra or {}).items():
        files[rel] = files.get(rel, "") + text
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def self_test():
    failures = []
    allowed = {"box_view_shown": "fixture's viewer switch"}
    with tempfile.TemporaryDirectory() as root:
        write_tree(root)
        problems = check(root, allowed)
        if problems:
            failures.append("the clean fixture fails:\n  " + "\n  ".join(problems))
    for what, rel, text, names in PLANTED[:-1]:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {rel: text})
            problems = check(root, allowed)
            for name in names:
                if not any("'%s'" % name in p and p.startswith(rel + ":") for p in problems):
                    failures.append("%s: '%s' in %s not reported (got: %s)"
                                    % (what, name, rel, problems))
            extra = [p for p in problems if not any("'%s'" % n in p for n in names)]
            if extra:
                failures.append("%s: more than the planted variable reported: %s" % (what, extra))
    # A field of a hashed record without its FIELD line; a stale list entry;
    # a piece whose variable went away.
    more = [
        ("a record field missing from its table", {"world/player_slot.h": ""},
         lambda root: open(os.path.join(root, "world/player_slot.h"), "w").write(
             "struct PlayerSlot {\n    uint32_t score;\n    int32_t planted_lives;\n};\n"),
         "PlayerSlot::planted_lives"),
        ("a listed name that no longer exists", {},
         lambda root: open(os.path.join(root, "world/level_progress.cpp"), "w").write(
             "int32_t spawn_index = 0;\n"), "'box_view_shown'"),
        ("a piece without its variable", {},
         lambda root: open(os.path.join(root, "core/clock.cpp"), "w").write("\n"),
         "piece 'tick_count'"),
    ]
    for what, extra, change, expected in more:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, extra)
            change(root)
            problems = check(root, allowed)
            if not any(expected in p for p in problems):
                failures.append("%s: '%s' not reported (got: %s)" % (what, expected, problems))
    for failure in failures:
        print("self-test: " + failure, file=sys.stderr)
    if not failures:
        print("self-test: %d planted faults found, the clean fixture passes"
              % (len(PLANTED) - 1 + len(more)))
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    listing = None
    if len(argv) == 3 and argv[1] == "--list":
        listing = []
        argv = [argv[0], argv[2]]
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(argv[1], listing=listing)
    for entry in listing or []:
        print(entry)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print("world state: every variable of the world is in its table or on the list")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
