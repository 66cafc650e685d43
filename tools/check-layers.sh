#!/bin/sh
# The layering of src/ (HACKING.md, "Layers"): a module includes only modules
# of its own layer or below, and only the two SDL layers under src/platform
# (sdl12/ and sdl2/) touch SDL. Prints every quoted include that goes up a
# layer or names no module of a layer, every folder without a layer, and
# every SDL header included or SDL function called anywhere else (comments
# and string literals aside), and exits 1 when there is any. `make test` runs
# it (the ctest test "layers").
# Usage: tools/check-layers.sh [SRC_DIR]   (default: the src/ beside tools/)
src=${1:-$(dirname "$0")/../src}
src=${src%/}
if [ ! -d "$src" ]; then
    echo "check-layers: no source folder '$src'" >&2
    exit 2
fi

# Bottom to top; a folder of src/ that is not listed here fails the check.
LAYERS="core:1 resource:2 platform:2 net:2 gfx:3 sound:3 content:4 world:5 front:6 shell:7"

find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort | {
    # An empty list would leave awk reading standard input.
    files=$(cat)
    if [ -z "$files" ]; then
        echo "check-layers: no sources under '$src'" >&2
        exit 2
    fi
    # shellcheck disable=SC2086 # the paths have no spaces
    awk -v root="$src" -v layers="$LAYERS" -v q="'" '
        BEGIN {
            char_literal = q "([^" q "\\\\]|\\\\.)" q
            n = split(layers, pairs, " ")
            for (i = 1; i <= n; i++) {
                split(pairs[i], kv, ":")
                layer[kv[1]] = kv[2] + 0
            }
        }
        FNR == 1 {
            rel = substr(FILENAME, length(root) + 2)
            split(rel, parts, "/")
            folder = parts[1]
            if (!(folder in layer)) {
                print FILENAME ": the folder \"" folder "\" has no layer"
                bad = 1
            }
            sdl_layer = rel ~ /^platform\/(sdl12|sdl2)\//
            in_comment = 0
        }
        !sdl_layer {
            # The code of the line: no comments, string literals emptied.
            code = $0
            if (in_comment) {
                if (sub(/^.*\*\//, "", code)) in_comment = 0
                else code = ""
            }
            gsub(char_literal, "0", code)
            gsub(/"([^"\\]|\\.)*"/, "\"\"", code)
            gsub(/\/\*.*\*\//, " ", code)
            sub(/\/\/.*$/, "", code)
            if (sub(/\/\*.*$/, "", code)) in_comment = 1
            if (code ~ /^[ \t]*#[ \t]*include[ \t]*<SDL/) {
                print FILENAME ":" FNR ": an SDL header outside src/platform/sdl12 and sdl2"
                bad = 1
            } else if (code ~ /(^|[^A-Za-z0-9_])SDL_[A-Za-z0-9_]*[ \t]*\(/) {
                print FILENAME ":" FNR ": an SDL call outside src/platform/sdl12 and sdl2"
                bad = 1
            }
        }
        /^[ \t]*#[ \t]*include[ \t]*"/ {
            checked++
            inc = $0
            sub(/^[^"]*"/, "", inc)
            sub(/".*$/, "", inc)
            split(inc, p, "/")
            if (inc !~ /\// || !(p[1] in layer)) {
                print FILENAME ":" FNR ": \"" inc "\" is no module of a layer"
                bad = 1
                next
            }
            if ((folder in layer) && layer[p[1]] > layer[folder]) {
                print FILENAME ":" FNR ": " folder " (layer " layer[folder] ") includes \"" \
                    inc "\" (layer " layer[p[1]] ")"
                bad = 1
            }
        }
        END {
            if (bad) exit 1
            print "check-layers: " checked " includes, none goes up a layer; SDL only in the SDL layers"
        }' $files
}
